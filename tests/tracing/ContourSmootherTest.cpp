// Float fragments, their measures and the smoother that turns pixel staircases into conics.
#include "tracing/RealContourSmoother.h"
#include "curves/GeoCurveClass.h"
#include "foundation/base/FloatMath.h"
#include "platform/Exceptions.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>

namespace {
TPoint2DArray Line(int n)
{
    TPoint2DArray p;
    for (int i = 0; i < n; ++i)
        p.push_back({float(i), 0});
    return p;
}

// A square's outline of side n, a point at every unit, closed at its first corner.
TPoint2DArray PixelSquare(int n)
{
    TPoint2DArray pts;
    for (int i = 0; i < n; ++i)
        pts.push_back({float(i), 0});
    for (int i = 0; i < n; ++i)
        pts.push_back({float(n), float(i)});
    for (int i = 0; i < n; ++i)
        pts.push_back({float(n - i), float(n)});
    for (int i = 0; i <= n; ++i)
        pts.push_back({0, float(n - i)});
    return pts;
}

// A staircase circle: one point per unit pixel edge around the pixels within radius r.
TPoint2DArray PixelCircle(int r)
{
    TPoint2DArray pts;
    auto inside = [&](int x, int y) { return (x + 0.5) * (x + 0.5) + (y + 0.5) * (y + 0.5) <= double(r) * r; };
    // Walk the boundary with a square tracer (clockwise on screen).
    int x = -r, y = 0;
    while (!inside(x, y))
        ++x;
    const int sx = x, sy = y;
    int dir = 3; // 0 +x, 1 +y, 2 -x, 3 -y: walking up the left side of pixel (sx, sy)
    TPointF start{float(sx), float(sy + 1)};
    pts.push_back(start);
    TPointF p = start;
    const int dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
    for (int guard = 0; guard < 100000; ++guard) {
        // Pixel ahead-left and ahead-right of the edge we walk.
        const int cx = int(p.X), cy = int(p.Y);
        auto pixelAt = [&](int d, bool right) {
            // pixels adjacent to the corner p in the direction d
            const int ax = d == 0 ? cx : (d == 2 ? cx - 1 : (right ? (d == 1 ? cx - 1 : cx) : (d == 1 ? cx : cx - 1)));
            const int ay = d == 1 ? cy : (d == 3 ? cy - 1 : (right ? (d == 0 ? cy : cy - 1) : (d == 0 ? cy - 1 : cy)));
            return inside(ax, ay);
        };
        int nd = dir;
        for (int turn : {3, 0, 1, 2}) { // prefer left, straight, right
            const int d = (dir + turn) % 4;
            if (pixelAt(d, true) && !pixelAt(d, false)) {
                nd = d;
                break;
            }
        }
        dir = nd;
        p = {p.X + dx[dir], p.Y + dy[dir]};
        pts.push_back(p);
        if (p == start)
            break;
    }
    return pts;
}
} // namespace

TEST(RealFragment, ChordRatiosVanishOnStraightChainsAndCapOnFolds)
{
    TRealFragment f(1, false, Line(40));
    for (float v : f.BuildChordRatios(8, 16, 2.0f))
        EXPECT_NEAR(v, 0, 1e-5);
    TPoint2DArray fold;
    for (int i = 0; i < 20; ++i)
        fold.push_back({float(i < 10 ? i : 19 - i), float(i < 10 ? 0 : 0.001f)});
    TRealFragment g(1, false, fold);
    for (float v : g.BuildChordRatios(8, 16, 2.0f))
        EXPECT_LE(v, 1.0f + 1e-6f);
}

