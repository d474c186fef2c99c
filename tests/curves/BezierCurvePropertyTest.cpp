// Seeded property checks of the editable curve: bounds, hit tests, stored record, frames, splitting.
#include "curves/BezierCurve.h"
#include "curves/BezUtils.h"
#include "curves/BezierDistance.h"
#include "curves/GLBezierPath.h"
#include "foundation/geometry/MatrixClass.h"
#include "foundation/geometry/PosVector.h"
#include "platform/Stream.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {
struct TPiece {
    bool line;
    TPointF p[4];
};

TPointF CubicAt(const TPointF* p, double t)
{
    const double u = 1 - t, a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return TPointF(float(a * p[0].X + b * p[1].X + c * p[2].X + d * p[3].X),
                   float(a * p[0].Y + b * p[1].Y + c * p[2].Y + d * p[3].Y));
}

// A random curve of 1..3 contours of lines and cubics on a 0..100 field.
// With grid, coordinates are multiples of 25: coincident points, loops and straight cubics abound.
TBezierNodeCurvePtr RandomCurve(std::mt19937& rng, bool& closed, bool grid = false)
{
    std::uniform_real_distribution<float> cr(0, 100);
    std::uniform_int_distribution<int> cg(0, 4);
    auto co = [&](std::mt19937& g) { return grid ? 25.0f * float(cg(g)) : cr(g); };
    std::uniform_int_distribution<int> n(1, 4), coin(0, 1), nc(1, 3);
    TBezierNodeCurvePtr c = TBezierNodeCurve::New();
    c->BeginUpdate();
    const int contours = nc(rng);
    closed = coin(rng) == 1;
    for (int k = 0; k < contours; ++k) {
        c->MoveTo({co(rng), co(rng)});
        const int pieces = n(rng);
        for (int i = 0; i < pieces; ++i) {
            if (coin(rng))
                c->Lineto({co(rng), co(rng)});
            else
                c->BezierTo({co(rng), co(rng)}, {co(rng), co(rng)}, {co(rng), co(rng)});
        }
        if (closed)
            c->CloseCurrent(true);
    }
    c->EndUpdate();
    return c;
}

// The pieces as the traversal hands them out, closing lines included when a sub-path closes.
std::vector<TPiece> Pieces(TBezierCurve& c, bool job, bool withClose)
{
    std::vector<TPiece> out;
    TPointF start, last;
    bool fresh = true;
    auto begin = [&](const TPointF& a) {
        if (fresh)
            start = a;
        fresh = false;
    };
    c.IteratePts(
        job,
        [&](const TPointF& a, const TPointF& b, const TPointF& d, const TPointF& e) {
            begin(a);
            out.push_back({false, {a, b, d, e}});
            last = e;
        },
        [&](const TPointF& a, const TPointF& b) {
            begin(a);
            out.push_back({true, {a, a, b, b}});
            last = b;
        },
        [&] { fresh = true; },
        [&] {
            if (withClose && !fresh)
                out.push_back({true, {last, last, start, start}});
        });
    return out;
}

std::vector<TPointF> Samples(const std::vector<TPiece>& ps, int per)
{
    std::vector<TPointF> s;
    for (const TPiece& p : ps)
        for (int i = 0; i <= per; ++i)
            s.push_back(CubicAt(p.p, double(i) / per));
    return s;
}

double SegDist(const TPointF& q, const TPointF& a, const TPointF& b)
{
    const double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((double(q.X) - a.X) * dx + (double(q.Y) - a.Y) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(a.X + t * dx - q.X, a.Y + t * dy - q.Y);
}

// Distance from q to the outline, each piece as a fine polyline.
double OutlineDist(const TPointF& q, const std::vector<TPiece>& ps)
{
    double best = 1e30;
    for (const TPiece& p : ps) {
        TPointF prev = p.p[0];
        const int steps = p.line ? 1 : 400;
        for (int i = 1; i <= steps; ++i) {
            const TPointF cur = p.line ? p.p[3] : CubicAt(p.p, double(i) / steps);
            best = std::min(best, SegDist(q, prev, cur));
            prev = cur;
        }
    }
    return best;
}
} // namespace

