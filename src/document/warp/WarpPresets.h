#pragma once
// The warp presets of the path operations and the factory that makes each over a shape's bounds.
#include "foundation/base/ReleaseObjClass.h"
#include "foundation/geometry/Geometry2D.h"
#include <cstdint>

class TWarpShape;

// The preset's number is stored as the warp's WarpType.
enum class TWarpPreset : int32_t {
    Mesh = 0,
    Globe = 1,
    Flag = 2,
    Tube = 3,
    Arc = 4,
    Perspective = 5, // the 3D projection
};

// The preset's warp over the bounds (job millimetres); nil for another value or bounds without area.
TRefPtr<TWarpShape> MakePresetWarp(TWarpPreset Preset, const TBounds2D& Bounds);