// The chord ratios as their definition reads, one point at a time.
Sarray PlainChordRatios(const TPoint2DArray& P, int32_t J1, int32_t J2, float MaxVal)
{
    const int32_t n = int32_t(P.size());
    const Sarray L = TRealFragment(1, false, P).BuildLengthArray();
    auto ratio = [&](int32_t i, int32_t J, float cap) {
        const int32_t a = std::max(0, i - J), b = std::min(n - 1, i + J);
        const float d2 = PtDistSqr(P[size_t(a)], P[size_t(b)]);
        const float r = IsZeroUlps(d2) ? 1.0f : float((double(L[size_t(b)]) - L[size_t(a)]) / std::sqrt(double(d2)));
        return std::min(r, cap);
    };
    Sarray cra(size_t(n), 0.0f);
    for (int32_t i = 0; i < n; ++i) {
        const float r1 = ratio(i, J1, 2.0f);
        const float sum = J2 <= 0 ? 2 * r1 : r1 + ratio(i, J2, MaxVal);
        cra[size_t(i)] = (sum - 2) * 0.5f;
    }
    return cra;
}

TEST(RealFragment, ChordRatiosHaveTheDefinitionsBits)
{
    // Staircases with repeated points, folds back over themselves (chords of no length), tiny and
    // far coordinates, at lengths around the windows; several window pairs.
    std::mt19937 rng(661);
    std::uniform_int_distribution<int> step(0, 5);
    std::uniform_real_distribution<float> jitter(-1, 1);
    const float scales[] = {1.0f, 1e-6f, 3e4f, 1e-30f};
    const int32_t windows[][2] = {{8, 16}, {16, 8}, {3, 5}, {1, 1}, {8, 0}};
    for (int trial = 0; trial < 400; ++trial) {
        const int n = 1 + trial % 70;
        const float scale = scales[trial % 4];
        TPoint2DArray P;
        TPointF p{jitter(rng) * 100 * scale, jitter(rng) * 100 * scale};
        for (int i = 0; i < n; ++i) {
            P.push_back(p);
            const int s = step(rng);
            if (s == 0) // repeated point
                continue;
            if (s == 5 && i >= 2) // back to the point before last: a chord of no length
                p = P[size_t(i - 1)];
            else
                p = {p.X + (s == 1 ? scale : s == 2 ? -scale : 0) + (trial % 3 == 0 ? jitter(rng) * scale : 0),
                     p.Y + (s == 3 ? scale : s == 4 ? -scale : 0)};
        }
        const TRealFragment f(1, false, P);
        for (const auto& w : windows) {
            const Sarray got = f.BuildChordRatios(w[0], w[1], 2.0f), want = PlainChordRatios(P, w[0], w[1], 2.0f);
            ASSERT_EQ(got.size(), want.size());
            Sarray into(size_t(trial * 37 % 400), std::numeric_limits<float>::quiet_NaN());
            f.BuildChordRatiosInto(into, w[0], w[1], 2.0f, f.BuildLengthArray());
            ASSERT_EQ(into.size(), got.size());
            ASSERT_EQ(std::memcmp(into.data(), got.data(), got.size() * sizeof(float)), 0) << "trial " << trial;
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(float)), 0)
                    << "trial " << trial << " windows " << w[0] << "/" << w[1] << " point " << i << ": " << got[i]
                    << " against " << want[i];
        }
    }
}

TEST(RealFragment, AddedUpChordRatiosHaveTheDefinitionsBits)
{
    // Roots of zeros (both signs), negatives, tiny, huge and non-finite values, in rows of odd and
    // even length, against the running sum as the definition reads.
    std::mt19937 rng(664);
    std::uniform_real_distribution<float> u(0, 1);
    const float special[] = {0.0f, -0.0f, -1.0f, 1e-40f, 3e38f, std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(), 0.25f, 2.0f};
    for (int trial = 0; trial < 200; ++trial) {
        Sarray v(size_t(trial % 37));
        for (float& x : v)
            x = u(rng) < 0.3f ? special[size_t(u(rng) * 9) % 9] : std::ldexp(u(rng), int(u(rng) * 40) - 30);
        for (const auto& lim : {std::pair<float, float>{0.04f, 0.5f}, std::pair<float, float>{0, 1e30f}}) {
            Sarray got = v;
            TRealFragment::AddupChordRatios(got, lim.first, lim.second, 0.01f * float(trial % 2), 0.5f);
            Sarray want = v;
            double run = 0;
            for (float& x : want) {
                run += ClampD(PowHalfOfSingle(std::max(x, 0.0f)), lim.first, lim.second) + 0.01f * float(trial % 2);
                x = float(run);
            }
            ASSERT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0) << "trial " << trial;
        }
    }
}

