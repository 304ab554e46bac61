/*
 * Exchanges debugger messages with one client at a time, over standard input and output or a
 * loopback TCP connection. open_stdio() or listen() starts a thread in run(), which reads and
 * parses input and queues items under mutex_ for take(). Answers bypass the queue: send() writes
 * them on the caller's thread, with write_mutex_ guarding the output descriptor against a change
 * of client. close() wakes and joins the thread before it closes descriptors.
 */
#include "debug/dap_channel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

ZODapChannel::~ZODapChannel() { close(); }

bool ZODapChannel::open_stdio(std::string* error) {
  // A client that goes away mid-answer must not kill the game.
  signal(SIGPIPE, SIG_IGN);
  // The real standard output moves to a descriptor of 3 or more and 1 then points at standard
  // error, so that text the game prints cannot land between protocol messages.
  out_fd_ = fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (out_fd_ < 0 || dup2(2, 1) < 0 || pipe2(wake_, O_CLOEXEC) != 0) {
    *error = std::string("cannot take standard output: ") + strerror(errno);
    return false;
  }
  in_fd_ = 0;
  stdio_ = true;
  thread_ = std::thread(&ZODapChannel::run, this);
  return true;
}

bool ZODapChannel::listen(int port, std::string* error) {
  signal(SIGPIPE, SIG_IGN);
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listen_fd_ < 0 || setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_fd_, 4) != 0 ||
      pipe2(wake_, O_CLOEXEC) != 0) {
    *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + strerror(errno);
    // Closed only after the message is built, since close() may change errno.
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  thread_ = std::thread(&ZODapChannel::run, this);
  return true;
}

void ZODapChannel::push(Item item) {
  std::lock_guard<std::mutex> lock(mutex_);
  items_.push_back(std::move(item));
  // Kept equal to "the queue is not empty", here and in take().
  waiting_ = true;
  arrived_.notify_all();
}

bool ZODapChannel::take(Item* item, double seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  // With seconds at 0 or below this only looks and never blocks.
  if (items_.empty() && seconds > 0)
    arrived_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !items_.empty(); });
  if (items_.empty()) return false;
  *item = std::move(items_.front());
  items_.pop_front();
  waiting_ = !items_.empty();
  return true;
}

bool ZODapChannel::send(const ZOJson& message) {
  const std::string frame = zoDapFrame(message);
  // Held for the whole frame, so that two senders cannot interleave and drop_client() cannot close
  // the descriptor midway.
  std::lock_guard<std::mutex> lock(write_mutex_);
  if (out_fd_ < 0) return false;
  size_t done = 0;
  while (done < frame.size()) {
    ssize_t n = stdio_ ? write(out_fd_, frame.data() + done, frame.size() - done)
                       : ::send(out_fd_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A write may be partial: if 600 of 1000 bytes go out, the next pass sends the 400 from offset
    // 600.
    done += static_cast<size_t>(n);
  }
  return true;
}

// Wakes the reading thread so that it notices a change of client.
static void wake(const int fds[2]) {
  if (fds[1] >= 0) {
    char c = 0;
    (void)!write(fds[1], &c, 1);
  }
}

void ZODapChannel::drop_client() {
  std::lock_guard<std::mutex> lock(write_mutex_);
  if (!stdio_ && in_fd_ >= 0) ::close(in_fd_);
  in_fd_ = out_fd_ = -1;
}

void ZODapChannel::run() {
  ZODapReader reader;
  char buffer[65536];
  while (!stopping_) {
    pollfd fds[3];
    int n = 0;
    fds[n++] = {wake_[0], POLLIN, 0};
    // Without a client this slot is the listener's: both indexes are then 1, which is why the read
    // below also compares descriptors.
    const int client = n;
    if (in_fd_ >= 0) fds[n++] = {in_fd_, POLLIN, 0};
    const int listener = n;
    if (listen_fd_ >= 0) fds[n++] = {listen_fd_, POLLIN, 0};
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) {
      char c;
      (void)!read(wake_[0], &c, 1);
      continue;
    }
    if (listen_fd_ >= 0 && fds[listener].revents & POLLIN) {
      // What the current client sent (its goodbye, most likely) is read
      // first: a client that closed and reconnected is not refused by it.
      pollfd current{in_fd_, POLLIN, 0};
      // A zero timeout only asks whether the current client has input pending. If so, the new
      // connection stays in the backlog until a later pass.
      if (in_fd_ < 0 || poll(&current, 1, 0) == 0) {
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0 && in_fd_ >= 0) {
          ::close(fd);  // one client at a time
        } else if (fd >= 0) {
          std::lock_guard<std::mutex> lock(write_mutex_);
          in_fd_ = out_fd_ = fd;
          // A fresh reader, so that half a message from the last client is not joined to this
          // one's first.
          reader = ZODapReader();
          push({Item::kConnected, {}, {}});
          continue;
        }
      }
    }
    if (client < n && in_fd_ >= 0 && fds[client].fd == in_fd_ && fds[client].revents) {
      ssize_t got = read(in_fd_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      std::string why;
      if (got > 0) {
        reader.feed(buffer, static_cast<size_t>(got));
        // One read may bring several messages or part of one; the reader keeps an unfinished tail
        // for the next. A bad message is queued with its error and reading goes on, while a broken
        // stream ends the connection.
        while (true) {
          Item item{Item::kMessage, {}, {}};
          ZODapReader::Result r = reader.next(&item.message, &item.error);
          if (r == ZODapReader::kNeedMore) break;
          if (r == ZODapReader::kBroken) {
            why = item.error;
            break;
          }
          if (r == ZODapReader::kBadMessage) item.kind = Item::kBadMessage;
          push(std::move(item));
        }
        if (why.empty()) continue;
      }
      // Dropped before kClosed is queued, so whoever takes that item finds the old connection
      // already gone.
      drop_client();
      push({Item::kClosed, {}, why});
      if (stdio_) break;  // nothing more will come
    }
  }
}

void ZODapChannel::close() {
  if (thread_.joinable()) {
    // Set before the wake, so the loop sees it once poll() returns.
    stopping_ = true;
    wake(wake_);
    thread_.join();
  }
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (!stdio_) drop_client();
  for (int& fd : wake_)
    if (fd >= 0) ::close(fd), fd = -1;
  listen_fd_ = -1;
}
