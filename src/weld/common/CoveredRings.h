#pragma once
// Rings that lie inside other rings with room to spare. Where every ring of a list winds one way
// only (a ring that does not cross itself, say, all of them turning alike), each point's winding
// count is the number of rings around it, so such a ring adds nothing to the outline of the union:
// no crossing of its lies on that outline, and no outline segment comes near it. A union drops
// them before it looks for crossings.
#include "foundation/geometry/Geometry2D.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace covered_detail {

// Sign of the turn a -> b -> p, in double (float inputs, so the differences are exact).
inline int Turn(const TPointF& a, const TPointF& b, const TPointF& p)
{
    const double c = (double(b.X) - a.X) * (double(p.Y) - a.Y) - (double(p.X) - a.X) * (double(b.Y) - a.Y);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

// The chord a -> b's share of the winding count around p (a crossing of the ray to the right).
inline int ChordWinding(const TPointF& a, const TPointF& b, const TPointF& p)
{
    if (a.Y <= p.Y) {
        if (b.Y > p.Y && Turn(a, b, p) > 0)
            return 1;
    } else if (b.Y <= p.Y && Turn(a, b, p) < 0) {
        return -1;
    }
    return 0;
}

// Whether p lies in the closed triangle a, b, c (any turn; a flat triangle holds its segments).
inline bool InTriangle(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& p)
{
    const int s1 = Turn(a, b, p), s2 = Turn(b, c, p), s3 = Turn(c, a, p);
    const bool neg = (s1 < 0) || (s2 < 0) || (s3 < 0);
    const bool pos = (s1 > 0) || (s2 > 0) || (s3 > 0);
    return !(neg && pos);
}

inline bool Meet(const TBounds2D& a, const TBounds2D& b)
{
    return !(b.Min.X > a.Max.X || b.Min.Y > a.Max.Y || a.Min.X > b.Max.X || a.Min.Y > b.Max.Y);
}

inline TBounds2D Grown(const TBounds2D& b, float m) { return {{b.Min.X - m, b.Min.Y - m}, {b.Max.X + m, b.Max.Y + m}}; }

inline bool Holds(const TBounds2D& outer, const TBounds2D& inner)
{
    return outer.Min.X < inner.Min.X && outer.Min.Y < inner.Min.Y && outer.Max.X > inner.Max.X &&
           outer.Max.Y > inner.Max.Y;
}

// A curve in homogeneous form (control point times weight), halved at t = 1/2 as often as a test
// needs: with positive weights each half lies in the triangle of its own control points.
struct TArc {
    double X[3], Y[3], W[3];
    TPointF Pt(int k) const { return {float(X[k] / W[k]), float(Y[k] / W[k])}; }
    TPointF At(double t) const
    {
        const double b0 = (1 - t) * (1 - t), b1 = 2 * t * (1 - t), b2 = t * t;
        const double w = b0 * W[0] + b1 * W[1] + b2 * W[2];
        return {float((b0 * X[0] + b1 * X[1] + b2 * X[2]) / w), float((b0 * Y[0] + b1 * Y[1] + b2 * Y[2]) / w)};
    }
    void Halve(TArc& l, TArc& r) const
    {
        auto half = [](const double* v, double* a, double* b) {
            const double m = (v[0] + 2 * v[1] + v[2]) / 4;
            a[0] = v[0], a[1] = (v[0] + v[1]) / 2, a[2] = m;
            b[0] = m, b[1] = (v[1] + v[2]) / 2, b[2] = v[2];
        };
        half(X, l.X, r.X);
        half(Y, l.Y, r.Y);
        half(W, l.W, r.W);
    }
};

template <class Seg>
float WeightOf(const Seg* s)
{
    if constexpr (requires { s->Weight(); })
        return s->Weight();
    else
        return 1.0f;
}

template <class Seg>
TArc ArcOf(const Seg* s)
{
    const double w = WeightOf(s);
    const TPointF &a = s->StartPt(), &c = s->CurvePt(), &b = s->Endpt();
    return {{a.X, c.X * w, b.X}, {a.Y, c.Y * w, b.Y}, {1, w, 1}};
}

// An arc with its control points in the plane; its halves take the ends' points from it.
struct TArcPts {
    TArc A;
    TPointF P[3];
    TArcPts() = default;
    explicit TArcPts(const TArc& a) : A(a), P{a.Pt(0), a.Pt(1), a.Pt(2)} {}
    TBounds2D Box() const { return BoundsAddPt(BoundsAddPt(BoundsAddPt(EmptyBounds2D, P[0]), P[1]), P[2]); }
    void Halve(TArcPts& l, TArcPts& r) const
    {
        A.Halve(l.A, r.A);
        const TPointF m = l.A.Pt(2);
        l.P[0] = P[0], l.P[1] = l.A.Pt(1), l.P[2] = m;
        r.P[0] = m, r.P[1] = r.A.Pt(1), r.P[2] = P[2];
    }
};

constexpr int kMaxHalvings = 5;     // of a curve, in the tests below
constexpr int kCoverDepth = 8;      // cuts of a ring's box into quarters, at most (256 x 256 pieces)
constexpr size_t kBareSamples = 16; // segment starts of a ring looked at before its box is cut
constexpr double kNearUnits = 4;    // slack for the rounding of halved curves' points to float
constexpr double kArcSlack = 1;     // slack of the arc and box test below, solved in double

// The arc's share of the winding count around p, through the chords of its halves; ok turns false
// where p stays inside the control triangle of a piece halved kMaxHalvings times.
inline int ArcWinding(const TArcPts& arc, const TPointF& p, int depth, bool& ok)
{
    if (!InTriangle(arc.P[0], arc.P[1], arc.P[2], p))
        return ChordWinding(arc.P[0], arc.P[2], p);
    if (depth >= kMaxHalvings) {
        ok = false;
        return 0;
    }
    TArcPts l, r;
    arc.Halve(l, r);
    const int w = ArcWinding(l, p, depth + 1, ok);
    return ok ? w + ArcWinding(r, p, depth + 1, ok) : 0;
}

// The share of the winding count around p of the curve from a to b with control point c and
// weight w (positive): its chord's, and where p lies between chord and curve, the turn of the
// closed run curve-then-chord-back. With t0, t1, t2 the areas p makes with the sides opposite a,
// c and b, that run bounds the points of the triangle with t1^2 < 4 w^2 t0 t2 (the curve has
// t1^2 = 4 w^2 t0 t2). From float points the areas err in double by a few parts in 1e16 (none
// on the engines' integer grids); a point too close to the curve for that sign to hold is taken
// in halves.
inline int CurveWinding(const TPointF& a, const TPointF& c, const TPointF& b, double w, const TPointF& p, bool& ok)
{
    auto cross = [](const TPointF& u, const TPointF& v, const TPointF& q) {
        return (double(v.X) - u.X) * (double(q.Y) - u.Y) - (double(q.X) - u.X) * (double(v.Y) - u.Y);
    };
    const double whole = cross(a, c, b);
    const double t0 = cross(p, c, b), t1 = cross(a, p, b), t2 = cross(a, c, p);
    if (whole != 0) {
        const bool outside = whole > 0 ? (t0 < 0 || t1 < 0 || t2 < 0) : (t0 > 0 || t1 > 0 || t2 > 0);
        if (outside)
            return ChordWinding(a, b, p);
        const double f = t1 * t1 - 4 * w * w * t0 * t2;
        if (std::fabs(f) > 1e-9 * (t1 * t1 + 4 * w * w * std::fabs(t0 * t2)))
            return ChordWinding(a, b, p) + (f < 0 ? -Turn(a, b, c) : 0);
    }
    return ArcWinding(TArcPts(TArc{{a.X, c.X * w, b.X}, {a.Y, c.Y * w, b.Y}, {1, w, 1}}), p, 0, ok);
}

// Whether the triangle a, b, c comes within kNearUnits of the box: no side of the triangle has
// the whole box beyond it (the box's own sides are tested by the caller). The slack covers the
// rounding of the corners of halved curves to float.
inline bool TriangleMeets(const TPointF& a, const TPointF& b, const TPointF& c, const TBounds2D& box)
{
    const TPointF v[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        const TPointF &p = v[k], &q = v[(k + 1) % 3], &o = v[(k + 2) % 3];
        const double dx = double(q.X) - p.X, dy = double(q.Y) - p.Y;
        const double in = dx * (double(o.Y) - p.Y) - dy * (double(o.X) - p.X);
        if (in == 0)
            continue; // a flat triangle: its box decides
        // s * (dx (y - p.Y) - dy (x - p.X)) is positive beyond the side, away from o; its least
        // over the box is at one corner. The box is beyond when that least exceeds kNearUnits
        // times |q - p|.
        const double sx = in > 0 ? -dx : dx, sy = in > 0 ? -dy : dy;
        const double y = sx > 0 ? box.Min.Y : box.Max.Y, x = sy > 0 ? box.Max.X : box.Min.X;
        const double least = sx * (y - p.Y) - sy * (x - p.X);
        if (least > 0 && least * least > kNearUnits * kNearUnits * (dx * dx + dy * dy))
            return false;
    }
    return true;
}

// Whether the arc comes within kArcSlack of the box: an end lies in the box grown by that, or the
// arc crosses a side of the grown box (the arc is unbroken and the box convex). Each side is a
// quadratic in t, solved in double; a touch of a grown side can be missed, which leaves the true
// box kArcSlack away.
inline bool ArcMeetsBox(const TArc& a, const TBounds2D& box)
{
    const double lo[2] = {double(box.Min.X) - kArcSlack, double(box.Min.Y) - kArcSlack};
    const double hi[2] = {double(box.Max.X) + kArcSlack, double(box.Max.Y) + kArcSlack};
    const double* c[2] = {a.X, a.Y};
    auto endIn = [&](int k) {
        for (int d = 0; d < 2; ++d)
            if (const double v = c[d][k] / a.W[k]; !(v >= lo[d] && v <= hi[d]))
                return false;
        return true;
    };
    if (endIn(0) || endIn(2))
        return true;
    for (int d = 0; d < 2; ++d) {
        const double* o = c[1 - d];
        for (const double v : {lo[d], hi[d]}) {
            // (c - v w) in Bernstein form: its zeros are the arc's crossings of the side's line.
            const double e0 = c[d][0] - v * a.W[0], e1 = c[d][1] - v * a.W[1], e2 = c[d][2] - v * a.W[2];
            if ((e0 > 0 && e1 > 0 && e2 > 0) || (e0 < 0 && e1 < 0 && e2 < 0))
                continue;
            if (e0 == 0 && e1 == 0 && e2 == 0)
                return true; // the arc lies along the line
            const double A = e0 - 2 * e1 + e2, B = 2 * (e1 - e0), C = e0;
            double t[2];
            int m = 0;
            if (std::fabs(A) <= 1e-12 * (std::fabs(e0) + std::fabs(e1) + std::fabs(e2))) {
                if (B != 0)
                    t[m++] = -C / B;
            } else if (const double disc = B * B - 4 * A * C; disc >= 0) {
                const double q = -0.5 * (B + std::copysign(std::sqrt(disc), B));
                t[m++] = q / A;
                if (q != 0)
                    t[m++] = C / q;
            }
            for (int k = 0; k < m; ++k) {
                const double u = t[k];
                if (!(u >= 0 && u <= 1))
                    continue;
                const double b0 = (1 - u) * (1 - u), b1 = 2 * u * (1 - u), b2 = u * u;
                const double x = (b0 * o[0] + b1 * o[1] + b2 * o[2]) / (b0 * a.W[0] + b1 * a.W[1] + b2 * a.W[2]);
                if (x >= lo[1 - d] && x <= hi[1 - d])
                    return true;
            }
        }
    }
    return false;
}

// Whether curve s comes within kArcSlack of a box of the other ring's (near, all within reach).
// The curve lies in its control triangle, and so in that triangle's box.
template <class Seg>
bool ArcMeets(const Seg* s, const TBounds2D& reach, const std::vector<TBounds2D>& near)
{
    const TBounds2D b = Grown(
        BoundsAddPt(BoundsAddPt(BoundsAddPt(EmptyBounds2D, s->StartPt()), s->CurvePt()), s->Endpt()), float(kArcSlack));
    if (!Meet(b, reach))
        return false;
    const TArc arc = ArcOf(s);
    for (const TBounds2D& t : near)
        if (Meet(t, b) && ArcMeetsBox(arc, t))
            return true;
    return false;
}

// The winding count of ring g around p; ok turns false where p lies too close to a curve for its
// side of it to be told (see CurveWinding).
template <class Seg>
int WindingAround(std::span<Seg* const> g, const TPointF& p, bool& ok)
{
    int w = 0;
    ok = true;
    for (const Seg* s : g) {
        if (s->IsLine()) {
            w += ChordWinding(s->StartPt(), s->Endpt(), p);
            continue;
        }
        // A curve wholly above, below or left of p adds nothing (its halves' chords join points of
        // the curve, which its box holds but for rounding).
        const TBounds2D& b = s->Bounds();
        if (p.Y < b.Min.Y - kNearUnits || p.Y > b.Max.Y + kNearUnits || p.X > b.Max.X + kNearUnits)
            continue;
        w += CurveWinding(s->StartPt(), s->CurvePt(), s->Endpt(), WeightOf(s), p, ok);
        if (!ok)
            return 0;
    }
    return w;
}

// Whether ring g keeps clear of the boxes in near (all within reach): no line's box meets one, no
// curve comes within kArcSlack of one, and g winds around p the way turn says (+1 left, -1
// right), so everything in those boxes that is joined to p lies inside g.
template <class Seg>
bool HoldsClear(std::span<Seg* const> g, const TBounds2D& reach, const std::vector<TBounds2D>& near, const TPointF& p,
                int turn)
{
    // The clearance first: most rings asked wind round p but come too near.
    for (const Seg* t : g) {
        if (!Meet(t->Bounds(), reach))
            continue;
        if (t->IsLine()) {
            for (const TBounds2D& b : near)
                if (Meet(t->Bounds(), b))
                    return false;
        } else if (ArcMeets(t, reach, near)) {
            return false;
        }
    }
    bool ok = false;
    const int w = WindingAround(g, p, ok);
    return ok && w * turn > 0;
}

// Whether ring a lies inside ring g: g keeps clear of a's segment boxes grown by margin, so a keeps
// to one side of g, and winds around a point of a.
template <class Seg>
bool InsideRing(std::span<Seg* const> a, const TBounds2D& aBox, std::span<Seg* const> g, float margin, int turn,
                std::vector<TBounds2D>& near)
{
    near.clear();
    for (const Seg* s : a)
        near.push_back(Grown(s->Bounds(), margin));
    return HoldsClear(g, Grown(aBox, margin), near, a.front()->StartPt(), turn);
}

// A part of a ring's outline near a piece of a box: a line, or a curve halved level times.
struct TPart {
    TArcPts Arc; // a line's ends and middle in Arc.P
    TBounds2D Box;
    int Level;
    bool Line;
};

template <class Seg>
TPart PartOf(const Seg* s)
{
    if (s->IsLine()) {
        TPart p{{}, s->Bounds(), 0, true};
        p.Arc.P[0] = p.Arc.P[1] = s->StartPt();
        p.Arc.P[2] = s->Endpt();
        return p;
    }
    const TArcPts a(ArcOf(s));
    return {a, a.Box(), 0, false};
}

// The parts of from that come near piece, curves halved down to level (at most kMaxHalvings):
// what the pieces of a box meet is found from what the box met.
inline void PartsMeeting(const std::vector<TPart>& from, const TBounds2D& piece, int level, std::vector<TPart>& to)
{
    to.clear();
    // A curve whose control point lies this near its chord is halved no further for this piece:
    // its triangle then stands for it closely enough (smaller pieces halve it again).
    const double flat = std::min(double(piece.Max.X) - piece.Min.X, double(piece.Max.Y) - piece.Min.Y) / 16;
    auto isFlat = [flat](const TPointF* v) {
        const double cx = double(v[2].X) - v[0].X, cy = double(v[2].Y) - v[0].Y;
        const double h = cx * (double(v[1].Y) - v[0].Y) - cy * (double(v[1].X) - v[0].X);
        return h * h <= flat * flat * (cx * cx + cy * cy);
    };
    auto add = [&](auto& self, const TPart& p) -> void {
        if (!Meet(p.Box, piece))
            return;
        const TPointF* v = p.Arc.P;
        if (p.Line || p.Level >= level || isFlat(v)) {
            if (p.Line || TriangleMeets(v[0], v[1], v[2], piece))
                to.push_back(p);
            return;
        }
        if (!TriangleMeets(v[0], v[1], v[2], piece))
            return;
        TArcPts h[2];
        p.Arc.Halve(h[0], h[1]);
        for (const TArcPts& a : h)
            self(self, TPart{a, a.Box(), p.Level + 1, false});
    };
    for (const TPart& p : from)
        add(add, p);
}

} // namespace covered_detail

