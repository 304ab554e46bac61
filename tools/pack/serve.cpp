/*
 * Answers HTTP requests on the loopback address with the files of one folder. zoServeSite takes
 * connections one after another: read_head gathers the request, zoParseSiteRequest turns it into a
 * path relative to the site or an error status, and zoPackReadFile loads the whole file before
 * answer sends it with its length. A connection carries one request and is then closed. The parser
 * opens nothing itself, so its path rules are settled before a file is touched.
 */
#include "tools/pack/serve.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/pack/output.h"

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// send may take only part of the data, so the loop moves on by what was taken. MSG_NOSIGNAL turns
// a client that has gone away into an error here; without it SIGPIPE would end the whole server.
bool send_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void answer(int fd, int status, const char* type, const std::string& body, bool head_only) {
  const char* reason = status == 200 ? "OK" : status == 400 ? "Bad Request" : status == 404 ? "Not Found"
                                                                                             : "Method Not Allowed";
  // For a HEAD request Content-Length still gives the body's size, though the body is not sent.
  char header[256];
  snprintf(header, sizeof header,
           "HTTP/1.0 %d %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\nCache-Control: no-cache\r\n"
           "Connection: close\r\n\r\n",
           status, reason, type, body.size());
  if (send_all(fd, header, strlen(header)) && !head_only) send_all(fd, body.data(), body.size());
}

// The head of one request, up to its empty line; at most 16 KB.
bool read_head(int fd, std::string* head) {
  char buffer[1024];
  while (head->size() < 16384) {
    // The whole head is searched after each read, since the empty line may arrive split over two
    // of them. Bare "\n\n" is accepted too, for requests typed by hand.
    if (head->find("\r\n\r\n") != std::string::npos || head->find("\n\n") != std::string::npos) return true;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    head->append(buffer, static_cast<size_t>(n));
  }
  return false;
}

}  // namespace

bool zoParseSiteRequest(const std::string& head, std::string* file, bool* head_only, int* status) {
  const size_t line_end = head.find_first_of("\r\n");
  const std::string line = head.substr(0, line_end);
  const size_t method_end = line.find(' ');
  *status = 400;
  if (method_end == std::string::npos) return false;
  const std::string method = line.substr(0, method_end);
  const size_t target_end = line.find(' ', method_end + 1);
  if (target_end == std::string::npos || line.compare(target_end + 1, 5, "HTTP/") != 0) return false;
  if (method != "GET" && method != "HEAD") {
    *status = 405;
    return false;
  }
  *head_only = method == "HEAD";
  std::string target = line.substr(method_end + 1, target_end - method_end - 1);
  // The query is cut off before the escapes are decoded, so a "%3F" stays a question mark within
  // the file's name.
  target = target.substr(0, target.find_first_of("?#"));
  if (target.empty() || target[0] != '/') return false;
  std::string path;
  for (size_t i = 0; i < target.size(); ++i) {
    if (target[i] != '%') {
      path += target[i];
      continue;
    }
    // Both digits must lie inside the target: "/a%4" is refused, while "%41" gives 4 * 16 + 1 =
    // 65, an 'A'.
    if (i + 2 >= target.size() || hex_digit(target[i + 1]) < 0 || hex_digit(target[i + 2]) < 0) return false;
    path += static_cast<char>(hex_digit(target[i + 1]) * 16 + hex_digit(target[i + 2]));
    i += 2;
  }
  // Checked on the decoded path, so "%00" and "%5C" are caught as well. For the same reason the
  // split below sees "%2e%2e" as ".." and "%2F" as a separator.
  if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return false;
  // The file is the path's parts joined again, empty and "." parts left
  // out ("//a/./b" is "a/b"), so that it is always relative; a ".." part
  // would leave the site.
  std::string joined;
  // Starts past the leading '/', which the check on the target ensured. For "/a/b" the parts are
  // at 1 and 3, and start = 5 then ends the loop.
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      *status = 404;
      return false;
    }
    if (!part.empty() && part != ".") joined += (joined.empty() ? "" : "/") + part;
    start = end + 1;
  }
  // A path that ends in '/' or "/." means a folder: "/" gives "index.html" and "/a/" gives
  // "a/index.html". "/a" stays "a", with no redirect.
  const std::string last_part = path.substr(path.rfind('/') + 1);
  if (last_part.empty() || last_part == ".") joined += (joined.empty() ? "" : "/") + std::string("index.html");
  *file = joined;
  *status = 200;
  return true;
}

const char* zoSiteContentType(const std::string& file) {
  static const struct {
    const char* extension;
    const char* type;
  } types[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript"}, {".wasm", "application/wasm"},
      {".json", "application/json"},         {".png", "image/png"},      {".css", "text/css"},
  };
  for (const auto& t : types) {
    const size_t n = strlen(t.extension);
    if (file.size() >= n && file.compare(file.size() - n, n, t.extension) == 0) return t.type;
  }
  return "application/octet-stream";
}

bool zoServeSite(const std::string& site, int port, std::string* error) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    *error = std::string("cannot make a socket: ") + strerror(errno);
    return false;
  }
  const int on = 1;
  // Lets the server start again on the same port while connections of an earlier run are still in
  // TIME_WAIT.
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0) {
    *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + strerror(errno);
    close(listener);
    return false;
  }
  printf("kelvane-pack: serving %s on http://127.0.0.1:%d/ (Ctrl+C stops)\n", site.c_str(), port);
  // The loop below does not return, so without the flush this line could stay in the buffer when
  // stdout is a pipe or a file.
  fflush(stdout);
  for (;;) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A client that stops sending is dropped instead of holding the server.
    timeval timeout = {5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string head, file, body, read_error;
    bool head_only = false;
    int status = 400;
    // A head that is cut short, too long or too slow gets no answer; the connection is just
    // closed.
    if (read_head(fd, &head)) {
      if (!zoParseSiteRequest(head, &file, &head_only, &status))
        answer(fd, status, "text/plain", "", head_only);
      else if (!zoPackReadFile(site + "/" + file, &body, &read_error))
        answer(fd, 404, "text/plain", "not found\n", head_only);
      else
        answer(fd, 200, zoSiteContentType(file), body, head_only);
    }
    close(fd);
  }
}
