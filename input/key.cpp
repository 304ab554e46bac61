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
    {"esc", 56},    {nullptr, 0}};

const char* zoKeyName(int key) {
  if (key < 0 || key >= ZO_NUM_KEYS) return key_enum_vals[0].name;
  return key_enum_vals[key].name;
}

ZOKey zoKeyFromName(const char* name) {
  for (int k = 0; k < ZO_NUM_KEYS; ++k)
    if (strcmp(key_enum_vals[k].name, name) == 0) return static_cast<ZOKey>(k);
  return ZO_KEY_UNKNOWN;
}
