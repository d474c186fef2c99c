// Seeded checks of welds with conic edges: unions and even-odd welds of several random circles
// (four exact conic quarters each) against the clipper's result on fine polygons.
#include "weld/clipper/Clipper2Layer.h"
#include "weld/qrseg/QRSegUtils.h"
#include "weld/QRSegFixtures.h"
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace qrseg;
using namespace qrtest;

namespace {

// The area the clipper gives for the union of paths, even-odd or non-zero as the weld fills.
double ClipperUnionArea(const TPaths64& paths, bool evenOdd)
{
    TClipper64 clip;
    clip.AddSubject(paths);
    TPaths64 sol;
    clip.Execute(ctUnion, evenOdd ? frEvenOdd : frNonZero, sol);
    return std::fabs(Area(sol));
}

// A polygon with vertices on the circle and the same area as the circle (radius scaled up by
// sqrt(2 pi / (n sin(2 pi / n)))), so its area error is of second order in the segment count.
TPath64 CirclePath(double cx, double cy, double r, int n)
{
    const double k = r * std::sqrt(2 * M_PI / (n * std::sin(2 * M_PI / n)));
    TPath64 p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        p.push_back(TPoint64(int64_t(std::llround(cx + k * std::cos(a))), int64_t(std::llround(cy + k * std::sin(a)))));
    }
    return p;
}

struct TCircle {
    double x, y, r;
};

class CircleWeld : public ::testing::TestWithParam<bool> {};

TEST_P(CircleWeld, MatchesClipperOnFinePolygons)
{
    const bool evenOdd = GetParam();
    std::mt19937 rng(evenOdd ? 808 : 707);
    std::uniform_real_distribution<double> pos(4e6, 9e6), rad(0.4e6, 2e6);
    int checked = 0;
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<TCircle> cs;
        const int n = 2 + trial % 5;
        for (int k = 0; k < n; ++k)
            cs.push_back({std::round(pos(rng)), std::round(pos(rng)), std::round(rad(rng))});
        // Circles that nearly touch (within the engine's 128-unit snap distance) or nearly
        // share a point with a third are a different matter; skip them.
        bool near = false;
        for (size_t a = 0; a < cs.size(); ++a)
            for (size_t b = a + 1; b < cs.size(); ++b) {
                const double d = std::hypot(cs[a].x - cs[b].x, cs[a].y - cs[b].y);
                if (std::fabs(d - cs[a].r - cs[b].r) < 5000 || std::fabs(d - std::fabs(cs[a].r - cs[b].r)) < 5000)
                    near = true;
            }
        if (near)
            continue;
        TSegList L;
        TPaths64 paths;
        for (auto& c : cs) {
            AddCircle(L, c.x, c.y, c.r);
            paths.push_back(CirclePath(c.x, c.y, c.r, 8000));
        }
        L.RebuildContourlist();
        const double expect = ClipperUnionArea(paths, evenOdd);
        TSegWelder W;
        std::unique_ptr<TSegList> R;
        try {
            R = evenOdd ? W.AlternateWeld(&L) : W.MultiWeld(&L);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(R);
        const double a = OutlineArea(*R, evenOdd);
        // Split conic pieces and snapped junctions move the outline by a few grid units, and the
        // areas are Single sums: 2e-5 relative.
        EXPECT_NEAR(a, expect, expect * 2e-5) << "trial " << trial << " circles " << n;
        ++checked;
    }
    EXPECT_GT(checked, 25);
}

INSTANTIATE_TEST_SUITE_P(Fill, CircleWeld, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "EvenOdd" : "Union"); });

} // namespace

