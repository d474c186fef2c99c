// Plain-quadratic segment: intersections, rays, equality, top-segment rules, exit angles and the
// crossing classification at junctions; the record classes and sort orders of the engine.
#include "weld/qseg/curveclass.h"
#include "foundation/base/FloatMath.h"
#include "foundation/geometry/PtMath.h"
#include <algorithm>
#include <cmath>

namespace curveclass {

namespace {
// Finds where two segments meet and decides, at a shared junction, which lies on top and whether
// their contours cross. BuildIntersectionsInto first records end points that touch the other
// segment, then interior crossings, by a method chosen from the line or curve kinds. The
// top-segment rules compare two segments by direction and, when those nearly agree, by shape.
// SegCrossoverCounts builds on them and leaves its result in FWindingDelta and FOverlapCount of
// the segments. Throughout, "exit" means leaving a segment's start and "entry" means arriving at
// its end.
constexpr double kPi = 3.14159265358979323846;
// Taken as a cosine this is an angle of about 0.4 degrees, so only nearly exact alignment passes.
constexpr float kAlignCos = 0.999975f;
using ptmath::PtSame;
inline bool Within(const TPointF& a, const TPointF& b, float tol)
{
    // The tolerance holds for each axis by itself and includes the limit, so two points may differ
    // by tol in both X and Y and still match.
    return std::fabs(double(a.X) - b.X) <= tol && std::fabs(double(a.Y) - b.Y) <= tol;
}
inline TPointF Neg(const TPointF& v) { return {-v.X, -v.Y}; }
// TQSegment::IsSameGeometry, for the crossing search to take in line
inline bool SameGeometry(const TQSegment* a, const TQSegment* b)
{
    if (a->FIsLine != b->FIsLine)
        return false;
    // Start is matched with start, so the same path run in the opposite direction does not count
    // as the same geometry.
    if (!Within(a->FStartPt, b->FStartPt, 10) || !Within(a->FEndPt, b->FEndPt, 10))
        return false;
    return a->FIsLine || Within(a->FCurvePt, b->FCurvePt, 10);
}

// TQSegment::LineClosestTValue (MinDist2 = SnapDist2) of one line asked about several points:
// what its projection takes from the line alone is worked out once, by the same expressions.
struct TLineNearest {
    TPointF A, B;
    TBounds2D Box;
    double DX, DY; // B - A in 64 bits
    float L2;      // the squared length, rounded to 32 bits
    bool Zero;     // L2 is (nearly) zero: the projection gives 2^31

