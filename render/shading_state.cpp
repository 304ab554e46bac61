// The colour, lights, material and fog, kept on the CPU: the shaders receive
// them as uniforms at the next draw that uses them (shader_program.cpp).
// Lights and materials are per-vertex, as GL's fixed pipeline had them, and
// so are their defaults: light 0 white, the others dark, the material grey.
#include <cstring>

#include "base/util.h"
#include "render/color_bytes.h"
#include "render/gl_internal.h"

ZOShadingState zo_shading;

void zoResetShading() {
  zo_shading = ZOShadingState();
  ZOLightState& zero = zo_shading.lights[0];
  for (int i = 0; i < 3; ++i) zero.diffuse[i] = zero.specular[i] = 1;
  zo_shading.colour_serial = zo_shading.lighting_serial = zo_shading.fog_serial = zoNextSerial();
}

void zoColor(float r, float g, float b, float a) {
  const float rgba[4] = {r, g, b, a};
  // Batched quads carry their colour: a new one needs no flush.
  if (!memcmp(rgba, zo_shading.colour, sizeof rgba)) return;
  memcpy(zo_shading.colour, rgba, sizeof rgba);
  for (int i = 0; i < 4; ++i) zo_shading.colour_bytes[i] = zoRoundColor(rgba[i]);
  zo_shading.colour_serial = zoNextSerial();
}

// Lights beyond kZOMaxLights are refused: a fixed number, so that the
// shaders' arrays have one size everywhere (8 is what GL guaranteed).
static bool valid_light(int n) { return n >= 0 && n < kZOMaxLights; }

// The lights and material change what lit draws look like.
static void lighting_changed() {
  FLUSH();
  zo_shading.lighting_serial = zoNextSerial();
}

static void set_light_enabled(int n, bool on) {
  if (zo_shading.lights[n].enabled == on) return;
  lighting_changed();
  zo_shading.lights[n].enabled = on;
}

void zoEnableLight(int n) {
  if (!valid_light(n)) {
    zoLog("Warning: too many lights (max %d)", kZOMaxLights);
    return;
  }
  set_light_enabled(n, true);
}

void zoDisableLight(int n) {
  if (valid_light(n)) set_light_enabled(n, false);
}

static void set4(float* v, float a, float b, float c, float d) { v[0] = a, v[1] = b, v[2] = c, v[3] = d; }

void zoLightAmbient(int n, float r, float g, float b) {
  if (!valid_light(n)) return;
  lighting_changed();
  set4(zo_shading.lights[n].ambient, r, g, b, 1);
}

void zoLightDiffuse(int n, float r, float g, float b) {
  if (!valid_light(n)) return;
  lighting_changed();
  set4(zo_shading.lights[n].diffuse, r, g, b, 1);
}

void zoLightSpecular(int n, float r, float g, float b) {
  if (!valid_light(n)) return;
  lighting_changed();
  set4(zo_shading.lights[n].specular, r, g, b, 1);
}

void zoLightPosition(int n, float x, float y, float z, float w) {
  if (!valid_light(n)) return;
  lighting_changed();
  // Kept in eye coordinates: transformed by the model-view matrix in force now.
  const float* m = zo_matrices.stacks[ZO_STACK_MODELVIEW].top().m;
  const float p[4] = {x, y, z, w};
  float* out = zo_shading.lights[n].position;
  for (int row = 0; row < 4; ++row) out[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row] * p[3];
}

void zoLightAttenuation(int n, float quadratic, float linear, float constant) {
  if (!valid_light(n)) return;
  lighting_changed();
  float* a = zo_shading.lights[n].attenuation;
  a[0] = constant, a[1] = linear, a[2] = quadratic;
}

void zoMaterialShininess(float s) {
  lighting_changed();
  zo_shading.shininess = s;
}

void zoMaterialAmbient(float r, float g, float b) {
  lighting_changed();
  set4(zo_shading.material_ambient, r, g, b, 1);
}

void zoMaterialDiffuse(float r, float g, float b, float a) {
  lighting_changed();
  set4(zo_shading.material_diffuse, r, g, b, a);
}

void zoMaterialSpecular(float r, float g, float b) {
  lighting_changed();
  set4(zo_shading.material_specular, r, g, b, 1);
}

void zoMaterialEmission(float r, float g, float b) {
  lighting_changed();
  set4(zo_shading.material_emission, r, g, b, 1);
}

static void fog_changed() {
  FLUSH();
  zo_shading.fog_serial = zoNextSerial();
}

void zoFogColor(float r, float g, float b) {
  fog_changed();
  zo_shading.fog_colour[0] = r, zo_shading.fog_colour[1] = g, zo_shading.fog_colour[2] = b;
}

void zoFogStart(float d) {
  fog_changed();
  zo_shading.fog_start = d;
}

void zoFogEnd(float d) {
  fog_changed();
  zo_shading.fog_end = d;
}

// The shaders know linear fog only, the one equation the engine sets (every
// frame); other tokens are accepted and change nothing.
void zoFogMode(GLenum) {}
