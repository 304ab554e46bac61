-- Gives every engine type the methods scripts call on its objects: each
-- method is stored in the metatable of the type and of all its descendants.
-- Each method names the `zo` function it is; a name that `zo` lacks is an
-- error of the engine's own, raised at set-up rather than left for a game to
-- meet as a missing method.
--
-- Methods that are engine functions are declared beside their class
-- (ZO_FUNCTION_METHOD) and arrive in zo_function_methods; the ones listed
-- here are the constructors and the functions of the built-in scripts.

local family = {}  -- script name -> metatables of the type and its descendants
for _, mt in pairs(zo_metatables) do
    for ancestor in pairs(mt.is) do
        family[ancestor] = family[ancestor] or {}
        table.insert(family[ancestor], mt)
    end
end

local function attach(type_name, methods)
    for name, func_name in pairs(methods) do
        local func = zo[func_name]
        if func == nil then
            error("zohierachy: " .. type_name .. ":" .. name .. " names zo." .. func_name .. ", which does not exist")
        end
        for _, mt in ipairs(family[type_name] or {}) do
            mt[name] = func
        end
    end
end

attach("zo.SceneNode", {
    Tween = "Tween",
    CancelTween = "CancelTween",
    -- Constructors: node:Translate(x, y) wraps node in a new translate node.
    Tint = "Tint",
    BlendMode = "BlendMode",
    TextureMode = "TextureMode",
    Translate = "Translate",
    Rotate = "Rotate",
    Scale = "Scale",
    Shear = "Shear",
    Transform = "Transform",
    Wrap = "Wrap",
    Hidden = "Hidden",
    Perspective = "Perspective",
    Pitch = "Pitch",
    Fog = "Fog",
    DepthTest = "DepthTest",
    DepthMask = "DepthMask",
    CullFace = "CullFace",
    Lighting = "Lighting",
    Light = "Light",
    Material = "Material",
    RenderTarget = "RenderTarget",
    HitBarrier = "HitBarrier",
    Button = "Button",
    ContainsPoint = "SceneNodeContainsPoint",
})

-- Ancestors first, so that a descendant's method of the same name wins.
local declared = {}
for type_name, methods in pairs(zo_function_methods) do
    local depth = 0
    for _ in pairs(zo_metatables[type_name].is) do depth = depth + 1 end
    table.insert(declared, {depth = depth, type_name = type_name, methods = methods})
end
table.sort(declared, function(a, b)
    if a.depth ~= b.depth then return a.depth < b.depth end
    return a.type_name < b.type_name
end)
for _, d in ipairs(declared) do attach(d.type_name, d.methods) end
zo_function_methods = nil