TEST(RealFragment, CurvatureRowHasEachPointsBits)
{
    // BuildQArray against EvalQBzr point by point, on splines of staircases and of tiny and far
    // chains (pieces whose coefficients round to zero or grow large).
    std::mt19937 rng(662);
    std::uniform_int_distribution<int> step(0, 4);
    const float scales[] = {1.0f, 1e-7f, 2e4f};
    for (int trial = 0; trial < 60; ++trial) {
        const float scale = scales[trial % 3];
        TPoint2DArray P{{0, 0}};
        for (int i = 1; i < 2 + trial * 3; ++i) {
            const int s = step(rng);
            const TPointF& b = P.back();
            P.push_back({b.X + (s == 1 ? scale : s == 2 ? -scale : 0), b.Y + (s == 3 ? scale : s == 4 ? -scale : 0)});
        }
        TRealFragment f(1, false, P);
        f.BuildSpline(trial % 2 ? 3.0f : 0.0f);
        const Sarray q = f.BuildQArray();
        ASSERT_EQ(int(q.size()), f.GetCount());
        // Into storage of another size holding other values: the same bits.
        Sarray into(size_t(trial * 37 % 400), std::numeric_limits<float>::quiet_NaN());
        f.BuildQArrayInto(into);
        ASSERT_EQ(into.size(), q.size());
        ASSERT_EQ(std::memcmp(into.data(), q.data(), q.size() * sizeof(float)), 0) << "trial " << trial;
        for (int32_t i = 0; i < f.GetCount(); ++i) {
            const float want = f.EvalQBzr(i);
            ASSERT_EQ(std::memcmp(&q[size_t(i)], &want, sizeof(float)), 0)
                << "trial " << trial << " point " << i << ": " << q[size_t(i)] << " against " << want;
        }
    }
}

TEST(RealFragment, SubtractAndGaussian)
{
    Sarray a{1, 3, 6};
    TRealFragment::SubtractSArray(a);
    EXPECT_EQ(a, (Sarray{0, 2, 3}));
    Sarray s1(30, 0), s2(30, 0);
    s1[15] = s2[15] = 1;
    TRealFragment::SmoothSArray(s1, 0.2f);
    TRealFragment::SmoothSArray(s2, 0.5f);
    EXPECT_EQ(s1, s2);
    Sarray g(101, 0);
    g[50] = 1;
    TRealFragment::SmoothSArray(g, 6);
    // A Gaussian of sigma 6: peak about 1/(6 sqrt(2 pi)) = 0.066; recursive filter within 5 %.
    EXPECT_NEAR(g[50], 0.0665, 0.0035);
    EXPECT_NEAR(g[44] / g[50], std::exp(-0.5), 0.03);
}

TEST(RealFragment, SplinePiecesNeedASplineAndCornerFitChecksItsIndices)
{
    TRealFragment f(1, false, Line(10));
    EXPECT_THROW(f.GetBzr(0), EAssertionFailed);
    f.BuildSpline(0);
    EXPECT_NO_THROW(f.GetBzr(8));
    EXPECT_THROW(f.GetBzr(9), EAssertionFailed);
    EXPECT_TRUE(f.FitCorner(0, 2, 2, 5, 7).empty());
    const TCubicBezier b = f.GetBzr(3);
    EXPECT_NEAR(b.Pts[0].X, 3, 1e-4);
    EXPECT_NEAR(b.Pts[3].X, 4, 1e-4);
}

