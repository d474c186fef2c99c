#include "curves/QR_Optimize.h"
#include "support/Near.h"
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

using corvane::test::Near;

namespace {
// Arc of the unit circle from angle a0 to a1 (radians, a1 - a0 < pi) as a conic.
std::unique_ptr<TQRSpline> Arc(double a0, double a1, double r = 1)
{
    const double h = (a1 - a0) / 2, m = (a0 + a1) / 2;
    const TPointF A(float(r * std::cos(a0)), float(r * std::sin(a0)));
    const TPointF C(float(r * std::cos(a1)), float(r * std::sin(a1)));
    const TPointF B(float(r * std::cos(m) / std::cos(h)), float(r * std::sin(m) / std::cos(h)));
    return std::make_unique<TQRSpline>(A, B, C, float(std::cos(h)));
}
} // namespace

TEST(QRReducer, ElevatedQuadraticBecomesOneParabola)
{
    TQRReducer r;
    TQRSplineList tl;
    r.AppendBzr(BzrFromQuad({0, 0}, {2, 4}, {4, 0}), tl, 0.01f, 0.01f);
    ASSERT_EQ(tl.size(), 1u);
    EXPECT_EQ(tl[0]->w(), 1);
    EXPECT_TRUE(Near(tl[0]->Ptb(), TPointF(2, 4), 1e-4));
}

TEST(QRReducer, TinyCubicAppendsNothing)
{
    TQRReducer r;
    TQRSplineList tl;
    TCubicBezier b;
    b.Pts[0] = {0, 0};
    b.Pts[1] = {0.9f, 0};
    b.Pts[2] = {0, 0.9f};
    b.Pts[3] = {0.9f, 0.9f};
    BzrCalcCoeffs(b);
    r.AppendBzr(b, tl, 1, 0.1f);
    EXPECT_TRUE(tl.empty());
}

TEST(QRReducer, CubicCircleApproximatedWithinTolerance)
{
    // a quarter circle cubic (kappa 0.5523): every appended piece stays on the circle within ErrTol
    TQRReducer r;
    TQRSplineList tl;
    TCubicBezier b;
    const float k = 0.55228475f * 10;
    b.Pts[0] = {10, 0};
    b.Pts[1] = {10, k};
    b.Pts[2] = {k, 10};
    b.Pts[3] = {0, 10};
    BzrCalcCoeffs(b);
    r.AppendBzr(b, tl, 0.01f, 0.01f);
    ASSERT_FALSE(tl.empty());
    for (auto& q : tl)
        for (float t : {0.f, 0.3f, 0.5f, 0.8f, 1.f}) {
            const TPointF p = q->Eval(t);
            EXPECT_TRUE(Near(std::hypot(p.X, p.Y), 10, 0.02)); // cubic circle error 0.003 + ErrTol
        }
}

TEST(QRReducer, FullCircleStaysFourPieces)
{
    TQRSplineList l;
    for (int i = 0; i < 4; ++i)
        l.push_back(Arc(i * M_PI / 2, (i + 1) * M_PI / 2));
    TQRReducer r;
    const TQRSplineList out = r.ReduceFast(l, 0.01f);
    ASSERT_EQ(out.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[size_t(i)]->Pta(), l[size_t(i)]->Pta());
}

TEST(QRReducer, ThreeArcsOfOneCircleMerge)
{
    TQRSplineList l;
    for (int i = 0; i < 3; ++i)
        l.push_back(Arc(i * M_PI / 6, (i + 1) * M_PI / 6, 10));
    TQRReducer r;
    const TQRSplineList out = r.ReduceFast(l, 0.05f);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(Near(out[0]->w(), std::cos(M_PI / 4), 0.01)); // area-ratio table precision
    const TQRSplineList ln = r.ReduceFastLn(l, 0.05f);
    EXPECT_EQ(ln.size(), 1u);
}

