#include "curves/QRUtils.h"
#include "support/Near.h"
#include <cmath>
#include <thread>

using corvane::test::Near;

namespace {
const TPointF qA(1, 0), qB(1, 1), qC(0, 1); // quarter of the unit circle
const float qW = 0.70710677f;
} // namespace

TEST(QRSpline, LineConvention)
{
    for (auto s : {TQRSpline({0, 0}, {1, 5}, {4, 0}, 0.005f), TQRSpline({0, 0}, {0, 0}, {4, 0}, 1),
                   TQRSpline({0, 0}, {4, 0}, {4, 0}, 1)}) {
        EXPECT_TRUE(s.IsLine());
        EXPECT_EQ(s.w(), 0);
        EXPECT_EQ(s.Ptb(), TPointF(2, 0));
        EXPECT_EQ(s.Eval(0.5f), TPointF(2, 0));
        EXPECT_EQ(s.EvalGr2(0.3f), TPointF(0, 0));
        EXPECT_EQ(s.EvalCurvature(0.3f), 0);
    }
}

// Freed pieces are kept per thread for the next ones: the pieces of a long traced contour (its
// reducer's input, one a grid step: up to 8,000 on the line art's stars and strokes), made again
// once dropped, take no block from the heap.
TEST(QRSpline, PiecesMadeAgainTakeTheKeptBlocks)
{
    if (TQRSpline::BlocksKept() == 0)
        GTEST_SKIP() << "address-checking build: no blocks kept";
    for (const int n : {100, 8000, TQRSpline::BlocksKept()}) {
        auto make = [n] {
            TQRSplineList l;
            l.reserve(size_t(n));
            for (int i = 0; i < n; ++i)
                l.push_back(std::make_unique<TQRSpline>(TPointF(float(i), 0), TPointF(i + 0.5f, 1),
                                                        TPointF(float(i + 1), 0), 1.0f));
            return l;
        };
        make();
        const int64_t before = TQRSpline::BlocksFromHeap();
        EXPECT_EQ(make().size(), size_t(n));
        EXPECT_EQ(TQRSpline::BlocksFromHeap() - before, 0) << n;
    }
}

TEST(QRSpline, TangentsAndCaches)
{
    TQRSpline s({0, 0}, {1, 1}, {2, 0}, 1);
    EXPECT_EQ(s.EndGr(), TPointF(-1, 1));
    EXPECT_EQ(s.StartGr(), TPointF(1, 1));
    EXPECT_TRUE(Near(s.Angle(), -M_PI / 2, 1e-6));
    EXPECT_TRUE(Near(s.Area(), -2.0 / 3, 1e-6)); // 2/3 of the triangle, clockwise
    TQRSpline flat({0, 0}, {1, 0}, {2, 0}, 1);
    EXPECT_EQ(flat.Angle(), 0); // recomputed on every read, still 0
}

TEST(QRSpline, CircleLengthsAndParameters)
{
    TQRSpline s(qA, qB, qC, qW);
    EXPECT_TRUE(Near(s.CalcLength(0, 1), M_PI / 2, 1e-6));
    const float t = s.GetLengthParam(float(M_PI / 4), 1e-6f);
    EXPECT_TRUE(Near(t, 0.5, 1e-5)); // symmetric arc
    EXPECT_EQ(s.GetLengthParam(5, 1e-6f), 1);
    std::unique_ptr<TQRSpline> l, r;
    EXPECT_TRUE(Near(s.SplitAtLength(2, 1e-6f, l, r), 2 - M_PI / 2, 1e-6));
    ASSERT_TRUE(l);
    EXPECT_FALSE(r);
    EXPECT_EQ(s.SplitAtLength(0.5f, 1e-6f, l, r), 0);
    ASSERT_TRUE(l && r);
    EXPECT_TRUE(Near(l->CalcLength(0, 1), 0.5, 1e-5));
    EXPECT_TRUE(Near(s.EvalCurvature(0.3f), -1, 1e-5)); // opposite sign to QRCurvature
}

