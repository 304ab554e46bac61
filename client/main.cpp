// kelvane [-fullscreen] [--dev-link] [game-dir]: runs a game in a window.
#include "client/client.h"
#include "client/window.h"

namespace {
class WallClock : public ZOClientDriver {
 public:
  double now() override { return zoGetTime(); }
};
}  // namespace

int main(int argc, char** argv) {
  WallClock driver;
  return zoClientRun(zoProcessArgs(argc, argv), driver);
}
