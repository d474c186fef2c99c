// Clipper contour bridge: flattening with source tags, unions and curve rebuilding.
#include "weld/job/clipper_curve_utils.h"
#include "curves/GeoCurveClass.h"
#include "curves/QRUtils.h"
#include "foundation/base/FloatMath.h"
#include "foundation/geometry/PtMath.h"
#include "platform/Exceptions.h"
#include "weld/job/OffsetTolerance.h"
#include "weld/common/CoveredRings.h"
#include "weld/common/WeldReach.h"
#include <algorithm>
#include <cmath>
#include <span>

using namespace ClipperLib;
using FlatPt = clipper_curve_utils::TCurvePt;

namespace {
constexpr double kPi = 3.14159265358979323846;
using ptmath::Mid;
using ptmath::PtSame;

// A contour's pieces with every conic split into plain quadratics within Tol (lines kept).
TQRSplineList PlainPieces(const TQRSplineList& src, float Tol)
{
    // Each conic is halved until its own midpoint lies within Tol of the midpoint of the plain
    // quadratic on the same three control points. The pieces come out in travel order, so they
    // still join end to end.
    TQRSplineList out;
    std::function<void(const TPointF&, const TPointF&, const TPointF&, float, int)> add =
        [&](const TPointF& A, const TPointF& B, const TPointF& C, float w, int depth) {
            const TPointF mp{float(0.25 * A.X + 0.5 * B.X + 0.25 * C.X), float(0.25 * A.Y + 0.5 * B.Y + 0.25 * C.Y)};
            // A weight of 1 is already a plain quadratic and needs no test. The depth limit of 12
            // bounds one conic at 4096 pieces, even where Tol is too small ever to be met.
            if (std::fabs(double(w) - 1.0) < 1e-6 || depth >= 12 ||
                PtDistSqr(QREval(A, B, C, 0.5f, w), mp) <= Tol * Tol) {
                out.push_back(std::make_unique<TQRSpline>(A, B, C, 1.0f));
                return;
            }
            TPointF L1, M, R1;
            float w2;
            QRSplitHalf(A, B, C, w, L1, M, R1, w2);
            add(A, L1, M, w2, depth + 1);
            add(M, R1, C, w2, depth + 1);
        };
    for (const auto& q : src) {
        if (q->IsLine())
            out.push_back(std::make_unique<TQRSpline>(*q));
        else
            add(q->Pta(), q->Ptb(), q->Ptc(), q->w(), 0);
    }
    return out;
}

// One edge of a flattened path, as the covered-ring test reads a ring's pieces (lines only).
struct TFlatEdge {
    // The edge carries its box, worked out once when it is built. A line has no control point, so
    // CurvePt just hands back the start.
    TPointF A, B;
    TBounds2D Box;
    const TPointF& StartPt() const { return A; }
    const TPointF& Endpt() const { return B; }
    const TPointF& CurvePt() const { return A; }
    bool IsLine() const { return true; }
    const TBounds2D& Bounds() const { return Box; }
};

// Grid units between a path's edges and the outlines of the paths it lies inside; inside a path,
// away from its own outline, a piece needs only the smaller margin inside another path.
constexpr double kCoverMargin = 16, kCoverInnerMargin = 2;

// For each path, whether it lies inside other paths with room to spare. Every path of three
// points or more must wind once round the middle of its points, all of them the same way
// (StarTurn): each point's winding count is then the number of paths around it, and a path
// inside others adds nothing to a union by winding count. Otherwise nothing is left out. Paths of
// fewer distinct points enclose nothing and are never left out.
std::vector<char> CoveredPaths(const Paths& paths)
{
    // The all-zero answer, one entry per path, is what each early return below gives: leave
    // nothing out.
    std::vector<char> none(paths.size(), 0);
    if (paths.size() < 2)
        return none;
    size_t total = 0;
    cInt far = 0;
    for (const Path& p : paths) {
        total += p.size();
        for (const IntPoint& q : p)
            far = std::max({far, q.X < 0 ? -q.X : q.X, q.Y < 0 ? -q.Y : q.Y});
    }
    // Points go to float (exact below 2^24); the margins grow by a few of its steps beyond that.
    const double ulp = std::ldexp(1.0, std::max(0, std::ilogb(double(far) + 1) - 23));
    // With coordinates up to a million the step is 1, giving margins of 24 and 10. With far + 1 =
    // 2^26 the step is 8, giving 80 and 66.
    const float margin = float(kCoverMargin + 8 * ulp), innerMargin = float(kCoverInnerMargin + 8 * ulp);
    std::vector<TFlatEdge> edges;
    edges.reserve(total);
    std::vector<std::pair<size_t, size_t>> spans; // edges of each ring taken: first, count
    std::vector<size_t> ringOf;                   // the path of each ring taken
    std::vector<TPointF> pts;
    for (size_t i = 0; i < paths.size(); ++i) {
        pts.clear();
        for (const IntPoint& q : paths[i]) {
            const TPointF f{float(q.X), float(q.Y)};
            // Two different integer points can round to the same float. Dropping the repeat avoids
            // an edge of no length, which has no direction to count a turn by.
            if (pts.empty() || !(f == pts.back()))
                pts.push_back(f);
        }
        while (pts.size() > 1 && pts.back() == pts.front())
            pts.pop_back();
        // A path skipped here has no ring, so its entry in the result stays 0 and it still goes to
        // the union.
        if (pts.size() < 3)
            continue;
        const size_t first = edges.size();
        for (size_t k = 0; k < pts.size(); ++k) {
            const TPointF &a = pts[k], &b = pts[(k + 1) % pts.size()];
            edges.push_back({a, b, BoundsAddPt(BoundsAddPt(EmptyBounds2D, a), b)});
        }
        spans.emplace_back(first, pts.size());
        ringOf.push_back(i);
    }
    if (spans.size() < 2)
        return none;
    // Pointers are taken only once edges is complete, since growing it could move the elements.
    // The spans below view ptrs in the same way, so neither vector may change size from here on.
    std::vector<TFlatEdge*> ptrs(edges.size());
    for (size_t k = 0; k < edges.size(); ++k)
        ptrs[k] = &edges[k];
    std::vector<std::span<TFlatEdge* const>> rings;
    rings.reserve(spans.size());
    for (const auto& [first, count] : spans)
        rings.emplace_back(ptrs.data() + first, count);
    const int turn = CommonTurn(rings, [](std::span<TFlatEdge* const> r) { return StarTurn<TFlatEdge>(r); });
    if (turn == 0)
        return none;
    const std::vector<char> inside = RingsInsideOthers<TFlatEdge>(rings, margin, innerMargin, turn);
    std::vector<char> covered(paths.size(), 0);
    // Rings are numbered without the skipped paths, so ringOf leads back to the caller's index.
    for (size_t r = 0; r < inside.size(); ++r)
        covered[ringOf[r]] = inside[r];
    return covered;
}
} // namespace

