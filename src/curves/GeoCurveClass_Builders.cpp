// Builders that add whole pieces to a geometry curve: conic lists, boxes, circles, shape paths,
// cubics approximated by conics, contours and curves of other curves, and the direct node append.
#include "curves/GeoCurveClass.h"
#include "curves/QRUtils.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include <algorithm>
#include <cmath>
#include <functional>

namespace {
// Breaks larger shapes down into curve nodes. Conic lists, boxes, circles, path figures and cubics
// become Lineto and Curveto calls, with CloseCurrentContour marking where a contour ends. Copying
// the contours of another curve writes finished nodes into FAppendList instead, and AppendJobCurve
// goes straight to FNodes and clears FValid. The Raw builders take points in the curve's own
// coordinates, the Job forms take them in the frame held in FTM. Cubics go through one shared
// routine that receives the line and curve calls as functions.
const char* const kGeoCurveClassBuildersUnit = "QVSrc\\Legacy\\GeoCurveClass";

// Affine map with the translation in m[4] and m[5]; {2, 0, 0, 3, 10, 20} sends (1, 1) to (12, 23).
// The sums run in double and are rounded to float once.
TPointF MapBy(const TMatrixArray& m, const TPointF& p)
{
    return TPointF(float(double(m[0]) * p.X + double(m[2]) * p.Y + m[4]),
                   float(double(m[1]) * p.X + double(m[3]) * p.Y + m[5]));
}

// t is not clamped: 0 gives a, and values outside 0..1 extrapolate along the line.
TPointF Lerp2(const TPointF& a, const TPointF& b, double t)
{
    return TPointF(float(a.X + (double(b.X) - a.X) * t), float(a.Y + (double(b.Y) - a.Y) * t));
}
} // namespace

// --- Conic splines -------------------------------------------------------------------------------

void TGeoCurve::RawAddQRSpline(const TQRSpline* Q)
{
    if (!Q)
        return;
    // A line sends both of its ends, because the piece need not begin where the curve now stands.
    // Its control point and weight are ignored.
    if (Q->IsLine()) {
        RawLineto(Q->Pta());
        RawLineto(Q->Ptc());
    } else
        RawCurveto(Q->Pta(), Q->Ptb(), Q->Ptc(), Q->w());
}

// Same choice as RawAddQRSpline, for splines whose points are in job coordinates.
void TGeoCurve::JobAddQRSpline(const TQRSpline* Q)
{
    if (!Q)
        return;
    if (Q->IsLine()) {
        JobLineto(Q->Pta());
        JobLineto(Q->Ptc());
    } else
        JobCurveto(Q->Pta(), Q->Ptb(), Q->Ptc(), Q->w());
}

void TGeoCurve::RawAppendQRSplineList(const TQRSplineList& TL, bool AsNewContour, bool DoClose)
{
    // Ends whatever contour is pending, as an open one, so that the list does not continue it.
    if (AsNewContour)
        CloseCurrentContour(false);
    for (const auto& q : TL) {
        // At weight 0.01 the middle of a conic moves only 0.01 / 1.01, about 1%, of the way from
        // the chord's middle to the control point, so anything below that is stored as its chord.
        if (q->IsLine() || double(q->w()) < 0.01) {
            RawLineto(q->Pta());
            RawLineto(q->Ptc());
        } else
            RawCurveto(q->Pta(), q->Ptb(), q->Ptc(), q->w());
    }
    // DoClose counts only together with AsNewContour; otherwise the pieces extend the current
    // contour, which stays open for more.
    if (AsNewContour)
        CloseCurrentContour(DoClose);
}

// Job counterpart of RawAppendQRSplineList, with the same weight limit and the same handling of
// contour ends.
void TGeoCurve::JobAppendQRSplineList(const TQRSplineList& TL, bool AsNewContour, bool DoClose)
{
    if (AsNewContour)
        CloseCurrentContour(false);
    for (const auto& q : TL) {
        if (q->IsLine() || double(q->w()) < 0.01) {
            JobLineto(q->Pta());
            JobLineto(q->Ptc());
        } else
            JobCurveto(q->Pta(), q->Ptb(), q->Ptc(), q->w());
    }
    if (AsNewContour)
        CloseCurrentContour(DoClose);
}

// --- Boxes and circles ---------------------------------------------------------------------------

void TGeoCurve::RawAddBox(const TBounds2D& B)
{
    // Three edges are drawn and the fourth comes from closing the contour. No earlier contour is
    // ended first, so the caller must have finished the previous one.
    RawLineto(TPointF(B.Min.X, B.Min.Y));
    RawLineto(TPointF(B.Max.X, B.Min.Y));
    RawLineto(TPointF(B.Max.X, B.Max.Y));
    RawLineto(TPointF(B.Min.X, B.Max.Y));
    CloseCurrentContour(true);
}