// Bounds hold every point of the outline and each side touches it; sampling 200 steps per piece on a
// 100-unit field leaves at most ~0.01 between the true extreme and the nearest sample.
TEST(BezierCurveProperty, BoundsContainAndAreTight)
{
    std::mt19937 rng(1234);
    for (int iter = 0; iter < 300; ++iter) {
        bool closed;
        TBezierNodeCurvePtr c = RandomCurve(rng, closed, iter % 2 == 1);
        const TBounds2D b = c->PureBounds();
        const std::vector<TPointF> s = Samples(Pieces(*c, false, false), 200);
        if (s.empty())
            continue;
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        for (const TPointF& p : s) {
            EXPECT_GE(p.X, b.Min.X - 1e-3f);
            EXPECT_LE(p.X, b.Max.X + 1e-3f);
            EXPECT_GE(p.Y, b.Min.Y - 1e-3f);
            EXPECT_LE(p.Y, b.Max.Y + 1e-3f);
            minX = std::min(minX, p.X), minY = std::min(minY, p.Y);
            maxX = std::max(maxX, p.X), maxY = std::max(maxY, p.Y);
        }
        EXPECT_NEAR(b.Min.X, minX, 0.02f) << iter;
        EXPECT_NEAR(b.Min.Y, minY, 0.02f) << iter;
        EXPECT_NEAR(b.Max.X, maxX, 0.02f) << iter;
        EXPECT_NEAR(b.Max.Y, maxY, 0.02f) << iter;
    }
}

// A point clearly within the hit radius r = 5 Tol of the outline is a hit (10% margin for the polyline
// brute force and floats). The test grows rectangular boxes by r and stops subdividing at a box
// diagonal of r / 2, so a hit may reach sqrt(2) r + r / 2 < 2 r: beyond 2 r nothing is a hit.
TEST(BezierCurveProperty, HitTestAgreesWithDistance)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> co(-10, 110);
    const float tol = 1.0f, r = 5 * tol;
    int hits = 0, misses = 0;
    for (int iter = 0; iter < 150; ++iter) {
        bool closed;
        TBezierNodeCurvePtr c = RandomCurve(rng, closed, iter % 2 == 1);
        const std::vector<TPiece> ps = Pieces(*c, false, true);
        for (int k = 0; k < 40; ++k) {
            const TPointF q(co(rng), co(rng));
            const double d = OutlineDist(q, ps);
            const int32_t h = c->PureHitTest(q, tol);
            if (d < 0.9 * r) {
                EXPECT_EQ(h, 2) << iter << " " << q.X << "," << q.Y << " d=" << d;
                ++hits;
            } else if (d > 2 * r) {
                EXPECT_NE(h, 2) << iter << " " << q.X << "," << q.Y << " d=" << d;
                ++misses;
            }
        }
    }
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 100);
}

// Saving, loading and saving again gives the same bytes, and the loaded curve is equal.
TEST(BezierCurveProperty, StoredRecordRoundTripsBitForBit)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> f(-3, 3);
    for (int iter = 0; iter < 100; ++iter) {
        bool closed;
        TBezierNodeCurvePtr c = RandomCurve(rng, closed, iter % 2 == 1);
        c->SetJTM({{f(rng), f(rng)}, {f(rng), f(rng)}, {f(rng), f(rng)}});
        c->SetIsSolid(closed);
        TMemoryStream a;
        c->SaveToStream(&a);
        a.SetPosition(0);
        TBezierCurvePtr d = TBezierCurve::LoadBezierFromStream(&a);
        ASSERT_TRUE(d);
        TMemoryStream b;
        d->SaveToStream(&b);
        ASSERT_EQ(a.Size(), b.Size());
        EXPECT_EQ(a.Data(), b.Data());
        ASSERT_EQ(d->ContourCount(), c->ContourCount());
        for (int i = 0; i < c->ContourCount(); ++i) {
            EXPECT_EQ(d->GetContour(i)->StartIndex(), c->GetContour(i)->StartIndex());
            EXPECT_EQ(d->GetContour(i)->EndIndex(), c->GetContour(i)->EndIndex());
        }
    }
}

