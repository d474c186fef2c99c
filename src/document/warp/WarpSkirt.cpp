/*
 * Bends the pure square between two circular arcs and lets the user drag those arcs by handles.
 * RecalcJtmFromSrc sizes the frame from the source bounds; PureWarpFunc then maps points with the
 * two insets and the bottom height held in FWD, which loading, presets and dragging also write.
 * Hit testing and drawing both place the handles through HandlePt, so a marker stands where a
 * click finds it. Mouse points arrive in job space and are taken back to pure space through
 * JobJTM.
 */
#include "document/warp/WarpSkirt.h"

#include "foundation/base/FloatMath.h"
#include "platform/Stream.h"
#include "render/gl/GLCanvasEx.h"

#include <algorithm>
#include <cmath>

namespace {

// y of an arc edge through its two ends (at 0) and its middle (at sagitta s), at pure x.
double ArcOffset(double s, double x)
{
    // Nearly flat edges count as straight, which also keeps s = 0 out of the division below.
    if (std::fabs(s) <= 4)
        return 0;
    const double d = x - 100;
    // R equals (s * s + 10000) / (2 * |s|): for s = -30 it is about 181.67, so x = 100 gives -30
    // and x = 0 or 200 gives 0.
    const double R = (std::sqrt(s * s + 10000) / 2) / std::cos(std::atan(100 / s));
    const double k = R - std::sqrt(std::max(0.0, R * R - d * d));
    return s < 0 ? s + k : s - k;
}

} // namespace

TWarpShapeSkirt::TWarpShapeSkirt() { FWarpShapeData.WarpID = wkSkirt; }

void TWarpShapeSkirt::CopyFrom(const TWarpShape* GS)
{
    TWarpShape::CopyFrom(GS);
    if (auto* c = dynamic_cast<const TWarpShapeSkirt*>(GS))
        FWD = c->FWD;
}

void TWarpShapeSkirt::ResetPreset(int32_t presetNo)
{
    switch (presetNo) {
    case 1: FWD.InsetA = FWD.InsetB = 0; break;
    case 2:
        FWD.InsetA = -80;
        FWD.InsetB = 80;
        break;
    case 3: FWD.InsetA = FWD.InsetB = -30; break;
    default: break;
    }
}

bool TWarpShapeSkirt::LoadFromStream(TStream* MS)
{
    // The head is read before the floats, so a short payload must put the old head back.
    const TWarpShapeRec keep = FWarpShapeData;
    if (!LoadRecord(MS, wkSkirt))
        return false;
    float f[3];
    if (!ReadFloats(*MS, f, 3)) {
        FWarpShapeData = keep;
        return false;
    }
    FWD = {f[0], f[1], f[2]};
    return true;
}

std::unique_ptr<TMemoryStream> TWarpShapeSkirt::SaveToStream() const
{
    auto ms = SaveRecord();
    const float f[3] = {FWD.InsetA, FWD.InsetB, FWD.BottomB};
    WriteFloats(*ms, f, 3);
    return ms;
}

void TWarpShapeSkirt::RecalcJtmFromSrc(const TBounds2D& B)
{
    TWarpShape::RecalcJtmFromSrc(B);
    if (!BoundsValid(B))
        return;
    const float w = BoundsWidth(B), h = BoundsHeight(B);
    // A 300 by 150 source gives BottomB 100 and a JobJTM scale of 1.5 on both axes, so with zero
    // insets the artwork stays in place.
    FWD.BottomB = SafeDivS(200 * h, w);
    FWarpShapeData.SrcJTM = AffineBoundsToBounds(B, MakeBoundsXY(0, 0, 200, 200));
    if (w > 0)
        FWarpShapeData.JobJTM = {B.Min, {w / 200, 0}, {0, w / 200}};
}

TPointF TWarpShapeSkirt::PureWarpFunc(float u, float v) const
{
    const double uu = std::clamp(double(u), 0.0, 200.0), vv = std::clamp(double(v), 0.0, 200.0);
    const double top = ArcOffset(FWD.InsetA, uu);
    const double bottom = FWD.BottomB + ArcOffset(FWD.InsetB, uu);
    return {float(uu), float(top + vv * (bottom - top) / 200)};
}

TPointF TWarpShapeSkirt::HandlePt(int32_t n) const
{
    switch (n) {
    case 2: return {100, FWD.InsetA};
    case 3: return {100, FWD.BottomB + FWD.InsetB};
    case 4: return {100, FWD.BottomB / 2};
    case 5: return {200, FWD.BottomB};
    default: return {0, 0};
    }
}

int32_t TWarpShapeSkirt::GetNodeAt(const TPointF& JobPt, float Tol)
{
    float best = (8 * Tol) * (8 * Tol);
    int32_t result = -1;
    // A hit must be strictly nearer, so of two equally close handles the higher number wins.
    for (int32_t n = 5; n >= 2; --n)
        if (HitBetter(JobPt, PosVecToPt(FWarpShapeData.JobJTM, HandlePt(n)), best))
            result = n;
    return result;
}

bool TWarpShapeSkirt::DoMouseMove(const TPointF& JobPt, float, TShiftState)
{
    const TPointF d = PtSub(JobPt, FFirstJpt);
    const TPointF p = PosVecFromPt(FWarpShapeData.JobJTM, JobPt);
    // Moving the reference point on each call makes d the step since the last one, which handle 4
    // adds to the origin.
    FFirstJpt = JobPt;
    switch (FActiveNode) {
    // The limit of 99 stays short of the half circle that a sagitta of 100 gives over the 200-wide
    // chord.
    case 2: FWD.InsetA = std::clamp(p.Y, -99.0f, 99.0f); return true;
    case 3: FWD.InsetB = std::clamp(p.Y - FWD.BottomB, -99.0f, 99.0f); return true;
    case 4: {
        TPosVector J = FWarpShapeData.JobJTM;
        J.OriginPt = PtAdd(J.OriginPt, d);
        SetJobJTM(J);
        return true;
    }
    case 5: FWD.BottomB = std::max(p.Y, 1.0f); return true;
    default: return false;
    }
}

void TWarpShapeSkirt::Cex_DrawLayers(TGLCanvasEx* Cex, const IMatrix& VM)
{
    if (!Cex)
        return;
    const TPosVector& J = FWarpShapeData.JobJTM;
    const TPosVector M = PosVecCompose(J, MatrixObjToPosVec(VM));
    const uint32_t K = FActiveNode < 1 ? 0x60004080 : 0xFF0080FF;
    Cex_DrawMesh(Cex, M);
    auto P = [&](float u, float v) { return PosVecToPt(M, PureWarpFunc(u, v)); };
    for (float v : {0.0f, 200.0f})
        for (int i = 0; i < 40; ++i)
            Cex->DrawLine2D(P(float(i * 5), v), P(float((i + 1) * 5), v), K, 1, dsLongDash);
    Cex->DrawLine2D(P(0, 0), P(0, 200), K, 1, dsLongDash);
    Cex->DrawLine2D(P(200, 0), P(200, 200), K, 1, dsLongDash);
    for (int32_t n = 2; n <= 5; ++n) {
        const TPointF jp = PosVecToPt(J, HandlePt(n));
        const bool hot = FHotNode <= 0 ? n == FActiveNode : n == FHotNode;
        if (n == 4)
            DrawMoveCross(Cex, VM, jp, n == FActiveNode);
        else
            DrawHandleMarker(Cex, VM, jp, n != 5, hot);
    }
}
