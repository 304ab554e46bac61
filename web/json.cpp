#include "web/json.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "object/binding.h"

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_delimiter(char c) { return c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}'; }

// Whether a number or a word may end before `c`.
bool ends_token(char c) { return c == '\0' || is_space(c) || is_delimiter(c); }

// A recursive-descent reader over zero-terminated text. Every parse step
// pushes exactly one value on success; on failure it records where and why,
// and the caller drops whatever was pushed.
struct Reader {
  lua_State* L;
  const char* text;
  const char* p;
  const char* error_at = nullptr;
  const char* reason = nullptr;
  std::string scratch;

  bool fail(const char* at, const char* why) {
    error_at = at;
    reason = why;
    return false;
  }

  void skip_space() {
    while (is_space(*p)) ++p;
  }

  bool value(int depth);
  bool string();
  const char* unicode_escape(const char* backslash);
  bool number();
  bool word(const char* expected, const char* reason_text);
  bool array(int depth);
  bool object(int depth);
  bool enter(int depth);
};

bool Reader::value(int depth) {
  skip_space();
  switch (*p) {
    case '"':
      return string();
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      return number();
    case '[':
      return array(depth + 1);
    case '{':
      return object(depth + 1);
    case 't':
      return word("true", "expected 'true'");
    case 'f':
      return word("false", "expected 'false'");
    case 'n':
      return word("null", "expected 'null'");
    default:
      return fail(p, "unexpected character");
  }
}

bool Reader::string() {
  const char* open = p;
  const char* q = p + 1;
  // The closing quote is the first one that is not the second half of an
  // escape pair.
  while (*q && *q != '"') {
    if (*q == '\\') {
      if (!q[1]) break;
      q += 2;
    } else {
      ++q;
    }
  }
  if (*q != '"') return fail(open, "unterminated string");
  scratch.clear();
  const char* run = open + 1;
  for (const char* s = run; s < q; ++s) {
    if (*s != '\\') continue;
    scratch.append(run, s - run);
    char c;
    switch (s[1]) {
      case '"': c = '"'; break;
      case '\'': c = '\''; break;
      case '/': c = '/'; break;
      case '\\': c = '\\'; break;
      case 'b': c = '\b'; break;
      case 'f': c = '\f'; break;
      case 'n': c = '\n'; break;
      case 'r': c = '\r'; break;
      case 't': c = '\t'; break;
      case 'u': {
        const char* after = unicode_escape(s);
        if (!after) return false;
        s = after - 1;
        run = after;
        continue;
      }
      default:
        return fail(s + 1, "unrecognised escape sequence");
    }
    scratch += c;
    ++s;
    run = s + 1;
  }
  scratch.append(run, q - run);
  lua_pushlstring(L, scratch.data(), scratch.size());
  p = q + 1;
  return true;
}

