/*
 * Turns JSON text into a tree of ZOJson values by recursive descent, and writes such a tree back
 * as compact text. Parsing moves one cursor through the caller's string; the first failure stops
 * it and travels up as false until the caller gets a null value and the message. Writing walks the
 * tree the same way and appends to a single output string. Looking up something that is not there
 * gives a shared null value instead of an error, so lookups can be chained through levels that may
 * be missing.
 */
#include "debug/json_value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/utf8.h"

namespace {

// Both operator[] overloads return a reference to this on a miss, so it has to stay null and
// outlive those references; has() depends on it too.
const ZOJson kNullValue;
// Bounds the recursion of Parser::value, and so the native stack a message full of brackets can
// take. The outermost value is at depth 0, and one at depth 200 is still read.
constexpr int kMaxDepth = 200;

// Keeps a reference to the text, not a copy, so the string must outlive the parser. `p` never
// passes text.size(), which the compare() calls need: std::string::compare throws when its start
// lies beyond the end.
struct Parser {
  explicit Parser(const std::string& t) : text(t) {}
  const std::string& text;
  size_t p = 0;
  std::string error;

  // Keeps only the first message. It returns false so that a caller can report and leave in one
  // statement.
  bool fail(const char* why) {
    if (error.empty()) error = "at byte " + std::to_string(p) + ": " + why;
    return false;
  }
  void skip_space() {
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r')) ++p;
  }
  // compare() stops at the end of the text, so a cut-off "tru" is a mismatch. "truex" passes here
  // and is refused by whoever looks at the next character.
  bool literal(const char* word) {
    size_t n = strlen(word);
    if (text.compare(p, n, word) != 0) return fail("unknown word");
    p += n;
    return true;
  }
  // Moves the cursor only on success. For "00e9" v goes 0, 0, 14, 233, which is 0xE9.
  bool hex4(unsigned* out) {
    if (p + 4 > text.size()) return fail("short \\u escape");
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text[p + i];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return fail("bad \\u escape");
      v = v * 16 + d;
    }
    p += 4;
    *out = v;
    return true;
  }
  // Entered with the cursor on the opening quote, left with it just past the closing one. Bytes
  // from 0x80 up are copied unchecked; zoJsonQuote deals with broken UTF-8 when the text is
  // written.
  bool string(std::string* out) {
    ++p;  // the opening quote
    while (true) {
      if (p >= text.size()) return fail("unterminated string");
      unsigned char c = text[p];
      if (c == '"') {
        ++p;
        return true;
      }
      if (c < 0x20) return fail("control character in a string");
      if (c != '\\') {
        out->push_back(static_cast<char>(c));
        ++p;
        continue;
      }
      if (++p >= text.size()) return fail("unterminated string");
      char e = text[p++];
      switch (e) {
        case '"': out->push_back('"'); break;
        case '\\': out->push_back('\\'); break;
        case '/': out->push_back('/'); break;
        case 'b': out->push_back('\b'); break;
        case 'f': out->push_back('\f'); break;
        case 'n': out->push_back('\n'); break;
        case 'r': out->push_back('\r'); break;
        case 't': out->push_back('\t'); break;
        case 'u': {
          unsigned code = 0;
          if (!hex4(&code)) return false;
          // Characters above U+FFFF come as two escapes. D83D then DE00 gives 0x10000 + (0x3D <<
          // 10) + 0x200 = 0x1F600. If the second escape is no low half, the cursor goes back to it
          // so that it is read again as a character of its own.
          if (code >= 0xD800 && code <= 0xDBFF && text.compare(p, 2, "\\u") == 0) {
            size_t at = p;
            p += 2;
            unsigned low = 0;
            if (!hex4(&low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF)
              code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            else
              p = at;
          }
          // A lone surrogate has no UTF-8 form.
          if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
          zoUtf8Append(out, code);
          break;
        }
        default:
          return fail("bad escape");
      }
    }
  }
  bool number(ZOJson* out) {
    size_t start = p;
    if (text[p] == '-') ++p;
    while (p < text.size() && strchr("0123456789.eE+-", text[p])) ++p;
    std::string digits = text.substr(start, p - start);
    char* end;
    double v = strtod(digits.c_str(), &end);
    // strtod is the judge of the collected characters: "1e" or "1-2" leaves a rest and is refused.
    // 1e999 overflows to infinity and is refused too, so a parsed number is finite.
    if (digits.empty() || *end != '\0' || !std::isfinite(v)) return fail("bad number");
    *out = ZOJson(v);
    return true;
  }
  // The first character decides the kind. Leading space is skipped here, trailing space is left to
  // the caller. After a failure *out may hold a half-built value, which parse() drops.
  bool value(ZOJson* out, int depth) {
    if (depth > kMaxDepth) return fail("nested too deeply");
    skip_space();
    if (p >= text.size()) return fail("value expected");
    char c = text[p];
    if (c == '{') {
      ++p;
      *out = ZOJson::Object();
      skip_space();
      if (p < text.size() && text[p] == '}') return ++p, true;
      while (true) {
        skip_space();
        if (p >= text.size() || text[p] != '"') return fail("member name expected");
        std::string key;
        if (!string(&key)) return false;
        skip_space();
        if (p >= text.size() || text[p] != ':') return fail("':' expected");
        ++p;
        ZOJson member;
        if (!value(&member, depth + 1)) return false;
        // set() makes a repeated name keep its first place and take the last value:
        // {"a":1,"b":2,"a":3} ends as a = 3, b = 2.
        out->set(key, std::move(member));
        skip_space();
        if (p < text.size() && text[p] == ',') {
          // The loop now insists on another member name, so a trailing comma as in {"a":1,} is an
          // error.
          ++p;
          continue;
        }
        if (p < text.size() && text[p] == '}') return ++p, true;
        return fail("',' or '}' expected");
      }
    }
    if (c == '[') {
      ++p;
      *out = ZOJson::Array();
      skip_space();
      if (p < text.size() && text[p] == ']') return ++p, true;
      while (true) {
        ZOJson item;
        if (!value(&item, depth + 1)) return false;
        out->push(std::move(item));
        skip_space();
        if (p < text.size() && text[p] == ',') {
          ++p;
          continue;
        }
        if (p < text.size() && text[p] == ']') return ++p, true;
        return fail("',' or ']' expected");
      }
    }
    if (c == '"') {
      std::string s;
      if (!string(&s)) return false;
      *out = ZOJson(std::move(s));
      return true;
    }
    if (c == 't') return literal("true") && (*out = ZOJson(true), true);
    if (c == 'f') return literal("false") && (*out = ZOJson(false), true);
    if (c == 'n') return literal("null") && (*out = ZOJson(), true);
    if (c == '-' || (c >= '0' && c <= '9')) return number(out);
    return fail("value expected");
  }
};

}  // namespace

