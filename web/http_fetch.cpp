// The browser's transport for zo.HTTPRequest: emscripten's fetch, which the
// browser runs between frames; poll() only looks at how far it got. The
// browser's rules apply: a page may ask only its own origin, or a server
// that allows it by CORS; anything else fails with "network error".
#include <emscripten/fetch.h>

#include <cstdio>
#include <cstring>

#include "web/http.h"

struct ZOHTTPRequest::Transfer {
  emscripten_fetch_t* fetch = nullptr;
  bool ended = false;  // the browser is done with it, one way or another
};

namespace {

void on_end(emscripten_fetch_t* fetch) { static_cast<ZOHTTPRequest::Transfer*>(fetch->userData)->ended = true; }

}  // namespace

void ZOHTTPRequest::start() {
  if (url->compare(0, 7, "http://") != 0 && url->compare(0, 8, "https://") != 0)
    return finish("only http and https addresses are allowed");
  transfer = new Transfer;
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  strcpy(attr.requestMethod, data ? "POST" : "GET");
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  if (data) {
    attr.requestData = data->data();
    attr.requestDataSize = data->size();
  }
  attr.userData = transfer;
  attr.onsuccess = on_end;
  attr.onerror = on_end;
  transfer->fetch = emscripten_fetch(&attr, url->c_str());
  if (!transfer->fetch) finish("the browser refused the request");
}

void ZOHTTPRequest::poll() {
  if (done || !transfer->ended) return;
  emscripten_fetch_t* fetch = transfer->fetch;
  // As on the desktop, any answer of the server is a success with its body,
  // whatever its status; no answer at all (refused, unreachable, or not
  // allowed by the browser) is the failure.
  if (fetch->status == 0) return finish("network error (refused, unreachable, or not allowed from this page)");
  if (fetch->numBytes > 0 && !receive(fetch->data, static_cast<size_t>(fetch->numBytes)))
    return finish("the response is too large");
  finish(nullptr);
}

void ZOHTTPRequest::release() {
  if (!transfer) return;
  // Closing a running fetch aborts it and calls on_end, which still finds
  // the transfer.
  if (transfer->fetch) emscripten_fetch_close(transfer->fetch);
  delete transfer;
  transfer = nullptr;
}
