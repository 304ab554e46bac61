// Where the debugger's messages travel: the process's standard input and
// output (the engine started by an editor as its debug adapter), or one TCP
// connection at a time on 127.0.0.1 (an editor attaching to a running game).
// A thread reads and frames what arrives; the engine's thread takes the
// messages when it is ready and writes the answers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "debug/dap_reader.h"

class ZODapChannel {
 public:
  // What the reading thread hands over.
  struct Item {
    enum Kind { kMessage, kBadMessage, kConnected, kClosed } kind;
    ZOJson message;     // kMessage
    std::string error;  // kBadMessage, and kClosed for broken framing
  };

  ~ZODapChannel();
  // Standard output becomes the channel's alone: what else the process
  // writes there goes to standard error from now on.
  bool open_stdio(std::string* error);
  // Listens on 127.0.0.1:port. A second client while one is connected is
  // refused: its connection is closed at once.
  bool listen(int port, std::string* error);
  bool stdio() const { return stdio_; }

  // The next item, waiting at most `seconds` (0: not at all).
  bool take(Item* item, double seconds);
  // Set whenever items wait: a cheap test for code that cannot block.
  bool waiting() const { return waiting_.load(std::memory_order_relaxed); }
  // Writes one message to the connected client, if any. False once the
  // client is gone.
  bool send(const ZOJson& message);
  void close();

 private:
  void run();
  void push(Item item);
  void drop_client();

  bool stdio_ = false;
  int listen_fd_ = -1;
  int in_fd_ = -1;   // the client's: stdin, or the connection
  int out_fd_ = -1;  // the client's: a copy of stdout, or the connection
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;  // guards items_, and the client's descriptors for the writer
  std::condition_variable arrived_;
  std::deque<Item> items_;
  std::atomic<bool> waiting_{false};
  std::atomic<bool> stopping_{false};
  std::mutex write_mutex_;
};
