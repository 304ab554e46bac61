#include "input/key.h"

#include <cstring>

static const char* const key_names[ZO_NUM_KEYS] = {
    "unknown", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "space", "tab", "enter", "up", "down", "left", "right", "]", "[", "\\",
    ";", "'", ",", ".", "/", "+", "-", "`", "del", "esc",
};

const char* zoKeyName(int key) {
  if (key < 0 || key >= ZO_NUM_KEYS) return key_names[0];
  return key_names[key];
}

ZOKey zoKeyFromName(const char* name) {
  for (int k = 0; k < ZO_NUM_KEYS; ++k)
    if (strcmp(key_names[k], name) == 0) return static_cast<ZOKey>(k);
  return ZO_KEY_UNKNOWN;
}
