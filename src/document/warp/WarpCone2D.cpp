/*
 * Computes the flat sector into which artwork bends to fit round a truncated cone. RecalcState
 * derives the sector and the artwork's place in it from the measurements and the source bounds, so
 * it has to run after either changes; SetWarpData alone does not call it. PureWarpFunc then takes
 * a point of the 0 to 200 square through InterpolateTexture, which finds the place in the band,
 * and InterpolateArc, which bends it.
 */
#include "document/warp/WarpCone2D.h"

#include "foundation/base/FloatMath.h"
#include "platform/Stream.h"

#include <algorithm>
#include <cmath>
#include <numbers>

TWarpShapeCone2D::TWarpShapeCone2D()
{
    FWarpShapeData.WarpID = wkCone;
    FWarpShapeData.WarpType = 6;
}

void TWarpShapeCone2D::CopyFrom(const TWarpShape* GS)
{
    TWarpShape::CopyFrom(GS);
    if (auto* c = dynamic_cast<const TWarpShapeCone2D*>(GS)) {
        FWD = c->FWD;
        FCD = c->FCD;
    }
}

bool TWarpShapeCone2D::LoadFromStream(TStream* MS)
{
    const TWarpShapeRec keep = FWarpShapeData;
    if (!LoadRecord(MS, wkCone))
        return false;
    // Read into locals first, so a short stream leaves the measurements and the derived values as
    // they were. The field order must match SaveToStream, and the derived values are taken as
    // stored, without a recalculation.
    float wd[5], cd[7];
    uint8_t flipped = 0;
    if (!ReadFloats(*MS, wd, 5) || !ReadFloats(*MS, cd, 7) || !MS->TryReadU8(flipped)) {
        FWarpShapeData = keep;
        return false;
    }
    FWD = {wd[0], wd[1], wd[2], wd[3], wd[4]};
    FCD.Radius = cd[0];
    FCD.RHeight = cd[1];
    FCD.Alpha = cd[2];
    FCD.JPos = {cd[3], cd[4], cd[5], cd[6]};
    FCD.Flipped = flipped != 0;
    return true;
}

std::unique_ptr<TMemoryStream> TWarpShapeCone2D::SaveToStream() const
{
    auto ms = SaveRecord();
    const float wd[5] = {FWD.TopDiameterMM, FWD.BottomDiameterMM, FWD.HeightMM, FWD.ArtworkWidthMM, FWD.ArtworkTopMM};
    WriteFloats(*ms, wd, 5);
    const float cd[7] = {FCD.Radius,   FCD.RHeight,    FCD.Alpha,      FCD.JPos.Left,
                         FCD.JPos.Top, FCD.JPos.Right, FCD.JPos.Bottom};
    WriteFloats(*ms, cd, 7);
    ms->WriteU8(FCD.Flipped ? 1 : 0);
    return ms;
}

void TWarpShapeCone2D::RecalcJtmFromSrc(const TBounds2D& aSrcBounds)
{
    TWarpShape::RecalcJtmFromSrc(aSrcBounds);
    // Maps the source onto the 200 x 200 square whose coordinates PureWarpFunc divides by 200. It
    // follows the base call so that this mapping is the one that stands.
    if (BoundsValid(aSrcBounds))
        FWarpShapeData.SrcJTM = AffineBoundsToBounds(aSrcBounds, MakeBoundsXY(0, 0, 200, 200));
}

void TWarpShapeCone2D::RecalcState()
{
    constexpr double pi = std::numbers::pi;
    const double Dt = std::clamp(double(FWD.TopDiameterMM), 1.0, 300.0);
    const double Db = std::clamp(double(FWD.BottomDiameterMM), 1.0, 300.0);
    const double Ct = Dt * pi, Cb = Db * pi;
    double d = Cb - Ct;
    // Equal rims would give d = 0 and an infinite radius. The smallest difference turns a cylinder
    // into a very slightly opened sector.
    if (std::fabs(d) < 0.1)
        d = d < 0 ? -0.1 : 0.1;
    double Cs = Ct;
    FCD.Flipped = false;
    if (Ct > Cb) {
        FCD.Flipped = true;
        Cs = Cb;
        d = Ct - Cb;
    }
    double rh = FWD.HeightMM;
    // The side cannot be shorter than the difference of the two rim radii, so that difference is
    // the least band width.
    if (d / (2 * pi) > FWD.HeightMM)
        rh = d / (2 * pi);
    // Both arcs share one angle, so Cs / radius = (Cs + d) / (radius + rh), which solves to this.
    // Diameters 80 and 60 with height 100 give Cs = 188.5, d = 62.8, radius 300 and an angle of
    // 0.628.
    const double radius = Cs * rh / d;
    FCD.RHeight = float(rh);
    FCD.Radius = float(radius);
    FCD.Alpha = float(Cs / radius);

    const TBounds2D& b = FWarpShapeData.SrcBounds;
    if (!BoundsValid(b)) {
        FCD.JPos = {0, 0, 0, 0};
        return;
    }
    const float w = BoundsWidth(b), h = BoundsHeight(b);
    const double hA = double(FWD.ArtworkWidthMM) * SafeDivS(h, w);
    // The artwork's width as a share of the opening angle, measured along the middle of the band.
    // In the example above, 110 mm at radius 350 is half of the angle, so JPos runs from 0.25 to
    // 0.75.
    const double q = std::fabs((FWD.ArtworkWidthMM / (std::fabs(radius) + rh / 2)) / (Cs / radius));
    FCD.JPos.Left = float(0.5 - q / 2);
    FCD.JPos.Right = float(0.5 + q / 2);
    const float top = SafeDivS(FWD.ArtworkTopMM, FCD.RHeight);
    FCD.JPos.Top = top;
    FCD.JPos.Bottom = top + SafeDivS(float(hA), FCD.RHeight);
}

TPointF TWarpShapeCone2D::InterpolateArc(float u, float v) const
{
    double uu = std::clamp(double(u), 0.0, 1.0), vv = std::clamp(double(v), 0.0, 1.0);
    // The larger rim has the outer arc. Reversing both directions here, together with the opposite
    // turn in the return, makes v = 1 come out at Y = -RHeight / 2 on the middle line in both
    // cases.
    if (!FCD.Flipped) {
        uu = 1 - uu;
        vv = 1 - vv;
    }
    const double th = double(FCD.Alpha) * uu - double(FCD.Alpha) / 2;
    const double rho = double(FCD.Radius) + vv * FCD.RHeight;
    const double m = double(FCD.Radius) + double(FCD.RHeight) / 2;
    const double X = std::cos(th) * rho - m, Y = std::sin(th) * rho;
    return FCD.Flipped ? TPointF{float(Y), float(-X)} : TPointF{float(-Y), float(X)};
}

TPointF TWarpShapeCone2D::InterpolateTexture(float tx, float ty) const
{
    const TRectF& j = FCD.JPos;
    // JPos is measured from the top of the artwork side, while v = 1 is the upper end of the band,
    // hence the 1 - (...).
    return InterpolateArc(j.Left + tx * (j.Right - j.Left), 1 - (j.Top + ty * (j.Bottom - j.Top)));
}

TPointF TWarpShapeCone2D::PureWarpFunc(float u, float v) const
{
    const TRectF& j = FCD.JPos;
    // An empty JPos, as RecalcState leaves it for invalid source bounds, maps everything to the
    // origin.
    if (!(j.Right - j.Left > 0) || !(j.Bottom - j.Top > 0))
        return {0, 0};
    return InterpolateTexture(u / 200, v / 200);
}
