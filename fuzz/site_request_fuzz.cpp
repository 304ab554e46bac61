// kelvane-pack web --serve's request parser: any head either is refused or
// names a file inside the site (no ".." part, no zero byte, relative).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/pack/serve.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string head(reinterpret_cast<const char*>(data), size);
  std::string file;
  bool head_only = false;
  int status = 0;
  if (!zoParseSiteRequest(head, &file, &head_only, &status)) {
    if (status != 400 && status != 404 && status != 405) abort();
    return 0;
  }
  if (status != 200 || file.empty() || file[0] == '/' || file.find('\0') != std::string::npos) abort();
  const std::string walled = "/" + file + "/";
  if (walled.find("/../") != std::string::npos) abort();
  return 0;
}