TEST(QRReducer, InflexionIsNeverMergedAcross)
{
    TQRSplineList l;
    l.push_back(std::make_unique<TQRSpline>(TPointF(0, 0), TPointF(1, 0.3f), TPointF(2, 0.3f), 1.0f));
    l.push_back(std::make_unique<TQRSpline>(TPointF(2, 0.3f), TPointF(3, 0.3f), TPointF(4, 0.6f), 1.0f));
    TQRReducer r;
    EXPECT_EQ(r.ReduceFast(l, 1.0f).size(), 2u);
}

TEST(QRReducer, QuartersCutAtExtremes)
{
    TQRSplineList l;
    l.push_back(std::make_unique<TQRSpline>(TPointF(0, 0), TPointF(1, 2), TPointF(2, 0), 1.0f));
    TQRReducer r;
    const TQRSplineList out = r.ReduceQuarters(l, 0.01f);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(Near(out[0]->Ptc(), TPointF(1, 1), 1e-6));
}

TEST(QRReducer, SampledCutCornerIsSharpenedIntoTwoLines)
{
    // an L whose corner point (10, 0) was missed by the sampling: (9, 0) then (10, 1)
    TPoint2DArray pts;
    for (int i = 0; i <= 9; ++i)
        pts.push_back({float(i), 0});
    for (int i = 1; i <= 10; ++i)
        pts.push_back({10, float(i)});
    TQRReducer r;
    const TQRSplineList out = r.ReduceSampledPts(pts, 2, 1.0f, 0.01f, 0.01f);
    EXPECT_EQ(pts[9], TPointF(10, 0)); // moved to the meeting point of the two sides
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0]->IsLine());
    EXPECT_EQ(out[0]->Ptc(), TPointF(10, 0));
    EXPECT_EQ(out[1]->Ptc(), TPointF(10, 10));
}

TEST(QRReducer, SampledArcBecomesFewConics)
{
    TPoint2DArray pts;
    for (int i = 0; i <= 40; ++i)
        pts.push_back({float(10 * std::cos(i * M_PI / 80)), float(10 * std::sin(i * M_PI / 80))});
    TQRReducer r;
    const TQRSplineList out = r.ReduceSampledPts(pts, 1, 1.0f, 0.01f, 0.05f);
    ASSERT_FALSE(out.empty());
    EXPECT_LT(out.size(), 10u);
    for (auto& q : out) {
        const TPointF p = q->Eval(0.5f);
        EXPECT_TRUE(Near(std::hypot(p.X, p.Y), 10, 0.1)); // ApproxErr plus the smoothing shift
    }
}

TEST(QRCurvatureSolver, RadiusAndCurvatureParameters)
{
    TQRCurvatureSolver s;
    const TPointF A(0, 0), B(1, 2), C(2, 0);
    EXPECT_EQ(s.FindRadiusParam(A, B, C, 1, 0, 1, 0), -1);
    // parabola y = 2x - x^2 (here t = x/2... ): curvature is largest at the apex t = 0.5
    const double kApex = QRCurvature(A, B, C, 0.5f, 1);
    const double kEnd = QRCurvature(A, B, C, 0, 1);
    const double target = (kApex + kEnd) / 2;
    const float t = s.FindCurvatureParam(A, B, C, 1, 0, 0.5f, target);
    ASSERT_GT(t, 0);
    EXPECT_TRUE(Near(QRCurvature(A, B, C, t, 1), target, 1e-5));
    EXPECT_EQ(s.FindCurvatureParam(A, B, C, 1, 0, 0.5f, kApex * 2), -1);
    const float tr = s.FindRadiusParam(A, B, C, 1, 0, 0.5f, 1 / target);
    EXPECT_TRUE(Near(tr, t, 1e-3));
}

TEST(QRCurvatureSolver, SymmetricCornersMeetInTheMiddle)
{
    TQRCurvatureSolver s;
    const float x = s.MatchCurvature({0, 0}, {0, 10}, {10, 10}, {10, 0}, 0.2f);
    EXPECT_TRUE(Near(x, 0.5, 0.01)); // BrentMinimize tolerance 0.001 relative
    float t1, t2;
    s.MatchCurvature2({0, 0}, {0, 10}, {10, 10}, {20, 10}, {20, 0}, t1, t2, 0.2f);
    EXPECT_GT(t1, 0.05f);
    EXPECT_LT(t1, 0.95f);
    EXPECT_GT(t2, 0.05f);
    EXPECT_LT(t2, 0.95f);
}

