/*
 * Reads a trace file and hands its text to a small Lua script, run in a Lua state of its own,
 * which checks the events and lists the distinct ones.
 */
#include "support/trace_reader.h"

#include <lua.hpp>

#include "support/test_support.h"
#include "web/json.h"

namespace {

// Checks every event's fields as the trace viewer needs them.
const char kSummarise[] = R"(
local text = ...
local trace, err = FromJSON(text)
if not trace then return "invalid: " .. err end
if type(trace.traceEvents) ~= "table" then return "invalid: no traceEvents" end
local seen, lines = {}, {}
for i, e in ipairs(trace.traceEvents) do
  if type(e.name) ~= "string" or type(e.ph) ~= "string" or type(e.pid) ~= "number" then
    return "invalid: event " .. i .. " lacks a field"
  end
  if e.ph == "X" and not (type(e.ts) == "number" and type(e.dur) == "number" and e.dur >= 0) then
    return "invalid: event " .. i .. " (" .. e.name .. ") has no time"
  end
  local line = e.ph .. " " .. tostring(e.tid) .. " " .. e.name
  if not seen[line] then seen[line] = true lines[#lines + 1] = line end
end
table.sort(lines)
return table.concat(lines, "\n")
)";

}  // namespace

std::string trace_summary(const std::string& path) {
  const std::string text = read_file(path);
  // read_file gives "" for a missing file and for an empty one, so both end here.
  if (text.empty()) return "unreadable";
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_pushcfunction(L, zo_FromJSON);
  lua_setglobal(L, "FromJSON");
  std::string result;
  if (luaL_loadstring(L, kSummarise) != 0) {
    result = lua_tostring(L, -1);
  } else {
    // The length is passed along, so a zero byte in the file does not cut the text short.
    lua_pushlstring(L, text.data(), text.size());
    // The text is copied into result here because lua_close frees the string that lua_tostring
    // points to.
    result = lua_pcall(L, 1, 1, 0) == 0 ? lua_tostring(L, -1) : std::string("error: ") + lua_tostring(L, -1);
  }
  lua_close(L);
  return result;
}
