// Text laid out into one node: the quads of a line's glyph images are drawn
// straight from their atlases in one batch, with none of the translate and
// scale nodes that zo.Text builds per glyph. zo.LayOutText makes them; a
// font table whose `layout` field is zo.LayOutText (zo.LoadFont's are) has
// zo.Text hand its calls over.
#pragma once

#include <lua.hpp>

#include <vector>

#include "image/image.h"
#include "render/scene_node.h"

ZO_DECLARE_TYPE(ZOTextNode);

class ZOTextNode : public ZOSceneNode {
 public:
  // Scripts get text nodes from zo.LayOutText, not from the constructor.
  void init(lua_State* L) override;
  void draw() override;

  // One glyph: the image's quad scaled by `scale` about the image's origin,
  // which goes to (x, y) in the node's coordinates.
  struct Glyph {
    ZOImage* image;  // kept alive by a reference in the node's environment
    float x, y, scale;
  };
  std::vector<Glyph> glyphs;
  // The text's box relative to the node's origin, as zo.Text gives it.
  float width = 0, height = 0, left = 0, bottom = 0, right = 0, top = 0;
};

// zo.LayOutText(str, font, halign, valign, wrap) -> zo.TextNode
int zo_LayOutText(lua_State* L);