TEST(QRLengthObj, LengthToParameter)
{
    TQRLengthObj o({1, 0}, {1, 1}, {0, 1}, 0.70710677f);
    EXPECT_TRUE(Near(o.TotalLength(), M_PI / 2, 1e-6));
    EXPECT_EQ(o.GetTVal(float(M_PI / 2 - 1e-7), 0, 1, 1e-5f), 1);
    EXPECT_EQ(o.GetTVal(-1, 0, 1, 1e-5f), -1);
    const float t = o.GetTVal(float(M_PI / 4), 0, 1, 1e-7f);
    EXPECT_TRUE(Near(t, 0.5, 1e-5));
    EXPECT_TRUE(Near(o.GetLength(0.5f), M_PI / 4, 1e-6));
}

TEST(CornerWeightTable, PrintedValuesAreExact)
{
    struct Case {
        int iy, ix;
        float v;
    } cases[] = {{0, 0, 0.200f},   {0, 8, 0.203f},   {0, 16, 0.500f},  {0, 24, 1.067f},  {0, 32, 5.268f},
                 {0, 40, 1.725f},  {0, 48, 1.263f},  {0, 56, 1.069f},  {0, 64, 1.000f},  {16, 0, 0.239f},
                 {16, 16, 0.439f}, {16, 32, 0.873f}, {16, 44, 1.019f}, {16, 64, 0.985f}, {32, 0, 0.433f},
                 {32, 16, 0.530f}, {32, 32, 0.707f}, {32, 48, 0.860f}, {32, 64, 1.005f}};
    for (const auto& c : cases)
        EXPECT_EQ(QRCornerWeightTable(c.iy, c.ix), c.v) << c.iy << "," << c.ix;
    for (int iy = 0; iy <= 32; ++iy)
        for (int ix = 0; ix <= 64; ++ix) {
            const float v = QRCornerWeightTable(iy, ix);
            EXPECT_GE(v, 0.2f);
            EXPECT_LE(v, 5.268f);
        }
}

TEST(CornerWeightTable, CornerWeightLookup)
{
    // right angle with equal legs: far point at (1, 1) -> 0.707
    EXPECT_TRUE(Near(QRCornerWeight({0, 0}, {10, 0}, {10, 10}), 0.707, 1e-6));
    // legs exchanged when the second is longer
    EXPECT_TRUE(Near(QRCornerWeight({10, 10}, {10, 0}, {0, 0}), 0.707, 1e-6));
    EXPECT_EQ(QRCornerWeight({1, 1}, {1, 1}, {1, 1}), 1);
}

TEST(QRSpline, InvalidOffsetRangesOnTheConvexSideAreNone)
{
    TQRSpline s({1, 0}, {1, 1}, {0, 1}, 0.70710677f); // turns left (positive angle)
    float a0, a1, b0, b1;
    EXPECT_FALSE(s.GetInvalidOffsetRanges(0.5f, a0, a1, b0, b1));
    EXPECT_EQ(a0, 1);
    EXPECT_EQ(b1, 1);
    // a circle of radius 1 offset by -0.5 keeps radius >= 0.5 everywhere: the whole piece is flagged
    EXPECT_FALSE(s.GetInvalidOffsetRanges(-0.5f, a0, a1, b0, b1));
    EXPECT_EQ(a0, 0);
    EXPECT_EQ(a1, 1);
    // by -2 no part qualifies
    EXPECT_TRUE(s.GetInvalidOffsetRanges(-2.0f, a0, a1, b0, b1));
    EXPECT_EQ(a0, 1);
}