// The job outline is the pure outline through the frame, so job bounds hold the mapped samples and
// transforming the stored points moves the outline the same way. Tolerance 1e-3 relative to ~300 units.
TEST(BezierCurveProperty, FramesAndTransformsCommuteWithEvaluation)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> f(-2, 2);
    for (int iter = 0; iter < 100; ++iter) {
        bool closed;
        TBezierNodeCurvePtr c = RandomCurve(rng, closed, iter % 2 == 1);
        const TPosVector F{{f(rng) * 10, f(rng) * 10}, {f(rng), f(rng)}, {f(rng), f(rng)}};
        c->SetJTM(F);
        const std::vector<TPiece> pure = Pieces(*c, false, false), job = Pieces(*c, true, false);
        ASSERT_EQ(pure.size(), job.size());
        const TBounds2D jb = c->JobBounds();
        for (size_t i = 0; i < pure.size(); ++i)
            for (int k = 0; k <= 20; ++k) {
                const TPointF a = PosVecToPt(F, CubicAt(pure[i].p, k / 20.0)), b = CubicAt(job[i].p, k / 20.0);
                EXPECT_NEAR(a.X, b.X, 1e-3f);
                EXPECT_NEAR(a.Y, b.Y, 1e-3f);
                EXPECT_GE(b.X, jb.Min.X - 1e-3f);
                EXPECT_LE(b.X, jb.Max.X + 1e-3f);
                EXPECT_GE(b.Y, jb.Min.Y - 1e-3f);
                EXPECT_LE(b.Y, jb.Max.Y + 1e-3f);
            }
        c->Normalize();
        const std::vector<TPiece> norm = Pieces(*c, false, false);
        ASSERT_EQ(norm.size(), job.size());
        for (size_t i = 0; i < norm.size(); ++i)
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(norm[i].p[k].X, job[i].p[k].X, 1e-3f);
                EXPECT_NEAR(norm[i].p[k].Y, job[i].p[k].Y, 1e-3f);
            }
    }
}

// Splitting at t keeps the shape: the halves trace the original's [0, t] and [t, 1]. Tolerance 1e-3
// on a 100-unit field (float de Casteljau).
TEST(BezierCurveProperty, SplitKeepsTheShape)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> co(0, 100), tt(0.01f, 0.99f);
    for (int iter = 0; iter < 300; ++iter) {
        TCubicBezier b;
        for (TPointF& p : b.Pts)
            p = TPointF(co(rng), co(rng));
        BzrCalcCoeffs(b);
        const float t = tt(rng);
        TCubicBezier L, R;
        BzrSplit(b, t, L, R);
        for (int k = 0; k <= 10; ++k) {
            const double s = k / 10.0;
            const TPointF l = CubicAt(L.Pts, s), lo = CubicAt(b.Pts, t * s);
            const TPointF r = CubicAt(R.Pts, s), ro = CubicAt(b.Pts, t + (1 - t) * s);
            EXPECT_NEAR(l.X, lo.X, 1e-3f);
            EXPECT_NEAR(l.Y, lo.Y, 1e-3f);
            EXPECT_NEAR(r.X, ro.X, 1e-3f);
            EXPECT_NEAR(r.Y, ro.Y, 1e-3f);
            const TPointF le = BzrEval(L, float(s));
            EXPECT_NEAR(le.X, lo.X, 2e-3f);
            EXPECT_NEAR(le.Y, lo.Y, 2e-3f);
        }
    }
}

// The nearest point is taken on the 16-chord polyline of the cubic: it is never farther than the
// brute-force nearest point of that polyline (1e-3 for float rounding on a 100-unit field), and the
// reported distance matches the reported point.
TEST(BezierCurveProperty, NearestPointNoFartherThanSampled)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> co(0, 100), q(-20, 120);
    for (int iter = 0; iter < 300; ++iter) {
        TCubicBezier b;
        for (TPointF& p : b.Pts)
            p = TPointF(co(rng), co(rng));
        BzrCalcCoeffs(b);
        const TPointF Q(q(rng), q(rng));
        TPointF N;
        float d2;
        const float t = BzrNearestT(b, Q, N, d2);
        double best = 1e30;
        for (int i = 0; i < 16; ++i)
            best = std::min(best, SegDist(Q, CubicAt(b.Pts, i / 16.0), CubicAt(b.Pts, (i + 1) / 16.0)));
        EXPECT_LE(std::sqrt(d2), best + 1e-3) << iter;
        EXPECT_NEAR(std::sqrt(d2), std::hypot(double(N.X) - Q.X, double(N.Y) - Q.Y), 1e-2) << iter;
        EXPECT_GE(t, 0.f);
        EXPECT_LE(t, 1.f);
        const TPointF on = CubicAt(b.Pts, t);
        // chord sag of a 100-unit cubic over 1/16 of its range stays well under 3 units
        EXPECT_LT(std::hypot(double(on.X) - N.X, double(on.Y) - N.Y), 3.0) << iter;
    }
}

