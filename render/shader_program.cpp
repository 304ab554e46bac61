// The engine's shaders, which reproduce what it used of GL's fixed pipeline:
// the current colour or a colour array, the texture modes over one RGBA
// texture, the texture matrix (short texture coordinates in 1/8192 units),
// per-vertex lighting with up to kZOMaxLights lights (directional or
// positional with attenuation, the material's emission, ambient, diffuse
// and specular parts, the fixed scene ambient of 0.2), and linear fog by
// the eye distance along z. Alpha test, index (colour-index) arrays and
// spot lights are not reproduced: nothing in the engine uses them.
//
// Each combination of switches (texturing and its mode, lighting and the
// lights on, fog) gets its own program, made at its first draw and kept;
// the combinations a game uses are few. Each program remembers the serial
// of every part of the state it last received, and a draw uploads only the
// parts that changed since.
//
// The sources are written once for GLSL 1.10 and GLSL ES 1.00: no #version
// line (both default to those), precision only under GL_ES.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/shader_program.h"

#include "base/util.h"
#include "render/gl_internal.h"

static const char kGLFile[] = "render/shader_program.cpp";

namespace {

const char kVertexShader[] = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec3 a_normal;
attribute vec4 a_texcoord;
uniform mat4 u_mvp;
varying vec4 v_color;
#ifdef TEXTURING
uniform mat4 u_texture_matrix;
varying vec2 v_texcoord;
#endif
#if defined(FOG) || defined(LIGHTING)
uniform mat4 u_modelview;
#endif
#ifdef FOG
varying float v_fog_distance;
#endif
#ifdef LIGHTING
uniform mat3 u_normal_matrix;
uniform vec4 u_scene_colour;  // emission + ambient of the scene; the material's alpha
uniform vec4 u_light_position[LIGHT_SLOTS];  // eye coordinates; directional: the unit direction, w = 0
uniform vec3 u_light_half[LIGHT_SLOTS];  // directional: the fixed half vector
uniform vec3 u_light_attenuation[LIGHT_SLOTS];  // constant, linear, quadratic
uniform vec3 u_light_ambient[LIGHT_SLOTS];  // each times the material's
uniform vec3 u_light_diffuse[LIGHT_SLOTS];
uniform vec3 u_light_specular[LIGHT_SLOTS];
uniform float u_shininess;

// Light i reaching a vertex with normal n from the unit direction l, with
// the half vector h. The viewer is at infinity along +z, as GL's lighting
// assumed by default. Without SPECULAR every specular product is 0, and
// without SHININESS the exponent is 0 (GL's 0 to the power 0 is 1).
vec3 shade(int i, vec3 n, vec3 l, vec3 h) {
  float nl = dot(n, l);
  vec3 c = u_light_ambient[i] + max(nl, 0.0) * u_light_diffuse[i];
#ifdef SPECULAR
  if (nl > 0.0) {
#ifdef SHININESS
    c += pow(max(dot(n, h), 0.0), u_shininess) * u_light_specular[i];
#else
    c += u_light_specular[i];
#endif
  }
#endif
  return c;
}

vec3 directional(int i, vec3 n) { return shade(i, n, u_light_position[i].xyz, u_light_half[i]); }

vec3 positional(int i, vec3 eye, vec3 n) {
  vec3 l = normalize(u_light_position[i].xyz - eye);
  return shade(i, n, l, normalize(l + vec3(0.0, 0.0, 1.0)));
}

vec3 attenuated(int i, vec3 eye, vec3 n) {
  vec3 d = u_light_position[i].xyz - eye;
  float distance = length(d);
  vec3 l = d / distance;
  vec3 k = u_light_attenuation[i];
  return 1.0 / (k.x + (k.y + k.z * distance) * distance) * shade(i, n, l, normalize(l + vec3(0.0, 0.0, 1.0)));
}
#endif

void main() {
  gl_Position = u_mvp * a_position;
  gl_PointSize = 1.0;
#if defined(FOG) || defined(LIGHTING)
  vec4 eye = u_modelview * a_position;
#endif
#ifdef LIGHTING
  vec3 n = normalize(u_normal_matrix * a_normal);
  vec3 lit = u_scene_colour.rgb;
  LIGHTS
  v_color = clamp(vec4(lit, u_scene_colour.a), 0.0, 1.0);
#else
  v_color = clamp(a_color, 0.0, 1.0);
#endif
#ifdef TEXTURING
  v_texcoord = (u_texture_matrix * a_texcoord).xy;
#endif
#ifdef FOG
  v_fog_distance = abs(eye.z);
#endif
}
)";

