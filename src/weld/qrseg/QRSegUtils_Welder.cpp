// The segment welder: self-weld, union, offsets of contours and open runs, and the corner joins
// of offset pieces.
#include "foundation/hub/LookupList.h"
#include "foundation/geometry/PtMath.h"
#include "platform/Exceptions.h"
#include "weld/common/CoveredRings.h"
#include "weld/qrseg/QRSegUtils.h"
#include <algorithm>
#include <cmath>
#include <numbers>

namespace qrseg {

namespace {
const char* const QRSegUtilsWelderUnit = "QRSegUtils";
// The outline of a ring winding round a centre follows its turns side by side: work grows with
// turns times points, so rings of more turns weld their raw offset instead.
constexpr int32_t MaxOutlineTurns = 64;

using ptmath::Mid;

void SnapMeet(TQRSegment* p, TQRSegment* q)
{
    const TPointF M = Mid(p->FEndPt, q->FStartPt);
    p->SnapEndPtTo(M.X, M.Y, 0);
    q->SnapStartPtTo(M.X, M.Y, 0);
}

// Every point lies within tol of the piece (and within its extent).
bool PtsNear(TQRSegment* s, const TPoint2DArray& pts, float tol)
{
    if (s->FIsLine) {
        for (const TPointF& p : pts)
            if (!s->IsNearPt(p, tol))
                return false;
        return true;
    }
    return s->AreAllPtsNear(pts, tol);
}

// Gives s Shape's curve point and weight (the weight only while s is a curve) and snaps s's end,
// or its start, to P.
void ReshapeAs(TQRSegment* s, const TQRSegment& Shape, const TPointF& P, bool AtEnd)
{
    s->SetCurvePt(Shape.FCurvePt);
    if (AtEnd)
        s->SnapEndPtTo(P.X, P.Y, 0);
    else
        s->SnapStartPtTo(P.X, P.Y, 0);
    if (!s->FIsLine)
        s->UpdateWeight(Shape.FWeight);
}

// Six points of s at T0 + Span * i / 6, i from First to First + 5.
TPoint2DArray SixPtsOf(const TQRSegment* s, float T0, float Span, int First)
{
    TPoint2DArray pts;
    for (int i = First; i < First + 6; ++i)
        pts.push_back(s->Eval(T0 + Span * float(i) / 6));
    return pts;
}

// Re-aims a copy of (a, b, c, w) to end at E through the shoulder rule; s receives the split value.
std::unique_ptr<TQRSegment> ReAimed(const TPointF& a, const TPointF& b, const TPointF& c, float w, const TPointF& E,
                                    float& s)
{
    float nw = w;
    const TPointF nb = TQRSegment::GetOptimalAdjustedMidPt(a, b, c, E, nw, s);
    return TQRSegment::CreateQSpline(a, nb, E, 1, nw);
}

// The outline of the region a ring of lines fills when it winds Turns >= 2 times round (cx, cy),
// every step turning that way (MonotoneTurns): every ray from the centre meets the ring Turns
// times, all the same way, so a point's winding count is the number of crossings beyond it on its
// ray, and the region is the part of each ray up to its farthest crossing. The ring is cut into
// Turns sheets, one full turn each, and the farthest sheet is followed from angle to angle; the
// lines of a wedge between two corners bound an intersection of half-planes seen from the
// centre, so the farthest one changes a few times at most. Empty when the ring has a curve or the
// sheets do not line up.
std::vector<TPointF> FarthestOutline(const TSegContour* Contour, int32_t Turns, double cx, double cy)
{
    struct TVert {
        double a;    // angle within the sheet, 0 to 2 pi
        double x, y; // relative to the centre
    };
    constexpr double TwoPi = 2 * std::numbers::pi;
    std::vector<const TQRSegment*> segs;
    for (const TQRSegment* s : Contour->List()) {
        if (s->FIsDegen)
            continue;
        if (!s->FIsLine)
            return {};
        segs.push_back(s);
    }
    if (segs.size() < 3 || Turns < 2)
        return {};
    const double x0 = double(segs[0]->FStartPt.X) - cx, y0 = double(segs[0]->FStartPt.Y) - cy;
    const double a0 = std::atan2(y0, x0);
    auto sheets = std::vector<std::vector<TVert>>(size_t(Turns));
    double cum = 0; // angle swept from the first point
    size_t sheet = 0;
    sheets[0].push_back({0, x0, y0});
    for (const TQRSegment* s : segs) {
        const double ax = double(s->FStartPt.X) - cx, ay = double(s->FStartPt.Y) - cy;
        const double bx = double(s->FEndPt.X) - cx, by = double(s->FEndPt.Y) - cy;
        const double step = std::atan2(ax * by - ay * bx, ax * bx + ay * by);
        if (!(step > 0))
            return {};
        const double next = cum + step;
        const double edge = TwoPi * double(sheet + 1);
        if (next >= edge && sheet + 1 < size_t(Turns)) {
            // The piece crosses the first point's ray: it ends one sheet and starts the next there.
            const double ux = std::cos(a0), uy = std::sin(a0);
            const double dx = bx - ax, dy = by - ay;
            const double den = ux * dy - uy * dx;
            if (den == 0)
                return {};
            const double t = (ax * uy - ay * ux) / -den; // where cross(u, A + t D) = 0
            const double px = ax + t * dx, py = ay + t * dy;
            sheets[sheet].push_back({TwoPi, px, py});
            ++sheet;
            sheets[sheet].push_back({0, px, py});
            if (next > edge)
                sheets[sheet].push_back({next - edge, bx, by});
        } else {
            sheets[sheet].push_back({std::min(next - TwoPi * double(sheet), TwoPi), bx, by});
        }
        cum = next;
    }
    if (sheet + 1 != size_t(Turns) || std::fabs(cum - TwoPi * Turns) > 1e-6 * Turns)
        return {};
    sheets.back().back().a = TwoPi;
    for (auto& sh : sheets)
        if (sh.size() < 2)
            return {};
    // The distance from the centre along the ray of angle a (relative to a0) to the line of p, q.
    auto reach = [&](const TVert& p, const TVert& q, double ux, double uy) {
        const double dx = q.x - p.x, dy = q.y - p.y;
        const double den = ux * dy - uy * dx;
        if (den == 0)
            return std::hypot(p.x, p.y);
        return (p.x * dy - p.y * dx) / den;
    };
    // Every corner angle of every sheet, in order.
    std::vector<std::pair<double, int32_t>> events; // angle, sheet
    for (size_t j = 0; j < sheets.size(); ++j)
        for (size_t i = 0; i + 1 < sheets[j].size(); ++i)
            events.emplace_back(sheets[j][i].a, int32_t(j));
    std::sort(events.begin(), events.end());
    std::vector<size_t> at(sheets.size(), 0); // each sheet's piece: its corners at, at + 1
    std::vector<TPointF> out;
    size_t last = sheets.size(); // the farthest sheet at the end of the wedge before
    auto put = [&](double x, double y) {
        const TPointF p(float(cx + x), float(cy + y));
        if (out.empty() || PtDistSqr(out.back(), p) >= 1)
            out.push_back(p);
    };
    for (size_t e = 0; e < events.size(); ++e) {
        const double a = events[e].first;
        const double b = e + 1 < events.size() ? events[e + 1].first : TwoPi;
        for (size_t j = 0; j < sheets.size(); ++j)
            while (at[j] + 2 < sheets[j].size() && sheets[j][at[j] + 1].a <= a)
                ++at[j];
        const double ua = std::cos(a0 + a), va = std::sin(a0 + a);
        // Of sheets meeting on this ray, the one farther just past it goes on.
        const double past = a + std::min((b - a) / 2, 1e-7);
        const double up = std::cos(a0 + past), vp = std::sin(a0 + past);
        size_t m = 0;
        double best = -1, bestPast = -1;
        for (size_t j = 0; j < sheets.size(); ++j) {
            const TVert& p = sheets[j][at[j]];
            const TVert& q = sheets[j][at[j] + 1];
            const double r = reach(p, q, ua, va);
            if (r > best * (1 + 1e-12)) {
                best = r;
                bestPast = reach(p, q, up, vp);
                m = j;
            } else if (r >= best * (1 - 1e-12)) {
                const double rp = reach(p, q, up, vp);
                if (rp > bestPast) {
                    best = std::max(best, r);
                    bestPast = rp;
                    m = j;
                }
            }
        }
        if (!(best > 0))
            return {};
        // A corner of the farthest sheet, or where another overtook it right on this ray.
        if (events[e].second == int32_t(m) || m != last)
            put(best * ua, best * va);
        // The farthest line changes where another overtakes it, in the order of their angles.
        double from = a;
        for (size_t guard = 0; guard < sheets.size(); ++guard) {
            const TVert& p = sheets[m][at[m]];
            const TVert& q = sheets[m][at[m] + 1];
            double first = b;
            size_t next = m;
            double nx = 0, ny = 0;
            for (size_t j = 0; j < sheets.size(); ++j) {
                if (j == m)
                    continue;
                const TVert& r = sheets[j][at[j]];
                const TVert& t = sheets[j][at[j] + 1];
                const double d1x = q.x - p.x, d1y = q.y - p.y, d2x = t.x - r.x, d2y = t.y - r.y;
                const double den = d1x * d2y - d1y * d2x;
                if (den == 0)
                    continue;
                const double k = ((r.x - p.x) * d2y - (r.y - p.y) * d2x) / den;
                const double ix = p.x + k * d1x, iy = p.y + k * d1y;
                double ang = std::atan2(iy, ix) - a0;
                ang -= TwoPi * std::floor(ang / TwoPi);
                if (!(ang > from && ang < first))
                    continue;
                // Past the crossing, sheet j must lie beyond m.
                const double mid = std::min(ang + (first - ang) / 2, ang + 1e-3);
                const double ux = std::cos(a0 + mid), uy = std::sin(a0 + mid);
                if (reach(r, t, ux, uy) > reach(p, q, ux, uy)) {
                    first = ang;
                    next = j;
                    nx = ix;
                    ny = iy;
                }
            }
            if (next == m)
                break;
            put(nx, ny);
            m = next;
            from = first;
        }
        last = m;
    }
    if (out.size() > 1 && PtDistSqr(out.front(), out.back()) < 1)
        out.pop_back();
    if (out.size() < 3)
        return {};
    // Rounded to single precision, the outline must still turn left round the centre, once.
    int32_t rounds = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const TPointF& p = out[i];
        const TPointF& q = out[(i + 1) % out.size()];
        const double ux = p.X - cx, uy = p.Y - cy, vx = q.X - cx, vy = q.Y - cy;
        if (!(ux * vy - uy * vx > 0))
            return {};
        if (uy < 0 && vy >= 0)
            ++rounds;
    }
    if (rounds != 1)
        return {};
    return out;
}

// The meeting of p and q first along p (each record read from p's side).
TIntersectionPt* FirstAlongP(TIntersectionList& L, TQRSegment* p)
{
    TIntersectionPt* best = nullptr;
    for (auto& ip : L) {
        ip->ReOrder(p);
        if (!best || ip->T1 < best->T1)
            best = ip.get();
    }
    return best;
}
} // namespace