namespace {
// Even-odd inside test against the outline as a fine polygon per closed sub-path.
bool InsideBrute(const TPointF& q, const std::vector<TPiece>& ps)
{
    bool in = false;
    for (const TPiece& p : ps) {
        TPointF prev = p.p[0];
        const int steps = p.line ? 1 : 400;
        for (int i = 1; i <= steps; ++i) {
            const TPointF cur = p.line ? p.p[3] : CubicAt(p.p, double(i) / steps);
            if ((prev.Y > q.Y) != (cur.Y > q.Y)) {
                const double x = prev.X + (double(q.Y) - prev.Y) * (double(cur.X) - prev.X) / (double(cur.Y) - prev.Y);
                if (x < q.X)
                    in = !in;
            }
            prev = cur;
        }
    }
    return in;
}
} // namespace

// On a solid curve a point farther than 2 r from the outline is inside (1) exactly when the even-odd
// rule over any of its contours says so; each contour decides alone, the curve takes the largest.
TEST(BezierCurveProperty, InsideTestAgreesWithEvenOdd)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> co(-10, 110);
    const float tol = 0.5f;
    int inside = 0, outside = 0;
    for (int iter = 0; iter < 150; ++iter) {
        bool closed;
        TBezierNodeCurvePtr c = RandomCurve(rng, closed, iter % 2 == 1);
        c->SetIsSolid(true);
        for (int k = 0; k < 40; ++k) {
            const TPointF q(co(rng), co(rng));
            bool anyIn = false;
            double d = 1e30;
            for (int i = 0; i < c->ContourCount(); ++i) {
                TBezierContour* ct = c->GetContour(i);
                std::vector<TPiece> ps;
                TPointF first;
                bool haveFirst = false;
                TPointF last;
                ct->IteratePts(
                    false,
                    [&](const TPointF& a, const TPointF& b, const TPointF& cc, const TPointF& e) {
                        if (!haveFirst)
                            first = a, haveFirst = true;
                        ps.push_back({false, {a, b, cc, e}});
                        last = e;
                    },
                    [&](const TPointF& a, const TPointF& b) {
                        if (!haveFirst)
                            first = a, haveFirst = true;
                        ps.push_back({true, {a, a, b, b}});
                        last = b;
                    },
                    nullptr, nullptr, true);
                if (haveFirst)
                    ps.push_back({true, {last, last, first, first}});
                anyIn = anyIn || InsideBrute(q, ps);
                d = std::min(d, OutlineDist(q, ps));
            }
            if (d <= 2 * 5 * tol)
                continue;
            const int32_t h = c->PureHitTest(q, tol);
            EXPECT_EQ(h == 1, anyIn) << iter << " " << q.X << "," << q.Y << " h=" << h;
            (anyIn ? inside : outside)++;
        }
    }
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 100);
}