std::unique_ptr<TMiniSeg> TMiniSeg::CreateCurve(const TPointF& aPta, const TPointF& aPtb, const TPointF& aPtc, float aW)
{
    auto s = std::make_unique<TMiniSeg>();
    s->Pta = aPta;
    s->Ptb = aPtb;
    s->Ptc = aPtc;
    s->W = aW;
    return s;
}

std::unique_ptr<TMiniSeg> TMiniSeg::Clone() const { return CreateCurve(Pta, Ptb, Ptc, 1); }

TClipperMan::TClipperMan() = default;
TClipperMan::~TClipperMan() = default;

void TClipperMan::SetIntScale(double x)
{
    // The floor of 0.1 keeps the inverse finite: an x of 0 gives a scale of 0.1 and an inverse of
    // about 10. The inverse is taken from the stored float, not from x, so that IntPt and RealPt
    // undo each other.
    FIntScale = float(std::max(0.1, x));
    FInvIntScale = 1.0 / FIntScale;
}

IntPoint TClipperMan::IntPt(const TPointF& Pt, int32_t Z) const
{
    // Far-out or non-finite points saturate at 2^52: Clipper works out crossings in doubles, which
    // stay exact (and inside 64 bits) below that.
    constexpr int64_t lim = int64_t(1) << 52;
    return IntPoint(cInt(RoundCurrentClamped(double(Pt.X * FIntScale), lim)),
                    cInt(RoundCurrentClamped(double(Pt.Y * FIntScale), lim)), Z);
}

TPointF TClipperMan::RealPt(const IntPoint& P) const
{
    return {float(double(P.X) * FInvIntScale), float(double(P.Y) * FInvIntScale)};
}

void TClipperMan::ZFill(IntPoint&, IntPoint&, IntPoint&, IntPoint&, IntPoint& pt)
{
    // A crossing belongs to two edges that may come from different pieces, so it gets no piece's
    // tag. UnflattenGeoContour takes any tag of 0 or less as a plain point, which ends a run.
    pt.Z = -1;
    ++SweepCrossings();
}