TEST(QRSpline, ClosestPoint)
{
    TQRSpline s(qA, qB, qC, qW);
    float d2 = 0;
    EXPECT_EQ(s.GetClosestPt({-1, 2}, d2), 1);
    EXPECT_TRUE(Near(d2, 2, 1e-6));
    const TPointF m = s.MidPt();
    EXPECT_TRUE(Near(s.GetClosestPt(m, d2), 0.5, 1e-5));
    EXPECT_TRUE(Near(d2, 0, 1e-9));
    // a point off the arc: the nearest point is along the radius
    const float t = s.GetClosestPt({2, 2}, d2);
    EXPECT_TRUE(Near(t, 0.5, 1e-4));
    EXPECT_TRUE(Near(d2, std::pow(std::sqrt(8.0) - 1, 2), 1e-4));
    TQRSpline parabola({0, 0}, {1, 2}, {2, 0}, 1);
    EXPECT_TRUE(Near(parabola.GetClosestPt({1, 3}, d2), 0.5, 1e-5));
}

TEST(QRSpline, HitTestCodes)
{
    TQRSpline s({0, 0}, {1, 1}, {2, 0}, 1); // apex at (1, 0.5)
    EXPECT_EQ(s.HitTest({1, 5}, 0.05f), 2);
    const int onArc = s.HitTest(s.Eval(0.3f), 0.05f);
    EXPECT_TRUE(onArc == 3 || onArc == 7) << onArc;
    EXPECT_EQ(s.HitTest({1, 0.2f}, 0.05f), 6); // between chord and arc
    EXPECT_EQ(s.HitTest({1, -1}, 0.05f) & 2, 0);
    EXPECT_TRUE(s.IsInTightBounds({1, 0.2f}, 0.05f));
    EXPECT_FALSE(s.IsInTightBounds({1, 0.7f}, 0.05f));
}

TEST(QRSpline, NearnessAndDistance)
{
    TQRSpline s(qA, qB, qC, qW);
    EXPECT_TRUE(s.IsPtNear({0.71f, 0.71f}, 1e-4));
    EXPECT_FALSE(s.IsPtNear({0.8f, 0.8f}, 1e-4));
    EXPECT_TRUE(Near(std::sqrt(s.ApproxDist2({0.75f, 0.75f})), std::sqrt(2.0) * 0.75 - 1, 2e-2)); // first order
}

TEST(QRSpline, TurningAndInflexionPoints)
{
    // a quarter of the ellipse x^2/4 + y^2 = 1 from (2,0) to (0,1): vertices only at the ends
    TQRSpline e({2, 0}, {2, 1}, {0, 1}, qW);
    double t1, t2;
    const int n = e.GetTurningPts(t1, t2);
    for (double t : {t1, t2}) {
        if (t >= 0) {
            EXPECT_TRUE(Near(std::fmin(t, 1 - t), 0, 1e-5)) << t;
        }
    }
    EXPECT_LE(n, 2);
    // half of it from (2,0) to (-2,0) through (0,1): the vertex at the top is inside
    const float w = QRWeightThroughPt({2, 0}, {0, 2}, {-2, 0}, {0, 1});
    TQRSpline h({2, 0}, {0, 2}, {-2, 0}, w);
    ASSERT_GE(h.GetTurningPts(t1, t2), 1);
    EXPECT_TRUE((Near(t1, 0.5, 1e-5)) || (Near(t2, 0.5, 1e-5)));
}

