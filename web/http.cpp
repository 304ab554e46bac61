#include "web/http.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "object/binding.h"

ZO_TYPE(ZOHTTPRequest, "zo.HTTPRequest", "zo.Object");

namespace {

constexpr uint32_t kFirstResponseCapacity = 512;

// A script names the address, so only web protocols are allowed: no local
// files or other services, neither directly nor through a redirect.
constexpr const char* kAllowedProtocols = "http,https";

size_t write_body(char* bytes, size_t size, size_t count, void* request) {
  size_t n = size * count;
  // Any other count than n makes libcurl end the transfer with an error.
  return static_cast<ZOHTTPRequest*>(request)->receive(bytes, n) ? n : 0;
}

}  // namespace

ZOHTTPRequest::ZOHTTPRequest()
    : response(static_cast<char*>(calloc(kFirstResponseCapacity, 1))),
      response_capacity(response ? kFirstResponseCapacity : 0),
      response_length(0),
      error(),
      mcurl(nullptr),
      curl(nullptr),
      done(false) {}

ZOHTTPRequest::~ZOHTTPRequest() {
  // The handles go first: libcurl holds pointers to the body and the buffers.
  release();
  free(response);
}

void ZOHTTPRequest::init(lua_State* L) {
  static bool curl_ready = false;
  if (!curl_ready) {
    curl_global_init(CURL_GLOBAL_ALL);
    curl_ready = true;
  }
  if (!url) luaL_error(L, "missing URL");

  // String fields arrive as C strings, which end at a zero byte; a body is
  // sent whole, so take it again, with its length, from the argument it was
  // set from: the second positional one, else the table's `data`.
  if (data) {
    const int n = lua_gettop(L) - 1;
    lua_pushvalue(L, 2);
    if (n >= 1 && lua_istable(L, n))
      lua_getfield(L, n, "data");
    else
      lua_pushnil(L);
    for (int candidate = -2; candidate <= -1; ++candidate) {
      if (lua_type(L, candidate) != LUA_TSTRING) continue;
      size_t length;
      const char* given = lua_tolstring(L, candidate, &length);
      if (strlen(given) == data->size() && memcmp(given, data->data(), data->size()) == 0) {
        data->assign(given, length);
        break;
      }
    }
    lua_pop(L, 2);
  }
  start();
}

void ZOHTTPRequest::start() {
  mcurl = curl_multi_init();
  if (!mcurl) {
    set_error("mcurl initialisation failed");
    done = true;
    return;
  }
  curl = curl_easy_init();
  if (!curl) {
    set_error("curl initialisation failed");
    release();
    done = true;
    return;
  }
  // The protocol limits must hold before the transfer may start.
  CURLcode code = curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
  if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_URL, url->c_str());
  if (code == CURLE_OK && data) {
    code = curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data->size()));
    if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_POSTFIELDS, data->data());
  }
  if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
  if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  if (code != CURLE_OK) {
    release();
    set_error(curl_easy_strerror(code));
    done = true;
    return;
  }
  CURLMcode added = curl_multi_add_handle(mcurl, curl);
  if (added != CURLM_OK) {
    release();
    set_error(curl_multi_strerror(added));
    done = true;
    return;
  }
  poll();
}

void ZOHTTPRequest::poll() {
  if (done) return;
  int running = 0;
  CURLMcode performed = curl_multi_perform(mcurl, &running);
  if (performed != CURLM_OK) {
    // The multi handle is unusable; without this the request would never end.
    release();
    set_error(curl_multi_strerror(performed));
    done = true;
    return;
  }
  if (running) return;
  // libcurl describes most failures in the error buffer, but not every one:
  // a failure without a message must not pass for a success.
  int queued;
  while (CURLMsg* message = curl_multi_info_read(mcurl, &queued)) {
    if (message->msg == CURLMSG_DONE && message->data.result != CURLE_OK && error[0] == '\0')
      set_error(curl_easy_strerror(message->data.result));
  }
  release();
  done = true;
}

void ZOHTTPRequest::cancel() {
  if (done) return;
  release();
  done = true;
  set_error("request cancelled");
}

bool ZOHTTPRequest::receive(const char* bytes, size_t n) {
  // Room for the bytes and the zero after them, within 32 bits.
  const uint64_t needed = uint64_t{response_length} + n + 1;
  if (needed > UINT32_MAX) return false;
  uint64_t capacity = response_capacity ? response_capacity : kFirstResponseCapacity;
  while (capacity < needed) capacity *= 2;
  if (capacity > UINT32_MAX) capacity = UINT32_MAX;
  if (!response || capacity != response_capacity) {
    char* grown = static_cast<char*>(realloc(response, capacity));
    if (!grown) return false;
    response = grown;
    response_capacity = static_cast<uint32_t>(capacity);
  }
  memcpy(response + response_length, bytes, n);
  response_length += static_cast<uint32_t>(n);
  response[response_length] = '\0';
  return true;
}

void ZOHTTPRequest::set_error(const char* text) { snprintf(error, sizeof error, "%s", text); }

void ZOHTTPRequest::release() {
  if (curl) {
    if (mcurl) curl_multi_remove_handle(mcurl, curl);
    curl_easy_cleanup(curl);
    curl = nullptr;
  }
  if (mcurl) {
    curl_multi_cleanup(mcurl);
    mcurl = nullptr;
  }
}

// --- Script fields and methods ------------------------------------------------

static ZOHTTPRequest* request(ZOObject* o) { return static_cast<ZOHTTPRequest*>(o); }

static const char* get_url(ZOObject* o) { return request(o)->url ? request(o)->url->c_str() : nullptr; }
static void set_url(ZOObject* o, const char* text) {
  if (text && !request(o)->url) request(o)->url = text;
}
static const char* get_data(ZOObject* o) { return request(o)->data ? request(o)->data->c_str() : nullptr; }
static void set_data(ZOObject* o, const char* text) {
  if (text && !request(o)->data) request(o)->data = text;
}
static bool get_success(ZOObject* o) { return request(o)->succeeded(); }
static bool get_failure(ZOObject* o) { return request(o)->failed(); }
static const char* get_response(ZOObject* o) { return request(o)->response ? request(o)->response : ""; }
static const char* get_error(ZOObject* o) { return request(o)->error; }

static int zo_HTTPRequest_Poll(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  zo_expect_ZOHTTPRequest(L, 1)->poll();
  return 0;
}

static int zo_HTTPRequest_Cancel(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  zo_expect_ZOHTTPRequest(L, 1)->cancel();
  return 0;
}

// Positional constructor arguments, in this order.
ZO_ACCESSOR_FIELD(ZOHTTPRequest, url, string, get_url, set_url);
ZO_ACCESSOR_FIELD(ZOHTTPRequest, data, string, get_data, set_data);
ZO_METHOD(ZOHTTPRequest, Poll, zo_HTTPRequest_Poll);
ZO_METHOD(ZOHTTPRequest, Cancel, zo_HTTPRequest_Cancel);
ZO_ACCESSOR_FIELD(ZOHTTPRequest, success, bool, get_success, nullptr);
ZO_ACCESSOR_FIELD(ZOHTTPRequest, failure, bool, get_failure, nullptr);
ZO_ACCESSOR_FIELD(ZOHTTPRequest, response, string, get_response, nullptr);
ZO_ACCESSOR_FIELD(ZOHTTPRequest, error, string, get_error, nullptr);