uint64_t& TClipperMan::SweepCrossings()
{
    // One count per thread. It is returned by reference, so a caller can reset it before a weld
    // and read it afterwards.
    static thread_local uint64_t n = 0;
    return n;
}

uint64_t& TClipperMan::CoveredPathsLeftOut()
{
    static thread_local uint64_t n = 0;
    return n;
}

bool& TClipperMan::DropCoveredPaths()
{
    // Unlike the counters, this switch is shared by all threads. EndClipper reads it when the
    // union runs, not when the paths are added.
    static bool on = true;
    return on;
}

bool& TClipperMan::CheckEveryRunPoint()
{
    // When on, UnflattenGeoContour skips its quick nearness test and solves for the nearest point
    // at every tagged point.
    static bool check = false;
    return check;
}

// --- Clipper bracket ----------------------------------------------------------------------------------

Clipper* TClipperMan::BeginClipper()
{
    // A second call before EndClipper returns the clipper already open and keeps the paths waiting
    // in FPending. FStrictSimple is read only when a new one is opened.
    if (!FCurrClipper) {
        FCurrClipper = std::make_unique<Clipper>();
        FCurrClipper->ZFillFunction(&ZFill);
        // Clipper otherwise merges points lying along a straight edge, and their piece tags would
        // be lost with them.
        FCurrClipper->PreserveCollinear(true);
        FCurrClipper->StrictlySimple(FStrictSimple);
        FPending.clear();
    }
    return FCurrClipper.get();
}

void TClipperMan::AddToClipper(const Path& P)
{
    // Paths wait in FPending instead of going straight to Clipper, because whether one is covered
    // depends on all the others. Without an open clipper they are dropped.
    if (FCurrClipper && !P.empty())
        FPending.push_back(P);
}

void TClipperMan::AddToClipper(const Paths& P)
{
    if (FCurrClipper)
        FPending.insert(FPending.end(), P.begin(), P.end());
}

void TClipperMan::AddToClipper(Paths&& P)
{
    if (!FCurrClipper)
        return;
    if (FPending.empty())
        FPending = std::move(P);
    else
        FPending.insert(FPending.end(), std::make_move_iterator(P.begin()), std::make_move_iterator(P.end()));
}

Paths TClipperMan::EndClipper(PolyFillType pft)
{
    Paths sol;
    if (!FCurrClipper)
        return sol;
    // Even-odd filling must see every path, since a ring inside another changes the parity. Of two
    // nested squares turning the same way, non-zero filling gives just the outer one, while
    // even-odd cuts the inner one out as a hole.
    const std::vector<char> covered =
        pft != pftEvenOdd && DropCoveredPaths() ? CoveredPaths(FPending) : std::vector<char>();
    for (size_t i = 0; i < FPending.size(); ++i) {
        if (i < covered.size() && covered[i]) {
            ++CoveredPathsLeftOut();
            continue;
        }
        if (!FPending[i].empty())
            FCurrClipper->AddPath(FPending[i], ptSubject, true);
    }
    FPending.clear();
    try {
        FCurrClipper->Execute(ctUnion, sol, pft, pft);
    } catch (...) {
        // A failed sweep gives an empty result, which the caller cannot tell from a union that is
        // empty. The bracket is closed in both cases.
        sol.clear();
    }
    FCurrClipper.reset();
    return sol;
}

// --- Flattening ------------------------------------------------------------------------------------------

bool TClipperMan::GentleTurn(const TPointF& P0, const TPointF& P1, const TPointF& P2)
{
    // Tells whether the control polygon turns by less than one radian at P1. Comparing squared
    // cosines settles nearly all cases without trigonometry. Legs (10,0) and (10,10) give dot² =
    // 10000 against 20000, a ratio of 0.5 where the bound is about 0.292, so that 45 degree turn
    // is gentle.
    const double ux = double(P1.X) - P0.X, uy = double(P1.Y) - P0.Y;
    const double vx = double(P2.X) - P1.X, vy = double(P2.Y) - P1.Y;
    const double uu = ux * ux + uy * uy, vv = vx * vx + vy * vy;
    // A leg of no length, or a product that overflows, cannot be compared this way and falls
    // through to the angles below.
    if (uu > 0 && vv > 0 && std::isfinite(uu * vv)) {
        // The angle between u and v is under one radian where its cosine is over cos(1); away
        // from that bound by more than the rounding of either way of working it out, the
        // cosine decides.
        constexpr double kCos1 = 0.54030230586813971740, kMargin = 1e-9;
        const double dot = ux * vx + uy * vy;
        // A right angle or more is beyond one radian. This must come before the squaring, which
        // would lose the sign.
        if (dot <= 0)
            return false;
        const double d2 = dot * dot, l2 = uu * vv;
        if (d2 > (kCos1 + kMargin) * (kCos1 + kMargin) * l2)
            return true;
        if (d2 < (kCos1 - kMargin) * (kCos1 - kMargin) * l2)
            return false;
    }
    double turn = std::fabs(std::atan2(uy, ux) - std::atan2(vy, vx));
    // The two directions can lie on either side of the ±pi cut: 3.0 and -3.0 differ by 6.0, but
    // the real turn is about 0.28.
    if (turn >= kPi)
        turn = 2 * kPi - turn;
    return turn < 1.0;
}

