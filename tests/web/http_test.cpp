/*
 * Tests the script type zo.HTTPRequest against a real TCP server running in the same process. The
 * fixture starts one server per test and publishes its address to Lua, scripts create requests
 * there, and repeated Poll calls drive each transfer. The tests then compare both ends: the fields
 * the script sees and the requests the server recorded. The server accepts on one thread and
 * answers on others, so what they share with the test thread is atomic or guarded by a mutex. Lua
 * is used from the test thread only.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "object/object.h"
#include "support/script_host.h"

namespace {

// A small HTTP/1.1 server on 127.0.0.1 for one test. Every connection is
// answered on a thread of its own and closed after the answer. Paths:
//   /hello      200 "hello, world"
//   /echo       200 with the request's body as the answer
//   /error      500 with an error page
//   /zero       200 with a body holding a zero byte
//   /big        200 with 100,000 bytes
//   /truncated  promises 100 bytes, sends 10 and closes
//   /nothing    closes without an answer
//   /slow       sends "first part;" and holds "second part" back until
//               release_slow() or until the client goes away
class LoopbackServer {
 public:
  struct Request {
    std::string method, path, body;
  };

  // The repeating alphabet makes lost, doubled or swapped chunks show up as wrong text, which a
  // constant fill would not. Index 25 gives 'z' and index 26 starts again at 'a'.
  static std::string big_body() {
    std::string body(100000, ' ');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    return body;
  }

  // The port is left at 0, so the kernel picks a free one and getsockname reads it back. The
  // thread starts last, once the socket listens and port_ is set; after a failure it is never
  // started and the destructor has nothing to join.
  LoopbackServer() {
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listen_fd_, 16) != 0 || getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1: " << strerror(errno);
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  // The order matters. stop_ ends the polling loops and release_slow wakes an answer that is
  // waiting. The accepting thread is joined before workers_ is walked, because it is the one that
  // appends to that vector. The listening socket is closed once no thread uses it.
  ~LoopbackServer() {
    stop_ = true;
    release_slow();
    if (thread_.joinable()) thread_.join();
    for (std::thread& worker : workers_) worker.join();
    if (listen_fd_ >= 0) close(listen_fd_);
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Returns a copy made under the lock, so a test can look through it while other connections are
  // still being recorded.
  std::vector<Request> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  // The release is permanent: a /slow request that arrives later gets its second part without a
  // wait.
  void release_slow() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    released_cv_.notify_all();
  }

  // What became of the answers on /slow.
  std::atomic<int> slow_started{0};   // the first part was sent
  std::atomic<int> slow_finished{0};  // the rest was sent after release_slow()
  std::atomic<int> slow_left{0};      // the client closed its end in between
  std::atomic<int> slow_timed_out{0};  // neither happened for a long time

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listen_fd_, POLLIN, 0};
      // The 20 ms limit lets the loop notice stop_. A plain accept would block for ever without a
      // client, and the destructor's join with it.
      if (poll(&p, 1, 20) <= 0) continue;
      int fd = accept(listen_fd_, nullptr, nullptr);
      // The descriptor is captured by value and closed here, so answer() can return early from
      // anywhere without leaking the connection.
      if (fd >= 0) workers_.emplace_back([this, fd] {
        answer(fd);
        close(fd);
      });
    }
  }

  // Waits for bytes; false when the client closed its end or the server stops.
  bool read_more(int fd, std::string* into) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buffer[4096];
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      // Zero means the client closed its end, a negative result an error such as a reset; both end
      // the request.
      if (n <= 0) return false;
      // Appends by count, so zero bytes in a request body are kept.
      into->append(buffer, n);
      return true;
    }
    return false;
  }

  // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns writing to a client
  // that has gone into an error, where SIGPIPE would end the whole test process. A failed send is
  // dropped without telling the caller.
  static void send_all(int fd, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += n;
    }
  }

  // The client judges by Content-Length whether the body is complete. /truncated and /slow rely on
  // that by promising more than they send at first.
  static std::string header(const std::string& status, size_t length) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(length) +
           "\r\nConnection: close\r\n\r\n";
  }

  // Header names are case-insensitive, so they are compared in lower case. The cast to unsigned
  // char is needed because tolower is undefined for negative values.
  static std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
  }

  // Reads up to the blank line, then as many body bytes as Content-Length says. The request is
  // recorded before the answer goes out, so a client that has seen the answer will find its
  // request in requests().
  void answer(int fd) {
    std::string in;
    size_t end;
    while ((end = in.find("\r\n\r\n")) == std::string::npos)
      if (!read_more(fd, &in)) return;
    // Keeping two bytes past `end` retains the line break of the last header, so the searches
    // below, which match a header between line breaks, also find the last one.
    std::string head = lower(in.substr(0, end + 2));
    // The reads may already have taken in the start of the body along with the head.
    std::string body = in.substr(end + 4);
    size_t length = 0;
    size_t at = head.find("\r\ncontent-length:");
    // 17 is the length of the searched text, line break included. stoul skips the space before the
    // number and stops at the line's end.
    if (at != std::string::npos) length = std::stoul(head.substr(at + 17));
    // A client that sends this header may hold its body back until it gets the interim answer.
    if (head.find("\r\nexpect: 100-continue\r\n") != std::string::npos) send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    while (body.size() < length)
      if (!read_more(fd, &body)) return;

    Request request;
    // Cut from `in`, not from the lowered `head`, to keep the case. For "GET /hello HTTP/1.1" the
    // method has 3 characters, the path starts at 4, the next space is at 10, and the path is the
    // 6 characters between.
    request.method = in.substr(0, in.find(' '));
    size_t path_start = request.method.size() + 1;
    request.path = in.substr(path_start, in.find(' ', path_start) - path_start);
    request.body = body;
    {
      // The lock ends with this block: answer_slowly locks the same mutex and would deadlock if it
      // were still held.
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }

    const std::string& path = request.path;
    if (path == "/hello") {
      send_all(fd, header("200 OK", 12) + "hello, world");
    } else if (path == "/echo") {
      send_all(fd, header("200 OK", body.size()) + body);
    } else if (path == "/error") {
      std::string page = "<html><body>Internal Server Error</body></html>";
      send_all(fd, header("500 Internal Server Error", page.size()) + page);
    } else if (path == "/zero") {
      // The explicit 5 is needed, as a string built from the bare literal would stop at its zero
      // byte.
      send_all(fd, header("200 OK", 5) + std::string("ab\0cd", 5));
    } else if (path == "/big") {
      send_all(fd, header("200 OK", 100000) + big_body());
    } else if (path == "/truncated") {
      send_all(fd, header("200 OK", 100) + "only ten b");
    } else if (path == "/nothing") {
      // closed without an answer
    } else if (path == "/slow") {
      answer_slowly(fd);
    } else {
      send_all(fd, header("404 Not Found", 0));
    }
  }

  // The header promises 22 bytes and 11 are sent, so the client has to stay in the middle of the
  // transfer. Each way out raises one of the slow_ counters, except when the server is stopping.
  void answer_slowly(int fd) {
    const std::string first = "first part;", rest = "second part";
    send_all(fd, header("200 OK", first.size() + rest.size()) + first);
    ++slow_started;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Held through the loop, but wait_for gives it up while sleeping, which is when release_slow()
    // and requests() get their turn.
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      if (released_) {
        send_all(fd, rest);
        ++slow_finished;
        return;
      }
      char byte;
      // Peeks without blocking or consuming. Zero means the client closed; EAGAIN or EWOULDBLOCK
      // means it is still connected and silent.
      ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        ++slow_left;
        return;
      }
      if (std::chrono::steady_clock::now() > give_up) {
        ++slow_timed_out;
        return;
      }
      // A release wakes this at once, but a client that closes its end notifies nobody, so the
      // socket is looked at again every 10 ms.
      released_cv_.wait_for(lock, std::chrono::milliseconds(10));
    }
  }

  int listen_fd_ = -1;
  int port_ = 0;
  // Atomic because the loops read it without holding mutex_.
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> workers_;  // only touched by thread_, then by the destructor
  std::mutex mutex_;
  std::condition_variable released_cv_;
  // Guarded by mutex_, like requests_.
  bool released_ = false;
  std::vector<Request> requests_;
};

// The server is a member, so each test begins with an empty request list and with /slow held back.
// As used here, run() returns the error text of a script, empty if it succeeded, and eval()
// returns an expression's value as text.
class HTTP : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    setup();
    // The port differs from run to run, so scripts build their URLs from this global.
    lua_pushstring(L, server_.base().c_str());
    lua_setglobal(L, "base");
  }

  // Calls `until` between polls of the request in the global `name` until
  // it holds; false if it never does.
  bool poll_until(const std::function<bool()>& until, const std::string& name = "r") {
    // Allows 20000 rounds with a 500 microsecond sleep, about 10 seconds plus the time spent
    // polling. The condition is tested before each poll, so one that already holds costs no poll.
    for (int i = 0; i < 20000; ++i) {
      if (until()) return true;
      EXPECT_EQ(run(name + ":Poll()"), "");
      usleep(500);
    }
    return false;
  }

  // Polls the request in the global `name` to its end: "success", "failure",
  // or "running" if it never ends.
  std::string finish(const std::string& name = "r") {
    // The result can be ignored: a request that never ends has neither flag set, and the line
    // below then yields 'running'.
    poll_until([&] { return eval(name + ".success or " + name + ".failure") == "true"; }, name);
    return eval(name + ".success and 'success' or " + name + ".failure and 'failure' or 'running'");
  }

  template <class Condition>
  static bool wait_for(Condition condition) {
    // For effects on the server's threads, which need time but no polling of a request.
    for (int i = 0; i < 20000 && !condition(); ++i) usleep(500);
    return condition();
  }

  LoopbackServer server_;
};

// Runs the cases one after another against the same server. A 500 answer counts as a success,
// since the exchange itself completed; failure is kept for transfers that break.
TEST_F(HTTP, AnswersArriveAsResponses) {
  struct Case {
    std::string request;  // Lua expression
    std::string method, path, body_received, response;
  };
  const std::string big = LoopbackServer::big_body();
  const std::string error_page = "<html><body>Internal Server Error</body></html>";
  // Giving data, even an empty string, makes the request a POST; without data it is a GET.
  const Case cases[] = {
      {"zo.HTTPRequest(base .. '/hello')", "GET", "/hello", "", "hello, world"},
      {"zo.HTTPRequest(base .. '/echo', 'a=1&b=two words\\r\\n')", "POST", "/echo", "a=1&b=two words\r\n",
       "a=1&b=two words\r\n"},
      {"zo.HTTPRequest{url = base .. '/echo', data = '{\"k\":[1,2]}'}", "POST", "/echo", "{\"k\":[1,2]}",
       "{\"k\":[1,2]}"},
      {"zo.HTTPRequest(base .. '/echo', {data = 'from a table'})", "POST", "/echo", "from a table", "from a table"},
      {"zo.HTTPRequest(base .. '/echo', '')", "POST", "/echo", "", ""},
      // The body goes out whole; the response reads up to its zero byte.
      {"zo.HTTPRequest(base .. '/echo', 'x\\0y')", "POST", "/echo", std::string("x\0y", 3), "x"},
      {"zo.HTTPRequest{url = base .. '/echo', data = 'p\\0q'}", "POST", "/echo", std::string("p\0q", 3), "p"},
      {"zo.HTTPRequest(base .. '/error')", "GET", "/error", "", error_page},
      {"zo.HTTPRequest(base .. '/zero')", "GET", "/zero", "", "ab"},
      {"zo.HTTPRequest(base .. '/big')", "GET", "/big", "", big},
  };
  size_t served = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    ASSERT_EQ(run("r = " + c.request), "");
    EXPECT_EQ(finish(), "success");
    EXPECT_EQ(eval("r.failure"), "false");
    EXPECT_EQ(eval("r.error"), "");
    EXPECT_EQ(eval("r.response"), c.response);
    std::vector<LoopbackServer::Request> requests = server_.requests();
    // Exactly one more request per case, so a repeated or missing one is noticed. It is an ASSERT
    // because back() needs a non-empty list.
    ASSERT_EQ(requests.size(), ++served);
    EXPECT_EQ(requests.back().method, c.method);
    EXPECT_EQ(requests.back().path, c.path);
    EXPECT_EQ(requests.back().body, c.body_received);
  }
}

TEST_F(HTTP, FailuresCarryTheirReason) {
  // A bound socket that does not listen refuses connections.
  int closed = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(closed, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(getsockname(closed, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

  // Scripts reach web servers only: never local files or other protocols.
  TempDir dir;
  // The file exists, so this case cannot fail merely because nothing is there to read.
  const std::string secret = dir.write("secret.txt", "do not read");

  struct Case {
    std::string url, response;
  };
  // A failed transfer keeps what had arrived: /truncated promises 100 bytes, and its 10 remain in
  // the response.
  const Case cases[] = {
      {refused, ""},
      {server_.base() + "/truncated", "only ten b"},
      {server_.base() + "/nothing", ""},
      {"file://" + secret, ""},
      // Failures that libcurl leaves without a message of its own.
      {"", ""},
      {"http://[::1", ""},
      {"http://127.0.0.1:99999/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Passed as a global, so the URL needs no quoting inside Lua code.
    lua_pushstring(L, c.url.c_str());
    lua_setglobal(L, "url");
    // Even a malformed URL raises no error at creation; it shows up as a failure once polled.
    ASSERT_EQ(run("r = zo.HTTPRequest(url)"), "");
    EXPECT_EQ(finish(), "failure");
    EXPECT_EQ(eval("r.success"), "false");
    EXPECT_NE(eval("r.error"), "");
    EXPECT_EQ(eval("r.response"), c.response);
  }
  // Kept bound until now, so the port stays taken and refuses connections throughout the loop.
  close(closed);
}

TEST_F(HTTP, PollingNeverWaitsForTheServer) {
  ASSERT_EQ(run("r = zo.HTTPRequest(base .. '/slow')"), "");
  // The server holds the rest of the body back until released: a poll that
  // waited for it would never return before the server gives up.
  ASSERT_TRUE(poll_until([&] { return eval("r.response") == "first part;"; }));
  // Nothing can arrive during these polls, so each must return with the request still unfinished.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(run("r:Poll()"), "");
  EXPECT_EQ(eval("r.response"), "first part;");
  EXPECT_EQ(eval("r.success"), "false");
  EXPECT_EQ(eval("r.failure"), "false");
  // Still zero, so no poll sat out the server's 30 second limit.
  EXPECT_EQ(server_.slow_timed_out, 0);

  server_.release_slow();
  EXPECT_EQ(finish(), "success");
  EXPECT_EQ(eval("r.response"), "first part;second part");
  EXPECT_EQ(server_.slow_finished, 1);
}

TEST_F(HTTP, NothingHappensWithoutPolling) {
  ASSERT_EQ(run("r = zo.HTTPRequest(base .. '/hello')"), "");
  // Five times the server's 20 ms accept interval, enough for a request sent too early to be
  // recorded.
  usleep(100000);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(eval("r.success or r.failure"), "false");
  EXPECT_EQ(finish(), "success");
}

// Cancelling takes effect at once, without another poll, and keeps the partial response. Later
// calls to Poll or Cancel change nothing, and a request that has already finished keeps its
// success.
TEST_F(HTTP, CancelAbandonsOnlyARunningTransfer) {
  ASSERT_EQ(run("r = zo.HTTPRequest(base .. '/slow')"), "");
  ASSERT_TRUE(poll_until([&] { return eval("r.response") == "first part;"; }));
  ASSERT_EQ(run("r:Cancel()"), "");
  EXPECT_EQ(eval("r.failure"), "true");
  EXPECT_EQ(eval("r.success"), "false");
  EXPECT_EQ(eval("r.error"), "request cancelled");
  // The server notices the close only at its next peek, so this has to wait.
  EXPECT_TRUE(wait_for([&] { return server_.slow_left == 1; })) << "the connection stayed open";
  server_.release_slow();
  ASSERT_EQ(run("r:Poll() r:Cancel()"), "");
  EXPECT_EQ(eval("r.response"), "first part;");
  EXPECT_EQ(eval("r.error"), "request cancelled");

  ASSERT_EQ(run("done = zo.HTTPRequest(base .. '/hello')"), "");
  ASSERT_EQ(finish("done"), "success");
  ASSERT_EQ(run("done:Cancel()"), "");
  EXPECT_EQ(eval("done.success"), "true");
  EXPECT_EQ(eval("done.error"), "");
  EXPECT_EQ(eval("done.response"), "hello, world");
}

TEST_F(HTTP, CollectingARunningRequestClosesItsConnection) {
  // Counted before the request exists, so an equal count later shows that the object was really
  // freed.
  const int live = zoNumLiveObjects();
  ASSERT_EQ(run("r = zo.HTTPRequest(base .. '/slow')"), "");
  ASSERT_TRUE(poll_until([&] { return eval("r.response") == "first part;"; }));
  // Clearing the global drops the script's reference, and a full collection then frees the request
  // while its transfer is still running.
  ASSERT_EQ(run("r = nil collectgarbage('collect')"), "");
  EXPECT_EQ(zoNumLiveObjects(), live);
  EXPECT_TRUE(wait_for([&] { return server_.slow_left == 1; })) << "the connection stayed open";

  // One more left running, and one never polled, for the state's closing.
  ASSERT_EQ(run("r = zo.HTTPRequest(base .. '/slow')"), "");
  // The request above was the first to start, so this one makes two.
  ASSERT_TRUE(poll_until([&] { return server_.slow_started == 2; }));
  ASSERT_EQ(run("pending = zo.HTTPRequest(base .. '/echo', 'never sent')"), "");
}

TEST_F(HTTP, UrlAndDataAreSetOnce) {
  // The later assignments raise no error but have no effect: both the fields and the body sent
  // keep their first values.
  ASSERT_EQ(run("r = zo.HTTPRequest(base .. '/echo', 'first') r.url = base .. '/hello' r.data = 'second'"), "");
  EXPECT_EQ(eval("r.url == base .. '/echo' and r.data"), "first");
  EXPECT_EQ(finish(), "success");
  EXPECT_EQ(eval("r.response"), "first");
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].body, "first");

  // An explicit nil counts as no data, so this is a GET.
  ASSERT_EQ(run("g = zo.HTTPRequest(base .. '/hello', nil)"), "");
  EXPECT_EQ(eval("g.data"), "nil");
  EXPECT_EQ(finish("g"), "success");
  EXPECT_EQ(server_.requests().back().method, "GET");
}

TEST_F(HTTP, MisuseRaisesErrors) {
  struct Case {
    std::string code, message;
  };
  // Calling with a dot passes no object by itself: Poll gets one of the wrong type, Cancel gets
  // none.
  const Case cases[] = {
      {"zo.HTTPRequest()", "missing URL"},
      {"zo.HTTPRequest{data = 'x'}", "missing URL"},
      {"zo.HTTPRequest{url = true}", "missing URL"},
      {"local r = zo.HTTPRequest(base .. '/hello') r.Poll(zo.Event())",
       "Expecting a value of type zo.HTTPRequest at position 1"},
      {"local r = zo.HTTPRequest(base .. '/hello') r.Cancel()", "Expecting at least 1 args, got 0."},
      {"local r = zo.HTTPRequest(base .. '/hello') r.success = true", "Attempt to set readonly field 'success'"},
  };
  for (const Case& c : cases) EXPECT_EQ(error(c.code), c.message) << c.code;
}

}  // namespace
