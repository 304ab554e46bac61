/*
 * Simulates a fixed-size pool of particles and draws them as textured quads with one indexed draw.
 * init checks the settings and sizes the buffers; each advance then spawns particles, moves the
 * live ones and rewrites their quads, which draw submits as they stand. Live particles fill slots
 * 0 to particle_count - 1, and quad i shows particle i. Most settings are copied into a particle
 * with random variation at birth, so changing them affects later births only, while gravity is
 * read at every step.
 */
#include "particles/particle_system.h"

#include <cmath>
#include <new>

#include "base/angles.h"
#include "base/random.h"
#include "base/trace.h"
#include "image/vector.h"
#include "object/arguments.h"
#include "object/binding.h"
#include "object/lua_state.h"
#include "particles/random.h"
#include "render/color_bytes.h"
#include "render/gl.h"
#include "render/vertex_arrays.h"

ZO_TYPE(ZOParticleSystem, "zo.ParticleSystem", "zo.SceneNode");

ZOParticleSystem::ZOParticleSystem() { add_action(new ZOParticleSystemAction(this)); }

// init makes only one of the two index arrays; delete[] on a null pointer does nothing.
ZOParticleSystem::~ZOParticleSystem() {
  delete[] particles;
  delete[] quads;
  delete[] indices16;
  delete[] indices32;
}

// Two triangles per quad: 0 1 2 and 3 2 1.
template <class Index>
static Index* make_indices(int capacity) {
  Index* indices = new Index[6 * capacity];
  for (int i = 0; i < capacity; ++i) {
    // Quad 2 starts at vertex 8 and gives 8 9 10 and 11 10 9. A 16-bit index ends at 65535, the
    // last vertex of quad 16383, so larger pools need the 32-bit array.
    const Index q = static_cast<Index>(4 * i);
    Index* out = indices + 6 * i;
    out[0] = q, out[1] = q + 1, out[2] = q + 2, out[3] = q + 3, out[4] = q + 2, out[5] = q + 1;
  }
  return indices;
}

// luaL_error does not return, so the checks come before the allocations and a refused system has
// no buffers yet.
void ZOParticleSystem::init(lua_State* L) {
  // Buffers and loops go by this copy, so a later change to max_particles does not resize
  // anything.
  capacity = max_particles;
  if (capacity <= 0) luaL_error(L, "max_particles must be set to a positive value");
  if (!img) luaL_error(L, "img must be specified");
  if (capacity > kMaxParticles) luaL_error(L, "max_particles must be at most %d", kMaxParticles);
  // A negative rate asks for one that roughly keeps the pool full: 200 particles living 4 seconds
  // give 50 births per second.
  if (emission_rate < 0) emission_rate = max_particles / life;
  particle_count = 0;
  emit_counter = 0;
  particles = new ZOParticle[capacity];
  if (capacity <= kMax16BitParticles)
    indices16 = make_indices<uint16_t>(capacity);
  else
    indices32 = make_indices<uint32_t>(capacity);
  // Needs capacity and particle_count set. It also makes quads non-null, which set_img takes as
  // the sign of a constructed system.
  setup_img();
}

// Rebuilds all quads for the current img, both from init and when a script replaces the image. The
// corners and texture coordinates are copies, so a new img shows only after this runs.
void ZOParticleSystem::setup_img() {
  texture = zoNodeTexture(img);
  const float* w = img->world_vertices;
  img_left = w[0], img_bottom = w[1], img_right = w[2], img_top = w[5];
  // The node's corners run (left, bottom), (right, bottom), (right, top),
  // (left, top); a quad's vertices run bottom-left, bottom-right, top-left,
  // top-right.
  static const int corner_of_vertex[4] = {0, 1, 3, 2};
  ZOParticleQuad* fresh = new ZOParticleQuad[capacity];
  for (int i = 0; i < capacity; ++i) {
    for (int k = 0; k < 4; ++k) {
      ZOParticleVertex& v = fresh[i].v[k];
      v.x = v.y = 0;
      v.r = v.g = v.b = v.a = 255;
      // Vertex 2, the top-left one, takes corner 3 and so reads tex_coords[6] and [7].
      v.s = img->tex_coords[2 * corner_of_vertex[k]];
      v.t = img->tex_coords[2 * corner_of_vertex[k] + 1];
    }
  }
  // The live particles keep their places until the next advance rewrites them.
  if (quads) {
    // Texture coordinates are not copied, since they must come from the new image. Quads past
    // particle_count are not drawn until advance has written them.
    for (int i = 0; i < particle_count; ++i)
      for (int k = 0; k < 4; ++k) {
        ZOParticleVertex& v = fresh[i].v[k];
        const ZOParticleVertex& old = quads[i].v[k];
        v.x = old.x, v.y = old.y, v.r = old.r, v.g = old.g, v.b = old.b, v.a = old.a;
      }
  }
  delete[] quads;
  quads = fresh;
}