namespace {

struct TContactCase {
    const char* name;
    void (*build)(TSegList&);
    double unionArea;
    double evenOddArea;
};

const double R1 = 1e6, PiR2 = M_PI * R1 * R1;

const TContactCase ContactCases[] = {
    {"SameCircleTwice",
     [](TSegList& L) {
         AddCircle(L, 4e6, 4e6, R1);
         AddCircle(L, 4e6, 4e6, R1);
     },
     PiR2, 0},
    {"TouchingOutside",
     [](TSegList& L) {
         AddCircle(L, 4e6, 4e6, R1);
         AddCircle(L, 6e6, 4e6, R1);
     },
     2 * PiR2, 2 * PiR2},
    {"TouchingInside",
     [](TSegList& L) {
         AddCircle(L, 4e6, 4e6, 2 * R1);
         AddCircle(L, 5e6, 4e6, R1);
     },
     4 * PiR2, 3 * PiR2},
    {"CircleInItsSquare",
     [](TSegList& L) {
         AddSquare(L, 3e6, 3e6, 2 * R1);
         AddCircle(L, 4e6, 4e6, R1);
     },
     4 * R1* R1, 4 * R1* R1 - PiR2},
    {"SquareOnCircle",
     [](TSegList& L) {
         AddSquare(L, 5e6, 3.5e6, R1);
         AddCircle(L, 4e6, 4e6, R1);
     },
     PiR2 + R1* R1, PiR2 + R1* R1},
    {"HalfDiscsSharingADiameter",
     [](TSegList& L) {
         const float w = float(M_SQRT1_2);
         L.AddQSpline({5e6f, 4e6f}, {5e6f, 5e6f}, {4e6f, 5e6f}, w, 1);
         L.AddQSpline({4e6f, 5e6f}, {3e6f, 5e6f}, {3e6f, 4e6f}, w, 1);
         L.AddLine({3e6f, 4e6f}, {5e6f, 4e6f}, 1);
         L.CloseCurrentContour();
         L.AddQSpline({3e6f, 4e6f}, {3e6f, 3e6f}, {4e6f, 3e6f}, w, 1);
         L.AddQSpline({4e6f, 3e6f}, {5e6f, 3e6f}, {5e6f, 4e6f}, w, 1);
         L.AddLine({5e6f, 4e6f}, {3e6f, 4e6f}, 1);
         L.CloseCurrentContour();
     },
     PiR2, PiR2},
};

class CircleContact : public ::testing::TestWithParam<TContactCase> {};

// Tangent, touching and coincident contacts between conic and straight edges: the union has the
// area of the covered region. Tangent contacts are found within the 128-unit snap distance, so
// a few grid units of outline move: 1e-5 relative.
TEST_P(CircleContact, UnionHasTheCoveredArea)
{
    TSegList L;
    GetParam().build(L);
    L.RebuildContourlist();
    TSegWelder W;
    auto R = W.MultiWeld(&L);
    ASSERT_TRUE(R);
    const double a = AreaOfCount(*R, 0);
    EXPECT_NEAR(a, GetParam().unionArea, GetParam().unionArea * 1e-5);
}

TEST_P(CircleContact, EvenOddWeldHasTheOddlyCoveredArea)
{
    TSegList L;
    GetParam().build(L);
    L.RebuildContourlist();
    TSegWelder W;
    auto R = W.AlternateWeld(&L);
    ASSERT_TRUE(R);
    const double a = OutlineArea(*R, true);
    EXPECT_NEAR(a, GetParam().evenOddArea, GetParam().unionArea * 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, CircleContact, ::testing::ValuesIn(ContactCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Rotated ellipses of four exact conic quarters and triangles, several overlapping: the union
// and the even-odd weld against the clipper on fine polygons.
struct TShape {
    std::vector<TPointF> tri; // empty for an ellipse
    double cx, cy, a, b, phi;
};

class MixedWeld : public ::testing::TestWithParam<bool> {};

TEST_P(MixedWeld, EllipsesAndTrianglesMatchClipper)
{
    const bool evenOdd = GetParam();
    std::mt19937 rng(evenOdd ? 1201 : 1202);
    std::uniform_real_distribution<double> pos(4e6, 10e6), ax(0.4e6, 2.5e6), rot(0, M_PI), coord(2e6, 12e6);
    int checked = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const int n = 2 + trial % 4;
        TSegList L;
        TPaths64 paths;
        for (int k = 0; k < n; ++k) {
            if ((trial + k) % 3 == 0) {
                std::vector<TPointF> p(3);
                for (auto& q : p)
                    q = {float(std::round(coord(rng))), float(std::round(coord(rng)))};
                const double a2 =
                    double(p[1].X - p[0].X) * (p[2].Y - p[0].Y) - double(p[2].X - p[0].X) * (p[1].Y - p[0].Y);
                if (a2 < 0)
                    std::swap(p[1], p[2]);
                TPath64 path;
                for (int i = 0; i < 3; ++i) {
                    L.AddLine(p[size_t(i)], p[size_t((i + 1) % 3)], 1);
                    path.push_back(TPoint64(int64_t(p[size_t(i)].X), int64_t(p[size_t(i)].Y)));
                }
                L.CloseCurrentContour();
                paths.push_back(path);
            } else {
                const double cx = std::round(pos(rng)), cy = std::round(pos(rng)), a = ax(rng), b = ax(rng),
                             phi = rot(rng);
                auto at = [&](double x, double y) {
                    return TPointF(float(std::round(cx + x * std::cos(phi) - y * std::sin(phi))),
                                   float(std::round(cy + x * std::sin(phi) + y * std::cos(phi))));
                };
                const TPointF e[4] = {at(a, 0), at(0, b), at(-a, 0), at(0, -b)};
                const TPointF c[4] = {at(a, b), at(-a, b), at(-a, -b), at(a, -b)};
                for (int i = 0; i < 4; ++i)
                    L.AddQSpline(e[i], c[i], e[(i + 1) % 4], float(M_SQRT1_2), 1);
                L.CloseCurrentContour();
                // Equal-area polygon of the ellipse (see CirclePath).
                const int m = 8000;
                const double s = std::sqrt(2 * M_PI / (m * std::sin(2 * M_PI / m)));
                TPath64 path;
                for (int i = 0; i < m; ++i) {
                    const double t = 2 * M_PI * i / m;
                    const double x = s * a * std::cos(t), y = s * b * std::sin(t);
                    path.push_back(TPoint64(std::llround(cx + x * std::cos(phi) - y * std::sin(phi)),
                                            std::llround(cy + x * std::sin(phi) + y * std::cos(phi))));
                }
                paths.push_back(path);
            }
        }
        L.RebuildContourlist();
        const double expect = ClipperUnionArea(paths, evenOdd);
        TSegWelder W;
        std::unique_ptr<TSegList> R;
        try {
            R = evenOdd ? W.AlternateWeld(&L) : W.MultiWeld(&L);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(R);
        const double a = OutlineArea(*R, evenOdd);
        // As for the circles: 2e-5 relative.
        EXPECT_NEAR(a, expect, expect * 2e-5) << "trial " << trial << " shapes " << n;
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

INSTANTIATE_TEST_SUITE_P(Fill, MixedWeld, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "EvenOdd" : "Union"); });

} // namespace

namespace {

// A circle turned by 45 degrees inside a square: its control points lie outside the square's box
// although the circle does not. The even-odd weld still makes it a hole.
TEST(CircleWeld, EvenOddHoleWhoseControlPointsLeaveTheOuterBox)
{
    TSegList L;
    const TPointF sq[4] = {{2e6f, 2e6f}, {10e6f, 2e6f}, {10e6f, 10e6f}, {2e6f, 10e6f}};
    for (int i = 0; i < 4; ++i)
        L.AddLine(sq[i], sq[(i + 1) % 4], 1);
    L.CloseCurrentContour();
    const double c = 6e6, r = 3.5e6;
    auto on = [&](double a, double rr) {
        return TPointF(float(std::round(c + rr * std::cos(a))), float(std::round(c + rr * std::sin(a))));
    };
    for (int i = 0; i < 4; ++i) {
        const double a = M_PI / 4 + i * M_PI / 2;
        L.AddQSpline(on(a, r), on(a + M_PI / 4, r * M_SQRT2), on(a + M_PI / 2, r), float(M_SQRT1_2), 1);
    }
    L.CloseCurrentContour();
    L.RebuildContourlist();
    TSegWelder W;
    auto R = W.AlternateWeld(&L);
    ASSERT_TRUE(R);
    ASSERT_EQ(R->ContourList().size(), 2u);
    const double a = OutlineArea(*R, true);
    const double expect = 64e12 - M_PI * r * r;
    // Grid rounding of the conic points: 1e-5 relative.
    EXPECT_NEAR(a, expect, expect * 1e-5);
}

} // namespace

namespace {

// Rings (an outer circle and a reversed inner one) with triangles: the union follows the
// non-zero rule, so a triangle inside a ring's hole stays, and a hole half covered shrinks.
class RingWeld : public ::testing::TestWithParam<bool> {};

TEST_P(RingWeld, RingsAndTrianglesMatchClipper)
{
    const bool evenOdd = GetParam();
    std::mt19937 rng(1301);
    std::uniform_real_distribution<double> pos(5e6, 9e6), rad(1.5e6, 3e6), frac(0.3, 0.8), coord(2e6, 12e6);
    int checked = 0;
    for (int trial = 0; trial < 40; ++trial) {
        TSegList L;
        TPaths64 paths;
        const double cx = std::round(pos(rng)), cy = std::round(pos(rng)), r = std::round(rad(rng));
        const double ri = std::round(r * frac(rng));
        AddCircle(L, cx, cy, r);
        paths.push_back(CirclePath(cx, cy, r, 8000));
        // The hole: the same circle built backwards.
        {
            TSegList tmp;
            AddCircle(tmp, cx, cy, ri);
            std::vector<TQRSegment*> segs = tmp.List();
            for (auto it = segs.rbegin(); it != segs.rend(); ++it)
                L.AddQSpline((*it)->Endpt(), (*it)->CurvePt(), (*it)->StartPt(), (*it)->Weight(), 1);
            L.CloseCurrentContour();
            TPath64 h = CirclePath(cx, cy, ri, 8000);
            std::reverse(h.begin(), h.end());
            paths.push_back(h);
        }
        const int n = 1 + trial % 3;
        for (int k = 0; k < n; ++k) {
            std::vector<TPointF> p(3);
            for (auto& q : p)
                q = {float(std::round(coord(rng))), float(std::round(coord(rng)))};
            const double a2 = double(p[1].X - p[0].X) * (p[2].Y - p[0].Y) - double(p[2].X - p[0].X) * (p[1].Y - p[0].Y);
            if (a2 < 0)
                std::swap(p[1], p[2]);
            TPath64 path;
            for (int i = 0; i < 3; ++i) {
                L.AddLine(p[size_t(i)], p[size_t((i + 1) % 3)], 1);
                path.push_back(TPoint64(int64_t(p[size_t(i)].X), int64_t(p[size_t(i)].Y)));
            }
            L.CloseCurrentContour();
            paths.push_back(path);
        }
        L.RebuildContourlist();
        const double expect = ClipperUnionArea(paths, evenOdd);
        TSegWelder W;
        std::unique_ptr<TSegList> R;
        try {
            R = evenOdd ? W.AlternateWeld(&L) : W.MultiWeld(&L);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(R);
        const double a = OutlineArea(*R, evenOdd);
        // As for the circles: 2e-5 relative.
        EXPECT_NEAR(a, expect, expect * 2e-5) << "trial " << trial;
        ++checked;
    }
    EXPECT_GT(checked, 35);
}

INSTANTIATE_TEST_SUITE_P(Fill, RingWeld, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "EvenOdd" : "Union"); });

} // namespace

namespace {

// A contour whose pointed parabola is crossed near its tip by another piece: the piece cut out of
// the parabola runs round the tip, so its chord points away from the direction it arrives from.
// The crossing still changes the winding, and the self-weld outline covers exactly the region
// the contour winds round positively.
TEST(CircleWeld, SelfWeldCrossingAtAPieceRoundASharpTip)
{
    struct TPiece {
        bool line;
        TPointF a, c, b;
    };
    const TPiece pieces[] = {{false, {4452000, 3803000}, {9283000, 9251000}, {6087000, 10257000}},
                             {true, {6087000, 10257000}, {}, {9240000, 5100000}},
                             {false, {9240000, 5100000}, {3398000, 8035000}, {8404000, 4876000}},
                             {true, {8404000, 4876000}, {}, {8220000, 5322000}},
                             {false, {8220000, 5322000}, {4778000, 8220000}, {4452000, 3803000}}};
    TSegList L;
    TPath64 path;
    for (const TPiece& p : pieces) {
        if (p.line) {
            L.AddLine(p.a, p.b, 1);
            path.push_back(TPoint64(int64_t(p.a.X), int64_t(p.a.Y)));
            continue;
        }
        L.AddQSpline(p.a, p.c, p.b, 1, 1);
        for (int k = 0; k < 4000; ++k) {
            const TPointF q = L.List().back()->Eval(k / 4000.0f);
            path.push_back(TPoint64(std::llround(q.X), std::llround(q.Y)));
        }
    }
    L.CloseCurrentContour();
    L.RebuildContourlist();
    ASSERT_GT(L.ContourList()[0]->GetTotalArea(), 0);
    TClipper64 clip;
    clip.AddSubject({path});
    TPaths64 sol;
    clip.Execute(ctUnion, frPositive, sol);
    const double expect = Area(sol);
    TSegWelder W;
    auto R = W.SelfWeldContour(L.ContourList()[0].get());
    ASSERT_TRUE(R);
    const double a = AreaOfCount(*R, 0);
    // Pieces sampled at 4000 points and Single area sums: 2e-5 relative.
    EXPECT_NEAR(a, expect, expect * 2e-5);
}

} // namespace

namespace {

// A line followed by a curve that bends back across it. Seen from the line, the shared corner is
// one contact (the projection of the line's own end point falls a rounding step short of 1, which
// must not list the contact twice and so hide the crossing); the crossing further on is found from
// either side.
TEST(CircleWeld, NeighbourContactIsListedOnceAndTheCrossingFound)
{
    auto line = TQRSegment::CreateLine({2674000, 5375000}, {7737000, 11293000}, 1);
    auto curve = TQRSegment::CreateQSpline({7737000, 11293000}, {11087000, 9872000}, {2873000, 7112000}, 1, 1);
    line->FNext = curve.get();
    curve->FPrev = line.get();
    for (int side = 0; side < 2; ++side) {
        auto L =
            side == 0 ? line->BuildIntersectionList(curve.get(), true) : curve->BuildIntersectionList(line.get(), true);
        ASSERT_TRUE(L);
        ASSERT_EQ(L->size(), 2u) << "side " << side;
        int contacts = 0, crossings = 0;
        for (auto& p : *L) {
            p->ReOrder(line.get());
            if (p->T1 == 1 && p->T2 == 0)
                ++contacts;
            else if (p->T1 > 0 && p->T1 < 1 && p->T2 > 0 && p->T2 < 1)
                ++crossings;
        }
        EXPECT_EQ(contacts, 1) << "side " << side;
        EXPECT_EQ(crossings, 1) << "side " << side;
    }
    line->FNext = nullptr;
    curve->FPrev = nullptr;
}

// The self-weld outline of a contour whose closing line crosses its first piece covers exactly
// the region the contour winds round positively.
TEST(CircleWeld, SelfWeldFindsTheCrossingOfNeighbours)
{
    const TPointF p[8] = {{7737000, 11293000}, {2873000, 7112000}, {3039000, 3002000}, {3041000, 2754000},
                          {3215000, 2234000},  {3631000, 3082000}, {9630000, 5005000}, {2674000, 5375000}};
    TSegList L;
    TPath64 path;
    auto curve = [&](TPointF a, TPointF c, TPointF b) {
        L.AddQSpline(a, c, b, 1, 1);
        for (int k = 0; k < 4000; ++k) {
            const TPointF q = L.List().back()->Eval(k / 4000.0f);
            path.push_back(TPoint64(std::llround(q.X), std::llround(q.Y)));
        }
    };
    auto line = [&](TPointF a, TPointF b) {
        L.AddLine(a, b, 1);
        path.push_back(TPoint64(int64_t(a.X), int64_t(a.Y)));
    };
    curve(p[0], {11087000, 9872000}, p[1]);
    line(p[1], p[2]);
    curve(p[2], {9867000, 8487000}, p[3]);
    line(p[3], p[4]);
    curve(p[4], {11257000, 11350000}, p[5]);
    line(p[5], p[6]);
    curve(p[6], {10363000, 10263000}, p[7]);
    line(p[7], p[0]);
    L.CloseCurrentContour();
    L.RebuildContourlist();
    ASSERT_EQ(L.ContourList().size(), 1u);
    TSegContour* src = L.ContourList()[0].get();
    TClipper64 clip;
    clip.AddSubject({path});
    TPaths64 sol;
    clip.Execute(ctUnion, src->GetTotalArea() > 0 ? frPositive : frNegative, sol);
    const double expect = std::fabs(Area(sol));
    TSegWelder W;
    auto R = W.SelfWeldContour(src);
    ASSERT_TRUE(R);
    const int keep = src->GetTotalArea() > 0 ? 0 : -2;
    const double a = AreaOfCount(*R, keep);
    // Pieces sampled at 4000 points and Single area sums: 2e-5 relative.
    EXPECT_NEAR(std::fabs(a), expect, expect * 2e-5);
}

} // namespace
namespace {

// A random contour of n nodes with parabolic pieces and lines alternating, into L (closed), and
// the same outline sampled finely into path for the clipper. False when it has no contour or a
// piece the self-weld would copy as a line.
bool RandomCrossingContour(std::mt19937& rng, std::uniform_int_distribution<int>& coord, int n, TSegList& L,
                           TPath64& path)
{
    std::vector<TPointF> p;
    for (int i = 0; i < n; ++i)
        p.push_back({float(coord(rng) * 1000), float(coord(rng) * 1000)});
    bool nearStraight = false;
    for (int i = 0; i < n; ++i) {
        const TPointF& a = p[size_t(i)];
        const TPointF& b = p[size_t((i + 1) % n)];
        if (i % 2 == 0) {
            const TPointF c{float(coord(rng) * 1000), float(coord(rng) * 1000)};
            // A curve whose middle point lies within 0.4 degrees of its chord's direction is
            // copied as a line by the self-weld (the construction rule for tolerances other than
            // 0 and 1); keep clear of those.
            const double mx = a.X / 4.0 + c.X / 2.0 + b.X / 4.0 - a.X, my = a.Y / 4.0 + c.Y / 2.0 + b.Y / 4.0 - a.Y;
            const double cx = double(b.X) - a.X, cy = double(b.Y) - a.Y;
            const double dot = mx * cx + my * cy;
            if (dot > 0 && dot * dot > (cx * cx + cy * cy) * (mx * mx + my * my) * 0.9999)
                nearStraight = true;
            if (!L.AddQSpline(a, c, b, 1, 1))
                continue;
            TQRSegment* s = L.List().back();
            const int m = s->IsLine() ? 1 : 2000;
            for (int k = 0; k < m; ++k) {
                const TPointF q = s->Eval(float(k) / m);
                path.push_back(TPoint64(std::llround(q.X), std::llround(q.Y)));
            }
        } else {
            if (!L.AddLine(a, b, 1))
                continue;
            path.push_back(TPoint64(int64_t(a.X), int64_t(a.Y)));
        }
    }
    L.CloseCurrentContour();
    L.RebuildContourlist();
    return !L.ContourList().empty() && !nearStraight;
}

// Self-welds of random self-crossing contours of lines and parabolic pieces: the rings of the
// outline (final winding count 0 for a contour of positive area, -2 for one of negative area,
// as the welded offset keeps them) cover the region the contour winds around in its own sense.
TEST(CircleWeld, SelfWeldOfCrossingContoursMatchesClipper)
{
    std::mt19937 rng(1401);
    std::uniform_int_distribution<int> coord(2000, 12000);
    int checked = 0;
    for (int trial = 0; trial < 80; ++trial) {
        const int n = 4 + trial % 5;
        TSegList L;
        TPath64 path;
        if (!RandomCrossingContour(rng, coord, n, L, path))
            continue;
        TSegContour* src = L.ContourList()[0].get();
        TClipper64 clip;
        clip.AddSubject({path});
        TPaths64 sol;
        clip.Execute(ctUnion, src->GetTotalArea() > 0 ? frPositive : frNegative, sol);
        const double expect = std::fabs(Area(sol));
        if (expect < 1e12)
            continue;
        TSegWelder W;
        std::unique_ptr<TSegList> R;
        try {
            R = W.SelfWeldContour(src);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(R);
        const int keep = src->GetTotalArea() > 0 ? 0 : -2;
        const double a = AreaOfCount(*R, keep);
        // Parabolic pieces sampled at 2000 points and Single area sums: 2e-5 relative.
        EXPECT_NEAR(std::fabs(a), expect, expect * 2e-5) << "trial " << trial << " nodes " << n;
        ++checked;
    }
    EXPECT_GT(checked, 55);
}

} // namespace
namespace {

// The even-odd weld of the same kind of self-crossing contours: solids and holes add up to the
// region the contour winds round an odd number of times.
TEST(CircleWeld, EvenOddWeldOfCrossingContoursMatchesClipper)
{
    std::mt19937 rng(1501);
    std::uniform_int_distribution<int> coord(2000, 12000);
    int checked = 0;
    for (int trial = 0; trial < 80; ++trial) {
        const int n = 4 + trial % 5;
        TSegList L;
        TPath64 path;
        if (!RandomCrossingContour(rng, coord, n, L, path))
            continue;
        TClipper64 clip;
        clip.AddSubject({path});
        TPaths64 sol;
        clip.Execute(ctUnion, frEvenOdd, sol);
        const double expect = std::fabs(Area(sol));
        if (expect < 1e12)
            continue;
        TSegWelder W;
        std::unique_ptr<TSegList> R;
        try {
            R = W.AlternateWeld(&L);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(R);
        double a = 0;
        for (auto& c : R->ContourList())
            a += c->GetTotalArea();
        // Parabolic pieces sampled at 2000 points and Single area sums: 2e-5 relative.
        EXPECT_NEAR(std::fabs(a), expect, expect * 2e-5) << "trial " << trial << " nodes " << n;
        ++checked;
    }
    EXPECT_GT(checked, 55);
}

} // namespace
