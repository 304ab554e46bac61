/*
 * Draws lighting switches, lights and materials around a child node. Each draw changes GL state,
 * draws the child and then restores what the enclosing nodes need, using the static variables
 * below to remember it. A node without a child changes nothing. The rest of the file registers the
 * types and their fields for scripts.
 */
#include "threed/lighting.h"

#include <vector>

#include "object/binding.h"
#include "render/gl.h"

ZO_TYPE(ZOLightingNode, "zo.Lighting", "zo.Wrap");
ZO_TYPE(ZOLight, "zo.Light", "zo.Wrap");
ZO_TYPE(ZOMaterial, "zo.Material", "zo.Wrap");

// Changed only inside draw, and balanced on return.
static bool lighting_on = false;
// The number of ZOLight draws now in progress, which is also the next free light number.
static int next_light_num = 0;
// Outermost first. The pointers are borrowed, each for the length of its node's draw.
static std::vector<const ZOMaterial*> material_stack;

static void set_lighting(bool on) {
  if (on) zoEnableLighting();
  else zoDisableLighting();
  lighting_on = on;
}

void ZOLightingNode::draw() {
  if (!child) return;
  // Lets a switched-off subtree sit inside a lit one: lighting comes back on after it.
  const bool was_on = lighting_on;
  set_lighting(enabled);
  child->draw();
  set_lighting(was_on);
}

void ZOLight::draw() {
  if (!child) return;
  const int n = next_light_num++;
  zoEnableLight(n);
  zoLightAmbient(n, ambient_red, ambient_green, ambient_blue);
  zoLightDiffuse(n, diffuse_red, diffuse_green, diffuse_blue);
  zoLightSpecular(n, specular_red, specular_green, specular_blue);
  // GL's fourth coordinate: 0 makes x, y, z a direction, 1 a position.
  zoLightPosition(n, x, y, z, fixed ? 0 : 1);
  zoLightAttenuation(n, q, l, c);
  child->draw();
  zoDisableLight(n);
  --next_light_num;
}

void ZOMaterial::setup() const {
  zoMaterialAmbient(ambient_red, ambient_green, ambient_blue);
  zoMaterialDiffuse(diffuse_red, diffuse_green, diffuse_blue, diffuse_alpha);
  zoMaterialSpecular(specular_red, specular_green, specular_blue);
  zoMaterialEmission(emission_red, emission_green, emission_blue);
  zoMaterialShininess(shininess);
}

void ZOMaterial::draw() {
  if (!child) return;
  material_stack.push_back(this);
  setup();
  child->draw();
  material_stack.pop_back();
  // The child may have sent other material values, so the enclosing node's are sent again.
  if (!material_stack.empty()) material_stack.back()->setup();
}

ZO_FIELD(ZOLightingNode, enabled);

ZO_FIELD(ZOLight, ambient_red);
ZO_FIELD(ZOLight, ambient_green);
ZO_FIELD(ZOLight, ambient_blue);
ZO_FIELD(ZOLight, diffuse_red);
ZO_FIELD(ZOLight, diffuse_green);
ZO_FIELD(ZOLight, diffuse_blue);
ZO_FIELD(ZOLight, specular_red);
ZO_FIELD(ZOLight, specular_green);
ZO_FIELD(ZOLight, specular_blue);
ZO_FIELD(ZOLight, x);
ZO_FIELD(ZOLight, y);
ZO_FIELD(ZOLight, z);
ZO_FIELD(ZOLight, c);
ZO_FIELD(ZOLight, l);
ZO_FIELD(ZOLight, q);
ZO_FIELD(ZOLight, fixed);

ZO_FIELD(ZOMaterial, ambient_red);
ZO_FIELD(ZOMaterial, ambient_green);
ZO_FIELD(ZOMaterial, ambient_blue);
ZO_FIELD(ZOMaterial, diffuse_red);
ZO_FIELD(ZOMaterial, diffuse_green);
ZO_FIELD(ZOMaterial, diffuse_blue);
ZO_FIELD(ZOMaterial, diffuse_alpha);
ZO_FIELD(ZOMaterial, specular_red);
ZO_FIELD(ZOMaterial, specular_green);
ZO_FIELD(ZOMaterial, specular_blue);
ZO_FIELD(ZOMaterial, emission_red);
ZO_FIELD(ZOMaterial, emission_green);
ZO_FIELD(ZOMaterial, emission_blue);
ZO_FIELD(ZOMaterial, shininess);