// --- Joins (TSegList) -----------------------------------------------------------------------

int32_t TSegList::GetCornerType(const TPointF&, const TPointF&, float Angle, float Offset, float, float MinLength,
                                float CornerAngle)
{
    if (std::fabs(Angle) < 0.01f)
        return 0;
    if (double(Angle) * Offset < 0)
        return 3;
    if (std::fabs(Angle) < CornerAngle || std::fabs(double(Angle) * Offset) < MinLength)
        return 1;
    return 2;
}

TSegRunPtr TSegList::BuildOffsetCorner(const TPointF& P0, const TPointF& P1, const TPointF& P2, const TPointF& Gr1,
                                       const TPointF& Gr2, float Alpha, float Offset, float MaxErr, float K1, float K2,
                                       TOutlineStyle Style)
{
    const double Theta = std::atan2(-double(Gr1.X), double(Gr1.Y));
    switch (Style) {
    case osMitre: return TQRSegment::BuildBluntCorner(P1, P2, Gr1, Gr2, Alpha, Theta, Offset, MaxErr, 1);
    case osRound: return TQRSegment::BuildRoundCorner(P0, Alpha, Theta, Offset, MaxErr, 1);
    case osClipped: return TQRSegment::BuildSharpCorner(P1, P2, Gr1, Gr2, Alpha, Theta, Offset, MaxErr, K1, 1);
    case osSmooth: return TQRSegment::BuildQuadrCorner(P1, P2, Gr1, Gr2, Alpha, Theta, Offset, MaxErr, K1, 1);
    default: return TQRSegment::BuildQuadrCorner1(P1, P2, Gr1, Gr2, Alpha, Theta, Offset, MaxErr, K1, K2, 1);
    }
}

