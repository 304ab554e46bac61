#include "tools/pack/bundle.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace {

// Libraries a bundle never carries: the system's own copy must be used.
// Each pattern matches the name the executable asks for.
struct SystemLibrary {
  const char* pattern;
  const char* why;
};
const SystemLibrary kSystemLibraries[] = {
    // The C library and the loader come as one set with the kernel interface;
    // a copy of one part next to the system's other parts fails to load.
    {"ld-linux*", "C library"},
    {"libc.so.*", "C library"},
    {"libm.so.*", "C library"},
    {"libdl.so.*", "C library"},
    {"libpthread.so.*", "C library"},
    {"librt.so.*", "C library"},
    {"libresolv.so.*", "C library"},
    {"libutil.so.*", "C library"},
    {"libanl.so.*", "C library"},
    {"libmvec.so.*", "C library"},
    // The C++ runtime: the system's GL driver may link a newer one, and a
    // bundled older copy loaded first stops the driver from loading. Any system
    // with a C library as new as the bundle needs has a C++ runtime at least as
    // new as the one the engine was built with.
    {"libstdc++.so.*", "C++ runtime"},
    {"libgcc_s.so.*", "C++ runtime"},
    // OpenGL: the dispatch libraries hand calls to the machine's own driver.
    {"libGL.so.*", "OpenGL"},
    {"libGLX.so.*", "OpenGL"},
    {"libGLdispatch.so.*", "OpenGL"},
    {"libEGL.so.*", "OpenGL"},
    {"libOpenGL.so.*", "OpenGL"},
    {"libGLESv2.so.*", "OpenGL"},
    // The X client libraries: every X11 desktop has them, and the system's GL
    // driver links the same ones, which must be the same copies.
    {"libX11.so.*", "X11"},
    {"libX11-xcb.so.*", "X11"},
    {"libxcb*.so.*", "X11"},
    {"libXau.so.*", "X11"},
    {"libXdmcp.so.*", "X11"},
    {"libXext.so.*", "X11"},
    {"libXrandr.so.*", "X11"},
    {"libXi.so.*", "X11"},
    {"libXcursor.so.*", "X11"},
    {"libXinerama.so.*", "X11"},
    {"libXxf86vm.so.*", "X11"},
    {"libXrender.so.*", "X11"},
    {"libXfixes.so.*", "X11"},
    // Sound: the client of the sound server and its plug-ins must match the
    // system's server and configuration.
    {"libasound.so.*", "sound"},
    {"libpulse*.so.*", "sound"},
};

bool starts_with(const std::string& s, const char* prefix) { return s.compare(0, strlen(prefix), prefix) == 0; }

// A desktop entry's string value: backslash escapes for the characters the
// format reserves.
std::string desktop_value(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

}  // namespace

bool zoIsSystemLibrary(const std::string& name) {
  for (const SystemLibrary& library : kSystemLibraries)
    if (fnmatch(library.pattern, name.c_str(), 0) == 0) return true;
  return false;
}

bool zoRunCommand(const std::vector<std::string>& argv, std::string* output) {
  output->clear();
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return false;
  }
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    dprintf(2, "%s: %s\n", args[0], strerror(errno));
    _exit(127);
  }
  close(pipe_fds[1]);
  char block[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], block, sizeof block)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) output->append(block, n);
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ldd prints one line per library: "\tname => /path (0x...)", or
// "\tname => not found", or "\t/path/of/the/loader (0x...)" and
// "\tlinux-vdso.so.1 (0x...)" for the loader and the kernel's own.
bool zoBundledLibraries(const std::string& engine, std::vector<BundledLibrary>* libraries, std::string* error) {
  std::string output;
  if (!zoRunCommand({"ldd", engine}, &output)) {
    *error = "cannot list the libraries of " + engine + " with ldd: " + output;
    return false;
  }
  libraries->clear();
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    size_t start = line.find_first_not_of(" \t");
    size_t arrow = line.find(" => ");
    if (start == std::string::npos || arrow == std::string::npos) continue;
    std::string name = line.substr(start, arrow - start);
    std::string rest = line.substr(arrow + 4);
    if (zoIsSystemLibrary(name)) continue;
    if (starts_with(rest, "not found")) {
      *error = engine + " needs " + name + ", which this machine does not have";
      return false;
    }
    size_t paren = rest.rfind(" (");
    libraries->push_back({name, rest.substr(0, paren)});
  }
  std::sort(libraries->begin(), libraries->end(),
            [](const BundledLibrary& a, const BundledLibrary& b) { return a.name < b.name; });
  return true;
}

bool zoIsBundleName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == '.' || name[0] == '-') return false;
  for (char c : name)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

std::string zoDesktopEntry(const std::string& name, const std::string& title, bool has_icon) {
  std::string entry = "[Desktop Entry]\nType=Application\nName=" + desktop_value(title) + "\nExec=" + name + "\n";
  if (has_icon) entry += "Icon=" + name + "\n";
  entry += "Terminal=false\nCategories=Game;\n";
  return entry;
}

std::string zoPlayersReadme(const std::string& name, const std::string& title, bool has_icon, const std::string& glibc) {
  std::string text = title + "\n\n";
  text += "To play, run the program " + name + " in this folder, for instance from the\n";
  text += "folder it was unpacked in:\n\n";
  text += "    ./" + name + "/" + name + "\n\n";
  text += "It needs a 64-bit Linux desktop with X11 (Xwayland will do), OpenGL 2.1,\n";
  text += "the ALSA sound library (libasound2, which every desktop has) and the GNU C\n";
  text += "library " + glibc + " or newer. The other libraries it uses are in " + name + "/lib.\n";
  text += "It keeps its saved games in ~/." + name + "/.\n\n";
  text += "To add it to the desktop's menu (with ~/.local/bin on your PATH):\n\n";
  text += "    mkdir -p ~/.local/bin ~/.local/share/applications\n";
  text += "    ln -s \"$PWD/" + name + "/" + name + "\" ~/.local/bin/\n";
  text += "    cp " + name + "/" + name + ".desktop ~/.local/share/applications/\n";
  if (has_icon) {
    text += "    mkdir -p ~/.local/share/icons\n";
    text += "    cp " + name + "/" + name + ".png ~/.local/share/icons/\n";
  }
  return text;
}