// Curve -> segment records -> curve keeps the job outline piece by piece (closing lines included),
// under the frame given back. Tolerance 1e-3: float frame mapping on a ~300-unit field.
TEST(BezierCurveProperty, SegmentRoundTripKeepsOutline)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> f(-2, 2);
    for (int iter = 0; iter < 100; ++iter) {
        bool closed;
        TBezierNodeCurvePtr c = RandomCurve(rng, closed, iter % 2 == 1);
        c->SetIsForceClose(closed);
        c->SetJTM({{f(rng) * 10, f(rng) * 10}, {f(rng), f(rng)}, {f(rng), f(rng)}});
        std::unique_ptr<TBezierSegList> segs = BezierCurveToSegs(c.get(), nullptr);
        ASSERT_TRUE(segs);
        TBezierNodeCurvePtr back = BezierSegsToCurve(segs.get(), IdentityPosVector);
        ASSERT_TRUE(back);
        const std::vector<TPiece> a = Pieces(*c, true, true), b = Pieces(*back, false, true);
        // a closed contour's closing line comes back as an explicit line
        std::vector<TPointF> sa = Samples(a, 8), sb = Samples(b, 8);
        double worst = 0;
        for (const TPointF& p : sb)
            worst = std::max(worst, OutlineDist(p, a));
        for (const TPointF& p : sa)
            worst = std::max(worst, OutlineDist(p, b));
        EXPECT_LT(worst, 1e-2) << iter;
        EXPECT_EQ(back->ContourCount(), c->ContourCount()) << iter;
    }
}

// Appending a curve into an empty node curve and cloning keep points, flags and closed marks.
TEST(BezierCurveProperty, AppendAndCloneKeepTheCurve)
{
    std::mt19937 rng(31);
    for (int iter = 0; iter < 100; ++iter) {
        bool closed;
        TBezierNodeCurvePtr c = RandomCurve(rng, closed, iter % 2 == 1);
        TBezierNodeCurvePtr d = TBezierNodeCurve::New();
        d->AppendBezierCurve(c.get());
        ASSERT_EQ(d->ContourCount(), c->ContourCount()) << iter;
        for (int i = 0; i < c->ContourCount(); ++i)
            EXPECT_EQ(d->GetContour(i)->IsClosed(), c->GetContour(i)->IsClosed()) << iter;
        const std::vector<TPiece> a = Pieces(*c, false, true), b = Pieces(*d, false, true);
        ASSERT_EQ(a.size(), b.size()) << iter;
        for (size_t i = 0; i < a.size(); ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(a[i].p[k], b[i].p[k]) << iter;
        TBezierCurvePtr e = c->Clone();
        (void)c->PureBounds();
        (void)e->PureBounds();
        EXPECT_TRUE(e->EqualTo(c.get(), true)) << iter;
    }
}

// Clearing a curve leaves no trace: no cached bounds, no open contour for the next Lineto.
TEST(BezierCurveProperty, ClearAllForgetsCachesAndOpenContour)
{
    TBezierCurvePtr c = NewBezierCurve();
    c->MoveTo({0, 0});
    c->Lineto({10, 10});
    c->EndUpdate();
    c->SetJTM({{0, 0}, {2, 0}, {0, 2}});
    c->MoveTo({50, 50}); // open contour at index 2, outside the built contours
    ASSERT_EQ(c->PureBounds().Max, TPointF(10, 10));
    ASSERT_EQ(c->JobBounds().Max, TPointF(20, 20));
    c->ClearAll();
    EXPECT_EQ(c->PureBounds(), InvalidBounds);
    EXPECT_EQ(c->JobBounds(), InvalidBounds);
    EXPECT_EQ(c->FirstIndex(), -1);
    c->Lineto({1, 1}); // no open contour: starts one
    ASSERT_EQ(c->PtCount(), 1);
    EXPECT_EQ(c->GetPurePt(0)->Flag, 16);
}

// The pieces of a split at inflexions or by turn chain end to end and trace the original cubic;
// the signed area matches the shoelace area of a fine polygon (both within 1e-2 on a 100-unit field).
TEST(BezierCurveProperty, PieceSplitsTraceTheCubic)
{
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> co(0, 100);
    for (int iter = 0; iter < 300; ++iter) {
        TCubicBezier b;
        for (TPointF& p : b.Pts)
            p = TPointF(co(rng), co(rng));
        BzrCalcCoeffs(b);
        const std::vector<TPiece> orig{{false, {b.Pts[0], b.Pts[1], b.Pts[2], b.Pts[3]}}};
        for (int mode = 0; mode < 2; ++mode) {
            TCubicBezier o[3];
            const int n =
                mode == 0 ? BzrSplitAtInflexions(b, 0.01f, o[0], o[1], o[2]) : BzrSplitByTurn(b, o[0], o[1], o[2]);
            ASSERT_GE(n, 1);
            EXPECT_EQ(o[0].Pts[0], b.Pts[0]) << iter;
            EXPECT_EQ(o[n - 1].Pts[3], b.Pts[3]) << iter << " mode " << mode;
            for (int i = 0; i < n; ++i) {
                if (i > 0) {
                    EXPECT_EQ(o[i].Pts[0], o[i - 1].Pts[3]) << iter;
                }
                for (int k = 0; k <= 10; ++k)
                    EXPECT_LT(OutlineDist(CubicAt(o[i].Pts, k / 10.0), orig), 1e-2) << iter << " mode " << mode;
            }
        }
        double area = 0;
        TPointF prev = b.Pts[0];
        for (int i = 1; i <= 2000; ++i) {
            const TPointF cur = CubicAt(b.Pts, i / 2000.0);
            area += (double(prev.X) * cur.Y - double(cur.X) * prev.Y) / 2;
            prev = cur;
        }
        EXPECT_NEAR(BzrSignedArea(b), area, 1e-2 + 1e-5 * std::fabs(area)) << iter;
    }
}

// The warped curve follows the warped outline: points of the source's job outline bent by the warp
// lie within 2 Tol of the result and back (Tol is checked at 19 samples per piece, so between
// samples a little more is allowed), and straight closing lines are kept.
TEST(BezierCurveProperty, WarpFollowsTheWarpedOutline)
{
    std::mt19937 rng(3);
    const float tol = 0.25f;
    const TWarpPointFunc warp = [](const TPointF& p) {
        return TPointF(float(p.X + 5 * std::sin(p.Y / 15.0)), float(p.Y + 5 * std::cos(p.X / 20.0)));
    };
    for (int iter = 0; iter < 30; ++iter) {
        bool closed;
        TBezierNodeCurvePtr c = RandomCurve(rng, closed, iter % 2 == 1);
        c->SetIsForceClose(closed);
        TBezierNodeCurvePtr w = WarpBezierCurve(c.get(), IdentityPosVector, warp, tol);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->IsForceClose(), closed);
        std::vector<TPiece> bent;
        for (const TPiece& p : Pieces(*c, true, true))
            for (int k = 0; k < 50; ++k) {
                const TPointF a = warp(CubicAt(p.p, k / 50.0)), b = warp(CubicAt(p.p, (k + 1) / 50.0));
                bent.push_back({true, {a, a, b, b}});
            }
        const std::vector<TPiece> got = Pieces(*w, false, true);
        double worst = 0;
        for (const TPointF& p : Samples(got, 20))
            worst = std::max(worst, OutlineDist(p, bent));
        for (const TPiece& p : bent)
            worst = std::max(worst, OutlineDist(p.p[0], got));
        EXPECT_LT(worst, 2 * tol) << iter;
    }
}

