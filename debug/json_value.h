// A JSON value in memory, for the debugger's protocol: parsed from a
// message's bytes and written back as text. Numbers are doubles; an object
// keeps its members in the order they came or were set (a later member of
// the same name replaces the earlier one when read).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ZOJson {
 public:
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  ZOJson() = default;
  ZOJson(bool b) : kind_(kBool), number_(b) {}
  ZOJson(int n) : kind_(kNumber), number_(n) {}
  ZOJson(long n) : kind_(kNumber), number_(static_cast<double>(n)) {}
  ZOJson(double n) : kind_(kNumber), number_(n) {}
  ZOJson(const char* s) : kind_(kString), string_(s) {}
  ZOJson(std::string s) : kind_(kString), string_(std::move(s)) {}
  static ZOJson Array() { return ZOJson(kArray); }
  static ZOJson Object() { return ZOJson(kObject); }

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == kNull; }
  bool is_object() const { return kind_ == kObject; }
  bool is_array() const { return kind_ == kArray; }
  bool is_string() const { return kind_ == kString; }
  bool is_number() const { return kind_ == kNumber; }

  // Reading with a fallback: a missing member or one of another kind gives
  // the fallback (or a null value), so a request's optional arguments read
  // in one step.
  const ZOJson& operator[](const char* key) const;
  const ZOJson& operator[](size_t index) const;
  size_t size() const { return kind_ == kArray ? items_.size() : kind_ == kObject ? members_.size() : 0; }
  bool has(const char* key) const;
  std::string str(const std::string& fallback = "") const { return kind_ == kString ? string_ : fallback; }
  double num(double fallback = 0) const { return kind_ == kNumber ? number_ : fallback; }
  // A whole number in [min, max], or the fallback.
  long integer(long fallback, long min = -(1L << 53), long max = 1L << 53) const;
  bool boolean(bool fallback = false) const { return kind_ == kBool ? number_ != 0 : fallback; }
  const std::vector<std::pair<std::string, ZOJson>>& members() const { return members_; }

  // Building: set replaces a member of the same name; push appends to an array.
  ZOJson& set(const std::string& key, ZOJson value);
  ZOJson& push(ZOJson value);

  // Compact JSON text. Strings are written as UTF-8 with control characters
  // escaped; bytes that are not UTF-8 become U+FFFD, so the text is always
  // valid JSON for a reader that insists on UTF-8.
  std::string dump() const;
  // The value in `text`, or null with *error set ("at byte N: why").
  // Nesting deeper than 200 levels is refused.
  static ZOJson parse(const std::string& text, std::string* error);

 private:
  explicit ZOJson(Kind kind) : kind_(kind) {}
  void dump_to(std::string* out) const;

  Kind kind_ = kNull;
  double number_ = 0;
  std::string string_;
  std::vector<ZOJson> items_;
  std::vector<std::pair<std::string, ZOJson>> members_;
};

// Appends `text` to *out as a JSON string literal (quotes included).
void zoJsonQuote(const std::string& text, std::string* out);
