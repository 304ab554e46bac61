// kelvane-pack: makes a game folder into what players get.
//
//   kelvane-pack archive GAME -o FILE      the game as a zip archive the engine runs
//   kelvane-pack exe GAME -o FILE          one executable: the engine with the archive at its end
//   kelvane-pack bundle GAME -o FILE.tar.gz
//                                          a folder named for the game: that executable, the
//                                          libraries a desktop may lack, a desktop entry, a README
//   kelvane-pack web GAME -o SITE [--serve] a folder a static web server serves: the page, the
//                                          web engine and the game's files
//
// Every mode checks the game first (config.lua names it, the start script is
// there, every script compiles) and writes nothing when the check fails. The
// same game gives the same bytes: entries are sorted and carry no times,
// owners or other traces of the machine. Exit status: 0 when the output is
// written, 1 when the game or the packing failed, 2 for bad usage.
#include <ftw.h>
#include <gnu/libc-version.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/pack/bundle.h"
#include "tools/pack/game_check.h"
#include "tools/pack/game_files.h"
#include "tools/pack/output.h"
#include "tools/pack/serve.h"
#include "tools/pack/tar_writer.h"
#include "tools/pack/unpack.h"
#include "tools/pack/web.h"
#include "tools/pack/zip_writer.h"

#ifndef KELVANE_PACK_VERSION
#define KELVANE_PACK_VERSION "0.9.0"
#endif

namespace {

const char kUsage[] =
    "usage: kelvane-pack archive GAME -o FILE\n"
    "       kelvane-pack exe GAME -o FILE [--engine PATH]\n"
    "       kelvane-pack bundle GAME -o FILE.tar.gz [--engine PATH]\n"
    "       kelvane-pack web GAME -o SITE [--engine DIR] [--serve [--port N]]\n"
    "       kelvane-pack --help | --version\n"
    "\n"
    "  archive  the game folder GAME as a zip archive the engine runs\n"
    "  exe      one executable: the engine with the game's archive at its end\n"
    "  bundle   a tarball of the folder NAME/ (NAME: the game's short name) with\n"
    "           that executable, the libraries in NAME/lib it may not find on a\n"
    "           desktop, NAME.desktop, the icon (icon.png) and a README.txt\n"
    "  web      the folder SITE for a static web server: index.html (the game at its\n"
    "           design size), the web engine (kelvane.js, kelvane.wasm) and game.data;\n"
    "           GAME may be a folder or an archive\n"
    "\n"
    "  -o FILE        the file to write (written whole or not at all)\n"
    "  --engine PATH  the engine to use (default: kelvane beside kelvane-pack); for\n"
    "                 web, the folder the web engine was built in (tools/build-web.sh;\n"
    "                 default: build-web beside the folder of kelvane-pack)\n"
    "  --serve        after writing SITE, serve it on 127.0.0.1 to try the game in a\n"
    "                 browser, until stopped\n"
    "  --port N       the port --serve listens on (default 8000)\n"
    "\n"
    "The game is checked first: config.lua sets zo.config.short_name, the start\n"
    "script (main.lua) exists and every .lua file compiles; nothing is written\n"
    "when a check fails. Left out of the archive: .git, .hg, .svn and .bzr,\n"
    "editor backups (*~, *.swp, *.swo, .#*, #*#), .DS_Store, a top-level dist/\n"
    "folder, the output file and earlier outputs of kelvane-pack.\n"
    "\n"
    "Exit status: 0 on success, 1 when the game or the packing failed, 2 for\n"
    "bad usage.\n";

enum class Mode { kArchive, kExe, kBundle, kWeb };

struct Options {
  Mode mode = Mode::kArchive;
  std::string game, output, engine;
  bool serve = false;
  int port = 8000;
};

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fputs("kelvane-pack: ", stdout);
  vprintf(format, args);
  fputc('\n', stdout);
  va_end(args);
}

// Failures go to standard error; the caller exits with status 1.
void fail(const std::string& message) {
  fflush(stdout);
  fprintf(stderr, "kelvane-pack: %s\n", message.c_str());
}