void TClipperMan::Subdivide(TFlatList& out, const TPointF& P0, const TPointF& P1, const TPointF& P2, float t0, float t1,
                            int32_t level, int32_t index, float w)
{
    // Only points strictly between the ends are added, since the caller has already put in P0 and
    // P2 arrives as the start of the next piece. At the depth limit, or on a chord shorter than
    // FMinFlatDist, nothing is added and the stretch becomes a straight edge.
    if (level > FMaxLevels)
        return;
    const double M = double(FMinFlatDist) * FMinFlatDist, Q = double(FFlatTolMM) * FFlatTolMM;
    const double chord2 = PtDistSqr(P0, P2);
    if (chord2 < M)
        return;
    // A weight of 0 is read as a plain quadratic, the same as 1.
    const bool conic = w != 0 && std::fabs(double(w) - 1.0) > 1e-6;
    const TPointF C = conic ? QREval(P0, P1, P2, 0.5f, w) : Mid(Mid(P0, P1), Mid(P1, P2));
    const TPointF K = Mid(P0, P2);
    // The cross product over the chord length is the height of P1 above the chord, so comparing
    // squares needs no root. For (0,0), (5,3), (10,0) it is -30, and 900 / 100 = 9 is the height 3
    // squared. A small height alone is not enough: P1 may lie almost on the chord's line but past
    // its end, where the curve doubles back, hence the turn test.
    const double cr = (double(P1.X) - P0.X) * (double(P2.Y) - P0.Y) - (double(P1.Y) - P0.Y) * (double(P2.X) - P0.X);
    // The turn at the control point, worked out only where the bulge test passes.
    const bool flat = (cr * cr <= Q * chord2 && GentleTurn(P0, P1, P2)) || PtDistSqr(C, K) <= Q;
    const float tm = (t0 + t1) / 2;
    // Even a flat stretch gives its middle point, so a curve that passes at once still leaves a
    // tagged point between its ends.
    if (flat) {
        FlatPt p;
        p.Pt = C;
        p.ct = 2;
        p.Index = index;
        p.Tval = tm;
        out.push_back(p);
        return;
    }
    if (conic) {
        TPointF L1, Mm, R1;
        float w2;
        QRSplitHalf(P0, P1, P2, w, L1, Mm, R1, w2);
        Subdivide(out, P0, L1, Mm, t0, tm, level + 1, index, w2);
        Subdivide(out, Mm, R1, P2, tm, t1, level + 1, index, w2);
        return;
    }
    Subdivide(out, P0, Mid(P0, P1), C, t0, tm, level + 1, index, w);
    Subdivide(out, C, Mid(P1, P2), P2, tm, t1, level + 1, index, w);
}

static TFlatList BuildFlat(
    TClipperMan* cm, const TQRSplineList& Segs, TMiniSegList& TLSegs, bool AutoClose, bool Weighted,
    const std::function<void(TFlatList&, const TPointF&, const TPointF&, const TPointF&, int32_t, float)>& sub)
{
    TFlatList out;
    if (Segs.empty())
        return out;
    // Slot 0 is kept null so that a tag of 0 can mean no piece. Real pieces are numbered from 1.
    if (TLSegs.empty())
        TLSegs.push_back(nullptr);
    for (const auto& q : Segs) {
        FlatPt p;
        p.Pt = q->Pta();
        if (q->IsLine()) {
            p.ct = 1;
            out.push_back(p);
            continue;
        }
        const float w = Weighted ? q->w() : 1.0f;
        TLSegs.push_back(TMiniSeg::CreateCurve(q->Pta(), q->Ptb(), q->Ptc(), w));
        // The tag is the piece's place in TLSegs. The list grows over several contours, so tags
        // stay distinct as long as the same list is passed on and nothing is removed from it.
        const int32_t i = int32_t(TLSegs.size()) - 1;
        p.ct = 2;
        p.Index = i;
        out.push_back(p);
        // A piece gives its start and inner points but not its end, which appears as the next
        // piece's start under that one's tag. UnflattenGeoContour relies on this when it lets a
        // run reach the first point after it.
        sub(out, q->Pta(), q->Ptb(), q->Ptc(), i, w);
    }
    if (AutoClose) {
        FlatPt p;
        p.Pt = Segs.back()->Ptc();
        p.ct = 1;
        p.Tval = 1;
        out.push_back(p);
    }
    (void)cm;
    return out;
}

