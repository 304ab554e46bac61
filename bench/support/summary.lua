-- Shared by the compare scripts' summaries: reads RESULT lines (key=value
-- fields) and prints medians over rounds, with the engine's ratios to the
-- peer's runs. Load with dofile(<dir of this file> .. "/summary.lua").
local summary = {}

-- Every line's fields, grouped by group(fields) (a string).
function summary.read(path, group)
  local runs = {}
  for line in io.lines(path) do
    local fields = {}
    for k, v in line:gmatch("(%S+)=(%S+)") do fields[k] = tonumber(v) or v end
    local key = group(fields)
    runs[key] = runs[key] or {}
    table.insert(runs[key], fields)
  end
  return runs
end

-- "kelvane", or "love jit=on" / "love jit=off".
function summary.who(fields)
  return fields.engine == "kelvane" and "kelvane" or ("love jit=" .. tostring(fields.jit))
end

local function median(list)
  table.sort(list)
  local n = #list
  if n == 0 then return nil end
  if n % 2 == 1 then return list[(n + 1) / 2] end
  return (list[n / 2] + list[n / 2 + 1]) / 2
end

-- The median of the numeric field `key` over a list of runs, or nil.
function summary.med(list, key)
  local values = {}
  for _, f in ipairs(list or {}) do
    if type(f[key]) == "number" then values[#values + 1] = f[key] end
  end
  return median(values)
end

summary.engines = { "kelvane", "love jit=on", "love jit=off" }

-- One row per engine of the medians of `metrics` (headed `heads`), then the
-- engine's ratios to each peer. runs[who] = list of runs.
function summary.print_table(runs, metrics, heads)
  local width = 10
  local function cell(v, fmt) return v and string.format(fmt, v) or string.format("%" .. width .. "s", "-") end
  local row = { string.format("%-21s %4s", "engine", "runs") }
  for _, h in ipairs(heads) do row[#row + 1] = string.format("%" .. width .. "s", h) end
  print(table.concat(row, " "))
  for _, who in ipairs(summary.engines) do
    if runs[who] then
      row = { string.format("%-21s %4d", who, #runs[who]) }
      for _, m in ipairs(metrics) do row[#row + 1] = cell(summary.med(runs[who], m), "%" .. width .. ".2f") end
      print(table.concat(row, " "))
    end
  end
  for _, peer in ipairs({ "love jit=on", "love jit=off" }) do
    if runs.kelvane and runs[peer] then
      row = { string.format("%-26s", "ratio vs " .. peer) }
      for _, m in ipairs(metrics) do
        local a, b = summary.med(runs.kelvane, m), summary.med(runs[peer], m)
        row[#row + 1] = cell((a and b and b > 0) and a / b or nil, "%" .. width .. ".2f")
      end
      print(table.concat(row, " "))
    end
  end
end

return summary