int usage_error(const std::string& message) {
  fprintf(stderr, "kelvane-pack: %s\n%s", message.c_str(), kUsage);
  return 2;
}

std::string size_text(uint64_t bytes) {
  char text[32];
  if (bytes < 1024)
    snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  else if (bytes < 1024 * 1024)
    snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
  else
    snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024.0));
  return text;
}

std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Returns 0 with `*options` filled, or the usage status (2; 0 after --help
// or --version, which print and end the run: -1 stands for "go on").
int parse_arguments(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      fputs(kUsage, stdout);
      return 0;
    }
    if (strcmp(argv[i], "--version") == 0) {
      printf("kelvane-pack %s\n", KELVANE_PACK_VERSION);
      return 0;
    }
  }
  if (argc < 2) return usage_error("no mode given");
  static const std::map<std::string, Mode> kModes = {
      {"archive", Mode::kArchive}, {"exe", Mode::kExe}, {"bundle", Mode::kBundle}, {"web", Mode::kWeb}};
  auto mode = kModes.find(argv[1]);
  if (mode == kModes.end()) return usage_error(std::string("unknown mode '") + argv[1] + "'");
  options->mode = mode->second;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-o" || arg == "--engine") {
      if (i + 1 >= argc) return usage_error(arg + " needs a value");
      (arg == "-o" ? options->output : options->engine) = argv[++i];
    } else if (arg == "--serve") {
      options->serve = true;
    } else if (arg == "--port") {
      if (i + 1 >= argc) return usage_error(arg + " needs a value");
      char* end = nullptr;
      const long port = strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 1 || port > 65535) return usage_error(std::string("bad port ") + argv[i]);
      options->port = static_cast<int>(port);
    } else if (!arg.empty() && arg[0] == '-') {
      return usage_error("unknown option " + arg);
    } else if (options->game.empty()) {
      options->game = arg;
    } else {
      return usage_error("more than one game folder given");
    }
  }
  if (options->game.empty()) return usage_error("no game folder given");
  if (options->output.empty()) return usage_error("no output file given (-o FILE)");
  if (!options->engine.empty() && options->mode == Mode::kArchive)
    return usage_error("--engine is for exe, bundle and web only");
  if ((options->serve || options->port != 8000) && options->mode != Mode::kWeb)
    return usage_error("--serve and --port are for web only");
  return -1;
}

const GameFile* find_file(const GameFiles& files, const std::string& name) {
  for (const GameFile& file : files.files)
    if (file.name == name) return &file;
  return nullptr;
}

// Lists and checks the game. Every problem is reported; false when there was
// any.
bool check_game(const Options& options, GameFiles* files, GameConfig* config) {
  struct stat st;
  if (stat(options.game.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fail(options.game + ": not a game folder");
    return false;
  }
  *files = zoListGameFiles(options.game, options.output);
  std::vector<std::string> problems = files->problems;
  const GameFile* config_file = find_file(*files, "config.lua");
  if (!config_file) problems.push_back("config.lua: missing (it must set zo.config.short_name)");

  say("checking %s", plural(zoCountScripts(*files), "script", "scripts").c_str());
  size_t before = problems.size();
  zoCheckScripts(*files, &problems);
  bool compiled = problems.size() == before;

  if (config_file && compiled) {
    std::string problem;
    if (!zoReadGameConfig(config_file->path, config, &problem)) {
      problems.push_back(problem);
    } else if (!find_file(*files, config->start_script + ".lua")) {
      problems.push_back(config->start_script + ".lua: missing (the start script)");
    }
  }
  for (const std::string& problem : problems) fprintf(stderr, "%s\n", problem.c_str());
  if (!problems.empty()) {
    fail(options.game + ": " + plural(problems.size(), "problem", "problems") + "; nothing written");
    return false;
  }
  return true;
}

// Appends the game's archive to `out`; `*unpacked` gets the files' total size.
bool write_archive(const GameFiles& files, PackOutput* out, uint64_t* unpacked, std::string* error) {
  ZipWriter zip(out);
  std::string data;
  *unpacked = 0;
  for (const GameFile& file : files.files) {
    if (!zoPackReadFile(file.path, &data, error)) return false;
    if (!zip.add(file.name, data, error)) return false;
    *unpacked += data.size();
  }
  return zip.finish(error);
}

// The folder kelvane-pack runs from, with a trailing slash; "" when unknown.
std::string own_folder() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::string path(self, n);
  return path.substr(0, path.rfind('/') + 1);
}

