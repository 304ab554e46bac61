// The development link's messages. The input is first a command payload:
// one that decodes re-encodes to its own bytes (for a log, up to its first
// zero byte; for an error, up to its second; for commands without
// arguments, the opcode alone). Then the
// same bytes arrive as a stream on a socket pair, in pieces: every framed
// message read has the length its prefix gives and decodes as above, no
// byte is read before it was sent, and the end of the stream shows as a
// failure.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "devlink/command.h"
#include "devlink/link_socket.h"

namespace {

void check_payload(const char* payload, int length) {
  std::unique_ptr<ZOCommand> command(decode_command(payload, length));
  if (!command) return;
  if (command->opcode != payload[0]) abort();
  int n = -1;
  std::unique_ptr<char[]> bytes(encode_command(command.get(), &n));
  if (n < 1 || n > length || memcmp(bytes.get(), payload, n) != 0) abort();
  switch (command->opcode) {
    case ZO_COMMAND_UPDATE_FILE:
      if (n != length) abort();  // the file's bytes run to the end
      break;
    case ZO_COMMAND_LOG:
      if (bytes[n - 1] != '\0' || memchr(bytes.get() + 1, 0, n - 1) != bytes.get() + n - 1) abort();
      break;
    case ZO_COMMAND_ERROR: {
      // Two parts, each ended by the only zero byte in it.
      const char* first = static_cast<const char*>(memchr(bytes.get() + 1, 0, n - 1));
      if (!first || first == bytes.get() + n - 1 || bytes[n - 1] != '\0' ||
          memchr(first + 1, 0, bytes.get() + n - 1 - (first + 1)) != nullptr)
        abort();
      break;
    }
    default:
      if (n != 1) abort();
  }
  // The re-encoding decodes to the same command.
  std::unique_ptr<ZOCommand> back(decode_command(bytes.get(), n));
  int m = -1;
  if (!back) abort();
  std::unique_ptr<char[]> again(encode_command(back.get(), &m));
  if (m != n || memcmp(again.get(), bytes.get(), n) != 0) abort();
}

// The stream arrives in pieces whose sizes the input's first byte picks, and
// the reader is called after each piece with a small budget, as the engine
// reads over many frames.
void check_stream(const unsigned char* data, size_t size) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) abort();
  int buffer = 1 << 20;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  const size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
  ZOLinkReader reader;
  size_t consumed = 0, sent = 0;
  bool failed = false;
  if (size == 0) close(fds[0]);
  for (int i = 0; i < 1000000 && !failed; ++i) {
    if (sent < size) {
      const ssize_t n = write(fds[0], data + sent, std::min(piece, size - sent));
      if (n <= 0) abort();  // fuzz inputs are far smaller than the buffer
      sent += static_cast<size_t>(n);
      if (sent == size) close(fds[0]);
    }
    size_t budget = 1 + (i * 7) % 97;
    char* message = nullptr;
    int length = -1;
    std::string error;
    const ZOLinkRecv r = reader.read(fds[1], &budget, &message, &length, &error);
    if (r == ZO_LINK_FAILED) {
      if (error.empty()) abort();
      failed = true;
    } else if (r == ZO_LINK_MESSAGE) {
      std::unique_ptr<char[]> owned(message);
      if (!message || length < 0 || length > kZOMaxMessageLength) abort();
      consumed += 4 + static_cast<size_t>(length);
      if (consumed > sent) abort();
      const unsigned char* prefix = data + consumed - length - 4;
      const int32_t declared = static_cast<int32_t>(prefix[0] | prefix[1] << 8 | prefix[2] << 16 |
                                                    static_cast<uint32_t>(prefix[3]) << 24);
      if (declared != length || memcmp(message, prefix + 4, length) != 0) abort();
      check_payload(message, length);
    }
  }
  // The stream ended: reading goes on until the end shows as a failure.
  if (!failed) abort();
  close(fds[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  if (size > (1 << 18)) return 0;
  // An exact copy, so that a read past the payload shows.
  std::unique_ptr<char[]> payload(new char[size > 0 ? size : 1]);
  memcpy(payload.get(), data, size);
  check_payload(payload.get(), static_cast<int>(size));
  check_stream(data, size);
  return 0;
}