// A loop piece (end at its start) is bent like any other: its short chord does not make it short.
TEST(BezierCurveProperty, WarpBendsALoopPiece)
{
    TBezierSegList segs(1);
    segs[0].Create({0, 0}, {60, -40}, {60, 40}, {0, 0});
    segs[0].FIsFirst = true;
    const TWarpPointFunc warp = [](const TPointF& p) { return TPointF(p.X, float(p.Y + 0.01 * p.X * p.X)); };
    std::unique_ptr<TBezierSegList> w = WarpBezierSegs(&segs, 0.25f, warp);
    ASSERT_TRUE(w);
    EXPECT_GT(w->size(), 1u);
    std::vector<TPiece> got;
    for (const TBezierSeg& s : *w)
        got.push_back({false, {s.PtA(), s.PtB(), s.PtC(), s.PtD()}});
    for (int k = 0; k <= 100; ++k)
        EXPECT_LT(OutlineDist(warp(CubicAt(segs[0].FBz.Pts, k / 100.0)), got), 0.5) << k;
}

// Under a rotating, uniformly scaling frame the job hit test answers for the job outline: within 0.9
// of the job radius a hit, beyond twice it none (see HitTestAgreesWithDistance for the margins).
TEST(BezierCurveProperty, JobHitTestFollowsTheFrame)
{
    std::mt19937 rng(64);
    std::uniform_real_distribution<float> ang(0, 6.28f), sc(0.5f, 3), co(-50, 350);
    const float jobTol = 1.0f, r = 5 * jobTol;
    int hits = 0;
    for (int iter = 0; iter < 60; ++iter) {
        bool closed;
        TBezierNodeCurvePtr c = RandomCurve(rng, closed, iter % 2 == 1);
        const float a = ang(rng), s = sc(rng);
        c->SetJTM({{20, -10}, {s * std::cos(a), s * std::sin(a)}, {-s * std::sin(a), s * std::cos(a)}});
        const std::vector<TPiece> job = Pieces(*c, true, true);
        for (int k = 0; k < 40; ++k) {
            // half the points near the outline
            TPointF q(co(rng), co(rng));
            if (k % 2 == 0 && !job.empty()) {
                const TPiece& p = job[size_t(k / 2) % job.size()];
                const TPointF on = CubicAt(p.p, (k % 10) / 10.0);
                q = TPointF(on.X + (co(rng) - 150) / 30, on.Y + (co(rng) - 150) / 30);
            }
            const double d = OutlineDist(q, job);
            const int32_t h = c->JobHitTest(q, jobTol);
            if (d < 0.9 * r) {
                EXPECT_EQ(h, 2) << iter << " d=" << d;
                ++hits;
            } else if (d > 2 * r) {
                EXPECT_NE(h, 2) << iter << " d=" << d;
            }
        }
    }
    EXPECT_GT(hits, 200);
}

