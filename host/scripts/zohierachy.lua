-- Gives every engine type the methods scripts call on its objects: each
-- method is stored in the metatable of the type and of all its descendants.
-- Functions that do not exist are not attached.

local family = {}  -- script name -> metatables of the type and its descendants
for _, mt in pairs(zo_metatables) do
    for ancestor in pairs(mt.is) do
        family[ancestor] = family[ancestor] or {}
        table.insert(family[ancestor], mt)
    end
end

local function attach(type_name, methods)
    for name, func in pairs(methods) do
        if func ~= nil then
            for _, mt in ipairs(family[type_name] or {}) do
                mt[name] = func
            end
        end
    end
end

attach("zo.SceneNode", {
    Tween = zo.Tween,
    CancelTween = zo.CancelTween,
    Draw = zo.DrawSceneNode,
    -- Constructors: node:Translate(x, y) wraps node in a new translate node.
    Tint = zo.Tint,
    BlendMode = zo.BlendMode,
    TextureMode = zo.TextureMode,
    Translate = zo.Translate,
    Rotate = zo.Rotate,
    Scale = zo.Scale,
    Shear = zo.Shear,
    Transform = zo.Transform,
    Wrap = zo.Wrap,
    Hidden = zo.Hidden,
    Perspective = zo.Perspective,
    Pitch = zo.Pitch,
    Fog = zo.Fog,
    DepthTest = zo.DepthTest,
    DepthMask = zo.DepthMask,
    CullFace = zo.CullFace,
    Lighting = zo.Lighting,
    Light = zo.Light,
    Material = zo.Material,
    RenderTarget = zo.RenderTarget,
    HitBarrier = zo.HitBarrier,
    Button = zo.Button,
    ContainsPoint = zo.SceneNodeContainsPoint,
    Action = zo.AddAction,
    Event = zo.AddEventHandler,
    Mouse = zo.AddMouseHandler,
    MouseDown = zo.AddMouseDownHandler,
    MouseUp = zo.AddMouseUpHandler,
    MouseMove = zo.AddMouseMoveHandler,
    MouseEnter = zo.AddMouseEnterHandler,
    MouseExit = zo.AddMouseExitHandler,
    Touch = zo.AddTouchHandler,
    TouchDown = zo.AddTouchDownHandler,
    TouchUp = zo.AddTouchUpHandler,
    TouchMove = zo.AddTouchMoveHandler,
    TouchEnter = zo.AddTouchEnterHandler,
    TouchExit = zo.AddTouchExitHandler,
    Pointer = zo.AddPointerHandler,
    PointerDown = zo.AddPointerDownHandler,
    PointerUp = zo.AddPointerUpHandler,
    PointerMove = zo.AddPointerMoveHandler,
    PointerEnter = zo.AddPointerEnterHandler,
    PointerExit = zo.AddPointerExitHandler,
    Key = zo.AddKeyHandler,
    KeyDown = zo.AddKeyDownHandler,
    KeyUp = zo.AddKeyUpHandler,
    PropagateEvent = zo.PropagateEvent,
    Exclusive = zo.MakeSceneNodeExclusive,
    HitFilter = zo.HitFilter,
    DownFilter = zo.DownFilter,
    TrackBody = zo.TrackBody,
})

attach("zo.Layer", {
    Insert = zo.InsertLayerFront,
    InsertBack = zo.InsertLayerBack,
    InsertAbove = zo.InsertLayerAbove,
    InsertBelow = zo.InsertLayerBelow,
    Remove = zo.RemoveFromLayer,
    Size = zo.LayerSize,
})

attach("zo.VectorImpl", {
    GenerateColumn = zo.GenerateVectorColumn,
    FillWithImage = zo.FillVectorColumnsWithImageQuads,
})

attach("zo.Sample", {
    Play = zo.PlaySampleOnce,
    Length = zo.SampleLength,
})

attach("zo.Track", {
    Play = zo.PlayTrack,
    Pause = zo.PauseTrack,
    Stop = zo.StopTrack,
    Rewind = zo.RewindTrack,
    Queue = zo.QueueSampleInTrack,
    SetLoop = zo.SetTrackLoop,
    NumQueued = zo.TrackQueueSize,
    NumPending = zo.TrackNumPending,
    NumPlayed = zo.TrackNumPlayed,
    Dequeue = zo.TrackDequeuePlayed,
})

attach("zo.Random", {
    Int = zo.NextRandomInt,
    Num = zo.NextRandomNumber,
    Bool = zo.NextRandomBool,
})
