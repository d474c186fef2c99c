// The warp presets' factory.
#include "document/warp/WarpPresets.h"

#include "document/warp/Warp3D.h"
#include "document/warp/WarpCircle.h"
#include "document/warp/WarpCoons.h"
#include "document/warp/WarpSkirt.h"

TRefPtr<TWarpShape> MakePresetWarp(TWarpPreset Preset, const TBounds2D& Bounds)
{
    // The range test relies on the enum values being consecutive; it leaves Perspective as the
    // only value that reaches the default case.
    if (!BoundsValid(Bounds) || Preset < TWarpPreset::Mesh || Preset > TWarpPreset::Perspective)
        return nullptr;
    TRefPtr<TWarpShape> w;
    int32_t presetNumber = 0;
    bool inverseJob = false;
    switch (Preset) {
    case TWarpPreset::Mesh:
    case TWarpPreset::Globe:
    case TWarpPreset::Flag:
        w = MakeRef<TWarpShapeCoon>();
        presetNumber = Preset == TWarpPreset::Mesh ? 1 : Preset == TWarpPreset::Globe ? 2 : 7;
        inverseJob = true;
        break;
    case TWarpPreset::Tube:
        w = MakeRef<TWarpShapeSkirt>();
        presetNumber = 3;
        break;
    case TWarpPreset::Arc: w = MakeRef<TWarpShapeCircle>(); break;
    default:
        w = MakeRef<TWarpShapePerspective>();
        presetNumber = 1;
        inverseJob = true;
        break;
    }
    // The bounds go in first, so that whatever an override derives from them is set before the
    // preset and the inverse use it.
    w->RecalcJtmFromSrc(Bounds);
    if (presetNumber > 0)
        w->ResetPreset(presetNumber);
    // JobJTM undoes SrcJTM, so an undistorted point returns to its place: with a scale of 4, 10
    // becomes 40 and then 10 again.
    if (inverseJob)
        w->SetJobJTM(PosVecInverse(w->SrcJTM()));
    w->SetWarpType(static_cast<int32_t>(Preset));
    return w;
}
