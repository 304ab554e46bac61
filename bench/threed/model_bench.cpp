// model_bench [FILE]: parses a Wavefront model from memory several times and
// prints the parsing speed in MB/s (median over the runs), with the vertex
// count. FILE defaults to the largest model of the shared test corpus; a
// second figure comes from a generated model of about 10 MB (a grid of
// triangles with normals and texture coordinates, as exporters write them).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "threed/mesh.h"
#include "threed/wavefront.h"

namespace {

constexpr int kRuns = 9;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string generated_model(int side) {
  std::string text = "# generated grid\n";
  char line[160];
  for (int y = 0; y <= side; ++y)
    for (int x = 0; x <= side; ++x) {
      std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\nvt %.6f %.6f\nvn 0.000000 0.000000 1.000000\n",
                    x * 0.01, y * 0.01, 0.001 * ((x * 7 + y * 3) % 11), double(x) / side, double(y) / side);
      text += line;
    }
  const int row = side + 1;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      int a = y * row + x + 1, b = a + 1, c = a + row, d = c + 1;
      std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b,
                    b, d, d, d, a, a, a, d, d, d, c, c, c);
      text += line;
    }
  return text;
}

void bench(const char* label, const std::string& text) {
  std::vector<double> seconds;
  int vertices = 0;
  for (int i = 0; i < kRuns; ++i) {
    ZOWavefrontModel model;
    auto start = std::chrono::steady_clock::now();
    bool ok = zoParseWavefront(text.data(), text.size(), label, &model);
    auto stop = std::chrono::steady_clock::now();
    if (!ok) {
      std::printf("%s: not read\n", label);
      return;
    }
    vertices = model.size;
    delete[] model.data;
    seconds.push_back(std::chrono::duration<double>(stop - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  double s = seconds[seconds.size() / 2];
  std::printf("%-40s %9.1f KB %8d vertices %8.2f ms %8.1f MB/s\n", label, text.size() / 1024.0, vertices, s * 1e3,
              text.size() / s / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = argc > 1 ? argv[1] : KELVANE_BENCH_MODEL;
  std::string text = read_all(path);
  if (text.empty()) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  std::string name = path.substr(path.rfind('/') + 1);
  bench(name.c_str(), text);
  bench("generated grid", generated_model(300));
  return 0;
}