std::string default_engine() { return own_folder() + "kelvane"; }

// Reads the engine and checks that it is a bare one.
bool read_engine(const std::string& path, std::string* bytes, std::string* error) {
  if (!zoPackReadFile(path, bytes, error)) {
    *error = "cannot read the engine: " + *error;
    return false;
  }
  if (bytes->compare(0, 4, "\x7f" "ELF") != 0) {
    *error = path + ": not an executable (give the engine with --engine PATH)";
    return false;
  }
  if (zoEndsWithPackArchive(bytes->size() > 64 ? bytes->substr(bytes->size() - 64) : *bytes)) {
    *error = path + ": already holds a game (give a bare engine with --engine PATH)";
    return false;
  }
  return true;
}

int pack_archive(const Options& options, const GameFiles& files) {
  std::string error;
  PackOutput out;
  uint64_t unpacked = 0;
  say("writing %s", options.output.c_str());
  if (!out.open(options.output, &error) || !write_archive(files, &out, &unpacked, &error) ||
      !out.commit(0644, &error)) {
    fail(error);
    return 1;
  }
  say("wrote %s: %s, %s from %s (%s left out)", options.output.c_str(),
      plural(files.files.size(), "file", "files").c_str(), size_text(out.size()).c_str(),
      size_text(unpacked).c_str(), std::to_string(files.left_out).c_str());
  return 0;
}

int pack_exe(const Options& options, const GameFiles& files) {
  std::string engine_path = options.engine.empty() ? default_engine() : options.engine;
  std::string engine, error;
  PackOutput out;
  uint64_t unpacked = 0;
  say("writing %s (engine %s)", options.output.c_str(), engine_path.c_str());
  if (!read_engine(engine_path, &engine, &error) || !out.open(options.output, &error) ||
      !out.write(engine, &error) || !write_archive(files, &out, &unpacked, &error) || !out.commit(0755, &error)) {
    fail(error);
    return 1;
  }
  say("wrote %s: %s engine and %s of %s (%s unpacked)", options.output.c_str(), size_text(engine.size()).c_str(),
      size_text(out.size() - engine.size()).c_str(), plural(files.files.size(), "file", "files").c_str(),
      size_text(unpacked).c_str());
  return 0;
}

// A folder of temporary files, removed with them.
class Staging {
 public:
  Staging() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelvane-pack-XXXXXX";
    if (mkdtemp(&pattern[0])) path_ = pattern;
  }
  ~Staging() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) remove(it->c_str());
    // What was put there by others (an unpacked archive), deepest first.
    if (!path_.empty())
      nftw(path_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16,
           FTW_DEPTH | FTW_PHYS);
  }
  const std::string& path() const { return path_; }
  // Writes `bytes` to `name` in the folder and returns its path.
  bool write(const std::string& name, const std::string& bytes, std::string* path, std::string* error) {
    *path = path_ + "/" + name;
    made_.push_back(*path);
    FILE* file = fopen(path->c_str(), "wb");
    bool ok = file && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = (file && fclose(file) == 0) && ok;
    if (!ok) *error = *path + ": " + strerror(errno);
    return ok;
  }

 private:
  std::string path_;
  std::vector<std::string> made_;
};

// Gives the ELF file at `path` the run path `run_path`, and reads it back.
bool set_run_path(const std::string& path, const std::string& run_path, std::string* bytes, std::string* error) {
  std::string output;
  if (!zoRunCommand({"patchelf", "--set-rpath", run_path, path}, &output)) {
    *error = "patchelf could not set the run path of " + path + ": " + output;
    return false;
  }
  return zoPackReadFile(path, bytes, error);
}