const ZOJson& ZOJson::operator[](const char* key) const {
  if (kind_ != kObject) return kNullValue;
  for (auto it = members_.rbegin(); it != members_.rend(); ++it)
    if (it->first == key) return it->second;
  return kNullValue;
}

const ZOJson& ZOJson::operator[](size_t index) const {
  return kind_ == kArray && index < items_.size() ? items_[index] : kNullValue;
}

// A member that is present but null counts as absent.
bool ZOJson::has(const char* key) const { return !(*this)[key].is_null(); }

long ZOJson::integer(long fallback, long min, long max) const {
  // Fractions are not rounded: 3.0 gives 3, 2.5 the fallback. The range is tested before the cast
  // because converting a double that does not fit a long is undefined; NaN already fails the
  // comparison with its floor.
  if (kind_ != kNumber || number_ != std::floor(number_) || number_ < min || number_ > max) return fallback;
  return static_cast<long>(number_);
}

// On a value of another kind this drops the old content and starts an empty object. A replaced
// member keeps its position, a new one goes last.
ZOJson& ZOJson::set(const std::string& key, ZOJson value) {
  if (kind_ != kObject) *this = Object();
  for (auto& m : members_)
    if (m.first == key) {
      m.second = std::move(value);
      return *this;
    }
  members_.emplace_back(key, std::move(value));
  return *this;
}

ZOJson& ZOJson::push(ZOJson value) {
  if (kind_ != kArray) *this = Array();
  items_.push_back(std::move(value));
  return *this;
}

void zoJsonQuote(const std::string& text, std::string* out) {
  out->push_back('"');
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = text[i];
    if (c >= 0x80) {
      // Whole UTF-8 sequences pass; anything else becomes U+FFFD.
      uint32_t code;
      size_t n = zoUtf8Next(text.data() + i, text.size() - i, &code);
      // No byte from 0x80 up is a whole character by itself, so length 1 marks a bad byte. Just
      // that byte is replaced, and reading resumes at the next.
      if (n == 1) {
        out->append("\xEF\xBF\xBD");
        ++i;
      } else {
        out->append(text, i, n);
        i += n;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          snprintf(buf, sizeof buf, "\\u%04x", c);
          out->append(buf);
        } else {
          out->push_back(static_cast<char>(c));
        }
    }
  }
  out->push_back('"');
}

void ZOJson::dump_to(std::string* out) const {
  switch (kind_) {
    case kNull: out->append("null"); break;
    case kBool: out->append(number_ != 0 ? "true" : "false"); break;
    case kNumber: {
      char buf[32];
      // JSON has no infinity or NaN, so those become null. Whole numbers below 1e15 are written
      // without point or exponent, so 3.0 gives 3; the rest get 17 significant digits, enough to
      // read the same double back.
      if (!std::isfinite(number_))
        out->append("null");
      else if (number_ == std::floor(number_) && std::fabs(number_) < 1e15)
        snprintf(buf, sizeof buf, "%.0f", number_), out->append(buf);
      else
        snprintf(buf, sizeof buf, "%.17g", number_), out->append(buf);
      break;
    }
    case kString: zoJsonQuote(string_, out); break;
    case kArray:
      out->push_back('[');
      for (size_t i = 0; i < items_.size(); ++i) {
        if (i) out->push_back(',');
        items_[i].dump_to(out);
      }
      out->push_back(']');
      break;
    case kObject:
      out->push_back('{');
      for (size_t i = 0; i < members_.size(); ++i) {
        if (i) out->push_back(',');
        zoJsonQuote(members_[i].first, out);
        out->push_back(':');
        members_[i].second.dump_to(out);
      }
      out->push_back('}');
      break;
  }
}

std::string ZOJson::dump() const {
  std::string out;
  dump_to(&out);
  return out;
}

ZOJson ZOJson::parse(const std::string& text, std::string* error) {
  Parser parser(text);
  ZOJson value;
  bool ok = parser.value(&value, 0);
  if (ok) {
    parser.skip_space();
    // Only space may follow the value, so "1 2" is refused although its first value was read.
    if (parser.p != text.size()) ok = parser.fail("text after the value");
  }
  if (ok) return value;
  if (error) *error = parser.error;
  return ZOJson();
}
