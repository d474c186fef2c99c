/*
 * Bends artwork in perspective by mapping the 200 by 200 pure square onto four movable corners.
 * The corners in FWD are the master data; FCoefs caches the coefficients derived from them, which
 * CalcMap fills and PureWarpFunc reads through Coefs. Code that changes a corner has to clear
 * FCoefs.Valid, or points keep following the old quadrilateral. Mouse hits and drawing use the
 * same corners, carried to job space by JobJTM.
 */
#include "document/warp/Warp3D.h"

#include "platform/Stream.h"
#include "render/gl/GLCanvasEx.h"

#include <algorithm>
#include <cmath>

namespace {

struct TVec {
    double x, y;
};

// The sign of the cross product of ab and ac tells which way the path turns; 0 means the three
// points lie on one line.
int SignOfArea(const TPointF& a, const TPointF& b, const TPointF& c)
{
    const double s = (double(b.X) - a.X) * (double(c.Y) - a.Y) - (double(b.Y) - a.Y) * (double(c.X) - a.X);
    return s > 0 ? 1 : (s < 0 ? -1 : 0);
}

// Gram terms of a quadrilateral (corners X00, X01, X10, X11); false when its diagonal vanishes.
bool QuadTerms(const TPointF& x00, const TPointF& x01, const TPointF& x10, const TPointF& x11, double& G, double& g1,
               double& g2)
{
    const double dx = double(x11.X) - x00.X, dy = double(x11.Y) - x00.Y;
    const double h = std::sqrt(dx * dx + dy * dy);
    // Written as a negated comparison so that a NaN length is refused along with a tiny one.
    if (!(h >= 1e-6))
        return false;
    const TVec A{(double(x10.X) - x00.X) / h, (double(x10.Y) - x00.Y) / h};
    const TVec B{(double(x01.X) - x00.X) / h, (double(x01.Y) - x00.Y) / h};
    const TVec D{dx / h, dy / h};
    auto dot = [](const TVec& p, const TVec& q) { return p.x * q.x + p.y * q.y; };
    const double AA = dot(A, A), BB = dot(B, B), AB = dot(A, B), AD = dot(A, D), BD = dot(B, D);
    // Cramer's rule: with A and B the edges from corner 00 to 10 and 01, the diagonal D equals
    // g1/G times A plus g2/G times B. A parallelogram gives g1 = g2 = G.
    G = AA * BB - AB * AB;
    g1 = BB * AD - AB * BD;
    g2 = AA * BD - AB * AD;
    return true;
}

} // namespace

TWarpShapePerspective::TWarpShapePerspective()
{
    FWarpShapeData.WarpID = wkPerspective;
    CalcMap();
}

void TWarpShapePerspective::CopyFrom(const TWarpShape* GS)
{
    TWarpShape::CopyFrom(GS);
    if (auto* c = dynamic_cast<const TWarpShapePerspective*>(GS)) {
        FWD = c->FWD;
        FCoefs = c->FCoefs;
    }
}

void TWarpShapePerspective::SetWarpData(const TWarped3DRec& v)
{
    FWD = v;
    FCoefs.Valid = false;
    InvalidateGeo();
}

const TCachedQMap& TWarpShapePerspective::Coefs() const
{
    if (!FCoefs.Valid)
        CalcMap();
    return FCoefs;
}

void TWarpShapePerspective::ResetPreset(int32_t presetNo)
{
    FWD = TWarped3DRec{};
    // Presets 2 and 3 narrow the top edge to 40..160 and lower it to y 40; other numbers give the
    // plain square.
    if (presetNo == 2 || presetNo == 3) {
        FWD.X00 = 40;
        FWD.Y00 = 40;
        FWD.X01 = 160;
        FWD.Y01 = 40;
    }
    FCoefs.Valid = false;
    InvalidateGeo();
}