int pack_bundle(const Options& options, const GameFiles& files, const GameConfig& config) {
  const std::string& name = config.short_name;
  if (!zoIsBundleName(name)) {
    fail("zo.config.short_name \"" + name +
         "\" cannot name the bundle's folder: use letters, digits, '.', '_' and '-', not first '.' or '-', at most "
         "64 of them");
    return 1;
  }
  std::string engine_path = options.engine.empty() ? default_engine() : options.engine;
  std::string engine, error, output;
  if (!read_engine(engine_path, &engine, &error)) {
    fail(error);
    return 1;
  }
  if (!zoRunCommand({"patchelf", "--version"}, &output)) {
    fail("making a bundle needs patchelf (Debian package patchelf)");
    return 1;
  }
  std::vector<BundledLibrary> libraries;
  if (!zoBundledLibraries(engine_path, &libraries, &error)) {
    fail(error);
    return 1;
  }
  Staging staging;
  if (staging.path().empty()) {
    fail(std::string("cannot make a temporary folder: ") + strerror(errno));
    return 1;
  }

  // The executable: the engine, told to look for libraries in lib/ beside it
  // first, then the archive. patchelf rewrites the ELF file, so it runs before
  // the archive goes on the end.
  std::map<std::string, std::pair<std::string, int>> entries;  // name in the tarball -> bytes, mode
  std::string path, bytes;
  say("writing %s/%s", name.c_str(), name.c_str());
  uint64_t unpacked = 0;
  {
    PackOutput fused;
    if (!staging.write("engine", engine, &path, &error) || !set_run_path(path, "$ORIGIN/lib", &bytes, &error) ||
        !fused.open(path, &error) || !fused.write(bytes, &error) ||
        !write_archive(files, &fused, &unpacked, &error) || !fused.commit(0755, &error) ||
        !zoPackReadFile(path, &bytes, &error)) {
      fail(error);
      return 1;
    }
  }
  entries[name + "/" + name] = {bytes, 0755};

  // Each library finds the others beside it: the executable's run path
  // serves only the libraries it asks for itself.
  say("copying %s", plural(libraries.size(), "library", "libraries").c_str());
  uint64_t library_bytes = 0;
  for (const BundledLibrary& library : libraries) {
    if (!zoPackReadFile(library.path, &bytes, &error) || !staging.write(library.name, bytes, &path, &error) ||
        !set_run_path(path, "$ORIGIN", &bytes, &error)) {
      fail(error);
      return 1;
    }
    library_bytes += bytes.size();
    entries[name + "/lib/" + library.name] = {bytes, 0644};
  }

  std::string title = config.title.empty() ? name : config.title;
  const GameFile* icon = find_file(files, "icon.png");
  if (icon) {
    if (!zoPackReadFile(icon->path, &bytes, &error)) {
      fail(error);
      return 1;
    }
    entries[name + "/" + name + ".png"] = {bytes, 0644};
  }
  entries[name + "/" + name + ".desktop"] = {zoDesktopEntry(name, title, icon), 0644};
  entries[name + "/README.txt"] = {zoPlayersReadme(name, title, icon, gnu_get_libc_version()), 0644};

  say("writing %s", options.output.c_str());
  PackOutput out;
  if (!out.open(options.output, &error)) {
    fail(error);
    return 1;
  }
  TarGzWriter tar(&out);
  bool ok = tar.add_folder(name + "/", &error) && tar.add_folder(name + "/lib/", &error);
  for (const auto& entry : entries) {
    if (ok) ok = tar.add_file(entry.first, entry.second.first, entry.second.second, &error);
  }
  if (!ok || !tar.finish(&error) || !out.commit(0644, &error)) {
    fail(error);
    return 1;
  }
  say("wrote %s (%s): %s/%s (%s, %s), %s in %s/lib (%s)", options.output.c_str(), size_text(out.size()).c_str(),
      name.c_str(), name.c_str(), size_text(entries[name + "/" + name].first.size()).c_str(),
      plural(files.files.size(), "game file", "game files").c_str(),
      plural(libraries.size(), "library", "libraries").c_str(), name.c_str(), size_text(library_bytes).c_str());
  return 0;
}


