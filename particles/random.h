// Random numbers. A zo.Random object is a seeded generator of its own
// (Knuth's subtractive lagged-Fibonacci ran_array, with the 2002 ran_start),
// so a given seed always gives the same sequence whatever else the game does:
//
//   local rng = zo.Random(42)
//   rng:Int(6)   -- 1 .. 6
//   rng:Num()    -- [0, 1)
//   rng:Bool()
//
// Particle emission and vector columns draw from the process's shared stream
// instead (base/random.h).
#pragma once

#include <lua.hpp>

#include <cstdint>

#include "object/object.h"

ZO_DECLARE_TYPE(ZORandomGenerator);

class ZORandomGenerator : public ZOObject {
 public:
  static constexpr int KK = 100;       // the long lag
  static constexpr int LL = 37;        // the short lag
  static constexpr int TT = 70;        // seed-mixing rounds
  static constexpr int QUALITY = 1009;  // batch length; the first KK values of a batch are used

  ~ZORandomGenerator() override;
  // Seeds the generator with `seed`, as the script constructor left it.
  void init(lua_State* L) override;

  // Allocates the state on first use and restarts the sequence for `s`.
  void ran_start(int32_t s);
  // Fills aa[0 .. n-1] (n >= KK) and moves the state on.
  void ran_array(int32_t* aa, int n);

  // Uniform in 0 .. n-1; n from 1 to 2^30. Rejected draws consume values.
  int32_t nextInt(int32_t n);
  bool nextBool();
  double nextDouble();  // [0, 1)
  float nextFloat();    // [0, 1]: rounding to single precision can reach 1

  int32_t seed = 0;  // read by init only; writing it later changes nothing else
  int32_t* ran_x = nullptr;        // KK state values, owned (one allocation with ran_arr_buf)
  int32_t* ran_arr_buf = nullptr;  // QUALITY values
  const int32_t* cur = nullptr;    // next value to hand out, or the -1 sentinel

 private:
  int32_t next();
  int32_t cycle();
};

int zo_NextRandomInt(lua_State* L);
int zo_NextRandomNumber(lua_State* L);
int zo_NextRandomBool(lua_State* L);
