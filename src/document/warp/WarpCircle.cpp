/*
 * Bends artwork around a centre by reading u as an angle and v as a radius. FWD holds the ring in
 * pure units with its centre at (0, 0), and JobJTM scales and places it. RecalcJtmFromSrc fits the
 * ring to the artwork; the mouse then edits it through five handles: 1 the centre, 2 the inner and
 * 3 the outer circle, 4 the start and 5 the end angle. GetNodeAt, DoMouseMove and Cex_DrawLayers
 * have to agree on these numbers.
 */
#include "document/warp/WarpCircle.h"

#include "foundation/base/FloatMath.h"
#include "platform/Stream.h"
#include "render/gl/GLCanvasEx.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

TPointF Extend(const TPointF& c, const TPointF& q, float px) { return PtAdd(q, PtSetLength(PtSub(q, c), px)); }

} // namespace

TWarpShapeCircle::TWarpShapeCircle() { FWarpShapeData.WarpID = wkCircle; }

void TWarpShapeCircle::CopyFrom(const TWarpShape* GS)
{
    TWarpShape::CopyFrom(GS);
    if (auto* c = dynamic_cast<const TWarpShapeCircle*>(GS))
        FWD = c->FWD;
}

bool TWarpShapeCircle::LoadFromStream(TStream* MS)
{
    const TWarpShapeRec keep = FWarpShapeData;
    if (!LoadRecord(MS, wkCircle))
        return false;
    float f[5];
    int32_t flip = 0;
    if (!ReadFloats(*MS, f, 5) || !MS->TryReadI32(flip)) {
        FWarpShapeData = keep;
        return false;
    }
    FWD = {f[0], f[1], f[2], f[3], f[4], flip};
    return true;
}

std::unique_ptr<TMemoryStream> TWarpShapeCircle::SaveToStream() const
{
    auto ms = SaveRecord();
    const float f[5] = {FWD.YDist, FWD.Radius, FWD.YFac, FWD.StartAlpha, FWD.MaxAlpha};
    WriteFloats(*ms, f, 5);
    ms->WriteI32(FWD.FlipY);
    return ms;
}

TPointF TWarpShapeCircle::PureWarpFunc(float u, float v) const
{
    const double uu = std::clamp(double(u), 0.0, 200.0);
    // u 0, 100 and 200 give StartAlpha - MaxAlpha, StartAlpha and StartAlpha + MaxAlpha. With the
    // defaults, (100, 0) lands near (0, -200) and (100, 200) near (0, -150).
    const double phi = double(FWD.MaxAlpha) * (uu - 100) / 100 + FWD.StartAlpha;
    const double vv = FWD.FlipY != 0 ? 200.0 - v : double(v);
    const double r = FWD.Radius - vv * FWD.YFac;
    return {float(r * std::cos(phi)), float(r * std::sin(phi))};
}

void TWarpShapeCircle::RecalcJtmFromSrc(const TBounds2D& B)
{
    TWarpShape::RecalcJtmFromSrc(B);
    if (!BoundsValid(B))
        return;
    const float w = BoundsWidth(B), h = BoundsHeight(B);
    // Makes an arc of radius Ro - h as long as the artwork is wide: w 200, h 50 and the default
    // MaxAlpha give 191 + 50 = 241.
    const float Ro = SafeDivS(w, 2 * FWD.MaxAlpha) + h;
    FWD.Radius = Ro;
    // The ring takes at most three quarters of the radius, which keeps the inner edge off the
    // centre. In the same example 200 * 50 / 241 is about 41, below the limit of 181.
    FWD.YFac = 200 * SafeDivS(h, Ro) >= 0.75f * Ro ? 0.75f * Ro / 200 : SafeDivS(h, Ro);
    FWarpShapeData.SrcJTM = AffineBoundsToBounds(B, MakeBoundsXY(0, 0, 200, 200));
    const float f = SafeDivS(w, (Ro - h / 2) * FWD.MaxAlpha * 2);
    // Placed at the origin first to see where the artwork's centre ends up; SetJobJTM then shifts
    // the ring so that this centre maps onto itself. Radius, YFac and SrcJTM must have their new
    // values by now.
    FWarpShapeData.JobJTM = {{0, 0}, {f, 0}, {0, f}};
    const TPointF c{(B.Min.X + B.Max.X) / 2, (B.Min.Y + B.Max.Y) / 2};
    const TPointF q = PosVecToPt(FWarpShapeData.JobJTM, JobWarpPtFunc(c));
    SetJobJTM({PtSub(c, q), {f, 0}, {0, f}});
}

