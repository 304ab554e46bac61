// kelvane [--record FILE] [-fullscreen] [--dev-link] [game-dir]: runs a game
// in a window; --record writes its input, frame steps and zo.Time() values
// to FILE as it runs, for kelvane-headless --replay.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/record.h"
#include "client/window.h"

namespace {
class WallClock : public ZOClientDriver {
 public:
  double now() override { return zoGetTime(); }
};
}  // namespace

int main(int argc, char** argv) {
  WallClock clock;
  ZORecorder recorder(clock);
  const char* record = nullptr;
  std::vector<const char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--record") != 0) {
      args.push_back(argv[i]);
    } else if (i + 1 < argc) {
      record = argv[++i];
    } else {
      fputs("kelvane: --record needs a file\nusage: kelvane [--record FILE] [-fullscreen] [--dev-link] [game-dir]\n",
            stderr);
      return 2;
    }
  }
  ZOClientArgs client_args = zoProcessArgs(static_cast<int>(args.size()), args.data());
  std::string error;
  if (record && !recorder.open(record, client_args.dir, &error)) {
    fprintf(stderr, "kelvane: %s\n", error.c_str());
    return 2;
  }
  return zoClientRun(client_args, recorder);
}