static inline float vary(float base, float variance) { return base + variance * zoRandMinus1_1(); }

static inline float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Points of the fixture's bounding box are tried until one lies inside the
// shape, at most kFixtureTries; the last one is taken even if it missed (a
// chain encloses nothing).
static const int kFixtureTries = 20;

// Gives false only when the fixture has no bounding box to offer; x and y are then not set.
bool ZOParticleSystem::birth_position(float* x, float* y) {
  if (!fixture) {
    *x = vary(source_position_x, source_position_variance_x);
    *y = vary(source_position_y, source_position_variance_y);
    return true;
  }
  float x1, y1, x2, y2;
  if (!fixture->bounding_box(&x1, &y1, &x2, &y2)) return false;
  for (int i = 0; i < kFixtureTries; ++i) {
    *x = zoRandBetween(x1, x2);
    *y = zoRandBetween(y1, y2);
    if (fixture->contains_point(*x, *y)) break;
  }
  return true;
}

// Fills the first free slot and counts it only at the end, so an early return leaves the live
// particles as they were.
void ZOParticleSystem::add_particle() {
  if (particle_count == capacity) return;
  ZOParticle& p = particles[particle_count];
  p.ttl = vary(life, life_variance);
  // The rates below divide by ttl, and a variance larger than life could make it zero or negative.
  if (p.ttl < 0.001f) p.ttl = 0.001f;
  if (!birth_position(&p.x, &p.y)) {
    // Ends the spawning loop in advance, which then calls stop.
    active = false;
    return;
  }

  const float start[4] = {
      clamp01(vary(start_color_red, start_color_variance_red)),
      clamp01(vary(start_color_green, start_color_variance_green)),
      clamp01(vary(start_color_blue, start_color_variance_blue)),
      clamp01(vary(start_color_alpha, start_color_variance_alpha)),
  };
  const float end[4] = {
      clamp01(vary(end_color_red, end_color_variance_red)),
      clamp01(vary(end_color_green, end_color_variance_green)),
      clamp01(vary(end_color_blue, end_color_variance_blue)),
      clamp01(vary(end_color_alpha, end_color_variance_alpha)),
  };
  // Each rate is the whole change spread over the lifetime: red going from 1 to 0 in 2 seconds
  // changes by -0.5 per second. With both ends clamped, the values between stay in range too.
  p.r = start[0], p.g = start[1], p.b = start[2], p.a = start[3];
  p.dr = (end[0] - start[0]) / p.ttl;
  p.dg = (end[1] - start[1]) / p.ttl;
  p.db = (end[2] - start[2]) / p.ttl;
  p.da = (end[3] - start[3]) / p.ttl;

  p.size = std::max(0.0f, vary(start_size, start_size_variance));
  const float final_size = std::max(0.0f, vary(end_size, end_size_variance));
  p.dsize = (final_size - p.size) / p.ttl;

  p.rotation = vary(start_spin, start_spin_variance);
  const float final_rotation = vary(end_spin, end_spin_variance);
  p.drotation = (final_rotation - p.rotation) / p.ttl;

  // Angle 0 points along +x; angle 90 with speed 100 gives a velocity of about (0, 100).
  const float a = zoRadians(vary(angle, angle_variance));
  const float s = vary(speed, speed_variance);
  p.vx = std::cos(a) * s;
  p.vy = std::sin(a) * s;

  p.radial_accel = vary(radial_accel, radial_accel_variance);
  p.tangential_accel = vary(tangential_accel, tangential_accel_variance);
  p.damping = vary(damping, damping_variance);
  ++particle_count;
}

// Ends emission only: live particles keep moving until their ttl runs out.
void ZOParticleSystem::stop() {
  active = false;
  elapsed = duration;
  emit_counter = 0;
}