TFlatList TClipperMan::BuildFlatList(const TQRSplineList& Segs, TMiniSegList& TLSegs, bool AutoClose)
{
    return BuildFlat(this, Segs, TLSegs, AutoClose, false,
                     [this](TFlatList& o, const TPointF& a, const TPointF& b, const TPointF& c, int32_t i, float) {
                         Subdivide(o, a, b, c, 0, 1, 0, i, 1.0f);
                     });
}

TFlatList TClipperMan::BuildFlatListEx(const TQRSplineList& Segs, TMiniSegList& TLSegs, bool AutoClose)
{
    return BuildFlat(this, Segs, TLSegs, AutoClose, true,
                     [this](TFlatList& o, const TPointF& a, const TPointF& b, const TPointF& c, int32_t i, float w) {
                         Subdivide(o, a, b, c, 0, 1, 0, i, w);
                     });
}

Path TClipperMan::ToPath(const TFlatList& L) const
{
    Path p;
    p.reserve(L.size());
    // The piece index travels through Clipper as the point's Z.
    for (const FlatPt& c : L)
        p.push_back(IntPt(c.Pt, c.Index));
    return p;
}

namespace {
// A contour beyond the welds' reach flattens to nothing: at that size the flattening (and the
// conic pieces before it) would make millions of points.
bool SplinesWithinReach(const TQRSplineList& L)
{
    TBounds2D b = InvalidBounds;
    for (const auto& q : L)
        for (const TPointF& p : {q->Pta(), q->Ptb(), q->Ptc()})
            b = BoundsAddPt(b, p);
    return L.empty() || WithinWeldReach(b);
}
} // namespace

Path TClipperMan::FlattenGeoPath(TGeoContour* GC, TMiniSegList& TLSegs, bool AutoClose)
{
    if (TLSegs.empty())
        TLSegs.push_back(nullptr);
    if (!GC)
        return {};
    // Conics are read as plain quadratics within the small offset tolerance.
    const TQRSplineList raw = GC->GetRawQRSplineList();
    if (!SplinesWithinReach(raw))
        return {};
    // The tolerance follows the contour's size: a 30 by 40 box has a diagonal of 50 and gives
    // 0.0125, and from a diagonal of 100 upwards it stays at 0.025.
    const TQRSplineList segs = PlainPieces(raw, SmallOffsetTolerance(GC->RawBoundsCP()));
    return ToPath(BuildFlatList(segs, TLSegs, AutoClose));
}

Path TClipperMan::FlattenGeoPath(TGeoContour* GC, TMiniSegList& TLSegs) { return FlattenGeoPath(GC, TLSegs, true); }

Path TClipperMan::FlattenGeoPath(TGeoContour* GC, TMiniSegList& TLSegs, const TPointF& OffsetPt)
{
    if (TLSegs.empty())
        TLSegs.push_back(nullptr);
    if (!GC)
        return {};
    TQRSplineList raw = GC->GetRawQRSplineList();
    if (OffsetPt.X != 0 || OffsetPt.Y != 0) {
        TQRSplineList moved;
        for (const auto& q : raw) {
            auto m = std::make_unique<TQRSpline>(PtAdd(q->Pta(), OffsetPt), PtAdd(q->Ptb(), OffsetPt),
                                                 PtAdd(q->Ptc(), OffsetPt), q->w());
            // The line flag is carried over by hand, because BuildFlat goes by it to decide
            // whether a piece gets a tag.
            m->SetIsLine(q->IsLine());
            moved.push_back(std::move(m));
        }
        raw = std::move(moved);
    }
    // Reach is judged after the move, since it depends on position. The tolerance below depends on
    // size alone, so the unmoved bounds serve.
    if (!SplinesWithinReach(raw))
        return {};
    TBounds2D b = GC->RawBoundsCP();
    const TQRSplineList segs = PlainPieces(raw, SmallOffsetTolerance(b));
    return ToPath(BuildFlatList(segs, TLSegs, true));
}

