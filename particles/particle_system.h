// Particle systems: a scene node that emits textured particles, moves them
// and draws all of them in one indexed draw call.
//
//   local sparks = zo.ParticleSystem{img = images.spark, max_particles = 200,
//       life = 0.6, speed = 0.8, angle_variance = 180, end_color_alpha = 0,
//       duration = 0.1}
//   layer:Insert(sparks:Translate(x, y))
//
// While the node is active its action advances it every frame;
// sparks:Advance(dt) advances it from a script as well. Randomness comes
// from zoRandMinus1_1 and zoRandBetween (POSIX random()). With `fixture` set
// to a physics fixture, particles are born inside the fixture's shape; once
// that fixture (or its body) is destroyed, the system stops emitting.
//
// Capacity: systems of up to 16384 particles draw with 16-bit indices,
// larger ones (up to kMaxParticles) with 32-bit indices.
#pragma once

#include <lua.hpp>

#include <cstdint>

#include "action/action.h"
#include "image/textured_node.h"
#include "physics/fixture.h"

ZO_DECLARE_TYPE(ZOParticleSystem);

struct ZOParticle {
  float x, y;
  float r, g, b, a;
  float dr, dg, db, da;  // colour change per second
  float size, dsize;
  float rotation, drotation;  // degrees
  float ttl;                  // seconds to live
  float vx, vy;
  float radial_accel, tangential_accel, damping;
};

// What OpenGL reads: per vertex x, y, colour bytes, texture s, t.
struct ZOParticleVertex {
  float x, y;
  uint8_t r, g, b, a;
  int16_t s, t;
};
struct ZOParticleQuad {
  ZOParticleVertex v[4];  // bottom-left, bottom-right, top-left, top-right
};

class ZOParticleSystem : public ZOSceneNode {
 public:
  // The largest particle count 16-bit indices address, and the largest
  // capacity a system may have at all.
  static constexpr int kMax16BitParticles = 16384;
  static constexpr int kMaxParticles = 1000000;

  ZOParticleSystem();
  ~ZOParticleSystem() override;
  // Checks the capacity and image, and allocates everything the system
  // will ever use.
  void init(lua_State* L) override;
  void draw() override;
  virtual void advance(float dt);

  void add_particle();
  void stop();
  bool is_full() const { return particle_count == capacity; }
  bool finished() const { return !active && particle_count == 0; }
  // Takes the image's texture and corners; the quads' texture coordinates
  // follow them.
  void setup_img();

  // Script fields, in the order of the constructor's positional arguments.
  ZOTexturedNode* img = nullptr;  // held by the binding
  int max_particles = 0;
  float duration = -1;  // -1: for ever
  float life = 1, life_variance = 0;
  float emission_rate = -1;  // negative: max_particles / life
  float source_position_x = 0, source_position_y = 0;
  float source_position_variance_x = 0, source_position_variance_y = 0;
  float angle = 0, angle_variance = 0;
  float gravity_x = 0, gravity_y = 0;
  float speed = 1, speed_variance = 0;
  float tangential_accel = 0, tangential_accel_variance = 0;
  float radial_accel = 0, radial_accel_variance = 0;
  float damping = 0, damping_variance = 0;
  float start_size = 1, start_size_variance = 0;
  float end_size = 1, end_size_variance = 0;
  float start_color_red = 1, start_color_green = 1, start_color_blue = 1, start_color_alpha = 1;
  float start_color_variance_red = 0, start_color_variance_green = 0, start_color_variance_blue = 0,
        start_color_variance_alpha = 0;
  float end_color_red = 1, end_color_green = 1, end_color_blue = 1, end_color_alpha = 1;
  float end_color_variance_red = 0, end_color_variance_green = 0, end_color_variance_blue = 0,
        end_color_variance_alpha = 0;
  float start_spin = 0, start_spin_variance = 0;
  float end_spin = 0, end_spin_variance = 0;
  // When set, particles are born inside it (in its world's coordinates,
  // script units); held by the binding, and may be destroyed under the system.
  ZOFixture* fixture = nullptr;

  // State.
  bool active = true;  // emitting
  float elapsed = 0;
  float emit_counter = 0;  // seconds owed to emission
  int capacity = 0;
  int particle_count = 0;  // the live ones are particles[0 .. particle_count - 1]
  unsigned texture = 0;
  float img_left = 0, img_bottom = 0, img_right = 0, img_top = 0;
  ZOParticle* particles = nullptr;  // capacity records, owned
  ZOParticleQuad* quads = nullptr;  // capacity quads, owned
  uint16_t* indices16 = nullptr;    // 6 x capacity, owned, when capacity <= kMax16BitParticles
  uint32_t* indices32 = nullptr;    // 6 x capacity, owned, for larger systems

 private:
  // Where a new particle is born, in the node's coordinates; false when
  // there is no place to emit from any more.
  bool birth_position(float* x, float* y);
  void write_quad(int i);
};

// Advances its system every frame; never finishes.
class ZOParticleSystemAction : public ZOAction {
 public:
  explicit ZOParticleSystemAction(ZOParticleSystem* system) : ZOAction(system), system(system) {}
  bool doAction(float dt) override;

  ZOParticleSystem* system;
};
