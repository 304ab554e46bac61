// Image nodes: one packed image drawn from its atlas, and zo.LoadImages,
// which reads, packs and returns them.
#pragma once

#include <lua.hpp>

#include <memory>
#include <vector>

#include "image/atlas.h"
#include "image/packer.h"
#include "image/textured_node.h"

ZO_DECLARE_TYPE(ZOImage);

// Its origin is the centre of the whole image, cropped margins included;
// its quad covers only the box.
class ZOImage : public ZOTexturedNode {
 public:
  // Only for the type registry: scripts may not create images (init aborts).
  ZOImage() = default;
  // The image placed in `node` of the packer whose atlas is `atlas`, sized
  // for the world units per design pixel in force now.
  ZOImage(ZOAtlas* atlas, int atlas_width, int atlas_height, const ZOImagePacker* node);
  ~ZOImage() override;
  void init(lua_State* L) override;
  // Makes the atlas texture on first use, then draws the quad.
  void draw() override;
  unsigned texture() override;

  ZOAtlas* atlas = nullptr;  // counted in its ref_count
  float width = 0, height = 0;  // the whole, uncropped image in world units
};

int zo_LoadImages(lua_State* L);

// zo.LoadFont and zo.DefaultFont (image/load_font.cpp).
int zo_LoadFont(lua_State* L);
int zo_DefaultFont(lua_State* L);
// The default font's file, or null when none of the usual places has it.
const char* zoDefaultFontFile();

// Packs the buffers into new atlases with the given filters, as
// zo.LoadImages does, taking each buffer out of the list, and stores their
// image nodes in the table at the absolute index `result`: under the name,
// or for a glyph under its character in the sub-table of that name. Raises
// the too-large error of zo.LoadImages; buffers left in the list stay the
// caller's.
void zoPackImages(lua_State* L, int result, std::vector<std::unique_ptr<ZOImageBuffer>>* buffers,
                  ZOTextureFilter min_filter, ZOTextureFilter mag_filter);

// Where the last zo.LoadImages call spent its time, in milliseconds:
// finding and decoding files (and cutting fonts), packing, and building the
// atlas pixels and image nodes. For benchmarks.
struct ZOLoadImagesTimes {
  double read_ms = 0, pack_ms = 0, atlas_ms = 0;
  int images = 0, atlases = 0;
};
const ZOLoadImagesTimes& zoLastLoadImagesTimes();