// Four hex digits, or -1. The digits never run past the string's closing
// quote, which is no digit.
static int hex4(const char* s) {
  int v = 0;
  for (int i = 0; i < 4; ++i) {
    char c = s[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

static void append_utf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Decodes the \uXXXX escape whose backslash is at `s` (a surrogate pair as
// one code point) into the scratch text as UTF-8, and returns where the
// text goes on; null after failing.
const char* Reader::unicode_escape(const char* s) {
  int code = hex4(s + 2);
  if (code < 0) return fail(s + 1, "unrecognised escape sequence"), nullptr;
  const char* after = s + 6;
  if (code >= 0xDC00 && code <= 0xDFFF) return fail(s + 1, "unpaired surrogate"), nullptr;
  if (code >= 0xD800 && code <= 0xDBFF) {
    int low = after[0] == '\\' && after[1] == 'u' ? hex4(after + 2) : -1;
    if (low < 0xDC00 || low > 0xDFFF) return fail(s + 1, "unpaired surrogate"), nullptr;
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    after += 6;
  }
  append_utf8(scratch, static_cast<unsigned>(code));
  return after;
}

bool Reader::number() {
  char* end;
  double v = strtod(p, &end);
  if (end == p || !ends_token(*end)) return fail(p, "invalid number");
  lua_pushnumber(L, v);
  p = end;
  return true;
}

bool Reader::word(const char* expected, const char* reason_text) {
  size_t n = strlen(expected);
  if (strncmp(p, expected, n) != 0 || !ends_token(p[n])) return fail(p, reason_text);
  if (expected[0] == 't')
    lua_pushboolean(L, 1);
  else if (expected[0] == 'f')
    lua_pushboolean(L, 0);
  else
    lua_pushnil(L);
  p += n;
  return true;
}

// Room for one more level: the container, a key and a value.
bool Reader::enter(int depth) {
  if (depth > kMaxJSONDepth || !lua_checkstack(L, 3)) return fail(p, "nested too deeply");
  return true;
}

bool Reader::array(int depth) {
  if (!enter(depth)) return false;
  ++p;
  lua_newtable(L);
  skip_space();
  if (*p == ']') {
    ++p;
    return true;
  }
  for (int index = 1;; ++index) {
    if (!value(depth)) return false;
    // A null element leaves its slot empty.
    lua_rawseti(L, -2, index);
    skip_space();
    if (*p == ',') {
      ++p;
      skip_space();
    } else if (*p == ']') {
      ++p;
      return true;
    } else if (*p == '\0') {
      return fail(p, "unterminated array");
    } else {
      return fail(p, "unexpected character");
    }
  }
}

bool Reader::object(int depth) {
  if (!enter(depth)) return false;
  ++p;
  lua_newtable(L);
  skip_space();
  if (*p == '}') {
    ++p;
    return true;
  }
  for (;;) {
    if (*p == '\0') return fail(p, "unterminated object");
    if (*p != '"') return fail(p, "string key expected");
    if (!string()) return false;
    skip_space();
    if (*p != ':') return fail(p, "colon expected");
    ++p;
    if (!value(depth)) return false;
    // A later duplicate replaces the earlier value; null leaves the key out.
    lua_rawset(L, -3);
    skip_space();
    if (*p == ',') {
      ++p;
      skip_space();
    } else if (*p == '}') {
      ++p;
      return true;
    } else if (*p == '\0') {
      return fail(p, "unterminated object");
    } else {
      return fail(p, "unexpected character");
    }
  }
}

// Lines and columns count from 1; a newline starts the next line.
void position_of(const char* text, const char* at, int* line, int* column) {
  *line = 1;
  *column = 1;
  for (const char* s = text; s < at; ++s) {
    if (*s == '\n') {
      ++*line;
      *column = 1;
    } else {
      ++*column;
    }
  }
}

// One level of the table being written, for naming a cycle.
struct Level {
  const void* table;
  bool array;
  int index;         // the element being written, for arrays
  const char* key;   // the member being written, for objects
  size_t key_length;
};

struct Writer {
  lua_State* L;
  std::string out;
  std::vector<Level> path;

  void value(int index);
  void text(const char* s, size_t length);
  void number(lua_Number n);
  void table(int index);
  [[noreturn]] void refuse_cycle(size_t first);
  std::string describe(size_t levels) const;
};

void Writer::number(lua_Number n) {
  char buffer[32];
  int length = snprintf(buffer, sizeof buffer, "%.14g", n);
  out.append(buffer, length);
}

// Quoted and escaped up to the first zero byte.
void Writer::text(const char* s, size_t length) {
  out += '"';
  const char* run = s;
  const char* end = s + length;
  char control[7];
  for (; s < end && *s; ++s) {
    const char* escape;
    switch (*s) {
      case '"': escape = "\\\""; break;
      case '\\': escape = "\\\\"; break;
      case '\b': escape = "\\b"; break;
      case '\t': escape = "\\t"; break;
      case '\n': escape = "\\n"; break;
      case '\f': escape = "\\f"; break;
      case '\r': escape = "\\r"; break;
      default:
        // Other control bytes are not allowed raw inside a JSON string.
        if (static_cast<unsigned char>(*s) >= 0x20) continue;
        snprintf(control, sizeof control, "\\u%04x", static_cast<unsigned char>(*s));
        escape = control;
    }
    out.append(run, s - run);
    out += escape;
    run = s + 1;
  }
  out.append(run, s - run);
  out += '"';
}

void Writer::value(int index) {
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
      out += lua_toboolean(L, index) ? "true" : "false";
      return;
    case LUA_TNUMBER:
      number(lua_tonumber(L, index));
      return;
    case LUA_TSTRING: {
      size_t length;
      const char* s = lua_tolstring(L, index, &length);
      text(s, length);
      return;
    }
    case LUA_TTABLE:
      table(index);
      return;
    default:
      out += "null";
      return;
  }
}

// The Lua expression that reaches the value written at `levels` deep.
std::string Writer::describe(size_t levels) const {
  std::string name = "value";
  for (size_t i = 0; i < levels; ++i) {
    const Level& level = path[i];
    if (level.array) {
      name += "[" + std::to_string(level.index) + "]";
      continue;
    }
    std::string key(level.key, level.key_length);
    bool identifier = !key.empty() && !isdigit(static_cast<unsigned char>(key[0]));
    for (char c : key) identifier = identifier && (isalnum(static_cast<unsigned char>(c)) || c == '_');
    name += identifier ? "." + key : "[\"" + key + "\"]";
  }
  return name;
}

void Writer::refuse_cycle(size_t first) {
  std::string where = describe(path.size());
  std::string target = describe(first);
  luaL_error(L, "Cannot write a table that contains itself: %s refers back to %s", where.c_str(), target.c_str());
  abort();  // luaL_error does not return
}

void Writer::table(int index) {
  const void* self = lua_topointer(L, index);
  for (size_t i = 0; i < path.size(); ++i)
    if (path[i].table == self) refuse_cycle(i);
  if (path.size() >= static_cast<size_t>(kMaxJSONDepth))
    luaL_error(L, "Cannot write tables nested deeper than %d levels", kMaxJSONDepth);
  luaL_checkstack(L, 3, "writing nested tables");

  lua_pushnil(L);
  if (!lua_next(L, index)) {
    out += "[]";
    return;
  }
  bool array = lua_type(L, -2) != LUA_TSTRING;
  lua_pop(L, 2);
  path.push_back(Level{self, array, 0, nullptr, 0});

  if (array) {
    // Element 1 always, then on up to the first missing element.
    out += '[';
    for (int i = 1;; ++i) {
      lua_rawgeti(L, index, i);
      if (i > 1 && lua_isnil(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      if (i > 1) out += ',';
      path.back().index = i;
      value(lua_gettop(L));
      lua_pop(L, 1);
    }
    out += ']';
  } else {
    // Every string-keyed member, in traversal order; other keys are skipped.
    out += '{';
    bool first = true;
    lua_pushnil(L);
    while (lua_next(L, index)) {
      if (lua_type(L, -2) == LUA_TSTRING) {
        if (!first) out += ',';
        first = false;
        size_t length;
        const char* key = lua_tolstring(L, -2, &length);
        text(key, length);
        out += ':';
        path.back().key = key;
        path.back().key_length = length;
        value(lua_gettop(L));
      }
      lua_pop(L, 1);
    }
    out += '}';
  }
  path.pop_back();
}

}  // namespace

int zo_FromJSON(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  if (!lua_isstring(L, 1)) return luaL_error(L, "Argument 1 must be a string");
  // The text ends at its first zero byte.
  const char* text = lua_tostring(L, 1);
  int base = lua_gettop(L);
  Reader reader{L, text, text, nullptr, nullptr, std::string()};
  if (reader.value(0)) {
    reader.skip_space();
    if (*reader.p == '\0') return 1;
    reader.fail(reader.p, "unexpected trailing characters");
  }
  lua_settop(L, base);
  int line, column;
  position_of(text, reader.error_at, &line, &column);
  lua_pushnil(L);
  lua_pushfstring(L, "%d:%d: %s", line, column, reader.reason);
  return 2;
}

int zo_ToJSON(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  Writer writer{L, std::string(), {}};
  writer.out.reserve(256);
  writer.value(1);
  lua_pushlstring(L, writer.out.data(), writer.out.size());
  return 1;
}

ZO_FUNCTION(FromJSON, zo_FromJSON);
ZO_FUNCTION(ToJSON, zo_ToJSON);