Paths TClipperMan::FlattenGeoPaths(TGeoCurve* G, TMiniSegList& TLSegs) { return FlattenGeoPaths(G, TLSegs, {0, 0}); }

Paths TClipperMan::FlattenGeoPaths(TGeoCurve* G, TMiniSegList& TLSegs, const TPointF& OffsetPt)
{
    if (TLSegs.empty())
        TLSegs.push_back(nullptr);
    Paths r;
    if (!G)
        return r;
    // A contour that flattens to nothing still gives an empty path, so path i stays contour i. All
    // contours share TLSegs and so have distinct tags.
    for (int32_t i = 0; i < G->ContourCount(); ++i)
        r.push_back(FlattenGeoPath(G->GetContour(i), TLSegs, OffsetPt));
    return r;
}

Path TClipperMan::FlattenGeoPathNonQuad(TGeoContour* GC, TMiniSegList& TLSegs, bool AutoClose)
{
    if (TLSegs.empty())
        TLSegs.push_back(nullptr);
    if (!GC)
        return {};
    // Conics are flattened directly with their weights here, with no split into plain quadratics
    // first.
    const TQRSplineList job = GC->GetJobQRSplineList();
    if (!SplinesWithinReach(job))
        return {};
    return ToPath(BuildFlatListEx(job, TLSegs, AutoClose));
}

// --- Unions ------------------------------------------------------------------------------------------------

Paths TClipperMan::WeldPaths(const Paths& P, PolyFillType pft)
{
    // A union in one call, apart from the bracket: FPending and any open clipper are untouched,
    // and covered paths are not left out. Here too a failure gives an empty result.
    Paths sol;
    try {
        Clipper c;
        c.ZFillFunction(&ZFill);
        c.PreserveCollinear(true);
        c.StrictlySimple(FStrictSimple);
        c.AddPaths(P, ptSubject, true);
        c.Execute(ctUnion, sol, pft, pft);
    } catch (...) {
        sol.clear();
    }
    return sol;
}

Paths TClipperMan::WeldPath(const Path& P, PolyFillType pft) { return WeldPaths(Paths{P}, pft); }

Paths TClipperMan::WeldPaths(const Paths& P, bool AltFill) { return WeldPaths(P, AltFill ? pftEvenOdd : pftNonZero); }

// --- Rebuilding --------------------------------------------------------------------------------------------

TPointF TClipperMan::PieceControlPt(const TPointF& A, const TPointF& B, const TPointF& C, double lo, double hi)
{
    // Gives the control point of the part of a plain quadratic between lo and hi. The curve is cut
    // at lo, and the control point slides along the first leg of the remainder by hi's share of
    // it. For (0,0), (4,8), (8,0) from 0.25 to 0.75: P is (2,3), Q is (5,6), s is 2/3, and the
    // result is (4,5).
    auto at = [&](double t) {
        const double u = 1 - t;
        return TPointF{float(u * u * A.X + 2 * u * t * B.X + t * t * C.X),
                       float(u * u * A.Y + 2 * u * t * B.Y + t * t * C.Y)};
    };
    // This also keeps the division by 1 - lo below away from zero.
    if (1 - lo < 0.001)
        return Mid(at(lo), at(hi)); // a tiny end piece is straight between its own ends
    const double u = 1 - lo;
    const double Px = u * u * A.X + 2 * u * lo * B.X + lo * lo * C.X,
                 Py = u * u * A.Y + 2 * u * lo * B.Y + lo * lo * C.Y;
    const double Qx = B.X + lo * (double(C.X) - B.X), Qy = B.Y + lo * (double(C.Y) - B.Y);
    const double s = (hi - lo) / (1 - lo);
    return {float(Px + s * (Qx - Px)), float(Py + s * (Qy - Py))};
}