void ZOParticleSystem::write_quad(int i) {
  const ZOParticle& p = particles[i];
  ZOParticleVertex* v = quads[i].v;
  const uint8_t r = zoPackColor(p.r), g = zoPackColor(p.g), b = zoPackColor(p.b), a = zoPackColor(p.a);
  for (int k = 0; k < 4; ++k) v[k].r = r, v[k].g = g, v[k].b = b, v[k].a = a;
  // Size is a scale on the image's corners, not a length: a left edge at -16 with size 0.5 lands
  // at -8.
  const float left = p.size * img_left, right = p.size * img_right;
  const float bottom = p.size * img_bottom, top = p.size * img_top;
  const float cx[4] = {left, right, left, right}, cy[4] = {bottom, bottom, top, top};
  if (p.rotation == 0) {
    for (int k = 0; k < 4; ++k) v[k].x = p.x + cx[k], v[k].y = p.y + cy[k];
    return;
  }
  // The minus sign makes positive rotation clockwise when y points up: at 90 degrees the corner
  // (10, 0) goes to (0, -10). The turn is about the image's own origin, which sits at the
  // particle's position.
  const float theta = zoRadians(-p.rotation);
  const float c = std::cos(theta), s = std::sin(theta);
  for (int k = 0; k < 4; ++k) {
    v[k].x = p.x + cx[k] * c - cy[k] * s;
    v[k].y = p.y + cy[k] * c + cx[k] * s;
  }
}

// Births come before the update, so a new particle is aged, moved and given its quad in the same
// call.
void ZOParticleSystem::advance(float dt) {
  ZOTraceScope scope("particles");
  if (active && emission_rate > 0) {
    const float period = 1 / emission_rate;
    emit_counter += dt;
    // The remainder carries over: at 50 births per second the period is 0.02, so a step of 0.05
    // from zero gives two births and leaves 0.01. While the pool is full the counter keeps
    // growing, and freed slots are refilled on following calls.
    while (particle_count < capacity && emit_counter > period && active) {
      add_particle();
      emit_counter -= period;
    }
    elapsed += dt;
    // A duration of -1 sets no time limit. The test of active catches a birth that failed in the
    // loop above.
    if ((duration != -1 && elapsed > duration) || !active) stop();
  }

  // i moves on only past a survivor. If slot 1 of 5 dies, particle 4 moves into it, the count
  // drops to 4 and slot 1 is handled again, so the moved particle does not miss this step. Slot
  // order, and with it drawing order, is not kept.
  for (int i = 0; i < particle_count;) {
    ZOParticle& p = particles[i];
    p.ttl -= dt;
    if (p.ttl <= 0) {
      // The last live particle takes the slot, and is updated in it now.
      if (i != particle_count - 1) p = particles[particle_count - 1];
      --particle_count;
      continue;
    }
    float nx = 0, ny = 0;
    const float length = std::sqrt(p.x * p.x + p.y * p.y);
    // The direction is measured from the node's origin, not the source position. At the origin
    // itself it stays zero, which avoids dividing by zero and leaves only gravity.
    if (length > 0) nx = p.x / length, ny = p.y / length;
    // The tangential direction is the radial one turned a quarter: at (10, 0) a tangential_accel
    // of 5 adds (0, 5).
    const float ax = nx * p.radial_accel - ny * p.tangential_accel + gravity_x;
    const float ay = ny * p.radial_accel + nx * p.tangential_accel + gravity_y;
    p.vx += ax * dt;
    p.vy += ay * dt;
    const float keep = 1 - p.damping * dt;
    p.vx *= keep;
    p.vy *= keep;
    // Position uses the velocity just updated, so moving this above the acceleration or damping
    // would change the paths.
    p.x += p.vx * dt;
    p.y += p.vy * dt;
    p.r += p.dr * dt;
    p.g += p.dg * dt;
    p.b += p.db * dt;
    p.a += p.da * dt;
    p.size = std::max(0.0f, p.size + p.dsize * dt);
    p.rotation += p.drotation * dt;
    write_quad(i);
    ++i;
  }
}

void ZOParticleSystem::draw() {
  if (particle_count == 0) return;
  // An image's atlas texture may have been made after setup_img ran.
  texture = zoNodeTexture(img);
  const char* base = reinterpret_cast<const char*>(quads);
  ZOVertexArrays a;
  a.stride = sizeof(ZOParticleVertex);
  a.vertices = base;
  a.colors = true;
  a.color_pointer = base + offsetof(ZOParticleVertex, r);
  if (texture) {
    a.textured = true;
    a.texture = texture;
    a.tex_coords = base + offsetof(ZOParticleVertex, s);
  }
  // The live quads come first, so a prefix of the index array is enough: 3 particles use 18
  // indices over vertices 0 to 11.
  a.count = 6 * particle_count;
  a.indices = indices16;
  a.indices32 = indices32;
  zoDrawVertexArrays(a);
}

bool ZOParticleSystemAction::doAction(float dt) {
  system->advance(dt);
  return false;
}

// --- Script side ---------------------------------------------------------------------

static int zo_ParticleSystem_Advance(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  ZOParticleSystem* system = zo_expect_ZOParticleSystem(L, 1);
  // The whole time is taken as one step: particles born in it all get the same age, so several
  // small calls spread them better than one large one.
  system->advance(zoArgFloat(L, 2));
  return 0;
}