void TSegList::MeetOffsetPieces(TQRSegment* p, TQRSegment* q)
{
    if (p->FFlag == -1) {
        p->SnapEndPtTo(q->FStartPt.X, q->FStartPt.Y, 0);
        return;
    }
    if (q->FFlag == -1) {
        q->SnapStartPtTo(p->FEndPt.X, p->FEndPt.Y, 0);
        return;
    }
    const TPointF E = p->GetEntryPt(), X = q->GetExitPt();
    double s, t;
    TPointF M;
    if (LineIntersectParamsD(E, p->FEndPt, q->FStartPt, X, s, t)) {
        const TPointF a{float(E.X + s * (double(p->FEndPt.X) - E.X)), float(E.Y + s * (double(p->FEndPt.Y) - E.Y))};
        const TPointF b{float(q->FStartPt.X + t * (double(X.X) - q->FStartPt.X)),
                        float(q->FStartPt.Y + t * (double(X.Y) - q->FStartPt.Y))};
        M = Mid(a, b);
    } else {
        M = Mid(p->FEndPt, q->FStartPt);
    }
    float wp = p->FWeight, wq = q->FWeight;
    const TPointF cp =
        p->FIsLine ? Mid(p->FStartPt, M) : TQRSegment::GetAdjustedCurvePt(p->FStartPt, p->FCurvePt, p->FEndPt, M, wp);
    const TPointF cq =
        q->FIsLine ? Mid(M, q->FEndPt) : TQRSegment::GetAdjustedCurvePt(q->FEndPt, q->FCurvePt, q->FStartPt, M, wq);
    p->SetCurvePt(cp);
    q->SetCurvePt(cq);
    p->SnapEndPtTo(M.X, M.Y, 0);
    q->SnapStartPtTo(M.X, M.Y, 0);
    if (!p->FIsLine)
        p->UpdateWeight(wp);
    if (!q->FIsLine)
        q->UpdateWeight(wq);
}

bool TSegList::TrimAtIntersection(TQRSegment* p, TQRSegment* q)
{
    auto L = p->BuildIntersectionList(q, true);
    if (!L || L->empty())
        return false;
    TIntersectionPt* best = FirstAlongP(*L, p);
    // p's start or q's end within the snap distance of the other piece is no crossing: a trim there
    // drops that whole piece, and where the two also cross, the part of it before the crossing lies
    // on the outline's side and the ring would turn back over a sliver (a crumb of the wrong winding).
    // Endpoint contacts stop the line pair's own crossing search, so the crossing is asked alone.
    std::unique_ptr<TIntersectionList> crossing;
    if (best->T1 == 0 || best->T2 == 1) {
        crossing = p->BuildIntersectionList(q, false);
        if (TIntersectionPt* c = crossing ? FirstAlongP(*crossing, p) : nullptr)
            best = c;
    }
    const TPointF M = Mid(p->Eval(best->T1), q->Eval(best->T2));
    auto pp = p->SplitSeg(0, best->T1, 1);
    auto qq = q->SplitSeg(best->T2, 1, 1);
    ReshapeAs(p, *pp, M, true);
    ReshapeAs(q, *qq, M, false);
    p->FFlag = 0;
    q->FFlag = 0;
    if (p->FIsDegen) {
        q->SnapStartPtTo(p->FStartPt.X, p->FStartPt.Y, 0);
        p->FFlag = -1;
    }
    if (q->FIsDegen) {
        p->SnapEndPtTo(q->FEndPt.X, q->FEndPt.Y, 0);
        q->FFlag = -1;
    }
    return true;
}

bool TSegList::AbsorbTrailingLine(TQRSegment* p, TQRSegment* line, float tol)
{
    if (!line->FIsLine)
        return false;
    const TPointF E = line->FEndPt;
    if (p->FIsLine) {
        p->SnapEndPtTo(E.X, E.Y, 0);
        return true;
    }
    float s = 0;
    auto copy = ReAimed(p->FStartPt, p->FCurvePt, p->FEndPt, p->FWeight, E, s);
    if (PtsNear(copy.get(), SixPtsOf(p, 0, 1, 1), tol)) {
        ReshapeAs(p, *copy, E, true);
        return true;
    }
    if (!(s > 0 && s < 1))
        return false;
    std::unique_ptr<TQRSegment> L, R;
    p->SplitinTwo(s, L, R, 1.0f);
    float s2 = 0;
    auto rc = ReAimed(R->FStartPt, R->FCurvePt, R->FEndPt, R->FWeight, E, s2);
    if (!PtsNear(rc.get(), SixPtsOf(p, s, 1 - s, 1), tol))
        return false;
    ReshapeAs(p, *L, L->FEndPt, true);
    line->MakeCurve(rc->FStartPt, rc->FCurvePt, E, 1.0f, rc->FWeight);
    return false;
}

bool TSegList::AbsorbLeadingLine(TQRSegment* line, TQRSegment* q, float tol)
{
    if (!line->FIsLine)
        return false;
    const TPointF S = line->FStartPt;
    if (q->FIsLine) {
        q->SnapStartPtTo(S.X, S.Y, 0);
        return true;
    }
    float s = 0;
    auto copy = ReAimed(q->FEndPt, q->FCurvePt, q->FStartPt, q->FWeight, S, s); // runs backwards
    if (PtsNear(copy.get(), SixPtsOf(q, 0, 1, 0), tol)) {
        ReshapeAs(q, *copy, S, false);
        return true;
    }
    if (!(s > 0 && s < 1))
        return false;
    std::unique_ptr<TQRSegment> L, R;
    q->SplitinTwo(1 - s, L, R, 1.0f);
    float s2 = 0;
    auto lc = ReAimed(L->FEndPt, L->FCurvePt, L->FStartPt, L->FWeight, S, s2);
    if (!PtsNear(lc.get(), SixPtsOf(q, 0, 1 - s, 0), tol))
        return false;
    ReshapeAs(q, *R, R->FStartPt, false);
    line->MakeCurve(S, lc->FCurvePt, L->FEndPt, 1.0f, lc->FWeight);
    return false;
}

void TSegList::AddOffsetCorner(TQRSegment* s, TQRSegment* n, float Alpha, float Offset, float K1, float K2,
                               float MaxErr, TOutlineStyle Style)
{
    const TPointF Gr1 = s->GetEntryGradient(), Gr2 = n->GetExitGradient();
    CV_ASSERT(Gr1.X != 0 || Gr1.Y != 0, QRSegUtilsWelderUnit);
    CV_ASSERT(Gr2.X != 0 || Gr2.Y != 0, QRSegUtilsWelderUnit);
    const TPointF P1 = s->FEndPt, P2 = n->FStartPt;
    const TPointF P0 = ChordNormalPt(P1, P2, Alpha, Offset);
    TSegPtrs pieces = BuildOffsetCorner(P0, P1, P2, Gr1, Gr2, Alpha, Offset, MaxErr, K1, K2, Style)->Release();
    if (!pieces.empty() && AbsorbTrailingLine(s, pieces.front(), 4 * MaxErr)) {
        delete pieces.front();
        pieces.erase(pieces.begin());
    }
    if (!pieces.empty() && AbsorbLeadingLine(pieces.back(), n, 4 * MaxErr)) {
        delete pieces.back();
        pieces.pop_back();
    }
    for (TQRSegment* p : pieces)
        s->AddSubSeg(p);
}

