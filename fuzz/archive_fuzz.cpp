// Game archives: any bytes either mount as a game, whose every entry then
// reads to its end through the resource layer, or are refused with a
// message. The file system reads archives from files, so each input is
// written to one first.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/game_files.h"
#include "base/resource.h"

namespace {

const std::string& archive_path() {
  static const std::string path = "/tmp/kelvane-archive-fuzz-" + std::to_string(getpid()) + ".zip";
  return path;
}

// Reads every file under `folder`, a few levels down.
void read_all(const std::string& folder, int depth) {
  std::vector<std::string> names;
  if (depth > 4 || !zoListGameFiles(folder, &names)) return;
  for (const std::string& name : names) {
    const std::string entry = folder.empty() ? name : folder + "/" + name;
    const std::string path = archive_path() + "/" + entry;
    ZOResource* resource = zoOpenResource(path.c_str());
    if (!resource) {
      read_all(entry, depth + 1);
      continue;
    }
    int size = 0;
    char* bytes = zoReadResourceAll(resource, &size);
    zoCloseResource(resource);
    if (bytes && size < 0) abort();
    free(bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  FILE* f = fopen(archive_path().c_str(), "wb");
  if (!f) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  std::string error;
  if (zoMountGame(archive_path(), &error)) {
    read_all("", 0);
    zoUnmountGame();
  } else if (error.empty()) {
    abort();  // a refusal always says why
  }
  unlink(archive_path().c_str());
  return 0;
}
