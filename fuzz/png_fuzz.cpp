// PNG files: any bytes either decode to an image whose crop box lies inside
// it and whose pixels fill the box, or are refused.
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "image/image_buffer.h"
#include "image/png.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  static const std::string path = fuzz_scratch_dir() + "/fuzz.png";
  if (!fuzz_write_file(path, data, size)) abort();
  std::unique_ptr<ZOImageBuffer> image(zoReadImage(path.c_str(), "fuzz"));
  if (image) fuzz_check_image(*image);
  return 0;
}
