// kelvane-pack web --serve: which file a request names, and which it may not.
#include <gtest/gtest.h>

#include <string>

#include "tools/pack/serve.h"

namespace {

// Each row gives one raw request head and the result wanted from zoParseSiteRequest. Accepted
// targets lose their query and fragment, are percent-decoded, drop empty and "." segments, and get
// index.html when they name a directory: "/a%20b/" becomes "a b/index.html".
TEST(PackServe, RequestsNameFilesInsideTheSiteOnly) {
  const struct {
    const char* head;
    bool ok;
    const char* file;  // or, when refused, the status as text
    bool head_only;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", true, "index.html", false},
      {"GET /kelvane.wasm HTTP/1.1\r\n\r\n", true, "kelvane.wasm", false},
      {"HEAD /game.data?v=2#top HTTP/1.0\r\n\r\n", true, "game.data", true},
      {"GET /a%20b/ HTTP/1.1\r\n\r\n", true, "a b/index.html", false},
      {"GET //index.html?x=2 HTTP/1.1\r\n\r\n", true, "index.html", false},
      {"GET /a//b/./c HTTP/1.1\r\n\r\n", true, "a/b/c", false},
      {"GET /./ HTTP/1.1\r\n\r\n", true, "index.html", false},
      {"GET /a/. HTTP/1.1\r\n\r\n", true, "a/index.html", false},
      {"GET /..%2fsecret HTTP/1.1\r\n\r\n", false, "404", false},
      {"GET /a/../../etc/passwd HTTP/1.1\r\n\r\n", false, "404", false},
      {"GET /.. HTTP/1.1\r\n\r\n", false, "404", false},
      {"GET /a%00b HTTP/1.1\r\n\r\n", false, "400", false},
      {"GET /a%2 HTTP/1.1\r\n\r\n", false, "400", false},
      {"GET /a\\..\\b HTTP/1.1\r\n\r\n", false, "400", false},
      {"GET index.html HTTP/1.1\r\n\r\n", false, "400", false},
      {"GET / FTP/1.0\r\n\r\n", false, "400", false},
      {"GET /\r\n\r\n", false, "400", false},
      {"POST / HTTP/1.1\r\n\r\n", false, "405", false},
      {"", false, "400", false},
  };
  for (const auto& c : cases) {
    // Every row runs through the same assertions, so the trace adds the request head to tell which
    // one failed.
    SCOPED_TRACE(c.head);
    std::string file;
    bool head_only = false;
    int status = 0;
    EXPECT_EQ(zoParseSiteRequest(c.head, &file, &head_only, &status), c.ok);
    if (c.ok) {
      EXPECT_EQ(file, c.file);
      EXPECT_EQ(head_only, c.head_only);
    } else {
      // On refusal only the status counts; the row's head_only is not compared. Climbing with ".."
      // gives 404, even when the slash is written %2f, malformed heads give 400, and an
      // unsupported method gives 405.
      EXPECT_EQ(std::to_string(status), c.file);
    }
  }
  EXPECT_STREQ(zoSiteContentType("kelvane.wasm"), "application/wasm");
  EXPECT_STREQ(zoSiteContentType("game.data"), "application/octet-stream");
}

}  // namespace
