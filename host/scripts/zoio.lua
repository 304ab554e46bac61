-- Saving values as Lua constructor text and loading them back. File names
-- are used as given, relative to the working directory.

function zo.Write(file, x, level)
    level = level or 0
    if type(x) == "string" then
        file:write("[[", x, "]]")
    elseif type(x) ~= "table" then
        file:write(tostring(x))
    else
        file:write("{\n")
        local indent = string.rep("  ", level + 1)
        for k, v in pairs(x) do
            file:write(indent)
            if type(k) == "string" then
                file:write(k, " = ")
            else
                file:write("[", tostring(k), "] = ")
            end
            zo.Write(file, v, level + 1)
            file:write(",\n")
        end
        file:write(string.rep("  ", level), "}")
    end
    if level == 0 then
        file:write("\n")
    end
end

function zo.Save(filename, val)
    local file = io.open(filename, "w")
    file:write("return ")
    zo.Write(file, val)
    file:close()
end

function zo.Load(filename)
    local chunk = loadfile(filename)
    if not chunk then
        error("Unable to load " .. filename)
    end
    return chunk()
end