void TWarpShapePerspective::CalcMap() const
{
    FCoefs = TCachedQMap{};
    FCoefs.Valid = true;
    const TPointF P00{FWD.X00, FWD.Y00}, P01{FWD.X01, FWD.Y01}, P10{FWD.X10, FWD.Y10}, P11{FWD.X11, FWD.Y11};
    const TPointF Q00{0, 0}, Q01{0, 200}, Q10{200, 0}, Q11{200, 200};
    // The corners are taken in walking order 00, 01, 11, 10. All four turns must share one
    // non-zero sign, so a mirrored quadrilateral passes, while three corners in line or crossed
    // sides fail.
    const int s[4] = {SignOfArea(P00, P01, P11), SignOfArea(P01, P11, P10), SignOfArea(P11, P10, P00),
                      SignOfArea(P10, P00, P01)};
    bool convex = true;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            convex = convex && s[i] * s[j] > 0;
    FCoefs.QRect = convex ? TQRect{P00, P01, P10, P11} : TQRect{Q00, Q01, Q10, Q11};
    double PDet = 0, Gamma = 0, Delta = 0, QDet = 0, Alpha = 0, Beta = 0;
    // The letters cross over: PDet, Gamma and Delta describe the square Q, while QDet, Alpha and
    // Beta describe the corners P. For the square the three terms are 0.25 each.
    const bool ok =
        QuadTerms(Q00, Q01, Q10, Q11, PDet, Gamma, Delta) && QuadTerms(P00, P01, P10, P11, QDet, Alpha, Beta);
    TQMap& m = FCoefs.QMap;
    m.PDet = float(PDet);
    m.QDet = float(QDet);
    m.Alpha = float(Alpha);
    m.Beta = float(Beta);
    m.Gamma = float(Gamma);
    m.Delta = float(Delta);
    m.a = float(Alpha * Delta * (PDet - Gamma - Delta));
    m.b = float(Beta * Gamma * (PDet - Gamma - Delta));
    m.c00 = float(Gamma * Delta * (QDet - Alpha - Beta));
    m.c01 = float(Gamma * (PDet * Beta - QDet * Delta - Beta * Gamma + Alpha * Delta));
    m.c10 = float(Delta * (PDet * Alpha - QDet * Gamma + Beta * Gamma - Alpha * Delta));
    FCoefs.Degen = !ok || !convex;
}

TPointF TWarpShapePerspective::PureWarpFunc(float u, float v) const
{
    // Scales 0..200 to 0..1; input outside the square sticks to its edge.
    const double s = std::clamp(double(u), 0.0, 200.0) * 0.005;
    const double t = std::clamp(double(v), 0.0, 200.0) * 0.005;
    const TCachedQMap& c = Coefs();
    if (c.Degen)
        return {float(200 * s), float(200 * t)};
    const TQMap& m = c.QMap;
    const double den = double(m.c00) + t * m.c10 + s * m.c01;
    if (den == 0 || !std::isfinite(den))
        return {float(200 * s), float(200 * t)};
    const double e = 1 / den;
    // With preset 2 the middle, s = t = 0.5, gives beta 0.375 and gamma 0.625, hence (100, 100),
    // where the diagonals cross; averaging the corners would give y 120.
    const double beta = t * m.a * e, gamma = s * m.b * e;
    const TQRect& r = c.QRect;
    return {float((1 - beta - gamma) * r.Pt00.X + beta * r.Pt10.X + gamma * r.Pt01.X),
            float((1 - beta - gamma) * r.Pt00.Y + beta * r.Pt10.Y + gamma * r.Pt01.Y)};
}

void TWarpShapePerspective::RecalcJtmFromSrc(const TBounds2D& aSrcBounds)
{
    TWarpShape::RecalcJtmFromSrc(aSrcBounds);
    if (BoundsValid(aSrcBounds))
        FWarpShapeData.SrcJTM = AffineBoundsToBounds(aSrcBounds, MakeBoundsXY(0, 0, 200, 200));
}

