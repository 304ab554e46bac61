/*
 * Tests zo.FromJSON and zo.ToJSON through Lua, with tables of inputs and the exact results
 * expected. Most decoded values are checked by writing them back, so those cases depend on the
 * writer as well, which has tests of its own further down. Where the text form would hide a
 * difference, the tests look at Lua values or raw bytes instead. Both directions share the nesting
 * limit kMaxJSONDepth.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/script_host.h"
#include "web/json.h"

namespace {

class JSON : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    setup();
  }
  // Sets the global `text` to exactly these bytes.
  void set_text(const std::string& text) {
    // Pushed with its length, because some cases contain zero bytes.
    lua_pushlstring(L, text.data(), text.size());
    lua_setglobal(L, "text");
  }
  // What zo.FromJSON gives for `text`, written back with zo.ToJSON, or
  // "error <message>".
  std::string decode(const std::string& text) {
    set_text(text);
    // Only the second result marks an error: a JSON null also decodes to nil, but comes without a
    // message.
    return eval("(function() local v, e = zo.FromJSON(text) "
                "if e then return 'error ' .. e end return zo.ToJSON(v) end)()");
  }
};

TEST_F(JSON, Decodes) {
  struct Case {
    std::string text, written;
  };
  // A repeated key keeps its last value, so a final null removes it: {"a":1,"a":null} ends as an
  // empty table. Empty tables are written as [], whether they were read as {} or []. A zero byte
  // ends the text, so the stray bracket after it is not seen.
  const Case cases[] = {
      {"\"\"", "\"\""},
      {" 42 ", "42"},
      {"-0.5e2", "-50"},
      {"1.25", "1.25"},
      {"true", "true"},
      {"\n\tfalse\r\n", "false"},
      {"[1,2,3]", "[1,2,3]"},
      {" [ 1 , \"a\" , true , false , [ ] ] ", "[1,\"a\",true,false,[]]"},
      {"{\"a\":1}", "{\"a\":1}"},
      {"{ \"a\" : { \"b\" : [ {} ] } }", "{\"a\":{\"b\":[[]]}}"},
      {"{\"a\":1,\"a\":2}", "{\"a\":2}"},
      {"{\"a\":1,\"a\":null}", "[]"},
      {"{\"k\":[]}", "{\"k\":[]}"},
      {R"("\"\\\/\b\f\n\r\t\'")", R"("\"\\/\b\f\n\r\t'")"},
      {"\"tab\there\x01\"", "\"tab\\there\\u0001\""},
      {std::string("[1]\0[", 5), "[1]"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.text), c.written) << c.text;

  // Null gives exactly one result, with no error message after it.
  EXPECT_EQ(eval("select('#', zo.FromJSON('null')) .. tostring(zo.FromJSON('null'))"), "1nil");
  // Four backslashes reach Lua, two reach the parser and one is decoded, so the quote that follows
  // closes the string.
  EXPECT_EQ(eval("#zo.FromJSON('\"\\\\\\\\\"')"), "1") << "an escaped backslash before the closing quote";
  // A null keeps its place in an array: 3 stays at index 3 and index 2 is nil.
  EXPECT_EQ(eval("(function() local t = zo.FromJSON('[1,null,3]') return t[1] .. tostring(t[2]) .. t[3] end)()"),
            "1nil3");
  // A number is accepted where a string is expected and parsed as its text.
  EXPECT_EQ(eval("zo.FromJSON(12) + 1"), "13");
}

// Bad text is returned as nil and a message that starts with line and column, both counted from 1.
// Wrong arguments raise a Lua error instead.
TEST_F(JSON, ReportsWhereAndWhy) {
  struct Case {
    std::string text, message;
  };
  // Bad numbers, words and unterminated strings are reported at their start, so "[1, 2x]" gives
  // column 5. A bad escape is reported at the character after the backslash. "\r\n" counts as one
  // line break.
  const Case cases[] = {
      {"", "1:1: unexpected character"},
      {"   ", "1:4: unexpected character"},
      {"[1,\n  x]", "2:3: unexpected character"},
      {"[\n\n  1,\r\n  ?]", "4:3: unexpected character"},
      {"+1", "1:1: unexpected character"},
      {"12a", "1:1: invalid number"},
      {"-", "1:1: invalid number"},
      {"[1, 2x]", "1:5: invalid number"},
      {"truex", "1:1: expected 'true'"},
      {"[fals]", "1:2: expected 'false'"},
      {"nul", "1:1: expected 'null'"},
      {"\"abc", "1:1: unterminated string"},
      {"[\"ab\\\"]", "1:2: unterminated string"},
      {"[\"a\\q\"]", "1:5: unrecognised escape sequence"},
      {"[1,]", "1:4: unexpected character"},
      {"[1 2]", "1:4: unexpected character"},
      {"[1", "1:3: unterminated array"},
      {"[", "1:2: unexpected character"},
      {"{\"a\" 1}", "1:6: colon expected"},
      {"{\"a\"", "1:5: colon expected"},
      {"{\"a\":1", "1:7: unterminated object"},
      {"{\"a\":1 \"b\"}", "1:8: unexpected character"},
      {"{\"a\":1,}", "1:8: string key expected"},
      {"{a:1}", "1:2: string key expected"},
      {"{", "1:2: unterminated object"},
      {"1 2", "1:3: unexpected trailing characters"},
      {"{}\n x", "2:2: unexpected trailing characters"},
      {std::string("[1\0]", 4), "1:3: unterminated array"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.text), "error " + c.message) << c.text;
  // Partial results are dropped: exactly nil and the message.
  set_text("[1, 2, {\"a\": [3, x]}]");
  // Three elements had been started when the x was met, yet the caller gets two results, the first
  // of them nil.
  EXPECT_EQ(eval("select('#', zo.FromJSON(text)) .. tostring(zo.FromJSON(text))"), "2nil");

  EXPECT_EQ(run("zo.FromJSON()"), "test:1: Expecting at least 1 args, got 0.");
  EXPECT_EQ(run("zo.FromJSON({})"), "test:1: Argument 1 must be a string");
  EXPECT_EQ(run("zo.ToJSON()"), "test:1: Expecting at least 1 args, got 0.");
}

TEST_F(JSON, UnicodeEscapes) {
  struct Case {
    std::string text, bytes;  // bytes: the decoded string, or "error <message>"
  };
  // A surrogate pair joins into one code point: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200
  // = 0x1F600, four bytes in UTF-8. Half a pair is an error, placed at the u of its escape.
  const Case cases[] = {
      {R"("\u0041")", "A"},
      {R"("x\u00e9y")", "x\xC3\xA9y"},
      {R"("\u00E9")", "\xC3\xA9"},
      {R"("\u20AC")", "\xE2\x82\xAC"},
      {R"("\uFFFF")", "\xEF\xBF\xBF"},
      {R"("\u0000")", std::string(1, '\0')},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
      {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
      {R"("\uD834")", "error 1:3: unpaired surrogate"},
      {R"("\uD834x")", "error 1:3: unpaired surrogate"},
      {R"("\uD834\u0041")", "error 1:3: unpaired surrogate"},
      {R"("\uD834\n")", "error 1:3: unpaired surrogate"},
      {R"(["a", "\uDE00"])", "error 1:9: unpaired surrogate"},
      {R"("\u12")", "error 1:3: unrecognised escape sequence"},
      {R"("\u12G4")", "error 1:3: unrecognised escape sequence"},
      {R"("\u")", "error 1:3: unrecognised escape sequence"},
  };
  for (const Case& c : cases) {
    set_text(c.text);
    lua_getglobal(L, "zo");
    lua_getfield(L, -1, "FromJSON");
    lua_getglobal(L, "text");
    lua_call(L, 1, 2);
    // The call always leaves two results, padded with nil, so the top is either a message or nil.
    // lua_strlen gives the full length, zero bytes included.
    std::string got = lua_isstring(L, -1) ? "error " + std::string(lua_tostring(L, -1))
                                          : std::string(lua_tostring(L, -2), lua_strlen(L, -2));
    // Removes the two results and the zo table, so the stack does not grow from case to case.
    lua_pop(L, 3);
    EXPECT_EQ(got, c.bytes) << c.text;
  }
}

// Every byte but zero, which ends a string as the writer sees it, comes back.
TEST_F(JSON, EveryByteSurvivesARoundTrip) {
  std::string all;
  // The counter is an int because an unsigned char would wrap before it reached 256.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  lua_pushlstring(L, all.data(), all.size());
  lua_setglobal(L, "all");
  EXPECT_EQ(eval("zo.FromJSON(zo.ToJSON(all)) == all"), "true");
  // Raw control bytes never reach the text.
  EXPECT_EQ(eval("zo.ToJSON(all):find('[%z\\1-\\31]')"), "nil");
  // The two sides of the border: 31 is the last control byte that gets escaped, while 127 goes out
  // as it is.
  EXPECT_EQ(eval("zo.ToJSON('\\31\\127')"), "\"\\u001f\x7f\"");
  EXPECT_EQ(eval("zo.ToJSON('a\\0b')"), "\"a\"");
}

TEST_F(JSON, Encodes) {
  struct Case {
    std::string expression, text;
  };
  // Numbers keep 14 significant digits, so 2^53 loses its last ones. Values with no JSON form,
  // such as functions, become null. A table written as an array drops its string keys, and {1, 2,
  // nil, 4} ends at the gap.
  const Case cases[] = {
      {"{}", "[]"},
      {"{a = 1}", "{\"a\":1}"},
      {"{1, 2, 3}", "[1,2,3]"},
      {"1/3", "0.33333333333333"},
      {"0.1", "0.1"},
      {"-100", "-100"},
      {"1e20", "1e+20"},
      {"2^53", "9.007199254741e+15"},
      {"1/0", "inf"},
      {"'a\\nb\"c'", "\"a\\nb\\\"c\""},
      {"'x\\0y'", "\"x\""},
      {"'\\b\\t\\f\\r\\\\/\\1'", "\"\\b\\t\\f\\r\\\\/\\u0001\""},
      {"true", "true"},
      {"false", "false"},
      {"nil", "null"},
      {"print", "null"},
      {"{[2] = 'b'}", "[null,\"b\"]"},
      {"{1, 2, nil, 4}", "[1,2]"},
      {"{1, 2, x = 3}", "[1,2]"},
      {"{[true] = 1}", "[null]"},
      {"{a = {b = {}}}", "{\"a\":{\"b\":[]}}"},
      {"{a = print}", "{\"a\":null}"},
      {"{['q\"'] = 'v'}", "{\"q\\\"\":\"v\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval("zo.ToJSON(" + c.expression + ")"), c.text) << c.expression;
  // Which of a string and another key `next` yields first is up to the VM
  // (LuaJIT and PUC Lua differ): the first decides, and an object skips the
  // other key.
  EXPECT_EQ(eval("(function() local t = {a = {b = {}}, [1.5] = 2}\n"
                 "  local want = type(next(t)) == 'string' and '{\"a\":{\"b\":[]}}' or '[null]'\n"
                 "  return zo.ToJSON(t) == want end)()"),
            "true");
}

// The limit has to be reported as an error on both sides; 200,000 open brackets would otherwise be
// a way to exhaust the stack.
TEST_F(JSON, NestingIsBounded) {
  auto brackets = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_EQ(decode(brackets(kMaxJSONDepth)), brackets(kMaxJSONDepth));
  // The bracket in column 1001 is the first one beyond the limit.
  EXPECT_EQ(decode(brackets(kMaxJSONDepth + 1)), "error 1:1001: nested too deeply");
  EXPECT_EQ(decode(std::string(200000, '[')), "error 1:1001: nested too deeply");
  std::string objects;
  // Runs kMaxJSONDepth + 1 times. Each round adds 5 characters, so the brace that is too deep
  // stands at 1000 * 5 + 1 = 5001.
  for (int i = 0; i <= kMaxJSONDepth; ++i) objects += "{\"a\":";
  EXPECT_EQ(decode(objects + "1" + std::string(kMaxJSONDepth + 1, '}')), "error 1:5001: nested too deeply");

  // The loop starts at 2 because the innermost table is already one level, so n gives exactly n
  // levels.
  std::string nest = "(function(n) local t = {} for i = 2, n do t = {t} end return t end)";
  EXPECT_EQ(eval("zo.ToJSON(" + nest + "(1000))"), brackets(kMaxJSONDepth));
  EXPECT_EQ(run("zo.ToJSON(" + nest + "(1001))"), "test:1: Cannot write tables nested deeper than 1000 levels");
}

// Only a table found inside itself is refused; one that merely occurs twice is written out twice.
TEST_F(JSON, WriterRefusesTablesThatContainThemselves) {
  struct Case {
    std::string setup, message;
  };
  // The message names the path where the loop closes and the path of the table it returns to. Keys
  // that are not plain names appear quoted in brackets.
  const Case cases[] = {
      {"t = {} t[1] = t", "value[1] refers back to value"},
      {"t = {a = {}} t.a.b = t", "value.a.b refers back to value"},
      {"t = {1, {}} t[2][1] = t[2]", "value[2][1] refers back to value[2]"},
      {"t = {['x y'] = {}} t['x y'].z = t['x y']", "value[\"x y\"].z refers back to value[\"x y\"]"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(run(c.setup), "");
    EXPECT_EQ(run("zo.ToJSON(t)"), "test:1: Cannot write a table that contains itself: " + c.message);
  }
  // The same table twice is no cycle.
  EXPECT_EQ(eval("(function() local s = {1} return zo.ToJSON({s, s}) end)()"), "[[1],[1]]");
}

}  // namespace