TEST(QRSpline, InvalidOffsetRangesMergeAllThreeTouchingSpans)
{
    // The circle arc from -30 to 120 degrees stretched by 2 along x: an ellipse arc over both
    // vertices at 0 and 90 degrees, so its vertices cut it into three spans. Every radius (0.5 to
    // 4) is at least the offset 0.1, so all three spans are flagged and merge into [0, 1].
    const double d = M_PI / 180;
    const double h = 75 * d, m = 45 * d;
    const TPointF A(float(2 * std::cos(-30 * d)), float(std::sin(-30 * d)));
    const TPointF C(float(2 * std::cos(120 * d)), float(std::sin(120 * d)));
    const TPointF B(float(2 * std::cos(m) / std::cos(h)), float(std::sin(m) / std::cos(h)));
    TQRSpline s(A, B, C, float(std::cos(h)));
    double v1, v2;
    ASSERT_EQ(s.GetTurningPts(v1, v2), 2);
    ASSERT_GT(v1, 0);
    ASSERT_LT(v2, 1);
    ASSERT_GT(s.Angle(), 0);
    float a0, a1, b0, b1;
    EXPECT_FALSE(s.GetInvalidOffsetRanges(-0.1f, a0, a1, b0, b1));
    EXPECT_EQ(a0, 0);
    EXPECT_EQ(a1, 1);
    EXPECT_EQ(b0, 1);
    EXPECT_EQ(b1, 1);
}

// A run of 40 pieces that one conic can follow up to piece 29 (30 arcs of radius 100, 2 degrees
// each) and not past it (10 arcs of radius 10 go on in the same turn). The bisection tries 0-20,
// 0-29 (both merge), 0-34, 0-31 and 0-30 (all fail); the scan after it takes 0-29 without trying
// 0-30 or 0-29 again; the last ten pieces merge at the first try: six tries in all.
TEST(QRReducer, BisectionResultsAreNotTriedAgain)
{
    auto arcAbout = [](double cx, double cy, double r, double a0, double a1) {
        auto q = Arc(a0, a1, r);
        const TPointF d{float(cx), float(cy)};
        return std::make_unique<TQRSpline>(PtAdd(q->Pta(), d), PtAdd(q->Ptb(), d), PtAdd(q->Ptc(), d), q->w());
    };
    const double deg = M_PI / 180;
    TQRSplineList l;
    for (int i = 0; i < 30; ++i)
        l.push_back(arcAbout(0, 0, 100, 2 * i * deg, 2 * (i + 1) * deg));
    const double cx = 90 * std::cos(60 * deg), cy = 90 * std::sin(60 * deg);
    for (int i = 0; i < 10; ++i)
        l.push_back(arcAbout(cx, cy, 10, (60 + 4 * i) * deg, (60 + 4 * (i + 1)) * deg));
    TQRReducer r;
    const TQRSplineList out = r.ReduceFastLn(l, 0.01f);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->Ptc(), l[29]->Ptc());
    EXPECT_EQ(r.MergeTries(), 6);
}

// Where the merges from a piece must stop (their turns and joints adding up to too much) is found
// by adding the turns only as far as that stop, not to the end of the run: ten turns round a
// circle in many short arcs (one run) add a few terms per piece of the run, however many pieces
// the reduction gives.
TEST(QRReducer, TurnLimitIsFoundWithoutAddingUpTheRestOfTheRun)
{
    const double deg = M_PI / 180;
    for (const int n : {400, 2000, 6000}) {
        TQRSplineList l;
        const double step = 3600.0 / n; // ten turns
        for (int i = 0; i < n; ++i)
            l.push_back(Arc(i * step * deg, (i + 1) * step * deg, 100));
        TQRReducer r;
        const TQRSplineList out = r.ReduceFastLn(l, 0.05f);
        ASSERT_GE(out.size(), 20u) << n;
        EXPECT_EQ(out.front()->Pta(), l.front()->Pta());
        EXPECT_EQ(out.back()->Ptc(), l.back()->Ptc());
        EXPECT_LE(r.TurnTermsAdded(), 3 * int64_t(n)) << n << " pieces, " << out.size() << " out";
    }
}

namespace {
// Every node and weight of a reduced list, as bits.
std::vector<uint32_t> ListBits(const TQRSplineList& l)
{
    std::vector<uint32_t> bits;
    auto put = [&bits](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        bits.push_back(u);
    };
    for (const auto& q : l)
        for (float f : {q->Pta().X, q->Pta().Y, q->Ptb().X, q->Ptb().Y, q->Ptc().X, q->Ptc().Y, q->w()})
            put(f);
    return bits;
}
} // namespace