namespace {
// Whether P lies within sqrt(lim) of the plain quadratic through the piece's points, found at a
// point of it reached by a few Newton steps from P's projection onto the chord. A sufficient test
// (the nearest point is no farther); where it fails the nearest point is solved for.
bool NearPlainPiece(const TMiniSeg& m, const TPointF& P, double lim)
{
    const double ax = m.Pta.X, ay = m.Pta.Y, ux = double(m.Ptb.X) - ax, uy = double(m.Ptb.Y) - ay;
    const double vx = ax - 2.0 * m.Ptb.X + m.Ptc.X, vy = ay - 2.0 * m.Ptb.Y + m.Ptc.Y;
    const double px = double(P.X) - ax, py = double(P.Y) - ay;
    const double cx = double(m.Ptc.X) - ax, cy = double(m.Ptc.Y) - ay, cc = cx * cx + cy * cy;
    // A piece whose ends coincide has no chord to project on, so the search starts in its middle.
    double t = cc > 0 ? std::clamp((px * cx + py * cy) / cc, 0.0, 1.0) : 0.5;
    // B(t) - A = 2t u + t^2 v
    auto gap2 = [&](double s) {
        const double dx = 2 * s * ux + s * s * vx - px, dy = 2 * s * uy + s * s * vy - py;
        return dx * dx + dy * dy;
    };
    // The steps look for where the gap is square to the curve: f is half the slope of the squared
    // gap, fp the derivative of f. They stop as soon as the point is near enough, so the exact
    // nearest point is often never reached.
    for (int i = 0; i < 4 && gap2(t) > lim; ++i) {
        const double dx = 2 * t * ux + t * t * vx - px, dy = 2 * t * uy + t * t * vy - py;
        const double sx = 2 * ux + 2 * t * vx, sy = 2 * uy + 2 * t * vy;
        const double f = dx * sx + dy * sy, fp = sx * sx + sy * sy + 2 * (dx * vx + dy * vy);
        // Where fp is not positive a Newton step could lead away from the nearest point. Written
        // this way the test also stops on NaN.
        if (!(fp > 0))
            break;
        t = std::clamp(t - f / fp, 0.0, 1.0);
    }
    return gap2(t) <= lim;
}
} // namespace

void TClipperMan::UnflattenGeoContour(TGeoCurve* G, const Path& P, const TMiniSegList& TLSegs)
{
    const size_t n = P.size();
    if (!G || n < 2)
        return;
    // Compared with squared distances, so it stands for 0.01 units.
    constexpr float E = 1e-4f;
    // Starting inside a run would split its curve in two, so the walk begins at the first point
    // with another tag. With tags 3 3 0 0 3 it starts at index 2, and the three points of piece 3
    // are met in a row.
    size_t s = 0;
    if (P[0].Z > 0) {
        for (size_t i = 1; i < n; ++i)
            if (P[i].Z <= 0 || P[i].Z != P[0].Z) {
                s = i;
                break;
            }
    }
    auto splineOf = [&](cInt k) -> std::unique_ptr<TQRSpline> {
        if (k <= 0 || size_t(k) >= TLSegs.size() || !TLSegs[size_t(k)])
            return nullptr;
        const TMiniSeg* m = TLSegs[size_t(k)].get();
        return std::make_unique<TQRSpline>(m->Pta, m->Ptb, m->Ptc, 1.0f);
    };
    TPointF prev = RealPt(P[s]);
    G->RawLineto(prev);
    cInt runK = 0;
    std::unique_ptr<TQRSpline> spline;
    // The piece's parameters where the run begins and ends; -1 means not found on the piece.
    double tS = -1, tE = -1;
    TPointF cur{};

    // Writes t even when the point is too far away, so callers must look at the result before
    // using it.
    auto paramWithin = [&](const TPointF& pt, float lim, double& t) {
        float d2 = 0;
        t = spline->GetClosestPt(pt, d2);
        return d2 <= lim;
    };
    auto finishRun = [&] {
        runK = 0;
        double t;
        // cur is the first point after the run. Usually it is still on the piece, being its true
        // end or a crossing, and the curve then reaches to it; otherwise the curve ends at the
        // run's last point.
        if (paramWithin(cur, E, t)) {
            tE = t;
            prev = cur;
            if (tS == tE)
                G->RawLineto(prev);
        } else {
            double tp;
            const bool ok = paramWithin(prev, E, tp);
            tE = tp;
            if (!ok)
                tS = -1;
        }
        if (tS != -1 && tS != tE) {
            // A run may follow its piece backwards, with tS above tE. The control point is the
            // same in both directions, so the range is put in order here and the direction comes
            // from the points before and after.
            G->RawAddCurvePt(
                PieceControlPt(spline->Pta(), spline->Ptb(), spline->Ptc(), std::min(tS, tE), std::max(tS, tE)), 1.0f);
            G->RawLineto(prev);
        }
        spline.reset();
        tS = tE = -1;
    };
    auto startRun = [&](cInt k) {
        spline = splineOf(k);
        Assert(spline != nullptr, "clipper_curve_utils", __LINE__);
        runK = k;
        double t;
        if (!PtSame(cur, prev)) {
            // The point before the run often lies on the piece too, such as a crossing where the
            // piece was cut, and the curve then starts there. Otherwise a line leads to cur and
            // the curve starts at it, under a looser limit of 0.02 units.
            if (paramWithin(prev, E, t)) {
                tS = t;
            } else {
                G->RawLineto(cur);
                prev = cur;
                tS = paramWithin(cur, 4 * E, t) ? t : -1;
            }
        } else {
            tS = paramWithin(prev, E, t) ? t : -1;
        }
        prev = cur;
    };

    // The last step comes back to the starting point, so a run that reaches the end of the path is
    // finished there by the change of tag.
    for (size_t step = 1; step <= n; ++step) {
        const IntPoint& v = P[(s + step) % n];
        cur = RealPt(v);
        cInt k = v.Z;
        // A quarter of the squared limit is half the distance, which leaves room for rounding
        // between this test and the exact one below.
        if (k > 0 && !CheckEveryRunPoint() && size_t(k) < TLSegs.size() && TLSegs[size_t(k)] &&
            NearPlainPiece(*TLSegs[size_t(k)], cur, E / 4)) {
            // On its piece (the nearest point is nearer still): the tag stands.
        } else if (k > 0) {
            std::unique_ptr<TQRSpline> own;
            const TQRSpline* sp = nullptr;
            if (runK == k && spline)
                sp = spline.get();
            else {
                own = splineOf(k);
                sp = own.get();
            }
            float d2 = 0;
            if (!sp)
                k = -1;
            else {
                sp->GetClosestPt(cur, d2);
                // A tag counts only while its point is on the piece. A point that has moved off it
                // becomes a plain corner.
                if (d2 > E)
                    k = -1;
            }
        }
        if (runK != 0) {
            if (k == runK) {
                prev = cur;
                continue;
            }
            // The point that ends a run still has to be placed, so control goes on below, where it
            // may start a run of its own.
            finishRun();
        }
        if (k > 0)
            startRun(k);
        else if (!PtSame(cur, prev)) {
            G->RawLineto(cur);
            prev = cur;
        }
    }
    spline.reset();
    G->CloseCurrentContour(true);
}