// +1 or -1 for a ring that winds once round the mean of its segments' starts, turning left or
// right, with every ray from there meeting it once; else 0. The ring's points (every segment's
// start, and a curve's control point) must then turn round that centre one way, step by step,
// once in all; and a curve must bow away from it (its control point and the centre on either
// side of its chord), so that a ray meets the curve once too (a curve lies in its control
// triangle). Such a ring does not cross itself, and its winding count is 0 or +-1.
template <class Seg>
int StarTurn(std::span<Seg* const> ring)
{
    if (ring.size() < 2)
        return 0;
    double cx = 0, cy = 0;
    for (const Seg* s : ring) {
        cx += s->StartPt().X;
        cy += s->StartPt().Y;
    }
    cx /= double(ring.size());
    cy /= double(ring.size());
    int turn = 0;
    double swept = 0;
    // One step round the centre, from p to q: its way (both steps of a ring turn alike) and angle.
    auto step = [&](const TPointF& p, const TPointF& q) {
        const double ux = p.X - cx, uy = p.Y - cy, vx = q.X - cx, vy = q.Y - cy;
        const double c = ux * vy - uy * vx;
        const int t = c > 0 ? 1 : (c < 0 ? -1 : 0);
        if (t == 0 || (turn != 0 && t != turn))
            return false;
        turn = t;
        swept += std::atan2(std::fabs(c), ux * vx + uy * vy);
        return true;
    };
    const TPointF centre{float(cx), float(cy)};
    for (const Seg* s : ring) {
        if (s->IsLine()) {
            if (!step(s->StartPt(), s->Endpt()))
                return 0;
            continue;
        }
        const int k = covered_detail::Turn(s->StartPt(), s->Endpt(), s->CurvePt());
        if (k == 0 || k == covered_detail::Turn(s->StartPt(), s->Endpt(), centre))
            return 0;
        if (!step(s->StartPt(), s->CurvePt()) || !step(s->CurvePt(), s->Endpt()))
            return 0;
    }
    // The steps add up to a whole number of turns: once round is 2 pi, twice 4 pi.
    return swept < 3 * std::numbers::pi ? turn : 0;
}