// The corners are laid out in job coordinates, so under a rotated frame the box is upright there
// and tilted in raw space.
void TGeoCurve::JobAddBox(const TBounds2D& B)
{
    JobLineto(TPointF(B.Min.X, B.Min.Y));
    JobLineto(TPointF(B.Max.X, B.Min.Y));
    JobLineto(TPointF(B.Max.X, B.Max.Y));
    JobLineto(TPointF(B.Min.X, B.Max.Y));
    CloseCurrentContour(true);
}

// Four quarter arcs starting at (cx, cy - r), turning the same way as RawAddBox. A negative radius
// swaps the starting point for the opposite one and keeps the turn.
void TGeoCurve::RawAddCircle(const TPointF& Pt, float Radius)
{
    // A zero radius would put all the nodes on one point.
    if (IsZeroUlps(Radius))
        return;
    // The weight of a circular arc is the cosine of half its angle, here cos 45°. For a unit
    // quarter from (0, -1) to (1, 0) the middle is then (0.7071, -0.7071), which lies on the
    // circle.
    constexpr float w = 0.70710677f;
    const double cx = Pt.X, cy = Pt.Y, r = Radius;
    auto P = [](double x, double y) { return TPointF(float(x), float(y)); };
    RawCurveto(P(cx, cy - r), P(cx + r, cy - r), P(cx + r, cy), w);
    RawCurveto(P(cx + r, cy), P(cx + r, cy + r), P(cx, cy + r), w);
    RawCurveto(P(cx, cy + r), P(cx - r, cy + r), P(cx - r, cy), w);
    RawCurveto(P(cx - r, cy), P(cx - r, cy - r), P(cx, cy - r), w);
    CloseCurrentContour(true);
}

// --- Shape paths and cubics ----------------------------------------------------------------------

void TGeoCurve::RawAddPath(const TGPGraphicsPath* aPath)
{
    if (!aPath)
        return;
    TGPRectF r;
    aPath->gpGetBounds(r);
    // The tolerance follows the size of the path: bounds of 300 by 400 have a diagonal of 500 and
    // give 0.1. The floor of 1e-5 keeps it above zero for a path without extent.
    const float MaxErr = float(std::max(std::hypot(double(r.Width), double(r.Height)) / 5000, 1e-5));
    TPointF P[4];
    // k counts the curve points gathered since P[0]; a cubic is complete at 3.
    int k = 0;
    for (int i = 0; i < aPath->Count(); ++i) {
        const TPathPoint& e = aPath->Points(i);
        switch (e.Kind) {
        case TPathPointKind::MoveTo:
        case TPathPointKind::LineTo:
            // A new figure leaves the previous one open unless a Close came first. Nothing is
            // ended at the first element, so that figure continues a contour the curve may already
            // have open.
            if (e.Kind == TPathPointKind::MoveTo && i > 0)
                CloseCurrentContour(false);
            RawLineto(e.Point);
            P[0] = e.Point;
            k = 0;
            break;
        case TPathPointKind::CurveTo:
            P[++k] = e.Point;
            if (k == 3) {
                // A quadratic raised to a cubic has 3*P1 - P0 = 2*Q and 3*P2 - P3 = 2*Q, so the
                // sum divided by 4 gives Q back. With x values 0, 2, 4, 6 this is (6 - 0 + 12 - 6)
                // / 4 = 3.
                const TPointF Q((3.0 * P[1].X - P[0].X + 3.0 * P[2].X - P[3].X) / 4,
                                (3.0 * P[1].Y - P[0].Y + 3.0 * P[2].Y - P[3].Y) / 4);
                // Raises Q to a cubic again; only if both inner points come back is the curve
                // really a quadratic. For the x values above, A is 2 and B is 4.
                const TPointF A = Lerp2(P[0], Q, 2.0 / 3), B = Lerp2(P[3], Q, 2.0 / 3);
                // The limit is squared, so the points may differ by 1e-4. Weight 1 makes the conic
                // a plain parabola.
                if (PtDistSqr(A, P[1]) <= 1e-8 && PtDistSqr(B, P[2]) <= 1e-8)
                    RawCurveto(P[0], Q, P[3], 1.0f);
                else {
                    TCubicBezier bz;
                    for (int j = 0; j < 4; ++j)
                        bz.Pts[j] = P[j];
                    // The coefficients are derived from Pts, so the four points must be in place
                    // first.
                    BzrCalcCoeffs(bz);
                    bz.Valid = true;
                    RawAddBzr(bz, MaxErr);
                }
                // The end becomes the next start, so further curve points chain on without a new
                // MoveTo.
                P[0] = P[3];
                k = 0;
            }
            break;
        case TPathPointKind::Close: CloseCurrentContour(true); break;
        }
    }
}