// A stored record cut short anywhere loads nothing; one with bytes changed loads or fails but never
// raises or crashes.
TEST(BezierCurveProperty, DamagedRecordsAreRefused)
{
    std::mt19937 rng(17);
    for (int iter = 0; iter < 30; ++iter) {
        bool closed;
        TBezierNodeCurvePtr c = RandomCurve(rng, closed, iter % 2 == 1);
        TMemoryStream ms;
        c->SaveToStream(&ms);
        const QByteArray full = ms.Data();
        for (qsizetype len = 0; len < full.size(); len += 3) {
            TMemoryStream cut(full.left(len));
            EXPECT_FALSE(TBezierCurve::LoadBezierFromStream(&cut)) << len;
        }
        std::uniform_int_distribution<int> pos(0, int(full.size()) - 1), byte(0, 255);
        for (int k = 0; k < 50; ++k) {
            QByteArray bad = full;
            bad[pos(rng)] = char(byte(rng));
            TMemoryStream m(bad);
            TBezierCurvePtr d = TBezierCurve::LoadBezierFromStream(&m);
            if (d) {
                (void)d->PureBounds();
                (void)d->PureHitTest({50, 50}, 1);
            }
        }
    }
}

// Tangent flags: a node between collinear handles is smooth, symmetric when the handles are equal,
// and a node with a clear corner (30 degrees or more) is neither; judged in job units.
TEST(BezierCurveProperty, TangentFlagsFollowHandleGeometry)
{
    std::mt19937 rng(90);
    std::uniform_real_distribution<float> co(10, 90), ang(0, 6.28f), len(1, 20), bend(0.6f, 2.5f);
    for (int iter = 0; iter < 200; ++iter) {
        const int kind = iter % 3; // 0 symmetric, 1 smooth, 2 corner
        const TPointF n(co(rng), co(rng));
        const float a = ang(rng), la = len(rng), lb = kind == 0 ? la : la + 1 + len(rng) / 4;
        const float a2 = kind == 2 ? a + bend(rng) : a;
        const TPointF prev(n.X - la * std::cos(a), n.Y - la * std::sin(a));
        const TPointF next(n.X + lb * std::cos(a2), n.Y + lb * std::sin(a2));
        TBezierNodeCurvePtr c = TBezierNodeCurve::New();
        c->BeginUpdate();
        c->MoveTo({0, 0});
        c->BezierTo({0, 5}, prev, n);
        c->BezierTo(next, {100, 95}, {100, 100});
        c->EndUpdate();
        c->GetContour(0)->AutoCalcNodeTangentFlags();
        const int32_t f = c->GetPurePt(3)->Flag;
        const int32_t want = kind == 0 ? bzSymmetric : kind == 1 ? bzSmooth : 0;
        EXPECT_EQ(f & (bzSmooth | bzSymmetric), want) << iter;
        EXPECT_EQ(f & 7, 1);
    }
}

