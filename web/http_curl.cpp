// The desktop's transport for zo.HTTPRequest: libcurl's multi interface,
// advanced only from poll().
#include <curl/curl.h>

#include <cstring>

#include "web/http.h"

struct ZOHTTPRequest::Transfer {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  char error[CURL_ERROR_SIZE] = "";
};

namespace {

// A script names the address, so only web protocols are allowed: no local
// files or other services, neither directly nor through a redirect.
constexpr const char* kAllowedProtocols = "http,https";

size_t write_body(char* bytes, size_t size, size_t count, void* request) {
  size_t n = size * count;
  // Any other count than n makes libcurl end the transfer with an error.
  return static_cast<ZOHTTPRequest*>(request)->receive(bytes, n) ? n : 0;
}

}  // namespace

void ZOHTTPRequest::start() {
  static bool curl_ready = false;
  if (!curl_ready) {
    curl_global_init(CURL_GLOBAL_ALL);
    curl_ready = true;
  }
  transfer = new Transfer;
  transfer->multi = curl_multi_init();
  if (!transfer->multi) return finish("mcurl initialisation failed");
  CURL* curl = transfer->easy = curl_easy_init();
  if (!curl) return finish("curl initialisation failed");
  // The protocol limits must hold before the transfer may start.
  CURLcode code = curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer->error);
  if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
  if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_URL, url->c_str());
  if (code == CURLE_OK && data) {
    code = curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data->size()));
    if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_POSTFIELDS, data->data());
  }
  if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
  if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  if (code != CURLE_OK) return finish(curl_easy_strerror(code));
  CURLMcode added = curl_multi_add_handle(transfer->multi, curl);
  if (added != CURLM_OK) {
    // Not added: nothing to remove when the transfer is released.
    curl_easy_cleanup(transfer->easy);
    transfer->easy = nullptr;
    return finish(curl_multi_strerror(added));
  }
  poll();
}

void ZOHTTPRequest::poll() {
  if (done) return;
  int running = 0;
  CURLMcode performed = curl_multi_perform(transfer->multi, &running);
  // The multi handle is unusable; without this the request would never end.
  if (performed != CURLM_OK) return finish(curl_multi_strerror(performed));
  if (running) return;
  // libcurl describes most failures in the error buffer, but not every one:
  // a failure without a message must not pass for a success.
  const char* failure = transfer->error[0] ? transfer->error : nullptr;
  int queued;
  while (CURLMsg* message = curl_multi_info_read(transfer->multi, &queued)) {
    if (message->msg == CURLMSG_DONE && message->data.result != CURLE_OK && !failure)
      failure = curl_easy_strerror(message->data.result);
  }
  // The text outlives the handles: finish() releases them first.
  char text[sizeof error];
  snprintf(text, sizeof text, "%s", failure ? failure : "");
  finish(failure ? text : nullptr);
}

void ZOHTTPRequest::release() {
  if (!transfer) return;
  if (transfer->easy) {
    if (transfer->multi) curl_multi_remove_handle(transfer->multi, transfer->easy);
    curl_easy_cleanup(transfer->easy);
  }
  if (transfer->multi) curl_multi_cleanup(transfer->multi);
  delete transfer;
  transfer = nullptr;
}