namespace {
// The conic approximation of one cubic, shared by the raw and the job form.
template <class LineFn, class CurveFn>
void AddBzrPieces(const TCubicBezier& Bz, float MaxErr, LineFn line, CurveFn curve)
{
    const TPointF* P = Bz.Pts;
    // The two quadratic control estimates stay in doubles: their distance decides near MaxErr.
    const double ax = P[0].X + 1.5 * (double(P[1].X) - P[0].X), ay = P[0].Y + 1.5 * (double(P[1].Y) - P[0].Y);
    // For a cubic that is really a quadratic both estimates agree: x values 0, 2, 4, 6 give 3 from
    // either end.
    const double bx = P[3].X + 1.5 * (double(P[2].X) - P[3].X), by = P[3].Y + 1.5 * (double(P[2].Y) - P[3].Y);
    const double err2 = double(MaxErr) * MaxErr;
    // The cubic strays from the parabola through the averaged control point by about a tenth of
    // the gap between the estimates, so a gap within MaxErr is well inside the tolerance.
    if ((ax - bx) * (ax - bx) + (ay - by) * (ay - by) <= err2) {
        curve(P[0], TPointF(float((ax + bx) / 2), float((ay + by) / 2)), P[3], 1.0f);
        return;
    }
    // Shared by the whole cubic, not counted per branch. Once 40 pieces have been examined nothing
    // is split further, which bounds both recursion and output.
    int budget = 40;
    std::function<void(const TCubicBezier&)> step = [&](const TCubicBezier& pc) {
        // A tiny piece emits nothing. The piece after it sends its own start point, which bridges
        // the gap.
        if (BzrIsTiny(pc, MaxErr))
            return;
        --budget;
        const TPointF* Q = pc.Pts;
        // Starting both at err2 makes the flags tell whether a control point lies within MaxErr of
        // the chord. If both do, the cubic does too, since it stays inside the hull of its points.
        // x and y are not used.
        double best1 = err2, best2 = err2;
        float x, y;
        const bool n1 = SegNearestUpdateXY(Q[0].X, Q[0].Y, Q[3].X, Q[3].Y, Q[1].X, Q[1].Y, best1, x, y);
        const bool n2 = SegNearestUpdateXY(Q[0].X, Q[0].Y, Q[3].X, Q[3].Y, Q[2].X, Q[2].Y, best2, x, y);
        if (n1 && n2) {
            line(Q[0], Q[3]);
            return;
        }
        TPointF a, b, c;
        float w;
        if (BzrToQR(pc, a, b, c, w)) {
            // The piece is not flat, but the conic may be a line in disguise: a weight below 0.1
            // (whose fit error reads 0; a loop whose areas cancel) or a control point on the chord
            // (an end tangent along the chord gives its midpoint; a hook). Such a conic is taken
            // only when the budget is used up.
            const float e = QRBzrFitError(a, b, c, w, pc);
            const double cx = double(c.X) - a.X, cy = double(c.Y) - a.Y;
            // h is the chord length times the distance of b from the chord line, so comparing
            // squares needs no root or division. A chord (4, 0) with b 3 above gives 144 > err2 *
            // 16, that is 9 > err2. A chord of no length counts as not curved.
            const double h = cx * (double(b.Y) - a.Y) - cy * (double(b.X) - a.X);
            const bool curved = w >= 0.1f && h * h > err2 * (cx * cx + cy * cy);
            if (budget < 0 || (double(e) <= err2 && curved)) {
                curve(a, b, c, w);
                return;
            }
        }
        // Reached when no conic could be found for the piece; with the budget gone the chord
        // stands in.
        if (budget < 0) {
            line(Q[0], Q[3]);
            return;
        }
        TCubicBezier L, R;
        BzrSplit(pc, 0.5f, L, R);
        // Left before right, so the pieces come out in the order of travel.
        step(L);
        step(R);
    };
    TCubicBezier O[3];
    int n = BzrSplitAtInflexions(Bz, MaxErr, O[0], O[1], O[2]);
    if (n == 0)
        return;
    if (n == 1) {
        // O[0] is also an output of the split, so the source has to be a copy.
        const TCubicBezier one = O[0];
        n = BzrSplitByTurn(one, O[0], O[1], O[2]);
    }
    for (int i = 0; i < n; ++i)
        step(O[i]);
}
} // namespace