TEST(ContourSmoother, ShortChainsAndTheClosedStart)
{
    TRealContourSmoother s;
    TRealFragment two(1, false, {{0, 0}, {3, 4}});
    const TCubicBezierArray one = s.SmoothOpenContour(&two);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].Pts[1].X, 1, 1e-5);
    // A one-pixel square: doubled to 9 points, 4 segments starting at point 2.
    TRealFragment sq(1, true, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
    const TCubicBezierArray loop = s.SmoothClosedContour(&sq);
    ASSERT_EQ(loop.size(), 4u);
    // It starts at point 2, (1, 1), which the strong smoothing of so small a loop pulls along the
    // diagonal; the loop closes on itself (float rounding of the evaluation: 1e-4).
    EXPECT_NEAR(loop[0].Pts[0].X, loop[0].Pts[0].Y, 1e-4);
    EXPECT_NEAR(loop[3].Pts[3].X, loop[0].Pts[0].X, 1e-4);
    EXPECT_TRUE(s.SmoothClosedContour(&two).empty());
    TRealFragment near(1, false, {{0, 0}, {0.5f, 0}});
    EXPECT_EQ(s.SmoothMiniContour(&near).size(), 1u);
    TRealFragment far(1, false, {{0, 0}, {2, 0}});
    EXPECT_EQ(s.SmoothMiniContour(&far).size(), 2u); // last point appended again: a zero segment
}

TEST(ContourSmoother, PixelCircleBecomesFewConicsCloseToTheCircle)
{
    for (int r : {6, 20, 60}) {
        TRealFragment f(1, true, PixelCircle(r));
        ASSERT_TRUE(f.FRawPts.front() == f.FRawPts.back());
        TRealContourSmoother s;
        const TCubicBezierArray bza = s.SmoothClosedContour(&f);
        ASSERT_EQ(int(bza.size()), f.GetCount() - 1);
        const TQRSplineList q = s.BuildQSplines(bza);
        ASSERT_FALSE(q.empty());
        EXPECT_LT(q.size(), bza.size());
        // The staircase is within 0.71 of the circle; the smoothed curve stays within 1 pixel.
        for (const auto& piece : q)
            for (float t : {0.0f, 0.5f}) {
                const TPointF p = piece->Eval(t);
                EXPECT_NEAR(std::hypot(p.X, p.Y), r, 1.0) << "radius " << r;
            }
    }
}

TEST(RealFragment, CornerFitMeetsAtTheSharpCorner)
{
    TPoint2DArray pts;
    for (int i = 0; i <= 20; ++i)
        pts.push_back({float(i), 0});
    for (int j = 1; j <= 20; ++j)
        pts.push_back({20, float(j)});
    TRealFragment f(1, false, pts);
    f.BuildSpline(0);
    const TCubicBezierArray c = f.FitCorner(5, 15, 20, 25, 35);
    ASSERT_EQ(c.size(), 2u);
    // The straight runs extended meet at (20, 0); the grid mapping costs well under 0.01.
    EXPECT_TRUE(corvane::test::Near(c[0].Pts[3], TPointF(20, 0), 0.01));
    EXPECT_TRUE(corvane::test::Near(c[0].Pts[0], TPointF(15, 0), 1e-4));
    EXPECT_TRUE(corvane::test::Near(c[1].Pts[3], TPointF(20, 5), 1e-4));
    EXPECT_TRUE(corvane::test::Near(c[1].Pts[0], c[0].Pts[3], 1e-6));
    // Parallel runs never meet: nothing is fitted.
    TPoint2DArray u;
    for (int i = 0; i <= 20; ++i)
        u.push_back({float(i), 0});
    for (int j = 1; j <= 4; ++j)
        u.push_back({20, float(j)});
    for (int i = 19; i >= 0; --i)
        u.push_back({float(i), 4});
    TRealFragment g(1, false, u);
    g.BuildSpline(0);
    EXPECT_TRUE(g.FitCorner(5, 15, 22, 30, 40).empty());
}