void TSegList::AddOffsetCorners(float Offset, float MaxErr, TOutlineStyle OutlineStyle, float MinLength, float,
                                float CornerAngle, float KRadius1, float KRadius2)
{
    const TSegPtrs segs = Flist;
    for (TQRSegment* s : segs) {
        TQRSegment* n = s->FNext;
        if (!n || (s->FFlag == -1 && n->FFlag == -1))
            continue;
        if (PtDistSqr(s->FEndPt, n->FStartPt) < double(MaxErr) * MaxErr) {
            SnapMeet(s, n);
            continue;
        }
        const float Alpha = PtAngleBetween(s->GetEntryGradient(), n->GetExitGradient());
        const double turn = double(Alpha) * Offset;
        if (turn >= 0 && (std::fabs(Alpha) < CornerAngle || std::fabs(turn) < MinLength)) {
            MeetOffsetPieces(s, n);
        } else if (turn >= 0) {
            AddOffsetCorner(s, n, Alpha, Offset, KRadius1, KRadius2, MaxErr, OutlineStyle);
        } else if (!TrimAtIntersection(s, n)) {
            TQRSegment* l = TQRSegment::CreateLine(s->FEndPt, n->FStartPt, 1.0f).release();
            l->FFlag = -1;
            s->AddSubSeg(l);
        }
    }
    RelinkSubSegs(true, true);
    ReplaceSplitSegs(true);
    ReIndex();
}

// --- TSegWelder -----------------------------------------------------------------------------

TSegWelder::TSegWelder() { SetDefaults(); }
TSegWelder::~TSegWelder() = default;

void TSegWelder::SetDefaults()
{
    FOffsetCornerAngle = 0.43633232f;
    FOffsetSharpRadius = 2.0f;
    FOffsetSharpRadius2 = 3.0f;
    FOffsetJoinRatio = 0.5f;
    FOffsetStyle = osNormal;
}

// Whether two pieces of a split list cross away from their ends. Snapping the junctions of
// crossings that lie within the snap distance of each other moves piece ends, and an end moved
// across a nearby piece (a star's neighbouring edges run that close) leaves a crossing no junction
// stands for: the ring walk then runs from one strand onto another. Lines are tested by the sides
// their ends lie on; a pair with a curve by its crossings farther than the snap distance from the
// pieces' ends.
bool PiecesCrossAwayFromEnds(const TSegPtrs& list)
{
    std::vector<TQRSegment*> v;
    v.reserve(list.size());
    for (TQRSegment* s : list)
        if (!s->FIsDegen)
            v.push_back(s);
    std::stable_sort(v.begin(), v.end(),
                     [](const TQRSegment* a, const TQRSegment* b) { return a->FBounds.Min.X < b->FBounds.Min.X; });
    auto side = [](const TPointF& a, const TPointF& b, const TPointF& c) {
        const double d = (double(b.X) - a.X) * (double(c.Y) - a.Y) - (double(b.Y) - a.Y) * (double(c.X) - a.X);
        return (d > 0) - (d < 0);
    };
    auto nearEnd = [](const TPointF& p, const TQRSegment* a, const TQRSegment* b) {
        for (const TPointF& e : {a->FStartPt, a->FEndPt, b->FStartPt, b->FEndPt})
            if (PtDistSqr(p, e) <= SnapDist2)
                return true;
        return false;
    };
    TIntersectionList found;
    for (size_t i = 0; i < v.size(); ++i) {
        TQRSegment* a = v[i];
        for (size_t j = i + 1; j < v.size() && !(v[j]->FBounds.Min.X > a->FBounds.Max.X); ++j) {
            TQRSegment* b = v[j];
            if (b->FBounds.Min.Y > a->FBounds.Max.Y || a->FBounds.Min.Y > b->FBounds.Max.Y)
                continue;
            if (a->FIsLine && b->FIsLine) {
                if (side(a->FStartPt, a->FEndPt, b->FStartPt) * side(a->FStartPt, a->FEndPt, b->FEndPt) < 0 &&
                    side(b->FStartPt, b->FEndPt, a->FStartPt) * side(b->FStartPt, b->FEndPt, a->FEndPt) < 0)
                    return true;
                continue;
            }
            found.clear();
            a->AddIntersectionsWith(b, false, found);
            for (const auto& x : found)
                if (!nearEnd(x->GetIntersectionPt(), a, b))
                    return true;
        }
    }
    return false;
}

// Replaces L's segments by fresh copies of its rings (links only, no junctions or marks), for
// another crossing search.
void CopyRingsAfresh(TSegList& L)
{
    constexpr float MinTol = 5.9604645e-8f;
    TSegPtrs fresh;
    std::vector<char> seen(L.List().size(), 0);
    L.ReIndex();
    for (TQRSegment* first : L.List()) {
        if (seen[size_t(first->FIndexNo)])
            continue;
        TQRSegment* head = nullptr;
        TQRSegment* last = nullptr;
        TQRSegment* s = first;
        do {
            seen[size_t(s->FIndexNo)] = 1;
            if (!s->FIsDegen) {
                auto c = s->FIsLine
                             ? TQRSegment::CreateLine(s->FStartPt, s->FEndPt, MinTol)
                             : TQRSegment::CreateQSpline(s->FStartPt, s->FCurvePt, s->FEndPt, MinTol, s->FWeight);
                if (!c->FIsDegen) {
                    TQRSegment* n = c.release();
                    fresh.push_back(n);
                    if (last) {
                        last->FNext = n;
                        n->FPrev = last;
                    } else {
                        head = n;
                    }
                    last = n;
                }
            }
            s = s->FNext;
        } while (s && s != first);
        if (head) {
            last->FNext = head;
            head->FPrev = last;
        }
    }
    L.ReplaceSegs(std::move(fresh));
}