// The signed area of a ring of lines and plain quadratics (a curve adds two thirds of its control
// triangle to its chord), summed in double about the ring's first point, so that the sign of a
// small ring far from the origin holds.
template <class Seg>
double PlainRingArea(std::span<Seg* const> ring)
{
    if (ring.empty())
        return 0;
    const TPointF o = ring.front()->StartPt();
    auto cross = [&](const TPointF& p, const TPointF& q) {
        return (double(p.X) - o.X) * (double(q.Y) - o.Y) - (double(q.X) - o.X) * (double(p.Y) - o.Y);
    };
    double a = 0;
    for (const Seg* s : ring) {
        a += cross(s->StartPt(), s->Endpt());
        if (!s->IsLine()) {
            const TPointF &p = s->StartPt(), &c = s->CurvePt(), &q = s->Endpt();
            a += 2.0 / 3.0 * ((double(c.X) - p.X) * (double(q.Y) - p.Y) - (double(q.X) - p.X) * (double(c.Y) - p.Y));
        }
    }
    return a / 2;
}

// The way every ring of rings turns (+1 left, -1 right, as turnOf answers for one ring), or 0
// where one of them has no answer (turnOf gives 0) or two turn apart.
template <class Seg, class TurnOf>
int CommonTurn(const std::vector<std::span<Seg* const>>& rings, TurnOf turnOf)
{
    int turn = 0;
    for (const auto& ring : rings) {
        const int t = turnOf(ring);
        if (t == 0 || (turn != 0 && t != turn))
            return 0;
        turn = t;
    }
    return turn;
}