    TLineNearest(const TPointF& a, const TPointF& b, const TBounds2D& box) : A(a), B(b), Box(box)
    {
        const float dx = b.X - a.X, dy = b.Y - a.Y;
        L2 = float(double(dx) * dx + double(dy) * dy);
        Zero = IsZeroUlps(L2);
        DX = double(b.X) - a.X;
        DY = double(b.Y) - a.Y;
    }
    float operator()(const TPointF& p) const
    {
        // The largest distance by which p lies outside the box on one axis. A point further out
        // than twice the snap distance is turned away before the projection; the spare margin
        // leaves near cases to the exact test below.
        const double off = std::max({double(Box.Min.X) - p.X, double(p.X) - Box.Max.X, double(Box.Min.Y) - p.Y,
                                     double(p.Y) - Box.Max.Y});
        if (off > 0 && off * off > 4.0 * double(SnapDist2))
            return -1.0f;
        // A line of no length keeps this value, which the clamp turns into 1, so p is then
        // measured against B.
        float u = 2147483648.0f;
        if (!Zero) {
            const double dot = (double(p.X) - A.X) * DX + (double(p.Y) - A.Y) * DY;
            u = float(dot / L2);
        }
        const float t = std::clamp(u, 0.0f, 1.0f);
        return PtDistSqr(p, PtLerp(A, B, t)) < SnapDist2 ? t : -1.0f;
    }
};

// The parameters are compared exactly, so this catches the same hit found twice, not two hits that
// merely lie close together.
bool HasIntersectionPair(const TIntersectionList& L, float t1, float t2)
{
    for (const auto& p : L)
        if (p->T1 == t1 && p->T2 == t2)
            return true;
    return false;
}

void AddRecord(TIntersectionList& L, TQSegment* s1, TQSegment* s2, float t1, float t2)
{
    // Two segments with a common start give (0, 0) once from Seg2's start and once from this
    // segment's start; the second is dropped here.
    if (!L.empty() && HasIntersectionPair(L, t1, t2))
        return;
    auto r = std::make_unique<TIntersectionPt>();
    r->Seg1 = s1;
    r->Seg2 = s2;
    r->T1 = t1;
    r->T2 = t2;
    L.push_back(std::move(r));
}
} // namespace

// --- Records -------------------------------------------------------------------------------------

TPointF TIntersectionPt::WorkOutPt()
{
    // Exact end points come before evaluated ones, so crossings at a shared end get the very same
    // coordinates. With T1 = 0.4 and T2 = 1 the point is Seg2's end, not Seg1 evaluated at 0.4.
    if (T1 == 0)
        FPt = Seg1->FStartPt;
    else if (T1 == 1)
        FPt = Seg1->FEndPt;
    else if (T2 == 0)
        FPt = Seg2->FStartPt;
    else if (T2 == 1)
        FPt = Seg2->FEndPt;
    else
        FPt = Seg1->Eval(T1);
    FValid = true;
    return FPt;
}

// --- Sort orders ---------------------------------------------------------------------------------

int CompareSkipEntries(const TSortedSkipEntry* a, const TSortedSkipEntry* b)
{
    return a->Jout < b->Jout ? -1 : (a->Jout > b->Jout ? 1 : 0);
}

int CompareSortedSegs(const TSortedSeg* a, const TSortedSeg* b)
{
    // A sort may compare an element with itself, and the rules below would not return 0 for it.
    if (a == b)
        return 0;
    // The limit is 5 degrees in radians. Angles of 1.0 and 1.2 are ordered by value, but 1.00 and
    // 1.05 are too close to trust, so the segment that leaves on top comes first.
    if (std::fabs(double(a->Angle) - b->Angle) > 0.08726646259971647)
        return a->Angle < b->Angle ? -1 : 1;
    return TQSegment::GetTopExitSegsParallel(a->Seg, b->Seg) == a->Seg ? -1 : 1;
}

static int Sgn(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

int CompareBoundsKeys(const TBounds2D& a, const TBounds2D& b)
{
    if (int r = Sgn(double(a.Min.X) - b.Min.X))
        return r;
    if (int r = Sgn(double(a.Min.Y) - b.Min.Y))
        return r;
    if (int r = Sgn(double(a.Max.X) - b.Max.X))
        return r;
    return Sgn(double(a.Max.Y) - b.Max.Y);
}

int CompareSegBounds(const TQSegment* a, const TQSegment* b)
{
    if (a == b)
        return 0;
    return CompareBoundsKeys(a->FBounds, b->FBounds);
}

int CompareCrossingPts(const TCrossingPt* a, const TCrossingPt* b)
{
    // TVal is compared only within one segment, so a sorted list holds each segment's points
    // together in order along it.
    if (int r = IdentityCompare(a->Seg, b->Seg))
        return r;
    return Sgn(double(a->TVal) - b->TVal);
}

int CompareJunctionSegs(const TJunctionSeg* a, const TJunctionSeg* b)
{
    // Entries with the same pair of junctions become neighbours, the unflipped ones ahead of the
    // flipped ones.
    if (a->JL != b->JL)
        return a->JL < b->JL ? -1 : 1;
    if (a->JH != b->JH)
        return a->JH < b->JH ? -1 : 1;
    return int(a->Flipped) - int(b->Flipped);
}

int CompareIntersectionPts(const TIntersectionPt* a, const TIntersectionPt* b)
{
    if (a == b)
        return 0;
    // Both segments must agree before the parameters count, so records of one pair end up
    // together, ordered along Seg1 and then along Seg2.
    if (int r = IdentityCompare(a->Seg1, b->Seg1))
        return r;
    if (int r = IdentityCompare(a->Seg2, b->Seg2))
        return r;
    if (int r = Sgn(double(a->T1) - b->T1))
        return r;
    return Sgn(double(a->T2) - b->T2);
}

// --- Intersections -------------------------------------------------------------------------------

bool TQSegment::PossiblyIntersectNeighbor(const TQSegment* Seg2) const
{
    // Seg2 is taken to start where this segment ends. That common point says nothing, so only the
    // far part of one is tested against the triangle of the other.
    if (!FIsLine && Seg2->FIsLine)
        return PtInTriangleOriented(FStartPt, FCurvePt, FEndPt, Seg2->FEndPt);
    if (!FIsLine && !Seg2->FIsLine)
        return SegMayCrossTriangle(FStartPt, FCurvePt, FEndPt, Seg2->FCurvePt, Seg2->FEndPt);
    if (FIsLine && !Seg2->FIsLine)
        return PtInTriangleOriented(Seg2->FStartPt, Seg2->FCurvePt, Seg2->FEndPt, FStartPt);
    // Two lines joined at an end can meet again only if the second doubles back over the first,
    // hence Seg2's direction is taken reversed.
    return VecsAlignedCos(PtSub(FEndPt, FStartPt), PtSub(Seg2->FStartPt, Seg2->FEndPt), kAlignCos);
}

// Samples Seg2's field at five even steps along this segment and returns the quartic through them,
// lowest power first, whose roots are the crossing parameters. A field of degree two taken along a
// quadratic curve is a quartic in t, so five samples fix it exactly. For samples 0, 0.25, 0.5,
// 0.75, 1 the formulas give c[1] = (12 - 18 + 12 - 3) / 3 = 1 and 0 for the rest, which is f(t) =
// t.
sfloat4 TQSegment::GetFieldFunction(const TQSegment* DstSeg) const
{
    const double f0 = DstSeg->GetFieldValue(FStartPt), f1 = DstSeg->GetFieldValue(Eval(0.25f)),
                 f2 = DstSeg->GetFieldValue(Eval(0.5f)), f3 = DstSeg->GetFieldValue(Eval(0.75f)),
                 f4 = DstSeg->GetFieldValue(FEndPt);
    const double k = 0.3333333333333333;
    sfloat4 c{};
    c[0] = f0;
    c[1] = (-25 * f0 + 48 * f1 - 36 * f2 + 16 * f3 - 3 * f4) * k;
    c[2] = (70 * f0 - 208 * f1 + 228 * f2 - 112 * f3 + 22 * f4) * k;
    c[3] = (-80 * f0 + 288 * f1 - 384 * f2 + 224 * f3 - 48 * f4) * k;
    c[4] = (32 * f0 - 128 * f1 + 192 * f2 - 128 * f3 + 32 * f4) * k;
    return c;
}

// Tests the two ends of each segment against the other. The side whose end it is gets exactly 0 or
// 1 as its parameter, which WorkOutPt and BuildIntersectionsInto compare for equality. A miss is
// -1, so a hit at parameter 0 still passes the t >= 0 test.
void TQSegment::AddEndPtIntersections(TIntersectionList& L, TQSegment* Seg2)
{
    if (FIsLine && Seg2->FIsLine) {
        // two lines (a star's every pair): each line's share of the projections once, in line
        const TLineNearest near1(FStartPt, FEndPt, FBounds), near2(Seg2->FStartPt, Seg2->FEndPt, Seg2->FBounds);
        float t = near1(Seg2->FStartPt);
        if (t >= 0)
            AddRecord(L, this, Seg2, t, 0);
        t = near1(Seg2->FEndPt);
        if (t >= 0)
            AddRecord(L, this, Seg2, t, 1);
        t = near2(FStartPt);
        if (t >= 0)
            AddRecord(L, this, Seg2, 0, t);
        t = near2(FEndPt);
        if (t >= 0)
            AddRecord(L, this, Seg2, 1, t);
        return;
    }
    // With a curve involved the same four tests run in the same order through GetClosestTValue.
    float t = GetClosestTValue(Seg2->FStartPt, SnapDist2);
    if (t >= 0)
        AddRecord(L, this, Seg2, t, 0);
    t = GetClosestTValue(Seg2->FEndPt, SnapDist2);
    if (t >= 0)
        AddRecord(L, this, Seg2, t, 1);
    t = Seg2->GetClosestTValue(FStartPt, SnapDist2);
    if (t >= 0)
        AddRecord(L, this, Seg2, 0, t);
    t = Seg2->GetClosestTValue(FEndPt, SnapDist2);
    if (t >= 0)
        AddRecord(L, this, Seg2, 1, t);
}

// Records a crossing at parameter t of this segment if the point lies within snap distance of
// Other and away from the ends of both. This segment always becomes Seg1 of the record, whatever
// the order in the caller.
void TQSegment::AddIntersectionAt(TIntersectionList& L, double t, TQSegment* Other)
{
    // Rounding may push a root just past an end: 1.00005 is let through and clamped to 1, while
    // 1.002 is refused.
    if (t + 0.0001 < 0 || t > 1.0001)
        return;
    const float tt = float(std::clamp(t, 0.0, 1.0));
    const TPointF P = Eval(tt);
    // Hits close to an end belong to AddEndPtIntersections; recording them here as well would give
    // one meeting point two slightly different parameters.
    if (PtDistSqr(P, FStartPt) < SnapDist2 || PtDistSqr(P, FEndPt) < SnapDist2)
        return;
    float u = -1;
    // u stays -1 when the point is near an end of Other, and the test below then drops it like any
    // other miss.
    if (!(PtDistSqr(P, Other->FStartPt) < SnapDist2) && !(PtDistSqr(P, Other->FEndPt) < SnapDist2))
        u = Other->GetClosestTValue(P, SnapDist2);
    if (u > -1 && !HasIntersectionPair(L, tt, u)) {
        auto r = std::make_unique<TIntersectionPt>();
        r->Seg1 = this;
        r->Seg2 = Other;
        r->T1 = tt;
        r->T2 = u;
        L.push_back(std::move(r));
    }
}

TIntersectionList TQSegment::BuildIntersectionList(TQSegment* Seg2, bool IncludeEndPts)
{
    TIntersectionList L;
    BuildIntersectionsInto(Seg2, IncludeEndPts, L);
    return L;
}

// Replaces the contents of L with the meeting points of the two segments. Without IncludeEndPts
// the checks for overlap, for neighbouring chains and for end points are all skipped, and only
// interior crossings are sought.
void TQSegment::BuildIntersectionsInto(TQSegment* Seg2, bool IncludeEndPts, TIntersectionList& L)
{
    L.clear();
    if (IncludeEndPts) {
        // Segments on top of each other have no single crossing point. The overlap is counted on
        // both instead, and L stays empty.
        if (SameGeometry(this, Seg2)) {
            ++FOverlapCount;
            ++Seg2->FOverlapCount;
            return;
        }
        // Two chains run over the same path here: this segment matches P and FNext matches Seg2.
        // So Seg2 merely continues this segment along the shared path, and their common end is no
        // crossing.
        TQSegment* P = Seg2->FPrev;
        if (P && P != this && Seg2 != FNext && SameGeometry(this, P) && FNext && SameGeometry(FNext, Seg2))
            return;
        // The same case seen from the other side, with Seg2 lying one step before this segment.
        TQSegment* S = Seg2->FNext;
        if (S && S != this && Seg2 != FPrev && SameGeometry(this, S) && FPrev && SameGeometry(FPrev, Seg2))
            return;
        AddEndPtIntersections(L, Seg2);
        if (FIsLine && Seg2->FIsLine && L.size() == 2) {
            auto pairs01 = [](float a, float b) { return (a == 0 && b == 1) || (a == 1 && b == 0); };
            if (pairs01(L[0]->T1, L[1]->T1) || pairs01(L[0]->T2, L[1]->T2))
                return;
        }
    }
    // Two straight lines cross at one point at most, so an end point already recorded settles the
    // pair.
    if (FIsLine && Seg2->FIsLine) {
        // IntersectRay of a line (SegIntersectParamsD of Seg2's ends and this line's), in line
        if (!L.empty())
            return;
        const TPointF &a = Seg2->FStartPt, &b = Seg2->FEndPt;
        const double rx = double(b.X) - a.X, ry = double(b.Y) - a.Y, sx = double(FEndPt.X) - FStartPt.X,
                     sy = double(FEndPt.Y) - FStartPt.Y;
        // A determinant near zero means parallel lines, which have no single crossing and would
        // make the divisions below blow up.
        const double det = rx * sy - sx * ry;
        if (std::fabs(det) < 1e-20)
            return;
        const double qx = double(FStartPt.X) - a.X, qy = double(FStartPt.Y) - a.Y;
        // t runs along Seg2 and u along this line. For Seg2 from (0, 0) to (10, 0) and this line
        // from (5, -5) to (5, 5), det is 100 and both t and u come to 0.5.
        const double t = (qx * sy - sx * qy) / det, u = (qx * ry - rx * qy) / det;
        if (t >= 0 && t <= 1 && u >= 0 && u <= 1)
            AddIntersectionAt(L, u, Seg2);
        return;
    }
    if (FIsLine != Seg2->FIsLine) {
        // A line meets a quadratic at two points at most, so two end point hits leave nothing to
        // find.
        if (L.size() == 2)
            return;
        TQSegment* curve = FIsLine ? Seg2 : this;
        TQSegment* line = FIsLine ? this : Seg2;
        // One hit at an end of the curve, with the line parallel to the tangent there, is a touch.
        // It uses up both roots, and searching on could report the same point again with a
        // slightly different parameter.
        if (L.size() == 1) {
            const float tc = (curve == this) ? L[0]->T1 : L[0]->T2;
            const TPointF ld = PtSub(line->FEndPt, line->FStartPt);
            if (tc == 0 && VecsParallelCos(ld, curve->GetExitGradient(), kAlignCos))
                return;
            if (tc == 1 && VecsParallelCos(ld, curve->GetEntryGradient(), kAlignCos))
                return;
        }
        double t1, t2;
        // The curve is solved against the whole line; AddIntersectionAt then discards points
        // beyond the line's ends, since they are not near it. These records have the curve as Seg1
        // even when it was passed as Seg2, so read T1 together with Seg1.
        curve->IntersectRay(line->FStartPt, line->FEndPt, t1, t2);
        if (t1 >= 0)
            curve->AddIntersectionAt(L, t1, line);
        if (t2 >= 0)
            curve->AddIntersectionAt(L, t2, line);
        return;
    }
    const sfloat4 c = GetFieldFunction(Seg2);
    sfloat4 roots{};
    const int n = QuarticRootsInUnitRange(c, roots);
    // The window is deliberately wider than needed; AddIntersectionAt makes the final decision
    // with its much tighter limits.
    for (int i = 0; i < n; ++i)
        if (roots[i] > -0.1 && roots[i] < 1.1)
            AddIntersectionAt(L, roots[i], Seg2);
}

// --- Rays ------------------------------------------------------------------------------------------

bool TQSegment::IntersectRay(const TPointF& Pt1, const TPointF& Pt2, double& T1, double& T2) const
{
    // -1 marks a missing hit: T2 keeps it when there is one crossing, and both keep it when there
    // is none.
    T1 = T2 = -1;
    if (FIsLine) {
        double t, u;
        if (SegIntersectParamsD(Pt1, Pt2, FStartPt, FEndPt, t, u)) {
            T1 = u;
            return true;
        }
        return false;
    }
    const double dx = double(Pt2.X) - Pt1.X, dy = double(Pt2.Y) - Pt1.Y;
    // Putting the curve's polynomial into the line's equation leaves a quadratic in t whose
    // coefficients are the cross products of its own coefficients with the line's direction. Pt1
    // is subtracted from the constant term only.
    auto cross = [&](double vx, double vy) { return vy * dx - vx * dy; };
    double roots[2];
    const int n = SolveQuadratic(cross(double(CoefCx()) - Pt1.X, double(CoefCy()) - Pt1.Y), cross(CoefBx(), CoefBy()),
                                 cross(CoefAx(), CoefAy()), roots);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (roots[i] < 0 || roots[i] > 1)
            continue;
        if (kept == 0)
            T1 = roots[i];
        else
            T2 = roots[i];
        ++kept;
    }
    // Callers may rely on T1 being the earlier of two hits along the curve.
    if (kept == 2 && T1 > T2)
        std::swap(T1, T2);
    return T1 >= 0;
}

// Picks the hit nearest to Pt1 and returns its parameter on this segment, or -1 with aPt and
// SqrDist left untouched.
float TQSegment::IntersectRayOnce(const TPointF& Pt1, const TPointF& Pt2, TPointF& aPt, double& SqrDist) const
{
    double t1, t2;
    IntersectRay(Pt1, Pt2, t1, t2);
    if (t1 < 0)
        return -1;
    const TPointF p1 = Eval(float(t1));
    const double d1 = PtDistSqr(p1, Pt1);
    // Larger than a real squared distance is expected to be, so a lone hit wins the comparison
    // below.
    double d2 = 1e20;
    TPointF p2{};
    if (t2 >= 0) {
        p2 = Eval(float(t2));
        d2 = PtDistSqr(p2, Pt1);
    }
    if (d2 < d1) {
        aPt = p2;
        SqrDist = d2;
        return float(t2);
    }
    aPt = p1;
    SqrDist = d1;
    return float(t1);
}

// Solves as IntersectRay does but keeps parameters outside 0 to 1, as if the segment went on past
// its ends. With a single solution, T1 and T2 are equal.
bool TQSegment::ExtendToRay(const TPointF& Pt1, const TPointF& Pt2, double& T1, double& T2) const
{
    T1 = T2 = -1;
    if (FIsLine) {
        double t, u;
        if (!LineIntersectParamsD(Pt1, Pt2, FStartPt, FEndPt, t, u))
            return false;
        T1 = T2 = u;
        return true;
    }
    const double dx = double(Pt2.X) - Pt1.X, dy = double(Pt2.Y) - Pt1.Y;
    auto cross = [&](double vx, double vy) { return vy * dx - vx * dy; };
    const double g = cross(CoefBx(), CoefBy()), a = cross(CoefAx(), CoefAy()),
                 c = cross(double(CoefCx()) - Pt1.X, double(CoefCy()) - Pt1.Y);
    const double disc = g * g - 4 * a * c;
    if (disc < 0)
        return false;
    // The sign is chosen so that g and the root add up rather than cancel, which keeps the smaller
    // solution accurate. For a = 1, g = -3, c = 2 the root is 1 and q is 2, giving T1 = 2 / 2 = 1
    // and T2 = 2 / 1 = 2.
    const double q = g < 0 ? -0.5 * (g - std::sqrt(disc)) : -0.5 * (g + std::sqrt(disc));
    if (std::fabs(q) < 1e-10)
        return false;
    T1 = c / q;
    // Without a squared term the equation is linear and has one solution, which stands for both;
    // dividing by a would fail.
    T2 = std::fabs(a) < 1e-10 ? T1 : q / a;
    return true;
}

// On success T1 and T2 are positions along Pt1 to Pt2 in rising order, not parameters of this
// segment. After a false result they may hold intermediate values and must not be read.
bool TQSegment::RayIntersects(const TPointF& Pt1, const TPointF& Pt2, double& T1, double& T2) const
{
    if (!ExtendToRay(Pt1, Pt2, T1, T2))
        return false;
    // Solutions before the start are moved to 2, past the end, so the swap brings a usable one to
    // the front. With -0.3 and 0.6 they become 2 and 0.6, then 0.6 and 2, and only the first is
    // projected.
    if (T1 < 0)
        T1 = 2;
    if (T2 < 0)
        T2 = 2;
    if (T1 > T2)
        std::swap(T1, T2);
    if (T1 > 1)
        return false;
    const double p1 = PtProjectParam(Pt1, Pt2, Eval(float(T1)));
    if (T2 <= 1) {
        const double p2 = PtProjectParam(Pt1, Pt2, Eval(float(T2)));
        T1 = std::min(p1, p2);
        T2 = std::max(p1, p2);
    } else {
        T1 = T2 = p1;
    }
    return true;
}

bool TQSegment::RayHitsSeg(const TPointF& Pt1, const TPointF& Pt2, double& T) const
{
    T = -1;
    // A ray that starts at one of this segment's ends would hit it at once, so such segments do
    // not count.
    if (PtDistSqr(Pt1, FStartPt) < SnapDist2 || PtDistSqr(Pt1, FEndPt) < SnapDist2)
        return false;
    bool found = false;
    // Ends close to the ray are tried before the curve itself, so a ray through a junction is
    // caught even where rounding makes it slip past both neighbours. The smaller position wins if
    // both ends are close.
    for (const TPointF& e : {FStartPt, FEndPt}) {
        if (PtLineDistSqr(Pt1, Pt2, e) < SnapDist2) {
            const double p = PtProjectParam(Pt1, Pt2, e);
            if (!found || p < T)
                T = p;
            found = true;
        }
    }
    if (found)
        return true;
    double t1, t2;
    if (RayIntersects(Pt1, Pt2, t1, t2)) {
        T = t1;
        return true;
    }
    return false;
}

// --- Geometric comparisons -----------------------------------------------------------------------

bool TQSegment::IsSameGeometry(const TQSegment* aSeg) const { return SameGeometry(this, aSeg); }

bool TQSegment::IsEqualSeg(const TQSegment* aSeg) const
{
    // Only the shape is compared here: two lines always pass, so callers have to match the end
    // points themselves.
    if (FIsLine && aSeg->FIsLine)
        return true;
    return !FIsLine && !aSeg->FIsLine && Within(FCurvePt, aSeg->FCurvePt, 10);
}

bool TQSegment::IsDifferentFrom(const TQSegment* aValidSeg) const
{
    if (aValidSeg == this)
        return false;
    return !(PtSame(FStartPt, aValidSeg->FStartPt) && PtSame(FEndPt, aValidSeg->FEndPt) && IsEqualSeg(aValidSeg));
}

bool TQSegment::IsDifferentFromReverse(const TQSegment* aReverseSeg) const
{
    if (aReverseSeg == this)
        return false;
    // The ends are compared crosswise, because the other segment runs the opposite way.
    return !(PtSame(FStartPt, aReverseSeg->FEndPt) && PtSame(FEndPt, aReverseSeg->FStartPt) &&
             IsMirrorSeg(aReverseSeg));
}

// The non-degenerate stand-ins of a and b (b may be nil); false where either has none.
static bool NonDegenPair(TQSegment* a, TQSegment* b, TQSegment*& s1, TQSegment*& s2)
{
    // Both outputs are written even on failure and may be null then, so they are valid only after
    // a true result.
    s1 = a->GetNonDegen();
    s2 = b ? b->GetNonDegen() : nullptr;
    return s1 && s2;
}

bool TQSegment::IsCrossingMirror(TQSegment* aSeg)
{
    // A segment is not its own reverse; the two equality tests below answer true for this same
    // case.
    if (aSeg == this)
        return false;
    TQSegment *s1, *s2;
    if (!NonDegenPair(this, aSeg, s1, s2))
        return false;
    // The two meet at the junction; only the far ends and the shapes decide.
    return PtSame(s1->FStartPt, s2->FEndPt) && s1->IsMirrorSeg(s2);
}

bool TQSegment::IsCrossingEqualSeg(TQSegment* aSeg)
{
    if (aSeg == this)
        return true;
    TQSegment *s1, *s2;
    if (!NonDegenPair(this, aSeg, s1, s2))
        return false;
    // Only the starts and shapes are compared, whereas IsEqualValidSeg also requires the ends to
    // match.
    return PtSame(s1->FStartPt, s2->FStartPt) && s1->IsEqualSeg(s2);
}

bool TQSegment::IsEqualValidSeg(TQSegment* aSeg)
{
    if (aSeg == this)
        return true;
    TQSegment *s1, *s2;
    if (!NonDegenPair(this, aSeg, s1, s2))
        return false;
    return PtSame(s1->FStartPt, s2->FStartPt) && PtSame(s1->FEndPt, s2->FEndPt) && s1->IsEqualSeg(s2);
}

// --- Direction tests -----------------------------------------------------------------------------

bool TQSegment::AreSegmentsHeadOn(const TQSegment* Seg1, const TQSegment* Seg2)
{
    // Each direction is taken from the entry point to the end, and the second is reversed, so this
    // holds when the two arrive from opposite sides. The next three tests use the same pattern for
    // departures and for equal directions.
    return VecsAlignedCos(PtSub(Seg1->FEndPt, Seg1->GetEntryPt()), PtSub(Seg2->GetEntryPt(), Seg2->FEndPt), kAlignCos);
}

bool TQSegment::AreSegmentsHeadOnAway(const TQSegment* Seg1, const TQSegment* Seg2)
{
    return VecsAlignedCos(PtSub(Seg1->FStartPt, Seg1->GetExitPt()), PtSub(Seg2->GetExitPt(), Seg2->FStartPt),
                          kAlignCos);
}

bool TQSegment::AreEntrySegmentsParallel(const TQSegment* Seg1, const TQSegment* Seg2)
{
    return VecsAlignedCos(PtSub(Seg1->FEndPt, Seg1->GetEntryPt()), PtSub(Seg2->FEndPt, Seg2->GetEntryPt()), kAlignCos);
}

bool TQSegment::AreExitSegmentsParallel(const TQSegment* Seg1, const TQSegment* Seg2)
{
    return VecsAlignedCos(PtSub(Seg1->GetExitPt(), Seg1->FStartPt), PtSub(Seg2->GetExitPt(), Seg2->FStartPt),
                          kAlignCos);
}

// --- Top-segment rules ---------------------------------------------------------------------------

static double Bulge(const TQSegment* s)
{
    if (s->FIsLine)
        return 0;
    // The signed area left once the chord's share is removed; its sign tells the side on which the
    // curve bulges.
    return double(s->SignedArea()) - PtSignedArea(s->FStartPt, s->FEndPt);
}

// Decides which of two segments leaving a common start in nearly the same direction is on top. The
// side of each far end against the other's chord gives a first answer, which is overruled where
// that end lies inside the other's bulge. For two lines both bulges are 0 and nothing is inside,
// so Seg2 wins if s <= 0 and Seg1 otherwise.
TQSegment* TQSegment::GetTopEffectiveSeg(TQSegment* Seg1, TQSegment* Seg2)
{
    const double b1 = Bulge(Seg1), b2 = Bulge(Seg2);
    // With the ends under 10 units apart their side is unreliable, so the larger signed area
    // decides; a tie goes to Seg2.
    if (PtDistSqr(Seg1->FEndPt, Seg2->FEndPt) < 100)
        return double(Seg1->SignedArea()) - Seg2->SignedArea() > 0 ? Seg1 : Seg2;
    const double s = PtSideOfLine(Seg1->FStartPt, Seg1->FEndPt, Seg2->FEndPt);
    const bool L = s <= 0;
    // True when Seg2's end lies on the side towards which Seg1 bulges and within its curve, so
    // that the chord alone would give the wrong order.
    const bool in1 = !Seg1->FIsLine && s * b1 <= 0 && Seg1->GetFieldValue(Seg2->FEndPt) < 0;
    const double s2 = PtSideOfLine(Seg2->FStartPt, Seg2->FEndPt, Seg1->FEndPt);
    const bool in2 = !Seg2->FIsLine && s2 * b2 <= 0 && Seg2->GetFieldValue(Seg1->FEndPt) < 0;
    // Bulges to the same side, or at least one straight segment: either end may lie inside the
    // other's curve, and that reverses the plain answer.
    if (b1 * b2 >= 0) {
        if (b1 < 0 || b2 < 0) {
            if (L)
                return in2 ? Seg1 : Seg2;
            return in1 ? Seg2 : Seg1;
        }
        if (L)
            return in1 ? Seg1 : Seg2;
        return in2 ? Seg2 : Seg1;
    }
    // The bulges point to opposite sides from here on, so the sign of one of them often settles
    // the matter without the inside tests.
    if (L) {
        if (b2 >= 0)
            return Seg2;
        if (in2)
            return Seg1;
        return in1 ? Seg1 : Seg2;
    }
    if (b1 >= 0)
        return Seg1;
    if (in1)
        return Seg2;
    return in2 ? Seg2 : Seg1;
}

TQSegment* TQSegment::GetTopExitSegs(TQSegment* Seg1, TQSegment* Seg2)
{
    // Null means there is no order: different starts, a degenerate segment, or exact opposite
    // directions further down. Callers that compare the result with one segment thereby read it as
    // "not on top".
    if (!PtSame(Seg1->FStartPt, Seg2->FStartPt) || Seg1->FIsDegen || Seg2->FIsDegen)
        return nullptr;
    const TPointF x1 = Seg1->GetExitPt(), x2 = Seg2->GetExitPt();
    // Within 5 degrees the directions cannot be trusted to tell the two apart, so the whole shapes
    // are compared.
    if (VecsAlignedDeg(PtSub(x1, Seg1->FStartPt), PtSub(x2, Seg2->FStartPt), 5))
        return GetTopEffectiveSeg(Seg1, Seg2);
    if (AreSegmentsHeadOnAway(Seg1, Seg2))
        return nullptr;
    return PtLeftOfLine(Seg1->FStartPt, x1, x2) ? Seg1 : Seg2;
}

TQSegment* TQSegment::GetTopEntrySegs(TQSegment* Seg1, TQSegment* Seg2)
{
    // Unlike GetTopExitSegs this never yields null; a degenerate segment makes Seg1 the answer.
    if (Seg1->FIsDegen || Seg2->FIsDegen)
        return Seg1;
    return GetTopEntrySegsParallel(Seg1, Seg2);
}

TQSegment* TQSegment::GetTopEntrySegsParallel(TQSegment* Seg1, TQSegment* Seg2)
{
    // Reversing turns two arrivals into two departures, for which the rule exists. It also swaps
    // top and bottom, so the winner among the copies means the other original.
    TSegPtr r1 = Seg1->ReverseCopy(), r2 = Seg2->ReverseCopy();
    return GetTopEffectiveSeg(r1.get(), r2.get()) == r1.get() ? Seg2 : Seg1;
}

TQSegment* TQSegment::GetTopEntryReverseSegs(TQSegment* Seg1, TQSegment* Seg2R)
{
    TSegPtr c = Seg2R->ReverseCopy();
    TQSegment* r = GetTopEntrySegs(Seg1, c.get());
    // The copy is freed on return, so a result that points to it is replaced by the caller's own
    // segment.
    return r == c.get() ? Seg2R : r;
}

TQSegment* TQSegment::GetTopExitReverseSegs(TQSegment* Seg1, TQSegment* Seg2R)
{
    TSegPtr c = Seg2R->ReverseCopy();
    TQSegment* r = GetTopExitSegs(Seg1, c.get());
    // A null from GetTopExitSegs passes through unchanged, as it never equals the copy.
    return r == c.get() ? Seg2R : r;
}

// Orders two segments arriving at Pt1 by their angle from the reversed ray. Rev2 says that Seg2
// runs the other way and is to be judged by a reversed copy, though the result is always Seg1 or
// Seg2 itself.
TQSegment* TQSegment::GetTopEntryRaySegs(TQSegment* Seg1, TQSegment* Seg2, const TPointF& Pt1, const TPointF& Pt2,
                                         bool Rev2)
{
    TSegPtr copy = Rev2 ? Seg2->ReverseCopy() : nullptr;
    TQSegment* s2 = Rev2 ? copy.get() : Seg2;
    const TPointF e1 = Seg1->GetEntryPt(), e2 = s2->GetEntryPt();
    if (VecsAlignedDeg(PtSub(Pt1, e1), PtSub(Pt1, e2), 5)) {
        TQSegment* r = GetTopEntrySegsParallel(Seg1, s2);
        return r == s2 ? Seg2 : r;
    }
    const TPointF r = PtSub(Pt1, Pt2);
    const float a = PtAngleBetween(r, PtSub(e1, Pt1)), b = PtAngleBetween(r, PtSub(e2, Pt1));
    // Equal angles give Seg2.
    return a > b ? Seg1 : Seg2;
}

// The counterpart for departures from Pt2, measured from the forward ray, so here the smaller
// angle is on top: 0.2 for Seg1 against 1.0 for Seg2 gives Seg1.
TQSegment* TQSegment::GetTopExitRaySegs(TQSegment* Seg1, TQSegment* Seg2, const TPointF& Pt1, const TPointF& Pt2,
                                        bool Rev2)
{
    TSegPtr copy = Rev2 ? Seg2->ReverseCopy() : nullptr;
    TQSegment* s2 = Rev2 ? copy.get() : Seg2;
    const TPointF x1 = Seg1->GetExitPt(), x2 = s2->GetExitPt();
    if (VecsAlignedDeg(PtSub(x1, Pt2), PtSub(x2, Pt2), 5)) {
        TQSegment* r = GetTopExitSegsParallel(Seg1, s2);
        return r == s2 ? Seg2 : r;
    }
    const TPointF r = PtSub(Pt2, Pt1);
    const float a = PtAngleBetween(r, PtSub(x1, Pt2)), b = PtAngleBetween(r, PtSub(x2, Pt2));
    return b > a ? Seg1 : Seg2;
}

// Tells whether this segment's arrival at the junction is on top of aSeg's. With no valid segment
// to compare, the answer is true.
bool TQSegment::IsOnTop(TQSegment* aSeg)
{
    if (aSeg == this)
        return true;
    TQSegment* l1 = GetValidLeft();
    TQSegment* l2 = aSeg ? aSeg->GetValidLeft() : nullptr;
    if (!l1 || !l2)
        return true;
    TPointF e1 = l1->GetEntryPt(), e2 = l2->GetEntryPt();
    const TPointF J = FEndPt;
    // Almost equal arrival directions leave the side test to rounding, so the start points further
    // back are used instead.
    if (VecsAlignedCos(PtSub(J, e1), PtSub(J, e2), kAlignCos)) {
        e1 = l1->FStartPt;
        e2 = l2->FStartPt;
    }
    return PtLeftOfLine(e1, J, e2);
}

// --- Exit angles ---------------------------------------------------------------------------------

float TQSegment::GetSegExitAngle(TQSegment* SegIn, float SnapTol)
{
    float a = PtAngleBetween(SegIn->GetEntryGradient(), PtSub(GetExitPt(), FStartPt));
    // Rounding to multiples of SnapTol makes nearly equal angles tie: 0.37 with a tolerance of 0.1
    // becomes 0.4. Zero switches it off.
    if (SnapTol != 0)
        a = float(std::nearbyint(a / SnapTol) * SnapTol);
    // Straight back is both pi and -pi, and rounding would pick the sign. The top rule picks it
    // instead, which puts the segment firmly at one end of the order.
    if (std::fabs(std::fabs(double(a)) - kPi) <= 1e-6)
        a = (GetTopEntryReverseSegs(SegIn, this) == this) ? -3.1415927f : float(kPi);
    return a;
}

float TQSegment::GetRayExitAngle(const TPointF& v0) const
{
    const float a = PtAngleBetween(v0, PtSub(GetExitPt(), FStartPt));
    // The same ambiguity, settled by the side of the far end; if the test fails, the angle keeps
    // the sign it came with.
    if (std::fabs(std::fabs(double(a)) - kPi) <= 1e-6 && PtDot(PtPerp(v0), PtSub(FEndPt, FStartPt)) >= 0)
        return float(kPi);
    return a;
}

// --- Crossing classification ---------------------------------------------------------------------

bool TQSegment::SegCrossoverCounts(TQSegment* Seg1, TQSegment* Seg2)
{
    // Seg1 and Seg2 lead into the junction and their FNext lead out of it. The result is true if
    // deltas were added to the outgoing segments; these accumulate, so a caller has to clear them
    // before starting another pair.
    TQSegment* Ain = ValidLeftOf(Seg1);
    TQSegment* Bin = ValidLeftOf(Seg2);
    TQSegment* Aout = Seg1 ? ValidRightOf(Seg1->FNext) : nullptr;
    TQSegment* Bout = Seg2 ? ValidRightOf(Seg2->FNext) : nullptr;
    if (!Ain || !Bin || !Aout || !Bout)
        return false;
    // A contour that turns straight back on itself here has no two sides to cross between.
    if (Ain->IsCrossingMirror(Aout) || Bin->IsCrossingMirror(Bout))
        return false;
    bool result = false;
    // A full crossing counts 2, and each end of a shared stretch counts 1. If A is on top where
    // the paths join, it gets 1; if it is below where they part, it gets 1 more, 2 in all. If it
    // parts on top it gets -1 and the sum is 0, a mere touch.
    auto delta = [&](int a, int b) {
        Aout->FWindingDelta += a;
        Bout->FWindingDelta += b;
        result = true;
    };
    auto overlap = [](TQSegment* x, TQSegment* y) {
        x->FOverlapCount = 1;
        y->FOverlapCount = 1;
    };
    const TPointF J = Ain->FEndPt;
    const TPointF EA = Ain->GetEntryPt(), EB = Bin->GetEntryPt();
    const TPointF XA = Aout->GetExitPt(), XB = Bout->GetExitPt();
    const bool entriesEqual = !Ain->IsDifferentFrom(Bin);
    const bool exitsEqual = !Aout->IsDifferentFrom(Bout);
    if (entriesEqual) {
        overlap(Ain, Bin);
        // The contours were together before the junction and stay together after it, so nothing
        // changes.
        if (exitsEqual) {
            overlap(Aout, Bout);
            return false;
        }
        if (GetTopExitRaySegs(Aout, Bout, EA, J, false) == Aout)
            delta(-1, 1);
        else
            delta(1, -1);
        return result;
    }
    if (exitsEqual) {
        overlap(Aout, Bout);
        if (GetTopEntryRaySegs(Ain, Bin, J, XA, false) == Ain)
            delta(1, -1);
        else
            delta(-1, 1);
        return result;
    }
    // B leaves along the path by which A arrived, so the shared stretch is run in opposite
    // directions; B's incoming segment then acts as its way out.
    if (Ain->IsCrossingMirror(Bout)) {
        overlap(Ain, Bout);
        if (Bin->IsCrossingMirror(Aout)) {
            overlap(Bin, Aout);
            return false;
        }
        if (GetTopExitRaySegs(Aout, Bin, EA, J, true) == Aout)
            delta(1, -1);
        else
            delta(-1, 1);
        return result;
    }
    if (Bin->IsCrossingMirror(Aout)) {
        overlap(Bin, Aout);
        if (GetTopExitRaySegs(Bout, Ain, EB, J, true) == Bout)
            delta(-1, 1);
        else
            delta(1, -1);
        return result;
    }
    // Four separate arms meet here. Each cosine is taken against A's incoming direction, and a
    // negative one means the arm lies back on the side A came from. That decides whether an arm is
    // compared with Ain or with Aout.
    const TPointF u = PtSub(J, EA);
    const float cA = PtCosAngle(u, PtSub(XA, J)), c = PtCosAngle(u, PtSub(EB, J)), e = PtCosAngle(u, PtSub(XB, J));
    auto Tin = [](TQSegment* x, TQSegment* y) { return GetTopEntrySegs(x, y) == x; };
    auto TinR = [](TQSegment* x, TQSegment* y) { return GetTopEntryReverseSegs(x, y) == x; };
    auto Tout = [](TQSegment* x, TQSegment* y) { return GetTopExitSegs(x, y) == x; };
    // f and g tell on which side of A the two arms of B lie. Equal values mean B stays on one
    // side, so no delta is added.
    auto pair = [&](bool f, bool g) {
        if (f != g) {
            if (f)
                delta(2, -2);
            else
                delta(-2, 2);
        }
    };
    if (cA < 0 && c < 0) {
        // A turns back sharply, and f holds when Bin lies in the narrow corner between its arms. B
        // crosses if just one of its arms is in there; a Bout with e >= 0 is outside, so f alone
        // decides.
        const bool f = Tin(Ain, Bin) && TinR(Bin, Aout);
        if (e < 0)
            pair(f, TinR(Ain, Bout) && Tout(Aout, Bout));
        else if (f)
            delta(2, -2);
    } else if (cA < 0) {
        // Bin is outside the narrow corner in this case, so B crosses only when Bout lies inside
        // it.
        if (e < 0 && TinR(Ain, Bout) && Tout(Aout, Bout))
            delta(-2, 2);
    } else if (c < 0) {
        const bool f = Tin(Ain, Bin);
        if (e < 0)
            pair(f, TinR(Ain, Bout));
        else
            pair(f, Tout(Aout, Bout));
    } else {
        // Bin comes from ahead of A, so it is compared with Aout as though it were leaving, which
        // is why it is reversed.
        const bool f = GetTopExitRaySegs(Aout, Bin, EA, J, true) == Aout;
        if (e < 0) {
            const bool g = TinR(Ain, Bout);
            if (f != g) {
                if (g)
                    delta(-2, 2);
                else
                    delta(2, -2);
            }
        } else {
            pair(f, GetTopExitRaySegs(Aout, Bout, EA, J, false) == Aout);
        }
    }
    return result;
}

bool TQSegment::SimpleCrossover(TQSegment* aSeg)
{
    TQSegment* Ain = GetValidLeft();
    TQSegment* Bin = ValidLeftOf(aSeg);
    TQSegment* Aout = ValidRightOf(FNext);
    TQSegment* Bout = aSeg ? ValidRightOf(aSeg->FNext) : nullptr;
    // When one incoming segment is the other's outgoing one, the two are consecutive parts of a
    // single path and cannot cross here.
    if (!Ain || !Bin || !Aout || !Bout || Ain == Bout || Bin == Aout)
        return false;
    // No angles are looked at: it is enough that the paths differ both before and after the
    // junction.
    return Ain->IsDifferentFrom(Bin) && Aout->IsDifferentFrom(Bout);
}

bool TQSegment::SimpleCrossoverTest(TQSegment* aSeg)
{
    TQSegment* Ain = GetValidLeft();
    TQSegment* Bin = ValidLeftOf(aSeg);
    TQSegment* Aout = ValidRightOf(FNext);
    TQSegment* Bout = aSeg ? ValidRightOf(aSeg->FNext) : nullptr;
    if (!Ain || !Bin || !Aout || !Bout || Ain == Bout || Bin == Aout)
        return false;
    if (Ain->IsCrossingMirror(Aout) || Bin->IsCrossingMirror(Bout))
        return false;
    if (Ain->IsCrossingMirror(Bout) || Bin->IsCrossingMirror(Aout))
        return true;
    const TPointF J = Ain->FEndPt;
    TPointF EA = Ain->GetEntryPt(), EB = Bin->GetEntryPt();
    // Nearly equal tangents cannot tell the arms apart, so curves are represented by their far
    // ends instead. Lines keep their points.
    if (VecsAlignedCos(PtSub(J, EA), PtSub(J, EB), kAlignCos)) {
        if (!Ain->FIsLine)
            EA = Ain->FStartPt;
        if (!Bin->FIsLine)
            EB = Bin->FStartPt;
    }
    TPointF XA = Aout->GetExitPt(), XB = Bout->GetExitPt();
    if (VecsAlignedCos(PtSub(XA, J), PtSub(XB, J), kAlignCos)) {
        if (!Aout->FIsLine)
            XA = Aout->FEndPt;
        if (!Bout->FIsLine)
            XB = Bout->FEndPt;
    }
    if (VecsAlignedCos(PtSub(J, XA), PtSub(J, EB), kAlignCos) || VecsAlignedCos(PtSub(J, XB), PtSub(J, EA), kAlignCos))
        return true;
    // B crosses A when exactly one of its arms lies in the corner formed by A's arms.
    const bool s1 = PtInCorner(EA, J, XA, EB), s2 = PtInCorner(EA, J, XA, XB);
    if (s1 != s2)
        return true;
    const bool s3 = PtInCorner(EA, J, XB, EB), s4 = PtInCorner(EA, J, XB, XA);
    // Reached only with s1 equal to s2, so the result is true just when all four corner tests came
    // out false.
    return s3 == s4 && !s1 && !s3;
}

// Walks both paths backwards in step until their segments differ and returns that pair through the
// arguments, which stay as they were on a false result.
bool TQSegment::GetUniqueEntrySegs(TQSegment*& SegAIn, TQSegment*& SegBIn)
{
    TQSegment* a = ValidLeftOf(SegAIn);
    TQSegment* b = ValidLeftOf(SegBIn);
    if (!a || !b)
        return false;
    TQSegment *a0 = a, *b0 = b;
    while (true) {
        if (a->IsDifferentFrom(b)) {
            SegAIn = a;
            SegBIn = b;
            return true;
        }
        a = ValidLeftOf(a->FPrev);
        b = ValidLeftOf(b->FPrev);
        // Both walks back at their starting segments means two closed paths that match all the way
        // round; without this check the loop would not end.
        if (!a || !b || (a == a0 && b == b0))
            return false;
    }
}

// The same walk forwards along FNext, with the same rules for the arguments and the same stop on
// matching closed paths.
bool TQSegment::GetUniqueExitSegs(TQSegment*& SegAOut, TQSegment*& SegBOut)
{
    TQSegment* a = ValidRightOf(SegAOut);
    TQSegment* b = ValidRightOf(SegBOut);
    if (!a || !b)
        return false;
    TQSegment *a0 = a, *b0 = b;
    while (true) {
        if (a->IsDifferentFrom(b)) {
            SegAOut = a;
            SegBOut = b;
            return true;
        }
        a = ValidRightOf(a->FNext);
        b = ValidRightOf(b->FNext);
        if (!a || !b || (a == a0 && b == b0))
            return false;
    }
}

} // namespace curveclass