void TSegWelder::SelfWeld(TSegList& L, bool Recut)
{
    const TBounds2D b = L.CalcBounds();
    CV_ASSERT(b.Min.X > 0, QRSegUtilsWelderUnit);
    CV_ASSERT(b.Min.Y > 0, QRSegUtilsWelderUnit);
    L.PreprocessSegments();
    std::unique_ptr<TCrossingPairList> pairs;
    std::unique_ptr<TJunctionPtList> junctions;
    L.IntersectSegs(pairs, junctions);
    // Pieces that cross where no junction stands are cut again, from fresh copies of the rings
    // (each search's snapping can move ends again; a few rounds leave the rings untangled).
    for (int round = 0; Recut && round < 3 && pairs && PiecesCrossAwayFromEnds(L.List()); ++round) {
        CopyRingsAfresh(L);
        L.PreprocessSegments();
        L.IntersectSegs(pairs, junctions);
    }
    bool crossing = false;
    if (pairs) {
        crossing = L.SetSegCrossOverCount(*pairs, *junctions);
        CV_ASSERT(L.ValidateSegList(), QRSegUtilsWelderUnit);
    }
    if (crossing && !L.List().empty()) {
        CV_ASSERT(L.ValidateSegsZeroWC(), QRSegUtilsWelderUnit);
        TQRSegment* first = L.List()[0];
        TQRSegment* s = first;
        int32_t sum = 0;
        do {
            CV_ASSERT(TQRSegment::ValidLinks(s, s->FNext), QRSegUtilsWelderUnit);
            sum += s->FWindingDelta;
            s->FWindingCount = sum;
            s = s->FNext;
        } while (s != first);
    }
    L.RecalcOverlappingSegs();
    L.RelinkEmptyContours();
    L.RelinkDoublebackSegs();
    {
        auto lookup = L.BuildWCLookupList(true);
        L.ClearContourlist();
        L.RebuildLinkedContours(*lookup, *junctions, *pairs);
    }
    L.SetNonIntersectingContoursWindingCount();
    L.DeleteMatchingSegs(CutOutMark);
}

std::unique_ptr<TSegList> TSegWelder::SelfWeldContour(TSegContour* SrcContour)
{
    if (!SrcContour || SrcContour->GetCount() < 2)
        return nullptr;
    constexpr float MinTol = 5.9604645e-8f;
    auto L = std::make_unique<TSegList>();
    TQRSegment* first = SrcContour->GetItem(0);
    TQRSegment* s = first;
    do {
        if (!s->FIsDegen) {
            if (s->FIsLine)
                L->AddLine(s->FStartPt, s->FEndPt, MinTol);
            else
                L->AddQSpline(s->FStartPt, s->FCurvePt, s->FEndPt, s->FWeight, MinTol);
        }
        s = s->FNext;
    } while (s && s != first);
    L->CloseCurrentContour();
    CV_ASSERT(L->ValidateSegList(), QRSegUtilsWelderUnit);
    if (L->List().size() > 1)
        SelfWeld(*L, true);
    return L;
}

std::unique_ptr<TSegList> TSegWelder::MultiWeld(TSegList* SrcList)
{
    if (!SrcList || SrcList->ContourList().empty())
        return nullptr;
    return WeldCopy(SrcList->CopyCurvelist());
}

std::unique_ptr<TSegList> TSegWelder::UnionWeld(TSegList* SrcList)
{
    if (!SrcList || SrcList->ContourList().empty())
        return nullptr;
    // Rings of one or no segment are not copied, so they take no part.
    std::vector<std::span<TQRSegment* const>> rings;
    std::vector<size_t> at;
    const TSegContourList& cl = SrcList->ContourList();
    for (size_t k = 0; k < cl.size(); ++k)
        if (const TSegPtrs& segs = cl[k]->List(); segs.size() > 1) {
            rings.emplace_back(segs.data(), segs.size());
            at.push_back(k);
        }
    const int turn = CommonTurn(rings, [](std::span<TQRSegment* const> ring) {
        for (const TQRSegment* s : ring)
            if (s->FIsDegen || (!s->IsLine() && !(s->Weight() > 0))) // a curve then leaves its triangle
                return 0;
        return StarTurn<TQRSegment>(ring);
    });
    std::vector<char> drop;
    if (turn != 0) {
        const std::vector<char> inside = RingsInsideOthers<TQRSegment>(rings, 16 * SnapDist, SnapDist, turn);
        if (std::find(inside.begin(), inside.end(), 1) != inside.end()) {
            drop.assign(cl.size(), 0);
            for (size_t i = 0; i < rings.size(); ++i)
                drop[at[i]] = inside[i];
        }
    }
    return WeldCopy(SrcList->CopyCurvelist(drop.empty() ? nullptr : &drop));
}

std::unique_ptr<TSegList> TSegWelder::WeldCopy(std::unique_ptr<TSegList> L)
{
    if (!L)
        return nullptr;
    L->ValidateSegGeo();
    L->PreprocessSegments();
    L->RebuildContourlist();
    std::unique_ptr<TCrossingPairList> pairs;
    std::unique_ptr<TJunctionPtList> junctions;
    L->IntersectContourSegs(pairs, junctions, true); // with ValidateSegGeo
    L->UpdateContoursSkipListsAndOverlaps(true);     // counts zeroed in its ring walk
    L->SetIntersectingContoursWindingCount(true);
    L->ClearContourlist();
    // The winding stages move no point: the ends need checking again only when links change.
    if (FDeleteEmptySegs) {
        L->RelinkEmptyContours();
        L->ValidateSegGeo();
    }
    {
        auto lookup = L->BuildWCLookupList(true);
        L->RebuildLinkedContours(*lookup, *junctions, *pairs, true); // counts zeroed at its end
    }
    L->SetNonIntersectingContoursWindingCount(true);
    if (FDeleteEmptySegs)
        L->DeleteMatchingSegs(CutOutMark);
    return L;
}

std::unique_ptr<TSegList> TSegWelder::CopyContourToSegList(TSegContour* SrcContour)
{
    auto L = std::make_unique<TSegList>();
    for (TQRSegment* s : SrcContour->List()) {
        auto c = s->Copy(0);
        L->AddSegment(c.release());
    }
    L->CloseCurrentContour();
    L->RebuildContourlist();
    L->ReIndex();
    return L;
}

int32_t TSegWelder::JointCode(TQRSegment* A, TQRSegment* B, float Offset, float MaxErr) const
{
    const float alpha = PtAngleBetween(A->GetEntryGradient(), B->GetExitGradient());
    return TSegList::GetCornerType({}, {}, alpha, Offset, MaxErr, MaxErr, FOffsetCornerAngle);
}

void TSegWelder::AddOffsetPiecesOf(TSegList& L, TQRSegment* src, float Offset, float MaxErr, bool ForceSplit,
                                   int32_t CodeBefore, int32_t CodeAfter)
{
    TSegRunPtr run = src->BuildOffsetSegList(Offset, MaxErr, 1, ForceSplit);
    TSegPtrs keep;
    for (TQRSegment* p : run->Release()) {
        if (p->FIsDegen)
            delete p;
        else
            keep.push_back(p);
    }
    if (keep.empty())
        return;
    keep.front()->FJ0 = CodeBefore;
    keep.back()->FJ1 = CodeAfter;
    for (size_t i = 0; i < keep.size(); ++i) {
        TQRSegment* p = keep[i];
        keep[i] = nullptr;
        try {
            L.AddSegment(p);
        } catch (...) {
            for (TQRSegment* r : keep)
                delete r;
            throw;
        }
    }
}

