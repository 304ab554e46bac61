// audio_decode_bench [CORPUS_DIR]: decode throughput of the engine's sound
// readers, in seconds of audio per second of CPU.
//   1. Every file of the shared audio corpus (default: the one beside the
//      repository) read and decoded from memory, as zo.LoadSamples does;
//      files the readers refuse are counted but add no audio.
//   2. A 60-second stereo 44.1 kHz Ogg Vorbis file made at run time with sox
//      and oggenc in a temporary directory, decoded by the engine's reader
//      and by Debian's oggdec (writing a WAV file to /dev/null), in the same
//      run. Median CPU time of several runs each; oggdec's is its own
//      user+system time.
// Needs sox and vorbis-tools (tools/setup.sh installs them).
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "audio/sound_decode.h"
#include "support/bench_files.h"

namespace {

constexpr int kRuns = 5;

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double children_cpu_seconds() {
  rusage u;
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string read_all(const std::string& path) {
  std::string bytes;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char block[65536];
    for (size_t n; (n = fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, n);
    fclose(f);
  }
  return bytes;
}

bool ends_with(const std::string& s, const char* end) {
  const size_t n = strlen(end);
  return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

// Seconds of audio in a decoded sound.
double seconds_of(const ZODecodedSound& s) {
  return s.frequency > 0 ? static_cast<double>(s.size) / (s.bits / 8 * s.channels) / s.frequency : 0;
}

// Decodes with the engine's reader; returns seconds of audio (0 if refused).
double decode(const std::string& bytes, bool ogg) {
  ZODecodedSound sound;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const bool ok = ogg ? zoDecodeOgg(data, bytes.size(), "bench", &sound) : zoDecodeWav(data, bytes.size(), "bench", &sound);
  return ok ? seconds_of(sound) : 0;
}

int run(const std::string& command) {
  const int status = system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void corpus(const std::string& root) {
  std::vector<std::pair<std::string, bool>> files;  // bytes, is Ogg
  int refused = 0;
  for (const char* folder : {"hound", "hound/fuzz", "amethyst", "generated"}) {
    const std::string dir = root + "/" + folder;
    DIR* d = opendir(dir.c_str());
    if (!d) continue;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (ends_with(name, ".wav") || ends_with(name, ".ogg")) files.emplace_back(read_all(dir + "/" + name), ends_with(name, ".ogg"));
    }
    closedir(d);
  }
  if (files.empty()) {
    printf("corpus: no files under %s\n", root.c_str());
    return;
  }
  // The readers log every refusal; the log is not what is measured.
  FILE* saved = fdopen(dup(2), "w");
  freopen("/dev/null", "w", stderr);
  std::vector<double> times;
  double audio = 0;
  for (int r = 0; r < kRuns; ++r) {
    audio = 0;
    refused = 0;
    const double start = cpu_seconds();
    for (const auto& [bytes, ogg] : files) {
      const double s = decode(bytes, ogg);
      audio += s;
      refused += s == 0;
    }
    times.push_back(cpu_seconds() - start);
  }
  fflush(stderr);
  dup2(fileno(saved), 2);
  const double t = median(times);
  printf("corpus: %zu files (%d refused), %.2f s of audio in %.4f s CPU: %.0f s of audio per CPU second\n",
         files.size(), refused, audio, t, audio / t);
}

void long_ogg() {
  const std::string dir = make_temp_dir();
  const std::string wav = dir + "/long.wav", ogg = dir + "/long.ogg";
  if (run("sox -R -D -n -r 44100 -c 2 -b 16 " + wav + " synth 60 sine 220-880 sine 330-990 tremolo 3 gain -6") != 0 ||
      run("oggenc -Q -q 4 -o " + ogg + " " + wav) != 0) {
    printf("long file: sox or oggenc failed (tools/setup.sh installs them)\n");
    remove_dir(dir);
    return;
  }
  const std::string bytes = read_all(ogg);
  std::vector<double> engine, oggdec;
  double audio = 0;
  for (int r = 0; r < kRuns; ++r) {
    double start = cpu_seconds();
    audio = decode(bytes, true);
    engine.push_back(cpu_seconds() - start);

    start = children_cpu_seconds();
    run("oggdec -Q -o /dev/null " + ogg);
    oggdec.push_back(children_cpu_seconds() - start);
  }
  printf("60 s stereo Ogg Vorbis (%zu bytes, %.2f s decoded), seconds of audio per CPU second:\n", bytes.size(), audio);
  printf("  engine reader (libvorbisfile, from memory): %6.1f  (%.3f s CPU)\n", audio / median(engine), median(engine));
  printf("  oggdec (libvorbis), whole process:          %6.1f  (%.3f s CPU)\n", audio / median(oggdec), median(oggdec));
  remove_dir(dir);
}

}  // namespace

int main(int argc, char** argv) {
  corpus(argc > 1 ? argv[1] : KELVANE_AUDIO_CORPUS_DIR);
  long_ogg();
  return 0;
}
