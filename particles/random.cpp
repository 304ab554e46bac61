#include "particles/random.h"

#include <cstdlib>

#include "object/arguments.h"
#include "object/binding.h"
#include "object/binding_fast.h"

ZO_TYPE(ZORandomGenerator, "zo.Random", "zo.Object");

// Every value is modulo 2^30: a difference, masked.
static inline int32_t mod_diff(int32_t x, int32_t y) { return (x - y) & 0x3FFFFFFF; }

// Where a fresh or exhausted generator points: a negative value starts a batch.
static const int32_t ran_arr_started = -1;

ZORandomGenerator::~ZORandomGenerator() { delete[] ran_x; }

void ZORandomGenerator::init(lua_State*) { ran_start(seed); }

void ZORandomGenerator::ran_array(int32_t* aa, int n) {
  int i, j;
  for (j = 0; j < KK; j++) aa[j] = ran_x[j];
  for (; j < n; j++) aa[j] = mod_diff(aa[j - KK], aa[j - LL]);
  for (i = 0; i < LL; i++, j++) ran_x[i] = mod_diff(aa[j - KK], aa[j - LL]);
  for (; i < KK; i++, j++) ran_x[i] = mod_diff(aa[j - KK], ran_x[i - LL]);
}

void ZORandomGenerator::ran_start(int32_t s) {
  if (!ran_x) {
    ran_x = new int32_t[KK + QUALITY];
    ran_arr_buf = ran_x + KK;
  }
  const int32_t MM = 1 << 30;
  int32_t x[KK + KK - 1];
  // Unsigned, so that the largest seeds wrap instead of overflowing.
  int32_t ss = static_cast<int32_t>((static_cast<uint32_t>(s) + 2) & (MM - 2));
  for (int j = 0; j < KK; j++) {
    x[j] = ss;
    ss <<= 1;
    if (ss >= MM) ss -= MM - 2;
  }
  x[1]++;
  ss = s & (MM - 1);
  for (int t = TT - 1; t;) {
    for (int j = KK - 1; j > 0; j--) x[j + j] = x[j], x[j + j - 1] = 0;
    for (int j = KK + KK - 2; j >= KK; j--) {
      x[j - (KK - LL)] = mod_diff(x[j - (KK - LL)], x[j]);
      x[j - KK] = mod_diff(x[j - KK], x[j]);
    }
    if (ss & 1) {
      for (int j = KK; j > 0; j--) x[j] = x[j - 1];
      x[0] = x[KK];
      x[LL] = mod_diff(x[LL], x[KK]);
    }
    if (ss)
      ss >>= 1;
    else
      t--;
  }
  for (int j = 0; j < LL; j++) ran_x[j + KK - LL] = x[j];
  for (int j = LL; j < KK; j++) ran_x[j - LL] = x[j];
  for (int j = 0; j < 10; j++) ran_array(x, KK + KK - 1);
  cur = &ran_arr_started;
}

int32_t ZORandomGenerator::cycle() {
  ran_array(ran_arr_buf, QUALITY);
  ran_arr_buf[KK] = -1;
  cur = ran_arr_buf + 1;
  return ran_arr_buf[0];
}

int32_t ZORandomGenerator::next() { return *cur >= 0 ? *cur++ : cycle(); }

int32_t ZORandomGenerator::nextInt(int32_t n) {
  int32_t mask = n - 1;
  mask |= mask >> 1;
  mask |= mask >> 2;
  mask |= mask >> 4;
  mask |= mask >> 8;
  mask |= mask >> 16;
  int32_t v;
  do v = next() & mask;
  while (v >= n);
  return v;
}

bool ZORandomGenerator::nextBool() { return (next() >> 27) & 1; }

double ZORandomGenerator::nextDouble() { return next() / 1073741824.0; }

float ZORandomGenerator::nextFloat() { return next() / 1073741824.0f; }

ZO_FIELD(ZORandomGenerator, seed);

// --- Library entries --------------------------------------------------------------

// Bounds of rng:Int beyond this magnitude are refused: every integer up to
// it is a Lua number, and the range of two such bounds is an lua_Integer.
// So are non-finite ones, which have no integer value.
static constexpr double kMaxIntBound = 9007199254740992.0;  // 2^53