void TSegWelder::AddCornerPieces(TSegList& L, TQRSegment* A, TQRSegment* B, float Offset, float MaxErr)
{
    const TPointF Gr1 = A->GetEntryGradient(), Gr2 = B->GetExitGradient();
    const float alpha = PtAngleBetween(Gr1, Gr2);
    TSegRunPtr run =
        TSegList::BuildOffsetCorner(A->FEndPt, A->EvalOffset(1, Offset), B->EvalOffset(0, Offset), Gr1, Gr2, alpha,
                                    Offset, MaxErr, FOffsetSharpRadius, FOffsetSharpRadius2, FOffsetStyle);
    // Pieces shorter than a grid unit are left out; the join pass closes the gap they leave.
    TSegPtrs keep;
    for (TQRSegment* p : run->Release()) {
        if (p->FIsDegen)
            delete p;
        else
            keep.push_back(p);
    }
    if (keep.empty())
        return;
    for (TQRSegment* p : keep)
        p->FFlag = 1;
    keep.front()->FJ0 = 2;
    keep.back()->FJ1 = 2;
    for (TQRSegment* p : keep)
        L.AddSegment(p);
}

TSegRunPtr TSegWelder::OffsetSegLine(const TSegPtrs& SrcSegs, float Offset, float MaxErr, bool Closed)
{
    if (SrcSegs.empty())
        return nullptr;
    auto result = std::make_unique<TSegRun>();
    if (std::fabs(Offset) < MaxErr) {
        for (TQRSegment* s : SrcSegs)
            result->Add(s->ExactCopy().release());
        return result;
    }
    const bool ForceSplit = SrcSegs.size() == 2;
    TSegList tmp;
    const size_t n = SrcSegs.size();
    int32_t before = Closed ? JointCode(SrcSegs[n - 1], SrcSegs[0], Offset, MaxErr) : 5;
    for (size_t i = 0; i < n; ++i) {
        TQRSegment* next = i + 1 < n ? SrcSegs[i + 1] : (Closed ? SrcSegs[0] : nullptr);
        const int32_t after = next ? JointCode(SrcSegs[i], next, Offset, MaxErr) : 6;
        AddOffsetPiecesOf(tmp, SrcSegs[i], Offset, MaxErr, ForceSplit, before, after);
        if (after == 2)
            AddCornerPieces(tmp, SrcSegs[i], next, Offset, MaxErr);
        before = after;
    }
    if (Closed)
        tmp.CloseCurrentContour();
    JoinOffsetPieces(tmp, Offset, MaxErr);
    CleanOffsetJoins(tmp, Offset, MaxErr);
    if (tmp.List().empty())
        return result;
    TQRSegment* first = tmp.List()[0];
    if (!Closed)
        for (TQRSegment* s : tmp.List())
            if (!s->FPrev) {
                first = s;
                break;
            }
    TQRSegment* s = first;
    do {
        result->Add(s->Copy(1.0f).release());
        s = s->FNext;
    } while (s && s != first);
    return result;
}

TSegRunPtr TSegWelder::OffsetSegLineQuick(const TSegPtrs& SrcSegs, float Offset, float MaxErr, bool Closed)
{
    if (SrcSegs.empty() || std::fabs(Offset) < MaxErr)
        return nullptr;
    auto result = std::make_unique<TSegRun>();
    const size_t n = SrcSegs.size();
    int32_t before = Closed ? JointCode(SrcSegs[n - 1], SrcSegs[0], Offset, MaxErr) : 5;
    for (size_t i = 0; i < n; ++i) {
        TQRSegment* src = SrcSegs[i];
        TQRSegment* next = i + 1 < n ? SrcSegs[i + 1] : (Closed ? SrcSegs[0] : nullptr);
        const int32_t after = next ? JointCode(src, next, Offset, MaxErr) : 6;
        TSegRunPtr run = src->BuildOffsetSegList(Offset, MaxErr, 1, false);
        TSegPtrs pieces;
        for (TQRSegment* p : run->Release()) {
            if (p->FIsDegen)
                delete p;
            else
                pieces.push_back(p);
        }
        if (!pieces.empty()) {
            pieces.front()->FJ0 = before;
            pieces.back()->FJ1 = after;
        }
        for (TQRSegment* p : pieces)
            result->Add(p);
        if (after == 1 || after == 2 || after == 3) {
            const TPointF Gr1 = src->GetEntryGradient(), Gr2 = next->GetExitGradient();
            const float alpha = PtAngleBetween(Gr1, Gr2);
            const TPointF P1 = src->EvalOffset(1, Offset), P2 = next->EvalOffset(0, Offset);
            TSegRunPtr corner;
            if (after == 3) {
                corner = std::make_unique<TSegRun>();
                corner->Add(TQRSegment::CreateLine(P1, P2, 0).release());
            } else {
                corner = TSegList::BuildOffsetCorner(src->FEndPt, P1, P2, Gr1, Gr2, alpha, Offset, MaxErr,
                                                     FOffsetSharpRadius, FOffsetSharpRadius2,
                                                     after == 1 ? osClipped : FOffsetStyle);
            }
            const int32_t code = after == 2 ? 2 : 1;
            // Pieces under a grid unit are left out (as in OffsetSegLine); the end snapping below
            // closes the gap.
            TSegPtrs cp;
            for (TQRSegment* p : corner->Release()) {
                if (p->FIsDegen)
                    delete p;
                else
                    cp.push_back(p);
            }
            for (TQRSegment* p : cp) {
                p->FFlag = 1;
                result->Add(p);
            }
            if (!cp.empty()) {
                cp.front()->FJ0 = code;
                cp.back()->FJ1 = code;
            }
        }
        before = after;
    }
    if (result->Count() <= 1)
        return result;
    const int32_t cnt = result->Count();
    for (int32_t i = Closed ? 0 : 1; i < cnt; ++i) {
        TQRSegment* prev = (*result)[(i + cnt - 1) % cnt];
        TQRSegment* cur = (*result)[i];
        if (!(prev->FEndPt == cur->FStartPt))
            SnapMeet(prev, cur);
    }
    return result;
}

TSegRunPtr TSegWelder::ReverseSegs(const TSegPtrs* TL)
{
    if (!TL)
        return nullptr;
    auto r = std::make_unique<TSegRun>();
    for (size_t i = TL->size(); i-- > 0;)
        r->Add((*TL)[i]->ReverseCopy().release());
    for (int32_t i = 0; i + 1 < r->Count(); ++i) {
        (*r)[i]->FNext = (*r)[i + 1];
        (*r)[i + 1]->FPrev = (*r)[i];
    }
    return r;
}