// Neither starts nor ends a contour; the caller does that. MaxErr is in the units of the points of
// Bz.
void TGeoCurve::RawAddBzr(const TCubicBezier& Bz, float MaxErr)
{
    AddBzrPieces(
        Bz, MaxErr,
        [this](const TPointF& a, const TPointF& b) {
            RawLineto(a);
            RawLineto(b);
        },
        [this](const TPointF& a, const TPointF& b, const TPointF& c, float w) { RawCurveto(a, b, c, w); });
}

// MaxErr is measured in job units here, because the fit runs on the points before they are
// converted.
void TGeoCurve::JobAddBzr(const TCubicBezier& Bz, float MaxErr)
{
    AddBzrPieces(
        Bz, MaxErr,
        [this](const TPointF& a, const TPointF& b) {
            JobLineto(a);
            JobLineto(b);
        },
        [this](const TPointF& a, const TPointF& b, const TPointF& c, float w) { JobCurveto(a, b, c, w); });
}

// --- Contours and curves -------------------------------------------------------------------------

void TGeoCurve::RawAddContour(const TGeoContour* aContour, const IMatrix& TM)
{
    if (!aContour)
        return;
    CheckUpdate();
    CloseCurrentContour(false);
    // Both indices are inclusive.
    const int32_t n = aContour->EndIndex() - aContour->StartIndex() + 1;
    if (n > 0) {
        FAppendList.reserve(FAppendList.size() + size_t(n));
        // Marks where this contour begins in the append list, so it must be set before the first
        // node is pushed.
        FFirstIndex = int32_t(FAppendList.size());
        const TMatrixArray m = TM ? TM->GetMatrixArray() : TMatrixArray{1, 0, 0, 1, 0, 0};
        for (int32_t i = aContour->StartIndex(); i <= aContour->EndIndex(); ++i) {
            // The whole node is copied. Flags and weight stay valid because an affine map does not
            // change the weight of a conic. Without TM the point is not touched at all, which
            // avoids rounding.
            TCurvePt c = *aContour->GetNode(i);
            if (TM)
                c.Pt = MapBy(m, c.Pt);
            FAppendList.push_back(c);
        }
        // Keeps the last point in step, since the nodes bypass the Lineto and Curveto calls.
        FLP = FAppendList.back().Pt;
    }
    CloseCurrentContour(aContour->IsClosed());
}

void TGeoCurve::JobAddContour(const TGeoContour* aContour, const IMatrix& TM)
{
    // Chains frame, TM and inverse frame, so that TM acts in job coordinates while the nodes stay
    // raw. The frame is the one of this curve, also when the contour belongs to another.
    IMatrix m = PosVecToMatrixObj(FTM);
    if (TM)
        m = TMatrixObj::Create(m, TM);
    m = TMatrixObj::Create(m, PosVecToMatrixObj(PosVecInverse(FTM)));
    RawAddContour(aContour, m);
}

void TGeoCurve::RawAddCurve(const TGeoCurve* Curve, const IMatrix& TM)
{
    if (!Curve)
        return;
    for (int32_t i = 0; i < Curve->ContourCount(); ++i)
        RawAddContour(Curve->GetContour(i), TM);
}

void TGeoCurve::JobAddCurve(const TGeoCurve* Curve, const IMatrix& TM)
{
    if (!Curve)
        return;
    for (int32_t i = 0; i < Curve->ContourCount(); ++i)
        JobAddContour(Curve->GetContour(i), TM);
}

void TGeoCurve::AppendJobCurve(const TGeoCurve* aCurve, const TPosVector* SrcJTM)
{
    if (!aCurve)
        return;
    // Everything from here on is new; only these nodes are mapped below.
    const size_t base = FNodes.size();
    const TCurvePtArray src = aCurve->FNodes; // aCurve may be this curve
    FNodes.insert(FNodes.end(), src.begin(), src.end());
    // The appended nodes belong to no contour yet: the closing EndUpdate rebuilds.
    FValid = false;
    // Maps each point as origin + x * WidthVec + y * HeightVec. Origin (10, 20), vectors (2, 0)
    // and (0, 3) send (1, 1) to (12, 23). Without SrcJTM the points are taken as they are.
    if (SrcJTM) {
        const TPosVector& f = *SrcJTM;
        for (size_t i = base; i < FNodes.size(); ++i) {
            const TPointF p = FNodes[i].Pt;
            FNodes[i].Pt = TPointF(float(f.OriginPt.X + double(p.X) * f.WidthVec.X + double(p.Y) * f.HeightVec.X),
                                   float(f.OriginPt.Y + double(p.X) * f.WidthVec.Y + double(p.Y) * f.HeightVec.Y));
        }
    }
}