const char kFragmentShader[] = R"(
varying vec4 v_color;
#ifdef TEXTURING
uniform sampler2D u_texture;
varying vec2 v_texcoord;
uniform vec4 u_texture_env_colour;
#endif
#ifdef FOG
uniform vec2 u_fog;  // the fraction of the colour kept is distance * x + y
uniform vec3 u_fog_colour;
varying float v_fog_distance;
#endif

void main() {
  vec4 c = v_color;
#ifdef TEXTURING
  vec4 t = texture2D(u_texture, v_texcoord);
#if defined(TEXTURE_MODULATE)
  c *= t;
#elif defined(TEXTURE_REPLACE)
  c = t;
#elif defined(TEXTURE_DECAL)
  c.rgb = mix(c.rgb, t.rgb, t.a);
#elif defined(TEXTURE_BLEND)
  c = vec4(mix(c.rgb, u_texture_env_colour.rgb, t.rgb), c.a * t.a);
#elif defined(TEXTURE_ADD)
  c = vec4(min(c.rgb + t.rgb, 1.0), c.a * t.a);
#endif
#endif
#ifdef FOG
  c.rgb = mix(u_fog_colour, c.rgb, clamp(v_fog_distance * u_fog.x + u_fog.y, 0.0, 1.0));
#endif
  gl_FragColor = c;
}
)";

const char kVertexPrefix[] = "#ifdef GL_ES\nprecision highp float;\n#endif\n";
const char kFragmentPrefix[] =
    "#ifdef GL_ES\n#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\n"
    "precision mediump float;\n#endif\n#endif\n";

// What selects a program: bit 0 texturing, bits 1-3 the texture mode, bit 4
// fog, bit 5 lighting; under lighting, bit 6 some specular light, bit 7 a
// shininess other than 0, bits 8-15 the lights on, bits 16-23 those of them
// that are positional, bits 24-31 those attenuated. Light by light, as GL's
// own pipeline specialised its vertex programs, so that a vertex computes
// only what can change its colour.
uint32_t lighting_key() {
  static unsigned serial = 0;
  static uint32_t key = 0;
  if (serial == zo_shading.lighting_serial) return key;
  const ZOShadingState& s = zo_shading;
  key = 1 << 5;
  bool specular = false;
  for (int n = 0; n < kZOMaxLights; ++n) {
    const ZOLightState& l = s.lights[n];
    if (!l.enabled) continue;
    key |= 1u << (8 + n);
    if (l.position[3] != 0) key |= 1u << (16 + n);
    if (l.position[3] != 0 && (l.attenuation[0] != 1 || l.attenuation[1] != 0 || l.attenuation[2] != 0))
      key |= 1u << (24 + n);
    for (int i = 0; i < 3; ++i) specular |= l.specular[i] * s.material_specular[i] != 0;
  }
  if (specular) key |= 1 << 6 | (s.shininess != 0 ? 1 << 7 : 0);
  serial = s.lighting_serial;
  return key;
}

uint32_t current_key() {
  uint32_t key = 0;
  if (zo_gl_cache.texturing) {
    static const ZOTextureMode modes[] = {ZO_TEXTURE_MODULATE, ZO_TEXTURE_REPLACE, ZO_TEXTURE_DECAL,
                                          ZO_TEXTURE_BLEND, ZO_TEXTURE_ADD};
    uint32_t mode = 0;
    while (mode < 4 && modes[mode] != zo_gl_cache.texture_mode) ++mode;
    key |= 1 | mode << 1;
  }
  if (zo_gl_cache.fog) key |= 1 << 4;
  if (zo_gl_cache.lighting) key |= lighting_key();
  return key;
}

// The length of the light arrays: up to the last light on, at least 1.
int light_slots(uint32_t key) {
  int slots = 1;
  for (int n = 0; n < kZOMaxLights; ++n)
    if (key & 1u << (8 + n)) slots = n + 1;
  return slots;
}