std::unique_ptr<TGeoCurve> TClipperMan::UnflattenGeoPath(const Path& P, const TMiniSegList& TLSegs)
{
    return UnflattenGeoPaths(Paths{P}, TLSegs);
}

std::unique_ptr<TGeoCurve> TClipperMan::UnflattenGeoPaths(const Paths& P, const TMiniSegList& TLSegs)
{
    if (P.empty())
        return nullptr;
    auto G = std::make_unique<TGeoCurve>(nullptr);
    G->BeginUpdate(1e-4f);
    for (const Path& p : P)
        UnflattenGeoContour(G.get(), p, TLSegs);
    G->EndUpdate();
    // Paths of fewer than two points add no contour, so the result can be nil even when P is not
    // empty.
    if (G->ContourCount() == 0)
        return nullptr;
    return G;
}

std::unique_ptr<TGeoCurve> TClipperMan::UnflattenGeoPathsNoHoles(const Paths& P, const TMiniSegList& TLSegs)
{
    Paths outer;
    // Clipper gives outer rings a positive area and holes a negative one. An island inside a hole
    // is an outer ring and stays, as does a path of zero area.
    for (const Path& p : P)
        if (Area(p) >= 0)
            outer.push_back(p);
    return UnflattenGeoPaths(outer, TLSegs);
}

TBounds2D TClipperMan::RealPathBounds(const Path& P) const
{
    TBounds2D b = EmptyBounds2D;
    for (const IntPoint& v : P)
        b = BoundsAddPt(b, RealPt(v));
    return b;
}

bool TClipperMan::FilterInsetPaths(Paths& P, const TBounds2D& BSrc, float Offset2, float osTol) const
{
    bool any = false;
    // The sign of the offset does not matter: -5 with a tolerance of 0.1 gives 4.9.
    const float margin = std::fabs(Offset2) - osTol;
    for (Path& p : P) {
        if (!BoundsInsideTol(RealPathBounds(p), BSrc, margin))
            p.clear();
        else
            any = true;
    }
    return any;
}