// Every point is a knot below 64 points; from 64 on knots are spread by bending (few on a
// gentle arc).
TEST(ContourSmoother, KnotsFollowBendingFromSixtyFourPoints)
{
    auto arc = [](int n) {
        TPoint2DArray p;
        for (int i = 0; i < n; ++i)
            p.push_back({float(100 * std::cos(i * 0.02)), float(100 * std::sin(i * 0.02))});
        return p;
    };
    TRealContourSmoother s;
    TRealFragment a(1, false, arc(63));
    EXPECT_EQ(s.SmoothOpenContour(&a).size(), 62u);
    EXPECT_EQ(s.FBZIa.size(), 63u);
    TRealFragment b(1, false, arc(64));
    EXPECT_EQ(s.SmoothOpenContour(&b).size(), 63u);
    EXPECT_LT(s.FBZIa.size(), 20u);
    EXPECT_EQ(s.FBZIa.front(), 0);
    EXPECT_EQ(s.FBZIa.back(), 63);
    // The points moved onto the Hermite arcs stay near the circle: the first smoothing spline
    // (weight 3^2, ends pinned) pulls an open arc by a few tenths of a pixel, hence 0.5.
    for (const TPointF& p : b.FRawPts)
        EXPECT_NEAR(std::hypot(p.X, p.Y), 100, 0.5);
}

// UpdateSplineT reads only the knots' weights of the spline before it: the knots alone (even over
// stale storage, as the smoother lends it) give the bits of the full weighted spline's road.
// Below 64 points every point is a knot and the pieces are those of the interpolating spline through
// the smoothed points: the fragment's own steps give them bit for bit, whatever the smoother
// measured on the chain before.
TEST(ContourSmoother, ShortChainsArePiecesOfTheInterpolatingSpline)
{
    std::mt19937 rng(64);
    std::uniform_int_distribution<int> step(0, 3);
    TRealContourSmoother s;
    for (int n = 5; n < 64; ++n) {
        // A staircase walk: right, up, right or down.
        TPoint2DArray pts{{0, 0}};
        for (int i = 1; i < n; ++i) {
            const TPointF q = pts.back();
            const int d = step(rng);
            pts.push_back(d == 1 ? TPointF(q.X, q.Y + 1) : d == 3 ? TPointF(q.X, q.Y - 1) : TPointF(q.X + 1, q.Y));
        }
        // A long chain first: its bending, arcs and knots stay in the smoother.
        TRealFragment longer(1, false, PixelCircle(20));
        ASSERT_FALSE(s.SmoothOpenContour(&longer).empty());
        TRealFragment f(1, false, pts), plain(1, false, pts);
        const TCubicBezierArray got = s.SmoothOpenContour(&f);
        plain.SetSplineKnots(s.FSplineSig, false);
        plain.UpdateSplineT();
        plain.UpdateRawPts();
        plain.BuildSpline(0);
        ASSERT_EQ(got.size(), size_t(n - 1));
        EXPECT_EQ(s.FBZIa.size(), size_t(n));
        for (int i = 0; i < n - 1; ++i) {
            const TCubicBezier want = plain.GetBzr(i);
            ASSERT_EQ(std::memcmp(got[size_t(i)].Pts, want.Pts, sizeof want.Pts), 0) << n << " piece " << i;
            ASSERT_EQ(std::memcmp(&got[size_t(i)].xc, &want.xc, sizeof want.xc), 0) << n << " piece " << i;
            ASSERT_EQ(std::memcmp(&got[size_t(i)].yc, &want.yc, sizeof want.yc), 0) << n << " piece " << i;
        }
    }
}

TEST(RealFragment, UpdateSplineTNeedsOnlyTheKnotWeights)
{
    for (int r : {6, 17, 40}) {
        const TPoint2DArray pts = PixelCircle(r);
        TRealFragment full(1, true, pts), knots(1, true, pts), stale(1, true, pts);
        full.BuildSpline(3.0f);
        full.UpdateSplineT();
        knots.SetSplineKnots(3.0f, false);
        knots.UpdateSplineT();
        const double nan = std::nan("");
        const TSplinePt junk{nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan};
        stale.FSpline.assign(pts.size() + 7, junk);
        stale.SetSplineKnots(3.0f, false);
        stale.UpdateSplineT();
        for (const TRealFragment* f : {&knots, &stale}) {
            ASSERT_EQ(f->FSpline.size(), full.FSpline.size()) << r;
            EXPECT_EQ(std::memcmp(f->FSpline.data(), full.FSpline.data(), full.FSpline.size() * sizeof(TSplinePt)), 0)
                << "radius " << r;
        }
    }
}