bool TWarpShapePerspective::LoadFromStream(TStream* MS)
{
    const TWarpShapeRec keep = FWarpShapeData;
    if (!LoadRecord(MS, wkPerspective))
        return false;
    float f[8];
    if (!ReadFloats(*MS, f, 8)) {
        FWarpShapeData = keep;
        return false;
    }
    // Corners and cache change only once all eight floats are in; their order must match
    // SaveToStream.
    FWD = {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
    FCoefs.Valid = false;
    return true;
}

std::unique_ptr<TMemoryStream> TWarpShapePerspective::SaveToStream() const
{
    auto ms = SaveRecord();
    const float f[8] = {FWD.X00, FWD.Y00, FWD.X01, FWD.Y01, FWD.X10, FWD.Y10, FWD.X11, FWD.Y11};
    WriteFloats(*ms, f, 8);
    return ms;
}

TPointF TWarpShapePerspective::CornerPt(int32_t handle) const
{
    switch (handle) {
    case 2: return {FWD.X00, FWD.Y00};
    case 3: return {FWD.X01, FWD.Y01};
    case 4: return {FWD.X10, FWD.Y10};
    default: return {FWD.X11, FWD.Y11};
    }
}

void TWarpShapePerspective::MoveCorner(int32_t handle, const TPointF& D)
{
    float* xy[4][2] = {{&FWD.X00, &FWD.Y00}, {&FWD.X01, &FWD.Y01}, {&FWD.X10, &FWD.Y10}, {&FWD.X11, &FWD.Y11}};
    *xy[handle - 2][0] += D.X;
    *xy[handle - 2][1] += D.Y;
}

int32_t TWarpShapePerspective::GetNodeAt(const TPointF& JobPt, float Tol)
{
    const TPosVector& J = FWarpShapeData.JobJTM;
    float best = (8 * Tol) * (8 * Tol);
    int32_t result = -1;
    for (int32_t n = 5; n >= 2; --n)
        if (HitBetter(JobPt, PosVecToPt(J, CornerPt(n)), best))
            result = n;
    // The move handle sits at the warped middle of the square, which in perspective need not be
    // the mean of the corners.
    if (HitBetter(JobPt, PosVecToPt(J, PureWarpFunc(100, 100)), best))
        result = 1;
    return result;
}

bool TWarpShapePerspective::DoMouseMove(const TPointF& JobPt, float, TShiftState)
{
    const TPosVector& J = FWarpShapeData.JobJTM;
    const TPointF d = PtSub(JobPt, FFirstJpt);
    // D is the same movement in pure units. Subtracting two mapped points cancels the origin, so
    // at a job scale of 2 a move by 10 shifts the corner by 5.
    const TPointF D = PtSub(PosVecFromPt(J, JobPt), PosVecFromPt(J, FFirstJpt));
    FFirstJpt = JobPt;
    if (d.X == 0 && d.Y == 0)
        return false;
    if (FActiveNode == 1)
        SetJtmOrigin(PtAdd(J.OriginPt, d));
    else if (FActiveNode >= 2 && FActiveNode <= 5)
        MoveCorner(FActiveNode, D);
    else
        return false;
    // A corner may be dragged into a non-convex position: FWD keeps it, and the warp is the
    // identity until the corners are convex again.
    FCoefs.Valid = false;
    InvalidateGeo();
    return true;
}

void TWarpShapePerspective::Cex_DrawLayers(TGLCanvasEx* Cex, const IMatrix& VM)
{
    if (!Cex)
        return;
    ValidateGeo();
    const TPosVector& J = FWarpShapeData.JobJTM;
    Cex_DrawMesh(Cex, PosVecCompose(J, MatrixObjToPosVec(VM)));
    for (int32_t n = 2; n <= 5; ++n)
        DrawHandleMarker(Cex, VM, PosVecToPt(J, CornerPt(n)), true, n == FHotNode);
    DrawMoveCross(Cex, VM, PosVecToPt(J, PureWarpFunc(100, 100)), FHotNode == 1);
    auto scr = [&](int32_t n) {
        const TPointF p = PosVecToPt(J, CornerPt(n));
        return VM ? VM->toPt(p) : p;
    };
    const uint32_t col = FActiveNode > 0 ? 0xFF0080FF : 0x60004080;
    // Handles are numbered by rows, not around the outline, so its sides are listed as pairs: top,
    // right, left, bottom.
    static const int sides[4][2] = {{2, 3}, {3, 5}, {2, 4}, {4, 5}};
    for (const auto& sd : sides)
        Cex->DrawLine2D(scr(sd[0]), scr(sd[1]), col, 1, dsLongDash);
}