std::string defines(uint32_t key) {
  std::string d;
  if (key & 1) {
    static const char* const modes[] = {"MODULATE", "REPLACE", "DECAL", "BLEND", "ADD"};
    d += "#define TEXTURING 1\n#define TEXTURE_" + std::string(modes[(key >> 1) & 7]) + " 1\n";
  }
  if (key & 1 << 4) d += "#define FOG 1\n";
  if (key & 1 << 5) {
    d += "#define LIGHTING 1\n";
    if (key & 1 << 6) d += "#define SPECULAR 1\n";
    if (key & 1 << 7) d += "#define SHININESS 1\n";
    // The arrays reach the last light on only: a smaller set of uniforms
    // for GL to send at every draw.
    d += "#define LIGHT_SLOTS " + std::to_string(light_slots(key)) + "\n";
    d += "#define LIGHTS";
    for (int n = 0; n < kZOMaxLights; ++n) {
      if (!(key & 1u << (8 + n))) continue;
      const std::string i = std::to_string(n);
      if (key & 1u << (24 + n))
        d += " lit += attenuated(" + i + ", eye.xyz, n);";
      else if (key & 1u << (16 + n))
        d += " lit += positional(" + i + ", eye.xyz, n);";
      else
        d += " lit += directional(" + i + ", n);";
    }
    d += "\n";
  }
  return d;
}

enum Uniform {
  U_MVP, U_MODELVIEW, U_NORMAL_MATRIX, U_TEXTURE_MATRIX, U_TEXTURE, U_TEXTURE_ENV_COLOUR,
  U_SCENE_COLOUR, U_LIGHT_POSITION, U_LIGHT_HALF, U_LIGHT_ATTENUATION, U_LIGHT_AMBIENT, U_LIGHT_DIFFUSE,
  U_LIGHT_SPECULAR, U_SHININESS, U_FOG, U_FOG_COLOUR, kNumUniforms
};
const char* const kUniformNames[kNumUniforms] = {
    "u_mvp", "u_modelview", "u_normal_matrix", "u_texture_matrix", "u_texture", "u_texture_env_colour",
    "u_scene_colour", "u_light_position", "u_light_half", "u_light_attenuation", "u_light_ambient",
    "u_light_diffuse", "u_light_specular", "u_shininess", "u_fog", "u_fog_colour"};

// The parts of the state a program receives, each with its own serial.
enum Part { P_MVP, P_MODELVIEW, P_TEXTURE_MATRIX, P_LIGHTING, P_FOG, kNumParts };

struct Program {
  uint32_t key;
  GLuint id;
  GLint uniforms[kNumUniforms];
  unsigned seen[kNumParts];  // 0: never
};

std::vector<Program> programs;
Program* in_use = nullptr;

// The product of the projection and model-view matrices, made again only
// when either changed.
struct {
  unsigned projection = 0, modelview = 0;  // the serials it was made from (0 for the identity)
  unsigned serial = 0;
  ZOMatrix m;
} mvp;

GLuint compile(GLenum type, const std::string& source) {
  const GLuint shader = GL(glCreateShader(type));
  const char* text = source.c_str();
  GL(glShaderSource(shader, 1, &text, nullptr));
  GL(glCompileShader(shader));
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = "";
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    zoLog("Shader error: %s", log);
  }
  return shader;
}

Program make(uint32_t key) {
  const ZOShaderSources sources = zoShaderSources(key);
  const GLuint vs = compile(GL_VERTEX_SHADER, sources.vertex);
  const GLuint fs = compile(GL_FRAGMENT_SHADER, sources.fragment);
  Program p{};
  p.key = key;
  p.id = GL(glCreateProgram());
  GL(glAttachShader(p.id, vs));
  GL(glAttachShader(p.id, fs));
  static const char* const attributes[kZONumAttribs] = {"a_position", "a_color", "a_normal", "a_texcoord"};
  for (int a = 0; a < kZONumAttribs; ++a) GL(glBindAttribLocation(p.id, a, attributes[a]));
  GL(glLinkProgram(p.id));
  // The program keeps what it needs of them.
  GL(glDeleteShader(vs));
  GL(glDeleteShader(fs));
  GLint ok = GL_FALSE;
  glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = "";
    glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
    zoLog("Shader error: %s", log);
  }
  for (int u = 0; u < kNumUniforms; ++u) p.uniforms[u] = GL(glGetUniformLocation(p.id, kUniformNames[u]));
  GL(glUseProgram(p.id));
  // One texture unit; the blend mode's colour is GL's default, black.
  if (p.uniforms[U_TEXTURE] >= 0) GL(glUniform1i(p.uniforms[U_TEXTURE], 0));
  if (p.uniforms[U_TEXTURE_ENV_COLOUR] >= 0) GL(glUniform4f(p.uniforms[U_TEXTURE_ENV_COLOUR], 0, 0, 0, 0));
  POLL("zoUseProgram");
  return p;
}

