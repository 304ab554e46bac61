/*
 * Holds the part of an HTTP request that is the same for each transport: its state, the response
 * buffer and what scripts can see. init() runs once the fields are set and calls start(); after
 * that poll() moves the transfer on, received bytes go through receive(), and finish() or cancel()
 * ends it. They share `done`: once it is set, both return at once, so the first outcome stands.
 * Success and failure are not stored but follow from `done` and whether `error` is empty.
 */
#include "web/http.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "object/binding.h"

ZO_TYPE(ZOHTTPRequest, "zo.HTTPRequest", "zo.Object");

namespace {

constexpr uint32_t kFirstResponseCapacity = 512;

}  // namespace

// The zeroed buffer makes the response an empty string from the start. If the allocation fails,
// the capacity is 0 and receive() tries again.
ZOHTTPRequest::ZOHTTPRequest()
    : response(static_cast<char*>(calloc(kFirstResponseCapacity, 1))),
      response_capacity(response ? kFirstResponseCapacity : 0),
      response_length(0),
      error(),
      done(false),
      transfer(nullptr) {}

ZOHTTPRequest::~ZOHTTPRequest() {
  // The transfer goes first: the transport holds pointers to the body and the buffers.
  release();
  free(response);
}

void ZOHTTPRequest::init(lua_State* L) {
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
    // A candidate is the source only if its text up to the first zero byte equals the stored body.
    // For the five bytes "ab", zero, "cd", the field holds "ab"; the match replaces it with all
    // five.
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

void ZOHTTPRequest::cancel() {
  if (done) return;
  release();
  done = true;
  set_error("request cancelled");
}

void ZOHTTPRequest::finish(const char* text) {
  if (done) return;
  // Frees the transport's buffers, so `text` must not point into them. A null `text` leaves
  // `error` as it is: still empty, the request counts as a success.
  release();
  if (text) set_error(text);
  done = true;
}

bool ZOHTTPRequest::receive(const char* bytes, size_t n) {
  // Room for the bytes and the zero after them, within 32 bits.
  const uint64_t needed = uint64_t{response_length} + n + 1;
  if (needed > UINT32_MAX) return false;
  // Doubles until the bytes fit: 1500 bytes into an empty response need 1501, so 512 grows to
  // 1024, then 2048.
  uint64_t capacity = response_capacity ? response_capacity : kFirstResponseCapacity;
  while (capacity < needed) capacity *= 2;
  // Doubling can reach 2^32, one more than the 32-bit field holds; `needed` still fits under this
  // cap.
  if (capacity > UINT32_MAX) capacity = UINT32_MAX;
  if (!response || capacity != response_capacity) {
    // A failed realloc leaves the old block valid, so `response` keeps it for the destructor to
    // free.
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
// Null stands where url and data pass a setter, since these fields follow from the transfer.
ZO_ACCESSOR_FIELD(ZOHTTPRequest, success, bool, get_success, nullptr);
ZO_ACCESSOR_FIELD(ZOHTTPRequest, failure, bool, get_failure, nullptr);
ZO_ACCESSOR_FIELD(ZOHTTPRequest, response, string, get_response, nullptr);
ZO_ACCESSOR_FIELD(ZOHTTPRequest, error, string, get_error, nullptr);