// The smoothed inner knots are the mean of the knot's value and the previous piece's end, that end
// taken as a float point. A build whose vectoriser keeps the end in double precision gives other
// outlines than the code says (and than other compilers give).
TEST(RealFragment, SmoothedKnotsTakeThePieceEndsAsFloats)
{
    TPoint2DArray pts;
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> d(0, 40);
    for (int i = 0; i < 40; ++i)
        pts.push_back({d(rng), d(rng)});
    for (float smoothness : {0.0f, 0.7f, 2.5f}) {
        TRealFragment f(1, false, pts);
        f.BuildSpline(smoothness);
        ASSERT_EQ(f.FSpline.size(), pts.size());
        int offFloat = 0;
        for (size_t i = 1; i + 1 < f.FSpline.size(); ++i) {
            const TSplinePt& prev = f.FSpline[i - 1];
            const double h = f.FSpline[i].t - prev.t;
            // volatile: the end is stored as a float here whatever the optimiser does
            volatile float ex = float(((prev.ax * h + prev.bx) * h + prev.cx) * h + prev.dx);
            volatile float ey = float(((prev.ay * h + prev.by) * h + prev.cy) * h + prev.dy);
            const double x = (double(ex) + f.FSpline[i].dx) / 2, y = (double(ey) + f.FSpline[i].dy) / 2;
            if (std::memcmp(&x, &f.FSpline[i].x, sizeof x) != 0 || std::memcmp(&y, &f.FSpline[i].y, sizeof y) != 0)
                ++offFloat;
        }
        EXPECT_EQ(offFloat, 0) << "smoothness " << smoothness;
    }
}

namespace {
// Chains for the spline checks: staircase circles, a jittered zigzag and short ones.
std::vector<TPoint2DArray> SplineChains()
{
    std::vector<TPoint2DArray> chains;
    for (int r : {2, 6, 17, 40})
        chains.push_back(PixelCircle(r));
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    TPoint2DArray zig;
    for (int i = 0; i < 150; ++i)
        zig.push_back({float(i) + jitter(rng), float(i % 7) + jitter(rng)});
    chains.push_back(zig);
    for (int n : {2, 3, 4, 5})
        chains.push_back(TPoint2DArray(zig.begin(), zig.begin() + n));
    return chains;
}

std::vector<uint64_t> SplineBits(const TSplinePtArray& S, bool knotValues)
{
    std::vector<uint64_t> b;
    for (const TSplinePt& k : S) {
        std::vector<double> v{k.t, k.Sig, k.ax, k.bx, k.cx, k.dx, k.ay, k.by, k.cy, k.dy};
        if (knotValues)
            v.insert(v.end(), {k.x, k.y});
        for (double d : v) {
            uint64_t u;
            std::memcpy(&u, &d, sizeof u);
            b.push_back(u);
        }
    }
    return b;
}

std::vector<uint32_t> PointBits(const TPoint2DArray& P)
{
    std::vector<uint32_t> b;
    for (const TPointF& p : P)
        for (float f : {p.X, p.Y}) {
            uint32_t u;
            std::memcpy(&u, &f, sizeof u);
            b.push_back(u);
        }
    return b;
}
} // namespace

// SmoothRawPts is SetSplineKnots without chord parameters, UpdateSplineT and UpdateRawPts in one:
// the same points and pieces, bit for bit, whatever the spline storage held before.
TEST(RealFragment, SmoothedRawPointsAreThoseOfTheKnotsSolveAndReadBack)
{
    const double nan = std::nan("");
    const TSplinePt junk{nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan};
    for (const TPoint2DArray& pts : SplineChains())
        for (float smoothness : {3.0f, 0.7f}) {
            TRealFragment ref(1, false, pts), got(1, false, pts);
            ref.SetSplineKnots(smoothness, false);
            ref.UpdateSplineT();
            ref.UpdateRawPts();
            got.FSpline.assign(pts.size() + 5, junk);
            got.SmoothRawPts(smoothness);
            EXPECT_EQ(PointBits(got.FRawPts), PointBits(ref.FRawPts)) << pts.size() << " points";
            // The knots' values are left as they were (the spline is built again before they are read).
            EXPECT_EQ(SplineBits(got.FSpline, false), SplineBits(ref.FSpline, false)) << pts.size() << " points";
        }
}

