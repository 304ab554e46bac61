// kelvane-pack web --serve: the site served on 127.0.0.1 for trying a game
// in a browser. One request at a time, GET and HEAD of the site's files only.
#pragma once

#include <string>

// The file a request's head (its request line and headers, up to the empty
// line) asks for: the path of a GET or HEAD without its query, with "%XX"
// escapes decoded, "index.html" for a folder's path. False (with the status
// to answer) for another method, a malformed line, or a path that is not
// inside the site (a ".." part, a zero byte, a backslash).
bool zoParseSiteRequest(const std::string& head, std::string* file, bool* head_only, int* status);

// The content type a browser needs for a site's file, by its extension.
const char* zoSiteContentType(const std::string& file);

// Serves the folder `site` on 127.0.0.1:`port` until the process is
// stopped; false with `*error` set when it cannot listen.
bool zoServeSite(const std::string& site, int port, std::string* error);