float TWarpShapeCircle::InnerRadius() const { return std::max(1.0f, FWD.Radius - 200 * FWD.YFac); }

TPointF TWarpShapeCircle::AngleHandleJobPt(int32_t n, float Tol) const
{
    const float a = n == 4 ? FWD.StartAlpha : FWD.StartAlpha + FWD.MaxAlpha;
    const TPosVector& J = FWarpShapeData.JobJTM;
    const TPointF centre = PosVecToPt(J, {0, 0});
    const TPointF p = PosVecToPt(J, {FWD.Radius * std::cos(a), FWD.Radius * std::sin(a)});
    // With Tol as one pixel in job units, the handle stays 8 pixels outside the rim at any zoom.
    return Extend(centre, p, 8 * Tol);
}

int32_t TWarpShapeCircle::GetNodeAt(const TPointF& JobPt, float Tol)
{
    const TPosVector& J = FWarpShapeData.JobJTM;
    const TPointF pure = PosVecFromPt(J, JobPt);
    float best = (8 * Tol) * (8 * Tol);
    int32_t result = -1;
    // Giving the pointer's vector from the centre the length of a radius yields the nearest point
    // on that circle, so the circle can be grabbed anywhere.
    if (HitBetter(JobPt, PosVecToPt(J, PtSetLength(pure, FWD.Radius)), best))
        result = 3;
    if (HitBetter(JobPt, PosVecToPt(J, PtSetLength(pure, InnerRadius())), best))
        result = 2;
    if (HitBetter(JobPt, AngleHandleJobPt(4, Tol), best))
        result = 4;
    if (HitBetter(JobPt, AngleHandleJobPt(5, Tol), best))
        result = 5;
    if (HitBetter(JobPt, PosVecToPt(J, {0, 0}), best))
        result = 1;
    return result;
}

bool TWarpShapeCircle::DoMouseMove(const TPointF& JobPt, float Tol, TShiftState Shift)
{
    if (JobPt == FFirstJpt)
        return false;
    constexpr double pi = std::numbers::pi;
    const TPosVector& J = FWarpShapeData.JobJTM;
    const TPointF d = PtSub(JobPt, FFirstJpt);
    bool snapped = false;
    switch (FActiveNode) {
    case 1: SetJtmOrigin(PtAdd(J.OriginPt, d)); break;
    // The thickness is kept and both edges move: with YFac 0.25, a pointer at distance 120 gives
    // Radius 170.
    case 2: FWD.Radius = PtLength(PosVecFromPt(J, JobPt)) + 200 * FWD.YFac; break;
    case 3: {
        const float e = PtLength(PosVecFromPt(J, JobPt));
        const float di = FWD.Radius - 200 * FWD.YFac;
        // The inner edge stays put: with Radius 200 and YFac 0.25 it lies at 150, so pulling to
        // 240 makes YFac 0.45. A pointer on or inside it changes nothing.
        if (e > di) {
            FWD.YFac = (e - di) / 200;
            FWD.Radius = e;
        }
        break;
    }
    case 4: {
        const TPointF p = PosVecFromPt(J, PtAdd(AngleHandleJobPt(4, Tol), d));
        double a = std::atan2(double(p.Y), double(p.X));
        if (!(Shift & ssShift) && std::fabs(a + pi / 2) < 0.0349066) {
            a = -pi / 2;
            snapped = true;
        }
        FWD.StartAlpha = float(a);
        break;
    }
    case 5: {
        const TPointF p = PosVecFromPt(J, PtAdd(AngleHandleJobPt(5, Tol), d));
        // For a pointer at -60 degrees atan2 gives -1.047; less the default StartAlpha that is
        // -5.760, and a full turn added below makes it 0.524.
        double a = std::atan2(double(p.Y), double(p.X)) - FWD.StartAlpha;
        // Into -pi..pi, so the end handle follows the pointer on either side of the start.
        if (a > pi)
            a -= 2 * pi;
        if (a < -pi)
            a += 2 * pi;
        // A negative angle reverses u, so v is reversed too: the artwork is turned, not mirrored.
        FWD.FlipY = a < 0 ? 1 : 0;
        FWD.MaxAlpha = float(a);
        break;
    }
    default: return false;
    }
    // While snapped, the reference point stays, so small movements add up until they leave the
    // snap range of about 2 degrees; otherwise a slow drag would stay caught.
    if (!snapped)
        FFirstJpt = JobPt;
    return true;
}

