// Engine key values and the names scripts see in an event's `key` field.
#pragma once

enum ZOKey {
  ZO_KEY_UNKNOWN = 0,
  ZO_KEY_0 = 1,    // "0" to "9" are 1 to 10
  ZO_KEY_A = 11,   // "A" to "Z" are 11 to 36
  ZO_KEY_SPACE = 37,
  ZO_KEY_TAB,
  ZO_KEY_ENTER,
  ZO_KEY_UP,
  ZO_KEY_DOWN,
  ZO_KEY_LEFT,
  ZO_KEY_RIGHT,
  ZO_KEY_RIGHT_BRACKET,
  ZO_KEY_LEFT_BRACKET,
  ZO_KEY_BACKSLASH,
  ZO_KEY_SEMICOLON,
  ZO_KEY_APOSTROPHE,
  ZO_KEY_COMMA,
  ZO_KEY_PERIOD,
  ZO_KEY_SLASH,
  ZO_KEY_PLUS,
  ZO_KEY_MINUS,
  ZO_KEY_GRAVE,
  ZO_KEY_DEL,
  ZO_KEY_ESC,
  // The rest of the keyboard, named after the key, not the character it
  // types (text events carry what was typed).
  ZO_KEY_BACKSPACE,
  ZO_KEY_LSHIFT,
  ZO_KEY_RSHIFT,
  ZO_KEY_LCTRL,
  ZO_KEY_RCTRL,
  ZO_KEY_LALT,
  ZO_KEY_RALT,
  ZO_KEY_LGUI,
  ZO_KEY_RGUI,
  ZO_KEY_CAPSLOCK,
  ZO_KEY_HOME,
  ZO_KEY_END,
  ZO_KEY_PAGEUP,
  ZO_KEY_PAGEDOWN,
  ZO_KEY_INSERT,
  ZO_KEY_F1,       // "f1" to "f12" are ZO_KEY_F1 to ZO_KEY_F1 + 11
  ZO_KEY_KP0 = ZO_KEY_F1 + 12,  // "kp0" to "kp9"
  ZO_KEY_KP_PERIOD = ZO_KEY_KP0 + 10,
  ZO_KEY_KP_DIVIDE,
  ZO_KEY_KP_MULTIPLY,
  ZO_KEY_KP_MINUS,
  ZO_KEY_KP_PLUS,
  ZO_KEY_KP_ENTER,
  ZO_KEY_PRINTSCREEN,
  ZO_KEY_PAUSE,
  ZO_KEY_MENU,
  ZO_NUM_KEYS
};

// The script names of the keys, for the `key` field of events.
struct ZOEnumVal;
extern const ZOEnumVal key_enum_vals[];

// The script name of a key; "unknown" for values out of range.
const char* zoKeyName(int key);
// The key with that script name, or ZO_KEY_UNKNOWN.
ZOKey zoKeyFromName(const char* name);