float TSegWelder::CalcSeglineArea(const TSegPtrs& TL)
{
    float a = 0;
    for (TQRSegment* s : TL)
        a += s->SignedArea();
    return a;
}

std::unique_ptr<TSegList> TSegWelder::OffsetOpenSegs(const TSegPtrs& TL, float Offset1, float Offset2, float MaxErr,
                                                     bool WeldResult)
{
    if (TL.empty())
        return nullptr;
    TSegRunPtr side1 = OffsetSegLine(TL, Offset1, MaxErr, false);
    TSegRunPtr side2 = OffsetSegLine(TL, Offset2, MaxErr, false);
    if (!side1 || !side2 || side1->Count() == 0 || side2->Count() == 0)
        return nullptr;
    TSegRunPtr back = ReverseSegs(&side2->Items);
    side2.reset();
    auto join = [](TSegRun& run, TQRSegment* from, TQRSegment* to) {
        TQRSegment* cap = TQRSegment::CreateLine(from->FEndPt, to->FStartPt, 1.0f).release();
        from->FNext = cap;
        cap->FPrev = from;
        cap->FNext = to;
        to->FPrev = cap;
        run.Add(cap);
    };
    TQRSegment* s1first = side1->Items.front();
    TQRSegment* s1last = side1->Items.back();
    TQRSegment* bfirst = back->Items.front();
    TQRSegment* blast = back->Items.back();
    join(*side1, s1last, bfirst);
    join(*back, blast, s1first);
    for (TQRSegment* s : back->Release())
        side1->Add(s);
    if (CalcSeglineArea(side1->Items) < 0)
        side1 = ReverseSegs(&side1->Items);
    auto L = std::make_unique<TSegList>();
    for (TQRSegment*& s : side1->Items) {
        TQRSegment* x = s;
        s = nullptr;
        x->FNext = nullptr;
        x->FPrev = nullptr;
        if (x->FIsDegen) {
            delete x; // a cap or piece under one grid unit; the ring closes over it
            continue;
        }
        L->AddSegment(x);
    }
    L->CloseCurrentContour();
    L->RebuildContourlist();
    if (WeldResult)
        SelfWeld(*L);
    return L;
}

std::unique_ptr<TSegList> TSegWelder::BuildRawOffsetContour(TSegContour* contour, float Offset, float MaxErr)
{
    if (!contour || contour->GetCount() <= 1)
        return nullptr;
    const TBounds2D b = contour->GetBounds();
    CV_ASSERT(b.Min.X + Offset > 0, QRSegUtilsWelderUnit);
    CV_ASSERT(b.Min.Y + Offset > 0, QRSegUtilsWelderUnit);
    if (std::fabs(Offset) < MaxErr)
        return nullptr;
    auto L = std::make_unique<TSegList>();
    TQRSegment* first = contour->GetItem(0);
    TQRSegment* firstValid = first->GetNonDegen();
    if (!firstValid)
        return L;
    int32_t before = JointCode(firstValid->FPrev->GetValidLeft(), firstValid, Offset, MaxErr);
    TQRSegment* s = first;
    do {
        CV_ASSERT(s->FFlag == 0, QRSegUtilsWelderUnit);
        if (!s->FIsDegen) {
            TQRSegment* B = s->FNext->GetValidRight();
            const int32_t after = JointCode(s, B, Offset, MaxErr);
            AddOffsetPiecesOf(*L, s, Offset, MaxErr, false, before, after);
            if (after == 2)
                AddCornerPieces(*L, s, B, Offset, MaxErr);
            before = after;
        }
        s = s->FNext;
    } while (s != first);
    L->CloseCurrentContour();
    CV_ASSERT(L->ValidateSegList(), QRSegUtilsWelderUnit);
    return L;
}

void TSegWelder::JoinOffsetPieces(TSegList& L, float, float MaxErr)
{
    TSegPtrs connectors;
    const size_t n = L.List().size();
    for (size_t i = 0; i < n; ++i) {
        TQRSegment* p = L.List()[i];
        TQRSegment* q = p->FNext;
        if (!q || q == p)
            continue;
        if (p->FFlag == -1 && q->FFlag == -1) {
            q->MakeLine(p->FStartPt, q->FEndPt, 1);
            q->FJ0 = p->FJ0;
            p->ShrinkToDegenPt(p->FStartPt);
            p->UnLink();
            continue;
        }
        if (p->FJ1 != q->FJ0 || p->FJ1 == -1 || p->FJ1 == 0) {
            SnapMeet(p, q);
            continue;
        }
        switch (p->FJ1) {
        case 1: TSegList::MeetOffsetPieces(p, q); break;
        case 2: {
            bool removed = false;
            if (p->FFlag == 1 && p->FIsLine && q->FFlag == 0) {
                if (TSegList::AbsorbLeadingLine(p, q, 2 * MaxErr)) {
                    q->FJ0 = p->FJ0;
                    p->ShrinkToDegenPt(p->FStartPt);
                    p->UnLink();
                    removed = true;
                }
            } else if (p->FFlag == 0 && q->FFlag == 1 && q->FIsLine) {
                if (TSegList::AbsorbTrailingLine(p, q, 2 * MaxErr)) {
                    p->FJ1 = q->FJ0;
                    q->ShrinkToDegenPt(q->FEndPt);
                    q->UnLink();
                    removed = true;
                }
            }
            if (!removed)
                SnapMeet(p, q);
            break;
        }
        case 3: {
            bool cut = false;
            if (p->FJ0 != 5 && q->FJ1 != 6)
                cut = TSegList::TrimAtIntersection(p, q);
            if (!cut) {
                TQRSegment* c = TQRSegment::CreateLine(p->FEndPt, q->FStartPt, 1.0f).release();
                c->FFlag = -1;
                c->FJ0 = 1;
                c->FJ1 = 1;
                c->FPrev = p;
                c->FNext = q;
                p->FNext = c;
                q->FPrev = c;
                connectors.push_back(c);
            }
            p->FJ1 = 1;
            q->FJ0 = 1;
            break;
        }
        default: break;
        }
    }
    for (TQRSegment* c : connectors)
        L.List().push_back(c);
}

