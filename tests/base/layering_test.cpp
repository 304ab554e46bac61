// The engine's folders form three layers and every include points down:
//
//   top      client/  ->  host/
//   middle   the subsystems: no folder reaches itself through others
//   bottom   object/  ->  base/
//
// A file may include its own folder, any folder of a lower layer, and any
// folder of its own layer that does not lead back to it. The tools, tests,
// benchmarks and fuzz harnesses sit above everything and are not checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::map<std::string, int> kLayers = {
    {"base", 0},      {"object", 1},  {"render", 2}, {"image", 2},  {"action", 2},
    {"input", 2},     {"threed", 2},  {"audio", 2},  {"physics", 2}, {"particles", 2},
    {"web", 2},       {"net", 2},     {"devlink", 2}, {"debug", 2}, {"profile", 2}, {"host", 3},
    {"client", 4},
};
const std::set<std::string> kNotEngine = {"tests", "bench", "fuzz", "tools", "docs", "data", "cmake"};

struct Include {
  std::string file;  // as "folder/name"
  std::string path;  // what it includes
  std::string to;    // the included folder
};

bool is_source(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".cpp" || ext == ".in";
}

// The quoted includes of every engine folder that name another folder.
std::vector<Include> cross_folder_includes(const fs::path& root, std::vector<std::string>* unplaced) {
  std::vector<Include> found;
  for (const auto& dir : fs::directory_iterator(root)) {
    const std::string folder = dir.path().filename().string();
    if (!dir.is_directory() || folder[0] == '.' || kNotEngine.count(folder) ||
        fs::exists(dir.path() / "CMakeCache.txt"))
      continue;
    bool has_sources = false;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (!entry.is_regular_file() || !is_source(entry.path())) continue;
      has_sources = true;
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) {
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line[at] != '#') continue;
        at = line.find_first_not_of(" \t", at + 1);
        if (line.compare(at, 7, "include") != 0) continue;
        const size_t open = line.find('"', at);
        const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos) continue;
        const std::string path = line.substr(open + 1, close - open - 1);
        const size_t slash = path.find('/');
        if (slash == std::string::npos) continue;
        const std::string to = path.substr(0, slash);
        if (to != folder) found.push_back({folder + "/" + entry.path().filename().string(), path, to});
      }
    }
    if (has_sources && !kLayers.count(folder)) unplaced->push_back(folder);
  }
  return found;
}

std::string folder_of(const Include& inc) { return inc.file.substr(0, inc.file.find('/')); }

}  // namespace

TEST(Layering, IncludesPointDownAndFormNoCircle) {
  std::vector<std::string> unplaced;
  const std::vector<Include> includes = cross_folder_includes(KELVANE_SOURCE_DIR, &unplaced);
  ASSERT_FALSE(includes.empty()) << "no sources under " << KELVANE_SOURCE_DIR;
  for (const std::string& folder : unplaced)
    ADD_FAILURE() << folder << "/ holds engine sources but has no layer: add it to kLayers";

  // Upward includes, and the graph of same-layer ones.
  std::map<std::string, std::set<std::string>> edges;
  for (const Include& inc : includes) {
    const std::string from = folder_of(inc);
    auto to_layer = kLayers.find(inc.to);
    if (!kLayers.count(from) || to_layer == kLayers.end()) continue;
    if (to_layer->second > kLayers.at(from))
      ADD_FAILURE() << inc.file << " includes \"" << inc.path << "\": " << inc.to << "/ is a higher layer than "
                    << from << "/";
    else if (to_layer->second == kLayers.at(from))
      edges[from].insert(inc.to);
  }

  // An include closes a circle when its target folder leads back to the file's.
  std::function<bool(const std::string&, const std::string&, std::set<std::string>&)> leads_to =
      [&](const std::string& from, const std::string& target, std::set<std::string>& seen) {
        if (from == target) return true;
        if (!seen.insert(from).second) return false;
        for (const std::string& next : edges[from])
          if (leads_to(next, target, seen)) return true;
        return false;
      };
  for (const Include& inc : includes) {
    const std::string from = folder_of(inc);
    if (!kLayers.count(from) || !kLayers.count(inc.to) || kLayers.at(from) != kLayers.at(inc.to)) continue;
    std::set<std::string> seen;
    if (leads_to(inc.to, from, seen))
      ADD_FAILURE() << inc.file << " includes \"" << inc.path << "\", but " << inc.to << "/ leads back to " << from
                    << "/";
  }
}