TEST(QRSpline, OffsetCopies)
{
    TQRSpline s(qA, qB, qC, qW);
    std::unique_ptr<TQRSpline> o;
    float mid = 0;
    // offset outward by 0.5 (to the right of travel for this counter-clockwise arc is outward)
    ASSERT_TRUE(s.BuildOffsetCopy(0.5f, o, mid));
    ASSERT_TRUE(o);
    for (float t : {0.f, 0.25f, 0.5f, 0.75f, 1.f}) {
        const TPointF p = o->Eval(t);
        EXPECT_TRUE(Near(std::hypot(p.X, p.Y), 1.5, 1e-4)) << t;
    }
    EXPECT_TRUE(o->IsOffsetWithinTol(s, 0, 1, 0.5f, 1e-8));
    // a piece turning by more than 157.5 degrees
    TQRSpline sharp({0, 0}, {10, 1}, {0, 2}, 1);
    ASSERT_GT(std::fabs(sharp.Angle()), 2.75);
    EXPECT_FALSE(sharp.BuildOffsetCopy(0.5f, o, mid));
    EXPECT_EQ(mid, 0.5f);
    EXPECT_FALSE(o);
}

TEST(QRSpline, CloneAndTransform)
{
    TQRSpline s(qA, qB, qC, qW);
    s.Area();
    auto c = s.Clone();
    EXPECT_EQ(c->Area(), s.Area());
    c->ScaleBy(2);
    EXPECT_EQ(c->Ptc(), TPointF(0, 2));
    EXPECT_TRUE(c->IsPtNear({0, 2}, 1e-8));
    c->Transform(TMatrixObj::Create(1.0f, 1.0f, 5.0f, 0.0f));
    EXPECT_EQ(c->Pta(), TPointF(7, 0));
    EXPECT_TRUE(c->IsPtNear(c->Eval(0.4f), 1e-6));
}

TEST(QRSpline, InflexionPointsOfTheAxisQuadratics)
{
    // the circle arc: both axis quadratics have roots; the ones of smaller size are returned sorted
    TQRSpline s(qA, qB, qC, qW);
    double t0, t1;
    const int n = s.GetInflexionPts(t0, t1);
    ASSERT_GE(n, 1);
    if (n == 2)
        EXPECT_LE(t0, t1);
    else
        EXPECT_EQ(t1, -1);
}

TEST(QRSpline, OffsetCheckFailsForTheWrongDistance)
{
    TQRSpline s(qA, qB, qC, qW);
    std::unique_ptr<TQRSpline> o;
    float mid;
    ASSERT_TRUE(s.BuildOffsetCopy(0.5f, o, mid));
    EXPECT_FALSE(o->IsOffsetWithinTol(s, 0, 1, 0.6f, 1e-6));
}

// Pieces made on one thread and dropped on another, more of them than a thread keeps for reuse,
// each keeping its own points while the others come and go.
TEST(QRSpline, PiecesOutliveTheThreadsThatMadeOrDroppedThem)
{
    constexpr int kCount = 10000;
    auto make = [](int from) {
        TQRSplineList l;
        for (int i = 0; i < kCount; ++i)
            l.push_back(std::make_unique<TQRSpline>(TPointF(float(from + i), 0), TPointF(float(from + i), 1),
                                                    TPointF(float(from + i) + 1, 1), 0.5f));
        return l;
    };
    auto check = [](const TQRSplineList& l, int from) {
        for (int i = 0; i < kCount; ++i)
            if (l[size_t(i)]->Pta() != TPointF(float(from + i), 0) || l[size_t(i)]->w() != 0.5f)
                return false;
        return true;
    };
    TQRSplineList mine = make(0), theirs;
    std::thread t([&] {
        theirs = make(kCount);
        mine.clear(); // dropped here, kept by this thread up to its limit
        TQRSplineList again = make(2 * kCount);
        EXPECT_TRUE(check(again, 2 * kCount));
    });
    t.join();
    mine = make(3 * kCount);
    EXPECT_TRUE(check(theirs, kCount));
    EXPECT_TRUE(check(mine, 3 * kCount));
    theirs.clear();
    EXPECT_TRUE(check(mine, 3 * kCount));
}