void TWarpShapeCircle::Cex_DrawLayers(TGLCanvasEx* Cex, const IMatrix& VM)
{
    if (!Cex)
        return;
    // F leads straight to view space, which is why the markers below get a null matrix.
    const TPosVector F = PosVecCompose(FWarpShapeData.JobJTM, MatrixObjToPosVec(VM));
    Cex_DrawMesh(Cex, F);
    auto circle = [&](float r, bool hot) {
        const uint32_t col = hot ? 0xFF0080FF : 0xC0C0C0C0;
        const TGLDashStyle dash = hot ? dsLongDash : dsDash;
        constexpr int n = 72;
        for (int i = 0; i < n; ++i) {
            const double a0 = 2 * std::numbers::pi * i / n, a1 = 2 * std::numbers::pi * (i + 1) / n;
            Cex->DrawLine2D(PosVecToPt(F, {float(r * std::cos(a0)), float(r * std::sin(a0))}),
                            PosVecToPt(F, {float(r * std::cos(a1)), float(r * std::sin(a1))}), col, 1, dash);
        }
    };
    circle(FWD.Radius, FHotNode == 3);
    circle(InnerRadius(), FHotNode == 2);
    const TPointF C = PosVecToPt(F, {0, 0});
    auto rim = [&](float a) {
        return Extend(C, PosVecToPt(F, {FWD.Radius * std::cos(a), FWD.Radius * std::sin(a)}), 8);
    };
    const TPointF s = rim(FWD.StartAlpha);
    Cex->DrawLine2D(C, s, FHotNode == 4 ? 0xFF0080FF : 0xFFC0C0C0, 1, dsLongDash);
    DrawHandleMarker(Cex, nullptr, s, false, FHotNode == 4);
    const uint32_t endCol = FHotNode == 5 ? 0xFF0080FF : 0x80C0C0C0;
    // Repeats the end line on the other side of the start; it has no marker and cannot be grabbed.
    Cex->DrawLine2D(C, rim(FWD.StartAlpha - FWD.MaxAlpha), endCol, 1, dsLongDash);
    const TPointF e = rim(FWD.StartAlpha + FWD.MaxAlpha);
    Cex->DrawLine2D(C, e, endCol, 1, dsLongDash);
    DrawHandleMarker(Cex, nullptr, e, true, FHotNode == 5);
    if (FHotNode == 1) {
        Cex->DrawLine2D({0, C.Y}, {3000, C.Y}, 0x800080FF, 1, dsDash);
        Cex->DrawLine2D({C.X, 0}, {C.X, 3000}, 0x800080FF, 1, dsDash);
    }
    const float h = FHotNode == 1 ? 7.0f : 5.0f;
    const uint32_t col = FHotNode == 1 ? 0xFF0080FF : 0xFF808080;
    // The wider white stroke goes first, leaving a light edge around the coloured cross.
    for (auto [w, c] : {std::pair<float, uint32_t>{2.0f, 0xFFFFFFFF}, {1.0f, col}}) {
        Cex->DrawLine2D({C.X - h, C.Y}, {C.X + h, C.Y}, c, w, dsSolid);
        Cex->DrawLine2D({C.X, C.Y - h}, {C.X, C.Y + h}, c, w, dsSolid);
    }
}