// The run rows a thread's reducers share: long runs, then short ones, then long ones again, with
// one reducer and with a reducer each, give the bits of each list reduced first on a new thread.
TEST(QRReducer, SharedRunRowsGiveTheResultsOfAFreshThread)
{
    const double deg = M_PI / 180;
    auto arcs = [&](double cx, double cy, double r, double a0, double step, int n, double wobble) {
        TQRSplineList l;
        for (int i = 0; i < n; ++i) {
            auto q = Arc((a0 + step * i) * deg, (a0 + step * (i + 1)) * deg, r * (1 + wobble * (i % 3)));
            const TPointF d{float(cx), float(cy)};
            l.push_back(std::make_unique<TQRSpline>(PtAdd(q->Pta(), d), PtAdd(q->Ptb(), d), PtAdd(q->Ptc(), d), q->w()));
        }
        return l;
    };
    std::vector<TQRSplineList> lists;
    lists.push_back(arcs(0, 0, 100, 0, 2, 60, 0));
    lists.push_back(arcs(5, -3, 10, 10, 12, 4, 0.01));
    lists.push_back(arcs(0, 0, 40, 0, 3, 25, 0.002));
    lists.push_back(arcs(-7, 2, 3, 0, 20, 3, 0));
    lists.push_back(arcs(1, 1, 100, 30, 1.5, 70, 0.0005));
    lists.push_back(arcs(0, 0, 20, 200, 6, 12, 0.02));
    auto reduce = [](TQRReducer& r, const TQRSplineList& l, int i) {
        return i % 2 ? r.ReduceFast(l, 0.01f) : r.ReduceFastLn(l, 0.01f);
    };
    std::vector<std::vector<uint32_t>> fresh(lists.size());
    for (size_t i = 0; i < lists.size(); ++i)
        std::thread([&] {
            TQRReducer r;
            fresh[i] = ListBits(reduce(r, lists[i], int(i)));
        }).join();
    TQRReducer shared;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < lists.size(); ++i) {
            EXPECT_EQ(ListBits(reduce(shared, lists[i], int(i))), fresh[i]) << "list " << i;
            TQRReducer own;
            EXPECT_EQ(ListBits(reduce(own, lists[i], int(i))), fresh[i]) << "list " << i;
        }
}

// A very long run leaves no large rows on the thread, and what follows reduces as on a fresh thread.
TEST(QRReducer, LongRunsLeaveNoLargeRowsOnTheThread)
{
    const double deg = M_PI / 180;
    auto arcs = [&](double r, double step, int n) {
        TQRSplineList l;
        for (int i = 0; i < n; ++i)
            l.push_back(Arc(step * i * deg, step * (i + 1) * deg, r));
        return l;
    };
    const TQRSplineList longRun = arcs(5000, 0.005, 60000), shortRun = arcs(100, 2, 60);
    std::vector<uint32_t> fresh;
    std::thread([&] {
        TQRReducer r;
        fresh = ListBits(r.ReduceFastLn(shortRun, 0.01f));
    }).join();
    TQRReducer r;
    r.ReduceFastLn(longRun, 0.01f);
    EXPECT_LT(TQRReducer::KeptRunBytes(), size_t(2) << 20);
    EXPECT_EQ(ListBits(r.ReduceFastLn(shortRun, 0.01f)), fresh);
}