// BuildSplinePieces then ReadBackPoints over the inner points is BuildSpline; a read back of some
// points gives those points BuildSpline's values and leaves the others as the raw points.
TEST(RealFragment, SplinePiecesThenTheirReadBackAreBuildSpline)
{
    for (const TPoint2DArray& pts : SplineChains())
        for (float smoothness : {0.0f, 3.0f}) {
            const int32_t n = int32_t(pts.size());
            TRealFragment ref(1, false, pts), all(1, false, pts), some(1, false, pts);
            ref.BuildSpline(smoothness);
            all.BuildSplinePieces(smoothness);
            all.ReadBackPoints(1, n - 2);
            EXPECT_EQ(SplineBits(all.FSpline, true), SplineBits(ref.FSpline, true)) << n << " points";
            some.BuildSplinePieces(smoothness);
            const int32_t a = n / 3, b = n / 2;
            some.ReadBackPoints(a, b);
            EXPECT_EQ(SplineBits(some.FSpline, false), SplineBits(ref.FSpline, false)) << n << " points";
            for (int32_t i = 0; i < n; ++i) {
                const TPointF want = i >= std::max(a, 1) && i <= std::min(b, n - 2) ? ref.GetPts(i) : pts[size_t(i)];
                EXPECT_EQ(PointBits({some.GetPts(i)}), PointBits({want})) << n << " points, point " << i;
            }
        }
}

// The straight pieces BuildQSplines hands the reducer carry no field: the fields worked out are
// those of the output pieces and of the merges tried, whatever the share of straight pieces (every
// piece of a pixel square's outline, some of a circle's).
TEST(ContourSmoother, StraightPiecesReachTheReducerWithoutAField)
{
    const TPoint2DArray square = PixelSquare(40);
    for (const TPoint2DArray& pts : {square, PixelCircle(30), PixelCircle(80)}) {
        TRealFragment f(1, true, pts);
        TRealContourSmoother s;
        const TCubicBezierArray bza = s.SmoothClosedContour(&f);
        ASSERT_FALSE(bza.empty());
        const int64_t before = TQRSpline::FieldsWorkedOut();
        const TQRSplineList q = s.BuildQSplines(bza);
        ASSERT_FALSE(q.empty());
        EXPECT_LE(TQRSpline::FieldsWorkedOut() - before, int64_t(q.size()) + s.MergeTries())
            << pts.size() << " points, " << bza.size() << " cubics";
    }
}

// BuildQSplines allocates its output pieces one by one and nothing else: the pieces it hands the
// reducer and the merges the reducer tries are not allocated each on their own.
TEST(ContourSmoother, BuildQSplinesAllocatesOnlyItsOutputPieces)
{
    const TPoint2DArray square = PixelSquare(40);
    for (const TPoint2DArray& pts : {square, PixelCircle(6), PixelCircle(30), PixelCircle(80)}) {
        TRealFragment f(1, true, pts);
        TRealContourSmoother s;
        const TCubicBezierArray bza = s.SmoothClosedContour(&f);
        ASSERT_FALSE(bza.empty());
        const int64_t before = TQRSpline::PiecesAllocated();
        const TQRSplineList q = s.BuildQSplines(bza);
        ASSERT_FALSE(q.empty());
        EXPECT_GT(s.MergeTries(), 0) << pts.size() << " points";
        EXPECT_EQ(TQRSpline::PiecesAllocated() - before, int64_t(q.size()))
            << pts.size() << " points, " << bza.size() << " cubics, " << s.MergeTries() << " merges tried";
    }
}
