/*
 * Maps engine key values to the names scripts use and back, through one table that also serves the
 * event's key field. The table is ordered by key value, so a name is found by indexing and a key
 * by searching. Its extra last entry has a null name and marks the end.
 */
#include "input/key.h"

#include <cstring>

#include "object/object.h"

// Indexed by key value: entry k is {name, k}.
const ZOEnumVal key_enum_vals[ZO_NUM_KEYS + 1] = {
    {"unknown", 0}, {"0", 1},      {"1", 2},       {"2", 3},      {"3", 4},      {"4", 5},     {"5", 6},
    {"6", 7},       {"7", 8},      {"8", 9},       {"9", 10},     {"A", 11},     {"B", 12},    {"C", 13},
    {"D", 14},      {"E", 15},     {"F", 16},      {"G", 17},     {"H", 18},     {"I", 19},    {"J", 20},
    {"K", 21},      {"L", 22},     {"M", 23},      {"N", 24},     {"O", 25},     {"P", 26},    {"Q", 27},
    {"R", 28},      {"S", 29},     {"T", 30},      {"U", 31},     {"V", 32},     {"W", 33},    {"X", 34},
    {"Y", 35},      {"Z", 36},     {"space", 37},  {"tab", 38},   {"enter", 39}, {"up", 40},   {"down", 41},
    {"left", 42},   {"right", 43}, {"]", 44},      {"[", 45},     {"\\", 46},   {";", 47},    {"'", 48},
    {",", 49},      {".", 50},     {"/", 51},      {"+", 52},     {"-", 53},     {"`", 54},    {"del", 55},
    {"esc", 56},
    {"backspace", ZO_KEY_BACKSPACE}, {"lshift", ZO_KEY_LSHIFT},   {"rshift", ZO_KEY_RSHIFT},
    {"lctrl", ZO_KEY_LCTRL},         {"rctrl", ZO_KEY_RCTRL},     {"lalt", ZO_KEY_LALT},
    {"ralt", ZO_KEY_RALT},           {"lgui", ZO_KEY_LGUI},       {"rgui", ZO_KEY_RGUI},
    {"capslock", ZO_KEY_CAPSLOCK},   {"home", ZO_KEY_HOME},       {"end", ZO_KEY_END},
    {"pageup", ZO_KEY_PAGEUP},       {"pagedown", ZO_KEY_PAGEDOWN}, {"insert", ZO_KEY_INSERT},
    {"f1", ZO_KEY_F1},               {"f2", ZO_KEY_F1 + 1},       {"f3", ZO_KEY_F1 + 2},
    {"f4", ZO_KEY_F1 + 3},           {"f5", ZO_KEY_F1 + 4},       {"f6", ZO_KEY_F1 + 5},
    {"f7", ZO_KEY_F1 + 6},           {"f8", ZO_KEY_F1 + 7},       {"f9", ZO_KEY_F1 + 8},
    {"f10", ZO_KEY_F1 + 9},          {"f11", ZO_KEY_F1 + 10},     {"f12", ZO_KEY_F1 + 11},
    {"kp0", ZO_KEY_KP0},             {"kp1", ZO_KEY_KP0 + 1},     {"kp2", ZO_KEY_KP0 + 2},
    {"kp3", ZO_KEY_KP0 + 3},         {"kp4", ZO_KEY_KP0 + 4},     {"kp5", ZO_KEY_KP0 + 5},
    {"kp6", ZO_KEY_KP0 + 6},         {"kp7", ZO_KEY_KP0 + 7},     {"kp8", ZO_KEY_KP0 + 8},
    {"kp9", ZO_KEY_KP0 + 9},         {"kp.", ZO_KEY_KP_PERIOD},   {"kp/", ZO_KEY_KP_DIVIDE},
    {"kp*", ZO_KEY_KP_MULTIPLY},     {"kp-", ZO_KEY_KP_MINUS},    {"kp+", ZO_KEY_KP_PLUS},
    {"kpenter", ZO_KEY_KP_ENTER},    {"printscreen", ZO_KEY_PRINTSCREEN}, {"pause", ZO_KEY_PAUSE},
    {"menu", ZO_KEY_MENU},           {nullptr, 0}};

// A key added after ZO_KEY_MENU stops the build here. One inserted earlier needs its row at the
// same position in the table, or the names after it shift.
static_assert(ZO_KEY_MENU + 1 == ZO_NUM_KEYS, "every key has a name in key_enum_vals");

const char* zoKeyName(int key) {
  // The upper bound also keeps out the end marker at index ZO_NUM_KEYS, whose name is null. For
  // example, 12 gives "B", while -1 gives "unknown".
  if (key < 0 || key >= ZO_NUM_KEYS) return key_enum_vals[0].name;
  return key_enum_vals[key].name;
}

ZOKey zoKeyFromName(const char* name) {
  // The comparison is exact and case-sensitive: "A" gives 11, but "a" is not found. The digit "5"
  // gives 6, as "0" starts at 1. The loop ends before the null name, which strcmp must not be
  // given.
  for (int k = 0; k < ZO_NUM_KEYS; ++k)
    if (strcmp(key_enum_vals[k].name, name) == 0) return static_cast<ZOKey>(k);
  // The name "unknown" gives this same value, so callers cannot tell it from a name that is not in
  // the table.
  return ZO_KEY_UNKNOWN;
}