namespace {
// The plain writing of the cubic's conversion: each piece tested for size, its control points'
// distances and its fit from the library's own functions, every conic built from its points.
void PlainPieceStep(const TCubicBezier& piece, TQRSplineList& TL, float MinTol, float ErrTol, int& budget)
{
    if (BzrIsTiny(piece, MinTol))
        return;
    --budget;
    const TPointF* P = piece.Pts;
    const bool curved = PtSegDist(P[0], P[3], P[1]) > ErrTol || PtSegDist(P[0], P[3], P[2]) > ErrTol;
    if (curved) {
        TPointF A, B, C;
        float w;
        const bool ok = BzrToQR(piece, A, B, C, w);
        if (ok && (budget < 0 || QRBzrFitError(A, B, C, w, piece) <= double(ErrTol) * ErrTol)) {
            TL.push_back(std::make_unique<TQRSpline>(A, B, C, w));
            return;
        }
        if (budget >= 0) {
            TCubicBezier l, r;
            BzrSplit(piece, 0.5f, l, r);
            PlainPieceStep(l, TL, MinTol, ErrTol, budget);
            PlainPieceStep(r, TL, MinTol, ErrTol, budget);
            return;
        }
    }
    auto line = std::make_unique<TQRSpline>(P[0], TPointF(float((double(P[0].X) + P[3].X) / 2), float((double(P[0].Y) + P[3].Y) / 2)), P[3], 0.0f);
    line->SetIsLine(true);
    TL.push_back(std::move(line));
}

void PlainAppendBzr(const TCubicBezier& Bz, TQRSplineList& TL, float MinTol, float ErrTol)
{
    const TPointF* P = Bz.Pts;
    const TPointF E1(float(P[0].X + 1.5 * (double(P[1].X) - P[0].X)), float(P[0].Y + 1.5 * (double(P[1].Y) - P[0].Y)));
    const TPointF E2(float(P[3].X + 1.5 * (double(P[2].X) - P[3].X)), float(P[3].Y + 1.5 * (double(P[2].Y) - P[3].Y)));
    if (double(PtDistSqr(E1, E2)) <= double(MinTol) * MinTol) {
        TL.push_back(std::make_unique<TQRSpline>(P[0], TPointF(float((double(E1.X) + E2.X) / 2), float((double(E1.Y) + E2.Y) / 2)), P[3], 1.0f));
        return;
    }
    TCubicBezier o[3];
    int n = BzrSplitAtInflexions(Bz, MinTol, o[0], o[1], o[2]);
    if (n == 0)
        return;
    if (n == 1)
        n = BzrSplitByTurn(o[0], o[0], o[1], o[2]);
    int budget = 40;
    for (int i = 0; i < n; ++i)
        PlainPieceStep(o[i], TL, MinTol, ErrTol, budget);
}

bool SameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }
} // namespace

TEST(QRReducer, CubicConversionKeepsThePlainBits)
{
    // Cubics of every size and shape (spline pieces of a traced chain, arcs, loops, S bends, tiny,
    // nearly straight and degenerate ones) through AppendBzr and through the plain writing above:
    // the same pieces, points, weights, kinds and field coefficients, bit for bit.
    std::mt19937 rng(151226);
    std::uniform_real_distribution<float> u(-1, 1);
    std::uniform_int_distribution<int> scale(-12, 12);
    const float tols[][2] = {{0.000001f, 0.001f}, {0.01f, 0.01f}, {0.1f, 0.05f}};
    for (int i = 0; i < 6000; ++i) {
        const float k = std::ldexp(1.0f, scale(rng));
        TCubicBezier b;
        for (TPointF& p : b.Pts)
            p = TPointF(u(rng) * k, u(rng) * k);
        switch (i % 6) {
        case 1: // a short spline piece: one step along, slightly bent
            b.Pts[1] = TPointF(b.Pts[0].X + k / 3, b.Pts[0].Y + u(rng) * k * 0.05f);
            b.Pts[2] = TPointF(b.Pts[0].X + 2 * k / 3, b.Pts[0].Y + u(rng) * k * 0.05f);
            b.Pts[3] = TPointF(b.Pts[0].X + k, b.Pts[0].Y + u(rng) * k * 0.05f);
            break;
        case 2: // control points on the ends
            b.Pts[1] = b.Pts[0];
            if (i % 12 == 2)
                b.Pts[2] = b.Pts[3];
            break;
        case 3: // straight
            b.Pts[1] = PtLerp(b.Pts[0], b.Pts[3], 0.25f);
            b.Pts[2] = PtLerp(b.Pts[0], b.Pts[3], 0.75f);
            break;
        case 4: // tiny
            for (int j = 1; j < 4; ++j)
                b.Pts[j] = TPointF(b.Pts[0].X + u(rng) * 1e-6f, b.Pts[0].Y + u(rng) * 1e-6f);
            break;
        default:
            break;
        }
        BzrCalcCoeffs(b);
        const auto& tol = tols[size_t(i) % 3];
        TQRReducer r;
        TQRSplineList got, want;
        r.AppendBzr(b, got, tol[0], tol[1]);
        PlainAppendBzr(b, want, tol[0], tol[1]);
        ASSERT_EQ(got.size(), want.size()) << "cubic " << i;
        for (size_t j = 0; j < got.size(); ++j) {
            const TQRSpline &g = *got[j], &e = *want[j];
            ASSERT_TRUE(SameBits(&g.Pta(), &e.Pta(), sizeof(TPointF)) && SameBits(&g.Ptb(), &e.Ptb(), sizeof(TPointF)) &&
                        SameBits(&g.Ptc(), &e.Ptc(), sizeof(TPointF)))
                << "cubic " << i << " piece " << j;
            const float gw = g.w(), ew = e.w();
            ASSERT_TRUE(SameBits(&gw, &ew, sizeof gw)) << "cubic " << i << " piece " << j;
            ASSERT_EQ(g.IsLine(), e.IsLine()) << "cubic " << i << " piece " << j;
            double gf[5], ef[5];
            g.FieldCoeffs(gf[0], gf[1], gf[2], gf[3], gf[4]);
            e.FieldCoeffs(ef[0], ef[1], ef[2], ef[3], ef[4]);
            ASSERT_TRUE(SameBits(gf, ef, sizeof gf)) << "cubic " << i << " piece " << j;
        }
    }
}