static ZOObject* get_img(ZOObject* o) { return static_cast<ZOParticleSystem*>(o)->img; }
// Every constructed system draws with an image: taking it away is refused.
static void set_img(ZOObject* o, ZOObject* value) {
  auto* system = static_cast<ZOParticleSystem*>(o);
  // Before init has run, nil is accepted here and init reports the missing image.
  if (!value && system->quads) return zoFieldError("img cannot be set to nil");
  system->img = static_cast<ZOTexturedNode*>(value);
  if (system->quads) system->setup_img();
}
static ZOObject* get_fixture(ZOObject* o) { return static_cast<ZOParticleSystem*>(o)->fixture; }
// With nil, births go back to the source position and its variance.
static void set_fixture(ZOObject* o, ZOObject* value) {
  static_cast<ZOParticleSystem*>(o)->fixture = static_cast<ZOFixture*>(value);
}
static bool get_finished(ZOObject* o) { return static_cast<ZOParticleSystem*>(o)->finished(); }

ZO_OBJECT_FIELD(ZOParticleSystem, img, ZOTexturedNode, get_img, set_img);
ZO_FIELD(ZOParticleSystem, max_particles);
ZO_FIELD(ZOParticleSystem, duration);
ZO_FIELD(ZOParticleSystem, life);
ZO_FIELD(ZOParticleSystem, life_variance);
// Only init replaces a negative rate; set later, a rate of zero or less pauses births and the
// elapsed time.
ZO_FIELD(ZOParticleSystem, emission_rate);
ZO_FIELD(ZOParticleSystem, source_position_x);
ZO_FIELD(ZOParticleSystem, source_position_y);
ZO_FIELD(ZOParticleSystem, source_position_variance_x);
ZO_FIELD(ZOParticleSystem, source_position_variance_y);
ZO_FIELD(ZOParticleSystem, angle);
ZO_FIELD(ZOParticleSystem, angle_variance);
ZO_FIELD(ZOParticleSystem, gravity_x);
ZO_FIELD(ZOParticleSystem, gravity_y);
ZO_FIELD(ZOParticleSystem, speed);
ZO_FIELD(ZOParticleSystem, speed_variance);
ZO_FIELD(ZOParticleSystem, tangential_accel);
ZO_FIELD(ZOParticleSystem, tangential_accel_variance);
ZO_FIELD(ZOParticleSystem, radial_accel);
ZO_FIELD(ZOParticleSystem, radial_accel_variance);
ZO_FIELD(ZOParticleSystem, damping);
ZO_FIELD(ZOParticleSystem, damping_variance);
ZO_FIELD(ZOParticleSystem, start_size);
ZO_FIELD(ZOParticleSystem, start_size_variance);
ZO_FIELD(ZOParticleSystem, end_size);
ZO_FIELD(ZOParticleSystem, end_size_variance);
ZO_FIELD(ZOParticleSystem, start_color_red);
ZO_FIELD(ZOParticleSystem, start_color_green);
ZO_FIELD(ZOParticleSystem, start_color_blue);
ZO_FIELD(ZOParticleSystem, start_color_alpha);
ZO_FIELD(ZOParticleSystem, start_color_variance_red);
ZO_FIELD(ZOParticleSystem, start_color_variance_green);
ZO_FIELD(ZOParticleSystem, start_color_variance_blue);
ZO_FIELD(ZOParticleSystem, start_color_variance_alpha);
ZO_FIELD(ZOParticleSystem, end_color_red);
ZO_FIELD(ZOParticleSystem, end_color_green);
ZO_FIELD(ZOParticleSystem, end_color_blue);
ZO_FIELD(ZOParticleSystem, end_color_alpha);
ZO_FIELD(ZOParticleSystem, end_color_variance_red);
ZO_FIELD(ZOParticleSystem, end_color_variance_green);
ZO_FIELD(ZOParticleSystem, end_color_variance_blue);
ZO_FIELD(ZOParticleSystem, end_color_variance_alpha);
ZO_FIELD(ZOParticleSystem, start_spin);
ZO_FIELD(ZOParticleSystem, start_spin_variance);
ZO_FIELD(ZOParticleSystem, end_spin);
ZO_FIELD(ZOParticleSystem, end_spin_variance);
ZO_OBJECT_FIELD(ZOParticleSystem, fixture, ZOFixture, get_fixture, set_fixture);
// There is no setter: scripts can only read it.
ZO_ACCESSOR_FIELD_NOT_CTOR_ARG(ZOParticleSystem, finished, bool, get_finished, nullptr);
ZO_METHOD(ZOParticleSystem, Advance, zo_ParticleSystem_Advance);
