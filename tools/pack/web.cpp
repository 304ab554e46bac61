/*
 * Builds the HTML page that runs a game in the browser and returns it as a string. The page is a
 * fixed template; zoWebPage fills its marks from the config and from a running sum of the file
 * sizes, which turns the file list into byte ranges in game.data. In the browser, the page's
 * script starts fetching game.data before it loads kelvane.js, and a run dependency holds the
 * engine back until each listed range is written to its file system. Text from the game is escaped
 * for the place where it lands: html_text for the title, zoJsonString for file names inside the
 * script.
 */
#include "tools/pack/web.h"

#include <cstdio>

namespace {

// The page; @NAME@ marks what zoWebPage fills in.
const char kPage[] =
    "<!doctype html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>@TITLE@</title>\n"
    "<link rel=\"icon\" href=\"data:,\">\n"
    "<style>\n"
    "  html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }\n"
    "  #canvas { position: absolute; display: block; outline: none; }\n"
    "  #status { position: absolute; left: 10%; right: 10%; top: 45%; color: #ccc;\n"
    "            font: 16px sans-serif; text-align: center; }\n"
    "  #bar { height: 6px; margin-top: 10px; background: #333; }\n"
    "  #bar div { height: 100%; width: 0; background: #7ac; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<canvas id=\"canvas\" width=\"@WIDTH@\" height=\"@HEIGHT@\" tabindex=\"-1\"\n"
    "        oncontextmenu=\"event.preventDefault()\"></canvas>\n"
    "<div id=\"status\"><span id=\"message\">Loading</span><div id=\"bar\"><div></div></div></div>\n"
    "<script>\n"
    "\"use strict\";\n"
    "// The game's files: name, then where it starts and ends in game.data.\n"
    "var gameFiles = @FILES@;\n"
    "var gameBytes = @BYTES@;\n"
    "var canvas = document.getElementById(\"canvas\");\n"
    "var statusBox = document.getElementById(\"status\");\n"
    "var bar = document.querySelector(\"#bar div\");\n"
    "\n"
    "function say(text) { document.getElementById(\"message\").textContent = text; }\n"
    "\n"
    "// The canvas keeps the game's aspect ratio at the largest size that fits the\n"
    "// window; the bars around it stay black.\n"
    "function fit() {\n"
    "  var scale = Math.min(window.innerWidth / canvas.width, window.innerHeight / canvas.height);\n"
    "  var w = Math.floor(canvas.width * scale), h = Math.floor(canvas.height * scale);\n"
    "  canvas.style.width = w + \"px\";\n"
    "  canvas.style.height = h + \"px\";\n"
    "  canvas.style.left = Math.floor((window.innerWidth - w) / 2) + \"px\";\n"
    "  canvas.style.top = Math.floor((window.innerHeight - h) / 2) + \"px\";\n"
    "}\n"
    "window.addEventListener(\"resize\", fit);\n"
    "fit();\n"
    "\n"
    "// Fetches game.data, moving the bar as the bytes arrive.\n"
    "function fetchGame() {\n"
    "  return fetch(\"game.data\").then(function(response) {\n"
    "    if (!response.ok) throw new Error(\"game.data: \" + response.status + \" \" + response.statusText);\n"
    "    var reader = response.body.getReader(), parts = [], got = 0;\n"
    "    function next() {\n"
    "      return reader.read().then(function(step) {\n"
    "        if (step.done) {\n"
    "          var all = new Uint8Array(got), at = 0;\n"
    "          parts.forEach(function(p) { all.set(p, at); at += p.length; });\n"
    "          return all;\n"
    "        }\n"
    "        parts.push(step.value);\n"
    "        got += step.value.length;\n"
    "        bar.style.width = Math.min(100, 100 * got / Math.max(1, gameBytes)) + \"%\";\n"
    "        return next();\n"
    "      });\n"
    "    }\n"
    "    return next();\n"
    "  });\n"
    "}\n"
    "\n"
    "function fail(text) {\n"
    "  statusBox.style.display = \"\";\n"
    "  bar.parentNode.style.display = \"none\";\n"
    "  say(text);\n"
    "}\n"
    "\n"
    "var probe = document.createElement(\"canvas\");\n"
    "if (!window.WebAssembly) {\n"
    "  fail(\"This game needs WebAssembly, which this browser does not offer.\");\n"
    "} else if (!(probe.getContext(\"webgl\") || probe.getContext(\"experimental-webgl\"))) {\n"
    "  fail(\"This game needs WebGL, which this browser does not offer or has turned off \" +\n"
    "       \"(look for hardware acceleration in its settings).\");\n"
    "} else {\n"
    "  var game = fetchGame();\n"
    "  var params = new URLSearchParams(location.search);\n"
    "  var args = params.getAll(\"arg\");\n"
    "  args.push(\"/game\");\n"
    "  var Module = {\n"
    "    canvas: canvas,\n"
    "    arguments: args,\n"
    "    print: function(text) { console.log(text); },\n"
    "    // The engine's log (standard error): its errors, the game's log() lines.\n"
    "    printErr: function(text) { console.warn(text); },\n"
    "    preRun: [function() {\n"
    "      addRunDependency(\"game.data\");\n"
    "      game.then(function(bytes) {\n"
    "        // A name from the root (the default font) is where the engine looks\n"
    "        // for it; the game's own files go into its folder.\n"
    "        gameFiles.forEach(function(f) {\n"
    "          var path = f[0].charAt(0) === \"/\" ? f[0] : \"/game/\" + f[0];\n"
    "          FS.mkdirTree(path.substring(0, path.lastIndexOf(\"/\")));\n"
    "          FS.writeFile(path, bytes.subarray(f[1], f[2]));\n"
    "        });\n"
    "        removeRunDependency(\"game.data\");\n"
    "      }, function(error) { fail(\"The game could not be loaded: \" + error.message); });\n"
    "    }],\n"
    "    onRuntimeInitialized: function() { statusBox.style.display = \"none\"; canvas.focus(); }\n"
    "  };\n"
    "  game.catch(function(error) { fail(\"The game could not be loaded: \" + error.message); });\n"
    "  var script = document.createElement(\"script\");\n"
    "  script.src = \"kelvane.js\";\n"
    "  script.onerror = function() { fail(\"The engine (kelvane.js) could not be loaded.\"); };\n"
    "  document.body.appendChild(script);\n"
    "}\n"
    "</script>\n"
    "</body>\n"
    "</html>\n";

// Only the first occurrence is replaced, which is enough because each mark stands once in kPage. A
// mark that is not found leaves the text as it was.
void replace(std::string* text, const std::string& mark, const std::string& with) {
  const size_t at = text->find(mark);
  if (at != std::string::npos) text->replace(at, mark.size(), with);
}

// Text for an HTML element's content.
std::string html_text(const std::string& text) {
  std::string out;
  // One pass over the input, with the result in a separate string, so the ampersands written as
  // part of an entity are not escaped again. Bytes of a multi-byte UTF-8 character are 0x80 or
  // above, match no case and are copied as they are.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string zoJsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up compare as 128 to 255 and are copied unchanged.
    // Where char is signed they would be negative, pass the test for control characters below 0x20
    // and be escaped.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f || (c == '/' && i > 0 && text[i - 1] == '<')) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string zoWebPage(const GameFiles& files, const GameConfig& config) {
  std::string list = "[";
  // Where the next file starts in game.data. Sizes 10, 0 and 5 give the ranges 0 to 10, 10 to 10
  // and 10 to 15; the end is exclusive, as subarray() in the page expects. The ranges are right
  // only if game.data is written in this same order with exactly these sizes.
  uint64_t at = 0;
  for (const GameFile& file : files.files) {
    // The list is longer than its opening bracket once it has an entry, so the comma goes before
    // each entry but the first. Without files the result is an empty array.
    if (list.size() > 1) list += ",\n  ";
    list += "[" + zoJsonString(file.name) + ", " + std::to_string(at) + ", " + std::to_string(at + file.size) + "]";
    at += file.size;
  }
  list += "]";
  std::string page = kPage;
  // A game without a title shows its short name. The choice is made before escaping, so either
  // text goes through html_text.
  replace(&page, "@TITLE@", html_text(config.title.empty() ? config.short_name : config.title));
  // Width and height become the canvas's own attributes, from which fit() in the page takes the
  // aspect ratio.
  replace(&page, "@WIDTH@", std::to_string(config.design_width));
  replace(&page, "@HEIGHT@", std::to_string(config.design_height));
  replace(&page, "@FILES@", list);
  // After the loop `at` is the sum of the sizes. The page uses it only to scale the loading bar,
  // and the array for the download is sized by the bytes that really arrive.
  replace(&page, "@BYTES@", std::to_string(at));
  return page;
}