// The merges never read an input piece's field: lists of arcs, wavy arcs and straight pieces
// reduce to the same bits whether their pieces carry fields or not, and the fields worked out on the
// way are those of the output pieces and the tried merges only, none of an input piece's.
TEST(QRReducer, InputPiecesNeedNoField)
{
    const double deg = M_PI / 180;
    auto arcs = [&](double r, double a0, double step, int n, double wobble, bool line) {
        TQRSplineList l;
        for (int i = 0; i < n; ++i) {
            auto q = Arc((a0 + step * i) * deg, (a0 + step * (i + 1)) * deg, r * (1 + wobble * (i % 3)));
            // A weight of 0 makes a straight piece.
            l.push_back(std::make_unique<TQRSpline>(q->Pta(), q->Ptb(), q->Ptc(), line ? 0.0f : q->w()));
        }
        return l;
    };
    struct TCase {
        double r, a0, step;
        int n;
        double wobble;
        bool line;
    };
    const TCase cases[] = {{100, 0, 2, 60, 0, false},  {40, 0, 3, 25, 0.002, false}, {10, 10, 12, 4, 0.01, false},
                           {100, 30, 1.5, 70, 0.0005, false}, {500, 0, 0.2, 40, 0, true},  {80, 5, 4, 30, 0, true}};
    for (size_t c = 0; c < std::size(cases); ++c) {
        const TCase& k = cases[c];
        const TQRSplineList withField = arcs(k.r, k.a0, k.step, k.n, k.wobble, k.line);
        TQRSplineList noField;
        for (const auto& q : withField)
            noField.push_back(std::make_unique<TQRSpline>(q->Pta(), q->Ptb(), q->Ptc(), q->w(), TQRSpline::TNoField{}));
        for (const bool ln : {false, true}) {
            TQRReducer a, b;
            const TQRSplineList expect = ln ? a.ReduceFastLn(withField, 0.01f) : a.ReduceFast(withField, 0.01f);
            const int64_t before = TQRSpline::FieldsWorkedOut();
            const TQRSplineList got = ln ? b.ReduceFastLn(noField, 0.01f) : b.ReduceFast(noField, 0.01f);
            EXPECT_EQ(ListBits(got), ListBits(expect)) << "case " << c;
            // One field per output piece that is not a merge, one per merge tried.
            EXPECT_LE(TQRSpline::FieldsWorkedOut() - before, int64_t(got.size()) + b.MergeTries()) << "case " << c;
        }
    }
}
