-- Gives every engine type the methods scripts call on its objects: each
-- method is stored in the metatable of the type and of all its descendants.
-- Each method names the `zo` function it is; a name that `zo` lacks is an
-- error of the engine's own, raised at set-up rather than left for a game to
-- meet as a missing method.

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
    Draw = "DrawSceneNode",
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
    Action = "AddAction",
    Event = "AddEventHandler",
    Mouse = "AddMouseHandler",
    MouseDown = "AddMouseDownHandler",
    MouseUp = "AddMouseUpHandler",
    MouseMove = "AddMouseMoveHandler",
    MouseEnter = "AddMouseEnterHandler",
    MouseExit = "AddMouseExitHandler",
    Touch = "AddTouchHandler",
    TouchDown = "AddTouchDownHandler",
    TouchUp = "AddTouchUpHandler",
    TouchMove = "AddTouchMoveHandler",
    TouchEnter = "AddTouchEnterHandler",
    TouchExit = "AddTouchExitHandler",
    Pointer = "AddPointerHandler",
    PointerDown = "AddPointerDownHandler",
    PointerUp = "AddPointerUpHandler",
    PointerMove = "AddPointerMoveHandler",
    PointerEnter = "AddPointerEnterHandler",
    PointerExit = "AddPointerExitHandler",
    Key = "AddKeyHandler",
    KeyDown = "AddKeyDownHandler",
    KeyUp = "AddKeyUpHandler",
    PropagateEvent = "PropagateEvent",
    Exclusive = "MakeSceneNodeExclusive",
})

attach("zo.Layer", {
    Insert = "InsertLayerFront",
    InsertBack = "InsertLayerBack",
    InsertAbove = "InsertLayerAbove",
    InsertBelow = "InsertLayerBelow",
    Remove = "RemoveFromLayer",
    Size = "LayerSize",
})

attach("zo.VectorImpl", {
    GenerateColumn = "GenerateVectorColumn",
    FillWithImage = "FillVectorColumnsWithImageQuads",
})

attach("zo.Sample", {
    Play = "PlaySampleOnce",
    Length = "SampleLength",
})

attach("zo.Track", {
    Play = "PlayTrack",
    Pause = "PauseTrack",
    Stop = "StopTrack",
    Rewind = "RewindTrack",
    Queue = "QueueSampleInTrack",
    SetLoop = "SetTrackLoop",
    NumQueued = "TrackQueueSize",
    NumPending = "TrackNumPending",
    NumPlayed = "TrackNumPlayed",
    Dequeue = "TrackDequeuePlayed",
})

attach("zo.Random", {
    Int = "NextRandomInt",
    Num = "NextRandomNumber",
    Bool = "NextRandomBool",
})