static bool int_bound_ok(double v) { return zoInRange(v, kMaxIntBound); }

// What rng:Int and rng:Num draw, for the entries below and their fast forms
// alike. rng:Int(n) is 1 .. n and rng:Int(lo, hi) is lo .. hi, as
// math.random counts: `two` says whether b was given; both bounds are known
// to pass int_bound_ok. False, drawing nothing, for an empty range or one
// wider than the generator's 30 bits.
static bool draw_int(ZORandomGenerator* rng, bool two, double a, double b, lua_Integer* out) {
  // As luaL_checkinteger converts a number, once it is known to fit.
  lua_Integer lo = 1, hi = static_cast<lua_Integer>(a);
  if (two) {
    lo = hi;
    hi = static_cast<lua_Integer>(b);
  }
  lua_Integer range = hi - lo + 1;
  if (range < 1 || range > (1 << 30)) return false;
  *out = lo + rng->nextInt(static_cast<int32_t>(range));
  return true;
}

// rng:Num() is the draw `d` in [0, 1), rng:Num(a, b) between a and b.
static double scale_number(double d, bool two, double a, double b) { return two ? a + (b - a) * d : d; }

int zo_NextRandomInt(lua_State* L) {
  int n = zoLuaCheckNArgs(L, 2);
  ZORandomGenerator* rng = zo_expect_ZORandomGenerator(L, 1);
  const double a = zoArgNumberIn(L, 2, kMaxIntBound), b = n >= 3 ? zoArgNumberIn(L, 3, kMaxIntBound) : 0;
  lua_Integer v;
  if (!draw_int(rng, n >= 3, a, b, &v)) return luaL_error(L, "Invalid range for a random integer");
  lua_pushinteger(L, v);
  return 1;
}

int zo_NextRandomNumber(lua_State* L) {
  int n = zoLuaCheckNArgs(L, 1);
  ZORandomGenerator* rng = zo_expect_ZORandomGenerator(L, 1);
  const double d = rng->nextDouble();
  const double a = n >= 3 ? zoArgNumber(L, 2) : 0, b = n >= 3 ? zoArgNumber(L, 3) : 0;
  lua_pushnumber(L, scale_number(d, n >= 3, a, b));
  return 1;
}

int zo_NextRandomBool(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  lua_pushboolean(L, zo_expect_ZORandomGenerator(L, 1)->nextBool());
  return 1;
}

ZO_FUNCTION_METHOD(ZORandomGenerator, Int, NextRandomInt);
ZO_FUNCTION_METHOD(ZORandomGenerator, Num, NextRandomNumber);
ZO_FUNCTION_METHOD(ZORandomGenerator, Bool, NextRandomBool);

// The same three as fast forms (object/binding_fast.h), which answer exactly
// as the entries above where those do not raise an error.
static ZORandomGenerator* generator(ZOObject* o) { return static_cast<ZORandomGenerator*>(o); }

static double next_int(ZOObject* o, int nargs, double a, double b) {
  lua_Integer v;
  if (nargs < 1 || !int_bound_ok(a) || (nargs >= 2 && !int_bound_ok(b)) || !draw_int(generator(o), nargs >= 2, a, b, &v))
    return zoFastRefuse(), 0;
  return static_cast<double>(v);
}

static double next_number(ZOObject* o, int nargs, double a, double b) {
  return scale_number(generator(o)->nextDouble(), nargs >= 2, a, b);
}

static double next_bool(ZOObject* o, int, double, double) { return generator(o)->nextBool(); }

ZO_FAST_FUNCTION(NextRandomInt, zo_NextRandomInt, ZORandomGenerator, 2, ZO_FAST_NUMBER, next_int);
ZO_FAST_FUNCTION(NextRandomNumber, zo_NextRandomNumber, ZORandomGenerator, 2, ZO_FAST_NUMBER, next_number);
ZO_FAST_FUNCTION(NextRandomBool, zo_NextRandomBool, ZORandomGenerator, 0, ZO_FAST_BOOL, next_bool);

ZO_FUNCTION(NextRandomInt, zo_NextRandomInt);
ZO_FUNCTION(NextRandomNumber, zo_NextRandomNumber);
ZO_FUNCTION(NextRandomBool, zo_NextRandomBool);
