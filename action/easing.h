// Easing curves for tweens: each maps the progress t (0 at the start, 1 at
// the end) to the eased progress, in single precision.
#pragma once

typedef float (*ZOEaseFunc)(float t);

// The curve named `name` ("linear", "in", "out", "inout", "accel", "decel",
// "zoomin", "zoomout", "bounce", "revolve", "backin", "backout", "elastic"),
// or null for any other name.
ZOEaseFunc zoFindEaseFunc(const char* name);