// The inverse transpose of the model-view matrix's upper 3 x 3, for the
// normals: their cofactors over the determinant.
void normal_matrix(const float* m, float out[9]) {
  const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
  const float cof[9] = {e * i - f * h, -(d * i - f * g), d * h - e * g,  // column-major: the row of a, b, c
                        -(b * i - c * h), a * i - c * g, -(a * h - b * g),
                        b * f - c * e, -(a * f - c * d), a * e - b * d};
  const float det = a * cof[0] + b * cof[1] + c * cof[2];
  const float k = det != 0 ? 1 / det : 1;
  // cof[] holds the cofactor of (row r, column c) at r * 3 + c; the
  // inverse transpose is the cofactor matrix itself, column-major.
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) out[col * 3 + row] = cof[row * 3 + col] * k;
}

void upload_lighting(const Program& p) {
  const ZOShadingState& s = zo_shading;
  float position[kZOMaxLights][4], half[kZOMaxLights][3], attenuation[kZOMaxLights][3];
  float ambient[kZOMaxLights][3], diffuse[kZOMaxLights][3], specular[kZOMaxLights][3];
  for (int n = 0; n < kZOMaxLights; ++n) {
    const ZOLightState& l = s.lights[n];
    memcpy(position[n], l.position, sizeof position[n]);
    memcpy(attenuation[n], l.attenuation, sizeof attenuation[n]);
    half[n][0] = half[n][1] = half[n][2] = 0;
    if (l.position[3] == 0) {
      const float* v = l.position;
      const float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      for (int i = 0; i < 3; ++i) position[n][i] = length > 0 ? v[i] / length : 0;
      float h[3] = {position[n][0], position[n][1], position[n][2] + 1};
      const float hl = sqrtf(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
      for (int i = 0; i < 3; ++i) half[n][i] = hl > 0 ? h[i] / hl : 0;
    }
    for (int i = 0; i < 3; ++i) {
      ambient[n][i] = l.ambient[i] * s.material_ambient[i];
      diffuse[n][i] = l.diffuse[i] * s.material_diffuse[i];
      specular[n][i] = l.specular[i] * s.material_specular[i];
    }
  }
  // GL's scene ambient: 0.2 grey.
  float scene[4];
  for (int i = 0; i < 3; ++i) scene[i] = s.material_emission[i] + 0.2f * s.material_ambient[i];
  scene[3] = s.material_diffuse[3];
  const GLint* u = p.uniforms;
  const int slots = light_slots(p.key);
  GL(glUniform4fv(u[U_SCENE_COLOUR], 1, scene));
  GL(glUniform4fv(u[U_LIGHT_POSITION], slots, position[0]));
  GL(glUniform3fv(u[U_LIGHT_HALF], slots, half[0]));
  GL(glUniform3fv(u[U_LIGHT_ATTENUATION], slots, attenuation[0]));
  GL(glUniform3fv(u[U_LIGHT_AMBIENT], slots, ambient[0]));
  GL(glUniform3fv(u[U_LIGHT_DIFFUSE], slots, diffuse[0]));
  GL(glUniform3fv(u[U_LIGHT_SPECULAR], slots, specular[0]));
  GL(glUniform1f(u[U_SHININESS], s.shininess));
}

void upload_fog(const Program& p) {
  const ZOShadingState& s = zo_shading;
  // The fraction kept is (end - distance) / (end - start).
  const float range = s.fog_end - s.fog_start;
  const float scale = range != 0 ? -1 / range : 0;
  GL(glUniform2f(p.uniforms[U_FOG], scale, range != 0 ? s.fog_end / range : 1));
  GL(glUniform3fv(p.uniforms[U_FOG_COLOUR], 1, s.fog_colour));
}

}  // namespace

ZOShaderSources zoShaderSources(uint32_t key) {
  const std::string d = defines(key);
  return {kVertexPrefix + d + kVertexShader, kFragmentPrefix + d + kFragmentShader};
}