void TSegWelder::CleanOffsetJoins(TSegList& L, float, float)
{
    bool anyDegen = false;
    for (TQRSegment* s : L.List()) {
        if (s->FFlag > 0)
            s->FFlag = 0;
        s->FJ0 = -1;
        s->FJ1 = -1;
        s->FWindingDelta = 0;
        anyDegen = anyDegen || s->FIsDegen;
    }
    if (anyDegen)
        L.DeleteDegenSegs();
    bool collapsed = false;
    for (TQRSegment* s : L.List()) {
        if (s->FFlag != -1 || s->FIsDegen)
            continue;
        while (s->FPrev && s->FPrev != s && s->FPrev->FFlag == -1 && !s->FPrev->FIsDegen) {
            TQRSegment* c = s->FPrev;
            s->SnapStartPtTo(c->FStartPt.X, c->FStartPt.Y, 0);
            c->ShrinkToDegenPt(c->FStartPt);
            c->FIsDegen = true;
            c->UnLink();
            collapsed = true;
        }
        while (s->FNext && s->FNext != s && s->FNext->FFlag == -1 && !s->FNext->FIsDegen) {
            TQRSegment* c = s->FNext;
            s->SnapEndPtTo(c->FEndPt.X, c->FEndPt.Y, 0);
            c->ShrinkToDegenPt(c->FEndPt);
            c->FIsDegen = true;
            c->UnLink();
            collapsed = true;
        }
        TQRSegment* P = s->FPrev;
        TQRSegment* N = s->FNext;
        if (P && N && P != N && !P->FIsDegen && !N->FIsDegen && P->FFlag != -1 && N->FFlag != -1 && P->FPrev &&
            N->FNext) {
            if (TSegList::TrimAtIntersection(P, N)) {
                s->FIsDegen = true;
                s->UnLink();
                collapsed = true;
            }
        }
    }
    if (collapsed)
        L.DeleteDegenSegs();
    for (int pass = 0; pass < 100; ++pass) {
        bool degen = false;
        for (TQRSegment* s : L.List()) {
            TQRSegment* n = s->FNext;
            if (!n || PtDistSqr(s->FEndPt, n->FStartPt) <= 0)
                continue;
            SnapMeet(s, n);
            degen = degen || s->FIsDegen || n->FIsDegen;
        }
        if (!degen)
            break;
        L.DeleteDegenSegs();
    }
}

int32_t TSegWelder::MonotoneTurns(TSegContour* Contour, double* CentreX, double* CentreY)
{
    if (!Contour)
        return 0;
    const TSegPtrs& segs = Contour->List();
    double cx = 0, cy = 0;
    size_t n = 0;
    for (const TQRSegment* s : segs)
        if (!s->FIsDegen) {
            cx += s->FStartPt.X;
            cy += s->FStartPt.Y;
            ++n;
        }
    if (n < 2)
        return 0;
    cx /= double(n);
    cy /= double(n);
    if (CentreX)
        *CentreX = cx;
    if (CentreY)
        *CentreY = cy;
    int turn = 0;
    int32_t rounds = 0; // passes over the ray from the centre towards +x, in the way of turning
    auto step = [&](const TPointF& p, const TPointF& q) {
        const double ux = p.X - cx, uy = p.Y - cy, vx = q.X - cx, vy = q.Y - cy;
        const double c = ux * vy - uy * vx;
        const int t = c > 0 ? 1 : (c < 0 ? -1 : 0);
        if (t == 0 || (turn != 0 && t != turn))
            return false;
        turn = t;
        // A step turning left passes the line through the centre upwards only on the ray's side.
        if (t > 0 ? (uy < 0 && vy >= 0) : (uy >= 0 && vy < 0))
            ++rounds;
        return true;
    };
    // A curve stays in its control triangle; bowing away from the centre, it is met once by a ray.
    auto side = [](const TPointF& a, const TPointF& b, double px, double py) {
        const double c = (double(b.X) - a.X) * (py - a.Y) - (double(b.Y) - a.Y) * (px - a.X);
        return c > 0 ? 1 : (c < 0 ? -1 : 0);
    };
    for (const TQRSegment* s : segs) {
        if (s->FIsDegen)
            continue;
        if (s->FIsLine) {
            if (!step(s->FStartPt, s->FEndPt))
                return 0;
            continue;
        }
        if (!(s->FWeight > 0))
            return 0;
        const int k = side(s->FStartPt, s->FEndPt, s->FCurvePt.X, s->FCurvePt.Y);
        if (k == 0 || k == side(s->FStartPt, s->FEndPt, cx, cy))
            return 0;
        if (!step(s->FStartPt, s->FCurvePt) || !step(s->FCurvePt, s->FEndPt))
            return 0;
    }
    return rounds * turn;
}

std::vector<TPointF> TSegWelder::CrossingRingOutline(TSegContour* Contour)
{
    double cx, cy;
    const int32_t turns = MonotoneTurns(Contour, &cx, &cy);
    if (turns < 2 || turns > MaxOutlineTurns)
        return {};
    return FarthestOutline(Contour, turns, cx, cy);
}

std::unique_ptr<TSegList> TSegWelder::OffsetContour(TSegContour* SrcContour, float Offset, float MaxErr,
                                                    bool WeldResult)
{
    if (!SrcContour)
        return nullptr;
    if (std::fabs(Offset) <= std::fabs(MaxErr))
        return CopyContourToSegList(SrcContour);
    // A ring of lines winding twice or more round a centre, every step one way, crosses itself
    // and fills a region star-shaped round that centre: its outward offset is the offset of that
    // region's outline. The raw offset of all its windings would lie within snapping reach of
    // itself near the rim, every piece meeting dozens of others.
    if (WeldResult && Offset > 0 && !FRawOffsetOfCrossingRings) {
        const std::vector<TPointF> outline = CrossingRingOutline(SrcContour);
        if (!outline.empty()) {
            TSegList U;
            for (size_t i = 0; i < outline.size(); ++i)
                U.AddLine(outline[i], outline[(i + 1) % outline.size()], 1);
            U.CloseCurrentContour();
            U.RebuildContourlist();
            if (U.ContourList().size() == 1) {
                ++FUnionFirstOffsets;
                return OffsetContour(U.ContourList().front().get(), Offset, MaxErr, true);
            }
        }
    }
    auto L = BuildRawOffsetContour(SrcContour, Offset, MaxErr);
    if (!L)
        return nullptr;
    if (L->List().size() <= 1)
        return L;
    JoinOffsetPieces(*L, Offset, MaxErr);
    CleanOffsetJoins(*L, Offset, MaxErr);
    L->ReIndex();
    FDebugcurvelist = L->ExactCopy();
    CV_ASSERT(L->ValidateSegList(), QRSegUtilsWelderUnit);
    CV_ASSERT(L->ValidateNoDegens(), QRSegUtilsWelderUnit);
    L->ValidateSegGeo();
    if (WeldResult) {
        SelfWeld(*L);
        L->DeleteExtraWindingContours(SrcContour->GetTotalArea() > 0 ? 0 : -2, 100);
        L->ReIndex();
    }
    return L;
}

} // namespace qrseg
