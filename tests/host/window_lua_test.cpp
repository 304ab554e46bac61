// What scripts ask of the window, through services a test installs, and the
// process's own clipboard when there are none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/window_lua.h"
#include "support/png_file.h"
#include "support/script_host.h"

namespace {

// What the fake window was told, as text.
std::vector<std::string> told;
// Plays the system clipboard: the last two services below read and write it, and a test may assign
// it directly as another program would.
std::string clipboard;

// The entries are positional, so their order must follow the members of ZOWindowServices. A null
// image is the request to drop the icon or cursor, recorded as "none".
const ZOWindowServices fake{
    [](const std::string& title) { told.push_back("title " + title); },
    [](const ZOImageBuffer* image) {
      told.push_back(image ? "icon " + std::to_string(image->width) + "x" + std::to_string(image->height) : "icon none");
    },
    [](const ZOImageBuffer* image, int x, int y) {
      told.push_back(image ? "cursor " + std::to_string(image->width) + "x" + std::to_string(image->height) + " at " +
                                 std::to_string(x) + "," + std::to_string(y)
                           : "cursor none");
    },
    [] { return clipboard; },
    [](const std::string& text) { clipboard = text; },
};

class WindowScripts : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // The sides differ so that swapping width and height would show in the recorded text and in
    // the hot spot limits.
    ASSERT_TRUE(write_png(game_.path() + "/pointer.png", 12, 20, std::vector<uint32_t>(12 * 20, 0xff00ff00)));
    ASSERT_TRUE(write_png(game_.path() + "/huge.png", 600, 2, std::vector<uint32_t>(600 * 2, 0xff00ff00)));
    game_.write("broken.png", "not a png");
    setup();
  }
  void TearDown() override {
    // The installed pointer outlives a single test, so it is cleared here to keep the fake from
    // serving later ones.
    zoSetWindowServices(nullptr);
    ScriptTest::TearDown();
  }
};

TEST_F(WindowScripts, TheWindowIsToldAndTheClipboardRoundTrips) {
  told.clear();
  zoSetWindowServices(&fake);
  // Lua's escapes are decimal: \195\171 is the bytes c3 ab, and \226\156\147 is e2 9c 93. The hot
  // spot (11, 19) is the last pixel inside the 12x20 image.
  ASSERT_EQ(error("zo.SetTitle('Zo\\195\\171') zo.SetIcon('pointer.png') zo.SetIcon(nil)\n"
                  "zo.SetCursor('pointer.png', 11, 19) zo.SetCursor('pointer.png') zo.SetCursor(nil)\n"
                  "zo.SetClipboard('copied \\226\\156\\147')"),
            "");
  const std::vector<std::string> want = {"title Zo\xc3\xab",     "icon 12x20",          "icon none",
                                         "cursor 12x20 at 11,19", "cursor 12x20 at 0,0", "cursor none"};
  EXPECT_EQ(told, want);
  EXPECT_EQ(clipboard, "copied \xe2\x9c\x93");
  clipboard = "from elsewhere";
  // The value was changed behind the script's back, so this passes only if each read asks the
  // service instead of recalling the last text set.
  EXPECT_EQ(eval("zo.GetClipboard()"), "from elsewhere");
  // Without a window the clipboard is the process's own.
  zoSetWindowServices(nullptr);
  // With no services installed, title and cursor calls still succeed, and the clipboard text must
  // not reach the fake's variable.
  ASSERT_EQ(error("zo.SetClipboard('mine') zo.SetTitle('nowhere') zo.SetCursor(nil)"), "");
  EXPECT_EQ(eval("zo.GetClipboard()"), "mine");
  EXPECT_EQ(clipboard, "from elsewhere");
}

TEST_F(WindowScripts, BadArgumentsAreRefusedBeforeTheWindowHearsOfThem) {
  told.clear();
  zoSetWindowServices(&fake);
  struct Case {
    const char* code;
    const char* message;
  };
  // Hot spots count from zero, so for a width of 12 the largest x is 11 and 12 is the first one
  // refused. huge.png breaks the limit on one side only, which is enough.
  const Case cases[] = {
      {"zo.SetTitle()", "Expecting at least 1 args, got 0."},
      {"zo.SetTitle({})", "Expecting a string argument"},
      {"zo.SetTitle('a\\0b')", "The text holds a zero byte"},
      {"zo.SetClipboard('\\0')", "The text holds a zero byte"},
      {"zo.SetIcon('missing.png')", "Cannot read the image missing.png"},
      {"zo.SetIcon('broken.png')", "Cannot read the image broken.png"},
      {"zo.SetIcon('../pointer.png')", "PNG file ../pointer.png is outside the game"},
      {"zo.SetIcon(5)", "Expecting a PNG file name in argument 1"},
      {"zo.SetIcon('huge.png')", "The image huge.png is 600x2 pixels: at most 512 on each side"},
      {"zo.SetCursor('pointer.png', 12, 0)", "The hot spot (12, 0) is outside the 12x20 image"},
      {"zo.SetCursor('pointer.png', 0, -1)", "The hot spot (0, -1) is outside the 12x20 image"},
      {"zo.SetCursor('pointer.png', 'x', 0)", "number expected"},
  };
  // The message is searched for within the error because a script position may precede it. The
  // second error() call runs the code again only when the check has failed.
  for (const Case& c : cases)
    EXPECT_NE(error(c.code).find(c.message), std::string::npos) << c.code << " gave: " << error(c.code);
  // Checked once after all the cases: a title, icon or cursor passed on before its arguments were
  // checked would have left an entry.
  EXPECT_TRUE(told.empty());
}

}  // namespace