// Path data of closed sub-paths -> node curve -> drawing path keeps the outline: the curve's pieces
// and the drawing path's pieces trace the path data's own (1e-3: points are copied, not computed).
TEST(BezierCurveProperty, PathDataRoundTripKeepsOutline)
{
    std::mt19937 rng(123);
    std::uniform_real_distribution<float> co(0, 100);
    std::uniform_int_distribution<int> n(1, 4), coin(0, 1), nc(1, 3);
    auto piecesOf = [](const TPathData& d) {
        std::vector<TPiece> out;
        TPointF start, cur;
        const auto& e = d.Entries();
        for (size_t i = 0; i < e.size(); ++i) {
            switch (e[i].Kind) {
            case TPathPointKind::MoveTo: start = cur = e[i].Point; break;
            case TPathPointKind::LineTo:
                out.push_back({true, {cur, cur, e[i].Point, e[i].Point}});
                cur = e[i].Point;
                break;
            case TPathPointKind::CurveTo:
                out.push_back({false, {cur, e[i].Point, e[i + 1].Point, e[i + 2].Point}});
                cur = e[i + 2].Point;
                i += 2;
                break;
            case TPathPointKind::Close:
                out.push_back({true, {cur, cur, start, start}});
                cur = start;
                break;
            }
        }
        return out;
    };
    for (int iter = 0; iter < 30; ++iter) {
        TPathData d;
        const int subs = nc(rng);
        for (int k = 0; k < subs; ++k) {
            d.MoveTo({co(rng), co(rng)});
            for (int i = n(rng); i > 0; --i) {
                if (coin(rng))
                    d.LineTo({co(rng), co(rng)});
                else
                    d.CurveTo({co(rng), co(rng)}, {co(rng), co(rng)}, {co(rng), co(rng)});
            }
            d.ClosePath();
        }
        const std::vector<TPiece> want = piecesOf(d);
        TBezierNodeCurvePtr c = BuildNodeCurveFromPath(&d, nullptr);
        ASSERT_TRUE(c);
        EXPECT_TRUE(c->IsSolid() && c->IsForceClose());
        const std::vector<TPiece> got = Pieces(*c, false, true);
        std::unique_ptr<TGLPath> p = BezierCurveToGLPath(c.get(), nullptr);
        ASSERT_TRUE(p && p->PathData());
        const std::vector<TPiece> drawn = piecesOf(*p->PathData());
        for (const std::vector<TPiece>* g : {&got, &drawn}) {
            double worst = 0;
            for (const TPointF& q : Samples(*g, 10))
                worst = std::max(worst, OutlineDist(q, want));
            for (const TPointF& q : Samples(want, 10))
                worst = std::max(worst, OutlineDist(q, *g));
            EXPECT_LT(worst, 1e-3) << iter << (g == &got ? " curve" : " drawn");
        }
    }
}

// CloneTo replaces whatever the destination held; appending one contour at a time rebuilds the curve.
TEST(BezierCurveProperty, CloneToAndContourAppendRebuildTheCurve)
{
    std::mt19937 rng(55);
    for (int iter = 0; iter < 60; ++iter) {
        bool closed, other;
        TBezierNodeCurvePtr c = RandomCurve(rng, closed, iter % 2 == 1);
        TBezierNodeCurvePtr dst = RandomCurve(rng, other);
        (void)dst->PureBounds();
        c->SetColor(7);
        c->CloneTo(dst.get());
        EXPECT_EQ(dst->Color(), 7u);
        EXPECT_TRUE(dst->EqualTo(c.get(), true)) << iter;
        EXPECT_EQ(dst->PureBounds(), c->PureBounds()) << iter;
        TBezierNodeCurvePtr a = TBezierNodeCurve::New();
        for (int i = 0; i < c->ContourCount(); ++i)
            a->AppendBezierContour(c->GetContour(i));
        ASSERT_EQ(a->ContourCount(), c->ContourCount()) << iter;
        const std::vector<TPiece> x = Pieces(*c, false, true), y = Pieces(*a, false, true);
        ASSERT_EQ(x.size(), y.size()) << iter;
        for (size_t i = 0; i < x.size(); ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(x[i].p[k], y[i].p[k]) << iter;
    }
}