// Writes `bytes` as the file `name` of the site folder.
bool write_site_file(const std::string& site, const std::string& name, const std::string& bytes,
                     std::string* error) {
  PackOutput out;
  return out.open(site + "/" + name, error) && out.write(bytes, error) && out.commit(0644, error);
}

int pack_web(const Options& options, const GameFiles& listed, const GameConfig& config) {
  std::string engine_dir = options.engine;
  if (engine_dir.empty()) engine_dir = own_folder() + "../build-web";
  std::string engine_js, engine_wasm, error;
  if (!zoPackReadFile(engine_dir + "/kelvane.js", &engine_js, &error) ||
      !zoPackReadFile(engine_dir + "/kelvane.wasm", &engine_wasm, &error)) {
    fail("no web engine in " + engine_dir + " (build it with tools/build-web.sh, or name its folder with --engine): " +
         error);
    return 1;
  }
  // The files as read now, with the sizes read: the page says where each lies.
  GameFiles files = listed;
  std::string data, bytes;
  for (GameFile& file : files.files) {
    if (!zoPackReadFile(file.path, &bytes, &error)) {
      fail(error);
      return 1;
    }
    file.size = bytes.size();
    data += bytes;
  }
  // The engine's default font (zo.DefaultFont) is the system's DejaVu Sans:
  // the page puts the packing machine's copy where the engine looks first.
  const char* const kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (zoPackReadFile(kDefaultFont, &bytes, &error)) {
    files.files.push_back(GameFile{kDefaultFont, kDefaultFont, bytes.size()});
    data += bytes;
  } else {
    say("no %s here (Debian package fonts-dejavu-core): zo.DefaultFont() will fail in the browser", kDefaultFont);
  }
  const std::string& site = options.output;
  struct stat st;
  errno = 0;
  if (stat(site.c_str(), &st) == 0 ? !S_ISDIR(st.st_mode) : mkdir(site.c_str(), 0777) != 0) {
    fail(site + ": cannot make the site's folder here" + (errno ? std::string(": ") + strerror(errno) : ""));
    return 1;
  }
  say("writing %s/ (engine %s)", site.c_str(), engine_dir.c_str());
  // The page goes last: until it is written, an earlier site's page still
  // names files that are all there.
  if (!write_site_file(site, "kelvane.js", engine_js, &error) ||
      !write_site_file(site, "kelvane.wasm", engine_wasm, &error) || !write_site_file(site, "game.data", data, &error) ||
      !write_site_file(site, "index.html", zoWebPage(files, config), &error)) {
    fail(error);
    return 1;
  }
  say("wrote %s/: index.html, kelvane.js and kelvane.wasm (%s), game.data (%s, %s)", site.c_str(),
      size_text(engine_js.size() + engine_wasm.size()).c_str(), size_text(data.size()).c_str(),
      plural(listed.files.size(), "game file", "game files").c_str());
  if (!options.serve) return 0;
  if (!zoServeSite(site, options.port, &error)) {
    fail(error);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  Options options;
  int status = parse_arguments(argc, argv, &options);
  if (status >= 0) return status;

  // A web site holds the game's files one by one: an archive is unpacked
  // first and packed as that folder.
  Staging unpacked;
  struct stat st;
  if (options.mode == Mode::kWeb && stat(options.game.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    std::string error;
    if (unpacked.path().empty() || !zoUnpackGameArchive(options.game, unpacked.path(), &error)) {
      fail(unpacked.path().empty() ? std::string("cannot make a temporary folder: ") + strerror(errno) : error);
      return 1;
    }
    options.game = unpacked.path();
  }
  GameFiles files;
  GameConfig config;
  if (!check_game(options, &files, &config)) return 1;
  switch (options.mode) {
    case Mode::kArchive:
      return pack_archive(options, files);
    case Mode::kExe:
      return pack_exe(options, files);
    case Mode::kBundle:
      return pack_bundle(options, files, config);
    case Mode::kWeb:
      return pack_web(options, files, config);
  }
  return 1;
}
