#include "curves/BezierFatLine.h"
#include "support/Near.h"
#include <pthread.h>

using corvane::test::Near;

TEST(BzFatLine, StraightCubicNearness)
{
    TBezierFatLine fl;
    const TPointF a(0, 0), b(3, 0), c(7, 0), d(10, 0);
    struct Case {
        TPointF p;
        bool near;
    } cases[] = {{{5, 0.3f}, true}, {{5, 0.6f}, false}, {{10.4f, 0}, true}, {{10.6f, 0}, false}};
    for (const auto& k : cases) {
        int32_t wc = 0;
        EXPECT_EQ(fl.BzHitTest(a, b, c, d, k.p, wc, 0.5f), k.near) << k.p.X << "," << k.p.Y;
    }
}

TEST(BzFatLine, FatMinMaxTable)
{
    float lo, hi;
    TBezierFatLine::GetFatMinMax(1, 1, lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_TRUE(Near(hi, 0.75, 1e-7));
    TBezierFatLine::GetFatMinMax(2, 0, lo, hi);
    EXPECT_TRUE(Near(hi, 0.8888889, 1e-7));
    TBezierFatLine::GetFatMinMax(-1, 2, lo, hi);
    EXPECT_TRUE(Near(lo, -0.288675135, 1e-7));
    EXPECT_TRUE(Near(hi, 0.7331196, 1e-6));
}

TEST(BzFatLine, VerticalLineCrossingsAndNearness)
{
    TBezierFatLine fl;
    int32_t wc = 0;
    EXPECT_FALSE(fl.LnHitTest({0, -5}, {0, 5}, {3, 0}, wc, 1));
    EXPECT_EQ(wc, 1);
    wc = 0;
    EXPECT_FALSE(fl.LnHitTest({0, -5}, {0, 5}, {-3, 0}, wc, 1));
    EXPECT_EQ(wc, 0);
    EXPECT_TRUE(fl.LnHitTest({0, -5}, {0, 5}, {0.5f, 0}, wc, 1));
}

TEST(BzFatLine, LoopPieceIsHitOnItsOutline)
{
    // end equals start: the piece is halved and the halves tested
    TBezierFatLine fl;
    const TPointF p0(0, 0), p1(10, 10), p2(-10, 10);
    const float Rad = 0.5f;
    // the loop's top point at t = 0.5 is (0, 7.5)
    EXPECT_TRUE(fl.BzNearPt(p0, p1, p2, p0, {0, 7.5f}, Rad, Rad / 2));
    EXPECT_FALSE(fl.BzNearPt(p0, p1, p2, p0, {0, 4}, Rad, Rad / 2));
    EXPECT_FALSE(fl.BzNearPt(p0, p1, p2, p0, {0, 9}, Rad, Rad / 2));
    // a piece that is a single point is never near
    EXPECT_FALSE(fl.BzNearPt(p0, p0, p0, p0, p0, Rad, Rad / 2));
}

namespace {
// Runs f on a thread with a small stack: a walk whose depth depends on the input overflows it.
template <class F>
void OnSmallStack(F f)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t th;
    auto run = [](void* p) -> void* {
        (*static_cast<F*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&th, &attr, run, &f), 0);
    pthread_join(th, nullptr);
    pthread_attr_destroy(&attr);
}
} // namespace

TEST(BzFatLine, FarControlPointsKeepTheHalvingShallow)
{
    // Control points far beyond float's squares (a curve reader accepts any finite point): the box of
    // a half never gets below the stop size, so only a depth limit ends the halving.
    struct Case {
        TPointF a, b, c, d, p;
        bool near;
    } cases[] = {
        {{0, 0}, {4.2e19f, 0}, {10, 0}, {10, 0}, {0, 0.1f}, true},
        {{0, 0}, {4.2e19f, 3e19f}, {-3e38f, 10}, {10, 0}, {0, 0.1f}, true},
        {{0, 0}, {3.4e38f, 3.4e38f}, {-3.4e38f, 3.4e38f}, {0, 0}, {0, -50}, false},
        {{1e19f, 0}, {-1e19f, 0}, {1e19f, 1}, {-1e19f, 1}, {0, 0.5f}, true},
    };
    for (const auto& k : cases) {
        bool near = !k.near;
        OnSmallStack([&] {
            int32_t wc = 0;
            near = TBezierFatLine().BzHitTest(k.a, k.b, k.c, k.d, k.p, wc, 0.5f);
        });
        EXPECT_EQ(near, k.near) << k.b.X << "," << k.c.X;
    }
}