std::vector<uint32_t> zoShaderKeys() {
  std::vector<uint32_t> keys;
  for (uint32_t texturing = 0; texturing <= 5; ++texturing)  // off, or on in one of the five modes
    for (uint32_t fog = 0; fog <= 1; ++fog) {
      const uint32_t base = (texturing ? 1 | (texturing - 1) << 1 : 0) | fog << 4;
      keys.push_back(base);
      // No light; one directional, positional or attenuated; a directional
      // and a positional one with specular light; all eight of every kind,
      // shiny.
      for (uint32_t lights : {0x0u, 0x100u, 0x10100u, 0x1010100u, 0x808140u, 0xf0f0ffc0u})
        keys.push_back(base | 1 << 5 | lights);
    }
  return keys;
}

void zoResetPrograms() {
  // A program of the same context is deleted; one of a context gone is
  // nothing in this one (no program of the new context exists yet).
  for (const Program& p : programs)
    if (glIsProgram(p.id)) glDeleteProgram(p.id);
  programs.clear();
  in_use = nullptr;
  mvp.projection = mvp.modelview = mvp.serial = 0;
}

void zoUseProgram(bool identity_modelview) {
  const uint32_t key = current_key();
  if (!in_use || in_use->key != key) {
    in_use = nullptr;
    for (Program& p : programs)
      if (p.key == key) in_use = &p;
    if (!in_use) {
      programs.push_back(make(key));
      in_use = &programs.back();
    }
    GL(glUseProgram(in_use->id));
  }
  Program& p = *in_use;
  const ZOMatrixStack& projection = zo_matrices.stacks[ZO_STACK_PROJECTION];
  const ZOMatrixStack& modelview = zo_matrices.stacks[ZO_STACK_MODELVIEW];
  const unsigned modelview_serial = identity_modelview ? 0 : modelview.serial;
  if (mvp.projection != projection.serial || mvp.modelview != modelview_serial || !mvp.serial) {
    mvp.m = identity_modelview ? projection.top() : zoMultiplyMatrices(projection.top(), modelview.top());
    mvp.projection = projection.serial;
    mvp.modelview = modelview_serial;
    mvp.serial = zoNextSerial();
  }
  if (p.seen[P_MVP] != mvp.serial) {
    GL(glUniformMatrix4fv(p.uniforms[U_MVP], 1, GL_FALSE, mvp.m.m));
    p.seen[P_MVP] = mvp.serial;
  }
  // Fog and positional lights need the eye coordinates, lighting the normals.
  if ((p.uniforms[U_MODELVIEW] >= 0 || p.uniforms[U_NORMAL_MATRIX] >= 0) &&
      p.seen[P_MODELVIEW] != modelview_serial + 1) {
    static const ZOMatrix kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    const ZOMatrix& m = identity_modelview ? kIdentity : modelview.top();
    if (p.uniforms[U_MODELVIEW] >= 0) GL(glUniformMatrix4fv(p.uniforms[U_MODELVIEW], 1, GL_FALSE, m.m));
    if (p.uniforms[U_NORMAL_MATRIX] >= 0) {
      float n[9];
      normal_matrix(m.m, n);
      GL(glUniformMatrix3fv(p.uniforms[U_NORMAL_MATRIX], 1, GL_FALSE, n));
    }
    p.seen[P_MODELVIEW] = modelview_serial + 1;  // never 0, which is "never"
  }
  const ZOMatrixStack& texture = zo_matrices.stacks[ZO_STACK_TEXTURE];
  if (p.uniforms[U_TEXTURE_MATRIX] >= 0 && p.seen[P_TEXTURE_MATRIX] != texture.serial) {
    GL(glUniformMatrix4fv(p.uniforms[U_TEXTURE_MATRIX], 1, GL_FALSE, texture.top().m));
    p.seen[P_TEXTURE_MATRIX] = texture.serial;
  }
  if (p.uniforms[U_SCENE_COLOUR] >= 0 && p.seen[P_LIGHTING] != zo_shading.lighting_serial) {
    upload_lighting(p);
    p.seen[P_LIGHTING] = zo_shading.lighting_serial;
  }
  if (p.uniforms[U_FOG] >= 0 && p.seen[P_FOG] != zo_shading.fog_serial) {
    upload_fog(p);
    p.seen[P_FOG] = zo_shading.fog_serial;
  }
}