// The grid RingsInsideOthers looked the rings up through: its cell side, its cells and the
// ring entries listed in them.
struct TCoverGridStats {
    double cellSide = 0;
    size_t cells = 0, entries = 0;
};

// For each ring of rings (closed runs of segments), whether it lies inside another ring of the
// list with at least margin between the boxes of their segments, that ring winding round it the
// way all of them turn (turn: +1 left, -1 right; see InsideRing), or inside several together
// (away from its own outline, innerMargin inside them is enough). The rings'
// boxes are found through a uniform grid, its cells made larger where many rings span much of the
// field (stats, when given, receives the grid's size). A ring inside a ring that is itself dropped
// is still inside the outer one, so the answers hold together.
template <class Seg>
std::vector<char> RingsInsideOthers(const std::vector<std::span<Seg* const>>& rings, float margin, float innerMargin,
                                    int turn, TCoverGridStats* stats = nullptr)
{
    using namespace covered_detail;
    const size_t n = rings.size();
    std::vector<char> inside(n, 0);
    if (n < 2)
        return inside;
    std::vector<TBounds2D> box(n, EmptyBounds2D);
    TBounds2D all = EmptyBounds2D;
    for (size_t i = 0; i < n; ++i) {
        if (rings[i].empty())
            return inside;
        for (const Seg* s : rings[i])
            box[i] = BoundsUnion(box[i], s->Bounds());
        if (!(box[i].Min.X <= box[i].Max.X && box[i].Min.Y <= box[i].Max.Y))
            return inside; // NaN or no extent: nothing is decided
        all = BoundsUnion(all, box[i]);
    }
    const double w = double(all.Max.X) - all.Min.X, h = double(all.Max.Y) - all.Min.Y;
    double side = std::max(w, h) / std::max(1.0, std::floor(std::sqrt(double(n))));
    if (!(side > 0) || !std::isfinite(side))
        return inside;
    int64_t nx = 1, ny = 1;
    auto cellX = [&](double x) { return std::clamp<int64_t>(int64_t((x - all.Min.X) / side), 0, nx - 1); };
    auto cellY = [&](double y) { return std::clamp<int64_t>(int64_t((y - all.Min.Y) / side), 0, ny - 1); };
    // Each ring is listed in every cell its box covers, in ring order. Where the rings' boxes are
    // large beside the field's share of one ring (many rings spanning many cells), the cells are
    // made larger until the lists hold at most 32 entries a ring: one cell for the whole field at
    // the last, which lists every ring once.
    size_t entries = 0;
    for (;;) {
        nx = std::max<int64_t>(1, int64_t(w / side) + 1);
        ny = std::max<int64_t>(1, int64_t(h / side) + 1);
        entries = 0;
        for (size_t i = 0; i < n && entries <= 32 * n + 1024; ++i)
            entries += size_t((cellX(box[i].Max.X) - cellX(box[i].Min.X) + 1) *
                              (cellY(box[i].Max.Y) - cellY(box[i].Min.Y) + 1));
        if (entries <= 32 * n + 1024)
            break;
        side *= 2;
    }
    if (stats) {
        stats->cellSide = side;
        stats->cells = size_t(nx * ny);
        stats->entries = entries;
    }
    std::vector<uint32_t> start(size_t(nx * ny) + 1, 0);
    for (size_t i = 0; i < n; ++i)
        for (int64_t y = cellY(box[i].Min.Y); y <= cellY(box[i].Max.Y); ++y)
            for (int64_t x = cellX(box[i].Min.X); x <= cellX(box[i].Max.X); ++x)
                ++start[size_t(y * nx + x) + 1];
    for (size_t c = 1; c < start.size(); ++c)
        start[c] += start[c - 1];
    std::vector<uint32_t> cell(entries);
    {
        std::vector<uint32_t> at(start.begin(), start.end() - 1);
        for (size_t i = 0; i < n; ++i)
            for (int64_t y = cellY(box[i].Min.Y); y <= cellY(box[i].Max.Y); ++y)
                for (int64_t x = cellX(box[i].Min.X); x <= cellX(box[i].Max.X); ++x)
                    cell[at[size_t(y * nx + x)]++] = uint32_t(i);
    }
    std::vector<TBounds2D> near;
    for (size_t i = 0; i < n; ++i) {
        const TBounds2D reach = Grown(box[i], margin);
        // A ring holding this one covers the cell of its box's corner.
        const size_t c = size_t(cellY(box[i].Min.Y) * nx + cellX(box[i].Min.X));
        for (uint32_t k = start[c]; k < start[c + 1]; ++k) {
            const size_t g = cell[k];
            if (g != i && Holds(box[g], reach) && InsideRing<Seg>(rings[i], box[i], rings[g], margin, turn, near)) {
                inside[i] = 1;
                break;
            }
        }
    }
    // A ring that no one ring holds may still lie inside several: its box is cut into quarters,
    // and each quarter that is not wholly outside the ring must lie inside one ring still kept
    // (grown by margin, or by innerMargin where it keeps clear of the ring's own outline), or be
    // cut again, down to kCoverDepth cuts. A quarter whose middle no other kept ring holds ends
    // the search. Rings are taken smallest box first, and a ring left out holds nothing after,
    // so what holds a ring is kept or was left out later, held by rings kept then. Small rings go
    // first as they hold little.
    std::vector<TBounds2D> one(1);
    size_t last = n; // the holder found last, tried first
    // meeting[d]: the parts of the ring's outline near the piece cut d - 1 times (meeting[0]: all).
    std::vector<std::vector<TPart>> meeting(kCoverDepth + 2);
    // Whether test(g) holds for the ring found last or for a ring g listed in grid cell c, which
    // is then the one found last.
    auto anyIn = [&](size_t c, auto&& test) {
        if (last < n && test(last))
            return true;
        for (uint32_t k = start[c]; k < start[c + 1]; ++k)
            if (cell[k] != last && test(cell[k])) {
                last = cell[k];
                return true;
            }
        return false;
    };
    // Whether point p (of ring i's outline, or inside it) lies outside every other ring still
    // kept: the ring then stays.
    auto bare = [&](size_t i, const TPointF& p) {
        return !anyIn(size_t(cellY(p.Y) * nx + cellX(p.X)), [&](size_t g) {
            if (g == i || inside[g] || p.X <= box[g].Min.X || p.X >= box[g].Max.X || p.Y <= box[g].Min.Y ||
                p.Y >= box[g].Max.Y)
                return false;
            bool ok = false;
            const int w = WindingAround(rings[g], p, ok);
            return !ok || w != 0;
        });
    };
    // inner: the piece lies in a larger one known to be inside the ring and clear of it.
    auto covered = [&](auto& self, size_t i, const TBounds2D& piece, int depth, bool inner) -> bool {
        const TPointF mid{float((double(piece.Min.X) + piece.Max.X) / 2),
                          float((double(piece.Min.Y) + piece.Max.Y) / 2)};
        auto holdsWithin = [&](size_t g, float m) {
            one[0] = Grown(piece, m);
            return g != i && !inside[g] && Holds(box[g], one[0]) && HoldsClear(rings[g], one[0], one, mid, turn);
        };
        const size_t c = size_t(cellY(piece.Min.Y) * nx + cellX(piece.Min.X));
        auto held = [&](float m) { return anyIn(c, [&](size_t g) { return holdsWithin(g, m); }); };
        // The whole box has no holder: the first pass above would have found it. A piece inside
        // the ring and clear of its outline needs only to lie inside another ring; the others need
        // room to spare, and are tried so before the outline's parts near them are worked out.
        if (depth > 0 && held(inner ? innerMargin : margin))
            return true;
        std::vector<TPart>& meets = meeting[size_t(depth) + 1];
        PartsMeeting(meeting[size_t(depth)], piece, std::min(depth + 1, kMaxHalvings), meets);
        if (meets.empty() && !inner) {
            bool ok = false;
            if (WindingAround(rings[i], mid, ok) == 0 && ok)
                return true; // wholly outside the ring
            inner = ok;
            if (inner && depth > 0 && held(innerMargin))
                return true;
        }
        // A middle inside the ring and outside every other ring kept: the ring is needed there.
        bool ok = inner;
        if (!inner && WindingAround(rings[i], mid, ok) == 0)
            ok = false;
        if (ok && bare(i, mid))
            return false;
        if (depth == kCoverDepth)
            return false;
        const float mx = mid.X, my = mid.Y;
        return self(self, i, {piece.Min, {mx, my}}, depth + 1, inner) &&
               self(self, i, {{mx, piece.Min.Y}, {piece.Max.X, my}}, depth + 1, inner) &&
               self(self, i, {{piece.Min.X, my}, {mx, piece.Max.Y}}, depth + 1, inner) &&
               self(self, i, {{mx, my}, piece.Max}, depth + 1, inner);
    };
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = uint32_t(i);
    auto area = [&](uint32_t k) {
        return (double(box[k].Max.X) - box[k].Min.X) * (double(box[k].Max.Y) - box[k].Min.Y);
    };
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return area(a) < area(b); });
    for (uint32_t i : order) {
        if (inside[i])
            continue;
        // Points of the outline: up to kBareSamples segment starts, and where that is all of
        // them, the middles of curves.
        const size_t m = rings[i].size(), step = std::max<size_t>(1, m / kBareSamples);
        bool exposed = false;
        for (size_t k = 0; k < m && !exposed; k += step) {
            const Seg* s = rings[i][k];
            exposed = bare(i, s->StartPt());
            if (!s->IsLine() && step == 1 && !exposed)
                exposed = bare(i, ArcOf(s).At(0.5));
        }
        if (exposed)
            continue;
        meeting[0].clear();
        for (const Seg* s : rings[i])
            meeting[0].push_back(PartOf(s));
        if (covered(covered, i, box[i], 0, false))
            inside[i] = 1;
    }
    return inside;
}
