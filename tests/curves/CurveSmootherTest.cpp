#include "curves/smoothing/CurveSmoother.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <thread>

using corvane::test::Near;

namespace {

TSplinePtArray MakeKnots(const std::vector<std::array<double, 3>>& txy, double sig)
{
    TSplinePtArray S;
    for (const auto& k : txy) {
        TSplinePt p;
        p.t = k[0];
        p.x = k[1];
        p.y = k[2];
        p.Sig = sig;
        S.push_back(p);
    }
    return S;
}

double PieceX(const TSplinePt& k, double t)
{
    const double s = t - k.t;
    return ((k.ax * s + k.bx) * s + k.cx) * s + k.dx;
}
double PieceY(const TSplinePt& k, double t)
{
    const double s = t - k.t;
    return ((k.ay * s + k.by) * s + k.cy) * s + k.dy;
}

const std::vector<std::array<double, 3>> kWavy = {
    {0, 0, 0}, {1, 1, 2}, {2.5, 2, -1}, {3, 3, 1.5}, {4.2, 4, 0.5}, {5, 5, 3}, {6, 6, 0},
};

} // namespace

// Interpolating spline (Lamda 1): values, continuity of value, slope and curvature, natural ends.
TEST(SmoothSpline, LamdaOneInterpolatesAsANaturalSpline)
{
    TSplinePtArray S = MakeKnots(kWavy, 5);
    TDataSmoother::CalcSmoothSpline(S, 1);
    const size_t n = S.size();
    for (size_t k = 0; k + 1 < n; ++k) {
        // 1e-9: double arithmetic on values of order 1.
        EXPECT_TRUE(Near(S[k].dx, S[k].x, 1e-9)) << k;
        EXPECT_TRUE(Near(S[k].dy, S[k].y, 1e-9)) << k;
        EXPECT_TRUE(Near(PieceX(S[k], S[k + 1].t), S[k + 1].x, 1e-9)) << k;
        EXPECT_TRUE(Near(PieceY(S[k], S[k + 1].t), S[k + 1].y, 1e-9)) << k;
    }
    for (size_t k = 1; k + 1 < n; ++k) {
        const TSplinePt& a = S[k - 1];
        const double h = S[k].t - a.t;
        EXPECT_TRUE(Near(3 * a.ax * h * h + 2 * a.bx * h + a.cx, S[k].cx, 1e-9)) << k;
        EXPECT_TRUE(Near(3 * a.ay * h * h + 2 * a.by * h + a.cy, S[k].cy, 1e-9)) << k;
        EXPECT_TRUE(Near(3 * a.ay * h + a.by, S[k].by, 1e-9)) << k;
    }
    EXPECT_EQ(S[0].bx, 0);
    const TSplinePt& last = S[n - 2];
    EXPECT_TRUE(Near(3 * last.ay * (S[n - 1].t - last.t) + last.by, 0, 1e-9));
}

TEST(SmoothSpline, LamdaBelowMinimumActsAsMinimum)
{
    TSplinePtArray a = MakeKnots(kWavy, 1), b = MakeKnots(kWavy, 1);
    TDataSmoother::CalcSmoothSpline(a, 0.001f);
    TDataSmoother::CalcSmoothSpline(b, 0.01f);
    for (size_t k = 0; k + 1 < a.size(); ++k) {
        EXPECT_EQ(a[k].dy, b[k].dy);
        EXPECT_EQ(a[k].cy, b[k].cy);
    }
}

TEST(SmoothSpline, SmoothingMovesPointsButZeroWeightPinsThem)
{
    TSplinePtArray S = MakeKnots(kWavy, 1);
    S[3].Sig = 0;
    S[0].Sig = 0;
    TDataSmoother::CalcSmoothSpline(S, 0.3f);
    EXPECT_EQ(S[3].dx, S[3].x);
    EXPECT_EQ(S[3].dy, S[3].y);
    EXPECT_EQ(S[0].dy, S[0].y);
    // Free points move towards their neighbours.
    EXPECT_LT(S[1].dy, 2.0);
    EXPECT_GT(S[2].dy, -1.0);
    // Pieces join: piece j - 1 ends where piece j starts.
    for (size_t k = 1; k + 1 < S.size(); ++k) {
        EXPECT_TRUE(Near(PieceX(S[k - 1], S[k].t), S[k].dx, 1e-9)) << k;
        EXPECT_TRUE(Near(PieceY(S[k - 1], S[k].t), S[k].dy, 1e-9)) << k;
    }
}

TEST(SmoothSpline, UnequalWeightsAtTheStartStillJoin)
{
    TSplinePtArray S = MakeKnots(kWavy, 1);
    S[0].Sig = 4;
    S[1].Sig = 0.5;
    TDataSmoother::CalcSmoothSpline(S, 0.5f);
    EXPECT_TRUE(Near(PieceY(S[0], S[1].t), S[1].dy, 1e-9));
    EXPECT_TRUE(Near(PieceX(S[0], S[1].t), S[1].dx, 1e-9));
}

TEST(SmoothSpline, EqualKnotParametersAreKeptApart)
{
    TSplinePtArray S = MakeKnots({{0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {2, 2, 0}, {3, 3, 1}}, 1);
    TDataSmoother::CalcSmoothSpline(S, 1);
    for (const TSplinePt& k : S) {
        EXPECT_TRUE(std::isfinite(k.ax) && std::isfinite(k.cx) && std::isfinite(k.dx));
        EXPECT_TRUE(std::isfinite(k.ay) && std::isfinite(k.cy) && std::isfinite(k.dy));
    }
}

// Knots closer than 0.001 in t (a pen resting on one spot) are taken as 0.001 apart throughout: each
// piece, evaluated over that span, still ends where the next one starts.
TEST(SmoothSpline, KnotsCloserThanTheGuardStillJoin)
{
    const std::vector<std::array<double, 3>> txy = {{0, 0, 0}, {1, 1, 1}, {1, 1, 1},  {1.0002, 1, 1.0002}, {2, 2, 0},
                                                    {3, 3, 1}, {3, 3, 1}, {4, 4, -1}, {5, 5, 0.5}};
    for (float lamda : {1.0f, 0.5f}) {
        TSplinePtArray S = MakeKnots(txy, 2);
        S[4].Sig = 0;
        TDataSmoother::CalcSmoothSpline(S, lamda);
        for (size_t k = 1; k + 1 < S.size(); ++k) {
            const double dt = S[k].t - S[k - 1].t;
            const double end = S[k - 1].t + (std::fabs(dt) > 0.001 ? dt : 0.001);
            // 1e-7: double arithmetic on values of order 1 through spans of 0.001.
            EXPECT_TRUE(Near(PieceX(S[k - 1], end), S[k].dx, 1e-7)) << lamda << " " << k;
            EXPECT_TRUE(Near(PieceY(S[k - 1], end), S[k].dy, 1e-7)) << lamda << " " << k;
            // The knot value is the common value of both pieces.
            EXPECT_TRUE(Near(TDataSmoother::KnotValueY(S, int32_t(k)), S[k].dy, 1e-7)) << lamda << " " << k;
        }
        if (lamda == 1.0f) {
            const TSplinePt& last = S[S.size() - 2];
            EXPECT_TRUE(Near(PieceY(last, S.back().t), S.back().y, 1e-7));
        }
    }
}

TEST(SmoothSpline, FewerThanThreeKnotsGiveTheStraightPiece)
{
    TSplinePtArray S = MakeKnots({{0, 1, 2}, {2, 5, -2}}, 3);
    TDataSmoother::CalcSmoothSpline(S, 0.5f);
    EXPECT_TRUE(Near(PieceX(S[0], 1), 3, 1e-12));
    EXPECT_TRUE(Near(PieceY(S[0], 1), 0, 1e-12));
    TSplinePtArray one = MakeKnots({{0, 1, 2}}, 1), none;
    TDataSmoother::CalcSmoothSpline(one, 0.5f);
    TDataSmoother::CalcSmoothSpline(none, 0.5f);
    EXPECT_EQ(one[0].x, 1);
}

namespace {

// The smoothing spline as plainly written: fresh rows, each loop on its own, the recurrences as
// stated (the same operations in the same order as the library's solve must do).
void PlainSmoothSpline(TSplinePtArray& S, float Lamda)
{
    const int32_t n = int32_t(S.size());
    ASSERT_GE(n, 3);
    auto guard = [](double d) { return std::fabs(d) > 0.001 ? d : (d < 0 ? -0.001 : 0.001); };
    auto pivot = [](double& z) {
        if (std::fabs(z) <= 1e-12)
            z = z < 0 ? -1e-12 : 1e-12;
    };
    const int32_t N = n - 1;
    const double lam = double(Lamda < 0.01f ? 0.01f : Lamda);
    const double mu = 2 * (1 - lam) / (3 * lam);
    std::vector<double> h(size_t(N) + 1), r(h), f(h), p(h), qx(h), qy(h), u(h), v(h), w(h);
    h[0] = guard(S[1].t - S[0].t);
    r[0] = 3 / h[0];
    for (int32_t i = 1; i <= N - 1; ++i) {
        h[i] = guard(S[i + 1].t - S[i].t);
        r[i] = 3 / h[i];
        f[i] = -(r[i - 1] + r[i]);
        p[i] = 2 * (h[i - 1] + h[i]);
        qx[i] = 3 * (S[i + 1].x - S[i].x) / h[i] - 3 * (S[i].x - S[i - 1].x) / h[i - 1];
        qy[i] = 3 * (S[i + 1].y - S[i].y) / h[i] - 3 * (S[i].y - S[i - 1].y) / h[i - 1];
    }
    for (int32_t i = 1; i <= N - 1; ++i) {
        const double sm = S[i - 1].Sig, s0 = S[i].Sig, sp = S[i + 1].Sig;
        u[i] = mu * (r[i - 1] * r[i - 1] * sm + f[i] * f[i] * s0 + r[i] * r[i] * sp) + p[i];
        v[i] = mu * (f[i] * r[i] * s0 + r[i] * f[i + 1] * sp) + h[i];
        w[i] = mu * r[i] * r[i + 1] * sp;
    }
    u[0] = 0;
    pivot(u[1]);
    v[1] = v[1] / u[1];
    w[1] = w[1] / u[1];
    for (int32_t j = 2; j <= N - 1; ++j) {
        u[j] = u[j] - u[j - 2] * w[j - 2] * w[j - 2] - u[j - 1] * v[j - 1] * v[j - 1];
        pivot(u[j]);
        v[j] = (v[j] - u[j - 1] * v[j - 1] * w[j - 1]) / u[j];
        w[j] = w[j] / u[j];
    }
    for (std::vector<double>* qp : {&qx, &qy}) {
        std::vector<double>& q = *qp;
        for (int32_t j = 2; j <= N - 1; ++j)
            q[j] = q[j] - v[j - 1] * q[j - 1] - w[j - 2] * q[j - 2];
        for (int32_t j = 1; j <= N - 1; ++j)
            q[j] = q[j] / u[j];
        q[N] = 0;
        for (int32_t j = N - 2; j >= 1; --j)
            q[j] = q[j] - v[j] * q[j + 1] - w[j] * q[j + 2];
    }
    {
        TSplinePt& k = S[0];
        const double D1x = S[1].x - mu * (f[1] * qx[1] + r[1] * qx[2]) * S[1].Sig;
        const double D1y = S[1].y - mu * (f[1] * qy[1] + r[1] * qy[2]) * S[1].Sig;
        k.dx = k.x - mu * r[0] * qx[1] * k.Sig;
        k.dy = k.y - mu * r[0] * qy[1] * k.Sig;
        k.ax = qx[1] / (3 * h[0]);
        k.ay = qy[1] / (3 * h[0]);
        k.bx = 0;
        k.by = 0;
        k.cx = (D1x - k.dx) / h[0] - qx[1] * h[0] / 3;
        k.cy = (D1y - k.dy) / h[0] - qy[1] * h[0] / 3;
    }
    for (int32_t j = 1; j <= N - 1; ++j) {
        TSplinePt& k = S[j];
        const TSplinePt& prev = S[j - 1];
        k.ax = (qx[j + 1] - qx[j]) / (3 * h[j]);
        k.ay = (qy[j + 1] - qy[j]) / (3 * h[j]);
        k.bx = qx[j];
        k.by = qy[j];
        k.cx = (qx[j] + qx[j - 1]) * h[j - 1] + prev.cx;
        k.cy = (qy[j] + qy[j - 1]) * h[j - 1] + prev.cy;
        k.dx = k.x - mu * (r[j - 1] * qx[j - 1] + f[j] * qx[j] + r[j] * qx[j + 1]) * k.Sig;
        k.dy = k.y - mu * (r[j - 1] * qy[j - 1] + f[j] * qy[j] + r[j] * qy[j + 1]) * k.Sig;
    }
}

std::vector<uint64_t> KnotBits(const TSplinePtArray& S)
{
    std::vector<uint64_t> b;
    for (const TSplinePt& k : S)
        for (double v : {k.t, k.Sig, k.x, k.y, k.ax, k.bx, k.cx, k.dx, k.ay, k.by, k.cy, k.dy}) {
            uint64_t u;
            std::memcpy(&u, &v, sizeof u);
            b.push_back(u);
        }
    return b;
}

struct TSplineCase {
    int n;
    float lamda;
    double t0, dt, sig0, sig, sigN;
    int offAt; // a knot whose weight differs (0: none)
};

// Long splines, then short ones, other weights and lamdas, then long ones again; knots one apart
// with one inner weight and others (one weight off, spacing of 1.5, chord lengths: dt < 0).
const TSplineCase kSplineCases[] = {
    {1500, 0.5f, 0, 1, 0, 9, 0, 0},   {200, 0.5f, 0, 1, 0, 9, 0, 0},   {61, 0.5f, 0, 1, 0, 9, 0, 0},
    {60, 0.5f, 0, 1, 0, 9, 0, 0},     {5, 0.5f, 0, 1, 0, 9, 0, 0},     {4, 0.5f, 0, 1, 0, 9, 0, 0},
    {3, 0.5f, 0, 1, 0, 9, 0, 0},      {300, 0.5f, 7.5, 1, 4, 9, 2, 0}, {300, 0.3f, 0, 1, 0, 9, 0, 0},
    {80, 0.01f, 0, 1, 1, 2.25, 0, 0}, {90, 1.0f, 0, 1, 0, 0, 0, 0},    {500, 0.5f, 0, 1, 0, 1e6, 0, 0},
    {250, 0.5f, 0, 1, 0, 9, 0, 120},  {250, 0.5f, 0, 1.5, 0, 9, 0, 0}, {400, 1.0f, 0, -1, 0, 0, 0, 0},
    {2000, 0.5f, 0, 1, 0, 9, 0, 0},   {7, 0.5f, 0, 1, 0, 9, 0, 0},
    // Lamda 1 with chord parameters: no weights (the interpolating spline's plain rows), weights
    // inside, a weight at one end only, and with knots one apart.
    {300, 1.0f, 0, -1, 0, 0, 0, 0},   {300, 1.0f, 0, -1, 0, 9, 0, 0},  {120, 1.0f, 0, -1, 0, 0, 4, 0},
    {3, 1.0f, 0, -1, 0, 0, 0, 0},     {4, 1.0f, 0, -1, 0, 0, 0, 0},    {150, 1.0f, 0, 1, 0, 0, 0, 0},
};

// A traced staircase with some wobble: steps of one, two across for one up.
TSplinePtArray CaseKnots(const TSplineCase& k, std::mt19937& rng)
{
    std::uniform_real_distribution<double> jitter(-0.15, 0.15);
    TSplinePtArray S(static_cast<size_t>(k.n));
    double x = 0, y = 0, t = k.t0;
    for (int i = 0; i < k.n; ++i) {
        const double ox = x, oy = y;
        (i % 3 ? x : y) += 1;
        S[size_t(i)].x = x + jitter(rng);
        S[size_t(i)].y = y + jitter(rng);
        // dt < 0: chord-length parameters (the root of the step's length, as the tracer's).
        if (i > 0)
            t += k.dt > 0 ? k.dt : std::sqrt(std::hypot(S[size_t(i)].x - ox, S[size_t(i)].y - oy));
        S[size_t(i)].t = t;
        S[size_t(i)].Sig = k.sig;
    }
    S.front().Sig = k.sig0;
    S.back().Sig = k.sigN;
    if (k.offAt > 0)
        S[size_t(k.offAt)].Sig = k.sig + 1;
    return S;
}

} // namespace

// Both roads of the solve (knots one apart with one inner weight read factored rows kept per
// thread; x and y side by side) give the plain definition's bits, whatever the thread's table holds
// from the splines before (long ones, then short ones, other weights and lamdas, then long ones
// again); splines not of that kind (one weight off, other spacings) take the general road.
TEST(SmoothSpline, SolvesHaveThePlainDefinitionsBits)
{
    std::mt19937 rng(1234);
    for (int pass = 0; pass < 2; ++pass)
        for (size_t c = 0; c < std::size(kSplineCases); ++c) {
            const TSplineCase& k = kSplineCases[c];
            TSplinePtArray S = CaseKnots(k, rng), general = S, plain = S;
            PlainSmoothSpline(plain, k.lamda);
            TDataSmoother::CalcSmoothSpline(S, k.lamda);
            TDataSmoother::CalcSmoothSplineGeneral(general, k.lamda);
            EXPECT_EQ(KnotBits(S), KnotBits(plain)) << "case " << c << " pass " << pass;
            EXPECT_EQ(KnotBits(general), KnotBits(plain)) << "case " << c << " pass " << pass;
            // Knots one apart with one inner weight, the shorter road taken unchecked.
            if (k.dt == 1 && k.offAt == 0) {
                TSplinePtArray known = CaseKnots(k, rng);
                TSplinePtArray knownPlain = known;
                PlainSmoothSpline(knownPlain, k.lamda);
                TDataSmoother::CalcSmoothSplineUnitKnots(known, k.lamda);
                EXPECT_EQ(KnotBits(known), KnotBits(knownPlain)) << "case " << c << " pass " << pass;
            }
        }
}

TEST(PointFilters, BilaplacianKeepsLinesAndEnds)
{
    TPoint2DArray line;
    for (int i = 0; i < 8; ++i)
        line.push_back({float(2 * i), float(i)});
    TPoint2DArray p = line;
    TDataSmoother::Smooth_Bilaplacian(p, 3);
    for (size_t i = 0; i < p.size(); ++i)
        EXPECT_TRUE(Near(p[i], line[i], 1e-5)) << i;

    TPoint2DArray four = {{0, 0}, {1, 5}, {2, -3}, {3, 0}};
    TPoint2DArray f = four;
    TDataSmoother::Smooth_Bilaplacian(f, 2);
    EXPECT_EQ(f, four);

    TPoint2DArray spike = {{0, 0}, {1, 0}, {2, 0}, {3, 6}, {4, 0}, {5, 0}, {6, 0}};
    TDataSmoother::Smooth_Bilaplacian(spike, 1);
    EXPECT_LT(spike[3].Y, 6);
    EXPECT_EQ(spike[0], (TPointF{0, 0}));
    EXPECT_EQ(spike[1], (TPointF{1, 0}));
    EXPECT_EQ(spike[6], (TPointF{6, 0}));
}

TEST(PointFilters, ThreePointAverage)
{
    Sarray c(6, 2.5f);
    TDataSmoother::SmoothArray_3ptAverage(c, 4);
    for (float v : c)
        EXPECT_FLOAT_EQ(v, 2.5f);
    Sarray s = {0, 3, 0, 3};
    Sarray z = s;
    TDataSmoother::SmoothArray_3ptAverage(z, 0);
    EXPECT_EQ(z, s);
    TDataSmoother::SmoothArray_3ptAverage(s, 1);
    EXPECT_FLOAT_EQ(s[0], 1);
    EXPECT_FLOAT_EQ(s[1], 1);
    EXPECT_FLOAT_EQ(s[2], 2);
    EXPECT_FLOAT_EQ(s[3], 2);
}

TEST(PointFilters, SmoothCubicPtsKeepsEndsAndLines)
{
    EXPECT_TRUE(TDataSmoother::SmoothCubicPts({{1, 1}}, {1}).empty());
    TPoint2DArray line;
    for (int i = 0; i < 6; ++i)
        line.push_back({float(i), float(3 * i)});
    const TPoint2DArray r = TDataSmoother::SmoothCubicPts(line, Sarray(6, 2));
    ASSERT_EQ(r.size(), line.size());
    for (size_t i = 0; i < r.size(); ++i)
        EXPECT_TRUE(Near(r[i], line[i], 1e-4)) << i;
    TPoint2DArray zig = {{0, 0}, {1, 1}, {2, -1}, {3, 1}, {4, 0}};
    const TPoint2DArray z = TDataSmoother::SmoothCubicPts(zig, Sarray(5, 1));
    EXPECT_EQ(z.front(), zig.front());
    EXPECT_EQ(z.back(), zig.back());
    EXPECT_LT(z[1].Y, 1);
    EXPECT_GT(z[2].Y, -1);
}

TEST(PointArrays, ParametersCurvatureAnglesAndSums)
{
    const TPoint2DArray pts = {{0, 0}, {4, 0}, {4, 9}, {4, 9}};
    const Sarray L = TDataSmoother::BuildLarray(pts);
    EXPECT_EQ(L, (Sarray{0, 2, 5, 5}));
    const Sarray T = TDataSmoother::BuildTarray(pts, 0, 2);
    EXPECT_EQ(T, (Sarray{0, 0.4f, 1}));
    EXPECT_TRUE(TDataSmoother::BuildTarray(pts, 2, 1).empty());
    EXPECT_EQ(TDataSmoother::BuildTarray(pts, 2, 3), (Sarray{0, 0}));

    TPoint2DArray line;
    for (int i = 0; i < 5; ++i)
        line.push_back({float(i * 1.5), float(i * -0.5)});
    for (float k : TDataSmoother::BuildKarray(line))
        EXPECT_NEAR(k, 1, 1e-6);
    const Sarray K = TDataSmoother::BuildKarray({{0, 0}, {1, 0}, {0, 0.01f}});
    EXPECT_GT(K[1], 1.5f);

    const Sarray A = TDataSmoother::BuildAngleArray({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
    ASSERT_EQ(A.size(), 5u);
    const float hp = 1.5707964f;
    EXPECT_NEAR(A[0], 0, 1e-6);
    EXPECT_NEAR(A[1], hp, 1e-6);
    EXPECT_NEAR(A[2], 2 * hp, 1e-6);
    EXPECT_NEAR(A[3], 3 * hp, 1e-6); // unwrapped, not folded back to -pi/2
    EXPECT_EQ(A[4], A[3]);
    EXPECT_EQ(TDataSmoother::BuildAngleArray({{3, 3}}), Sarray{0});

    EXPECT_EQ(TDataSmoother::BuildDeltaArray({1, 4, 2}), (Sarray{3, -2, 0}));
    EXPECT_EQ(TDataSmoother::BuildCulmativeArray({1, -2, 3}, 0.5f), (Sarray{1, 3.5f, 7}));
    EXPECT_EQ(TDataSmoother::CopyPtRange(pts, 1, 2), (TPoint2DArray{{4, 0}, {4, 9}}));
    EXPECT_TRUE(TDataSmoother::CopyPtRange(pts, 2, 1).empty());
}

TEST(PointArrays, GradientIsTheParabolaTangent)
{
    const TPoint2DArray p = {{0, 0}, {1, 0}, {3, 0}};
    EXPECT_EQ(TDataSmoother::GetGradient(p, 0), (TPointF{1, 0}));
    EXPECT_EQ(TDataSmoother::GetGradient(p, 2), (TPointF{2, 0}));
    const TPointF g = TDataSmoother::GetGradient(p, 1);
    EXPECT_GT(g.X, 0);
    EXPECT_NEAR(g.Y, 0, 1e-7);
    // Symmetric corner: the tangent is parallel to the chord.
    const TPointF c = TDataSmoother::GetGradient({{0, 0}, {1, 1}, {2, 0}}, 1);
    EXPECT_GT(c.X, 0);
    EXPECT_NEAR(c.Y, 0, 1e-7);
    // Coincident points: the chord.
    EXPECT_EQ(TDataSmoother::GetGradient({{1, 1}, {1, 1}, {1, 1}}, 1), (TPointF{0, 0}));
    // A point repeated by one neighbour (the pen resting): the chord, along the direction of travel.
    EXPECT_EQ(TDataSmoother::GetGradient({{0, 0}, {2, 1}, {2, 1}, {4, 3}}, 1), (TPointF{2, 1}));
    EXPECT_EQ(TDataSmoother::GetGradient({{0, 0}, {2, 1}, {2, 1}, {4, 3}}, 2), (TPointF{2, 2}));
}

TEST(SplitSearch, IntervalMaximumAndMinimaAroundIt)
{
    EXPECT_EQ(TDataSmoother::GetIntervalMax({1, 3, 3, 2}, 0, 3), 1);
    EXPECT_EQ(TDataSmoother::GetIntervalMax({1, 3, 3, 2}, 2, 2), 2);
    EXPECT_EQ(TDataSmoother::GetIntervalMax({1, 3, 3, 2}, 3, 1), 3);

    //                 0  1  2  3  4  5  6  7  8  9 10
    const Sarray k = {5, 4, 1, 2, 3, 9, 3, 1, 1, 2, 6};
    // Mean 37/11 = 3.36: walking left from 5, index 4 (3) is the first at or below the mean; the
    // values rise again from index 2 to 1, so the walk stops at 1.
    EXPECT_EQ(TDataSmoother::GetLeftMin(k, 0, 10, 5), 1);
    EXPECT_EQ(TDataSmoother::GetRightMin(k, 0, 10, 5), 9);
    EXPECT_EQ(TDataSmoother::GetLeftMin(k, 0, 10, 0), 0);
    EXPECT_EQ(TDataSmoother::GetRightMin(k, 0, 10, 10), 10);
    const Sarray flat(20, 1);
    EXPECT_EQ(TDataSmoother::GetLeftMin(flat, 0, 19, 15), 9);
    EXPECT_EQ(TDataSmoother::GetRightMin(flat, 0, 19, 3), 9);
}

TEST(SplitSearch, ZerosOfTheTurningAndTraversal)
{
    // The walk goes on while the turning keeps its sign and does not shrink outwards.
    EXPECT_EQ(TDataSmoother::GetLeftZero({-1, 0.9f, 0.6f, 0.3f}, 0, 3), 1);
    EXPECT_EQ(TDataSmoother::GetRightZero({0.3f, 0.6f, 0.9f, -1}, 0, 3), 2);
    EXPECT_EQ(TDataSmoother::GetLeftZero({3, 1, 2, 4}, 0, 3), 3);
    EXPECT_EQ(TDataSmoother::GetLeftZero({3, 2, 1}, 0, 2), 0);
    EXPECT_EQ(TDataSmoother::GetRightZero({1, 2, 3}, 0, 2), 2);

    const Sarray s = {9, 1, 2, 5, 1};
    EXPECT_EQ(TDataSmoother::TraverseRight(0, 4, 3, s), 2);
    EXPECT_EQ(TDataSmoother::TraverseRight(0, 4, 10, s), 4);
    EXPECT_EQ(TDataSmoother::TraverseRight(2, 2, 3, s), 2);
    EXPECT_EQ(TDataSmoother::TraverseLeft(0, 4, 3, s), 4);
    EXPECT_EQ(TDataSmoother::TraverseLeft(0, 4, 10, s), 0);
}

// A thread keeps work rows between solves only up to a bound: a very long spline's rows are let go,
// and the next solves give the same bits as on a fresh thread.
TEST(SmoothSpline, LongSplinesLeaveNoLargeRowsOnTheThread)
{
    auto spline = [](size_t n, double sig) {
        TSplinePtArray s(n);
        for (size_t i = 0; i < n; ++i) {
            s[i].t = double(i);
            s[i].x = std::sin(0.01 * double(i)) * 50;
            s[i].y = std::cos(0.013 * double(i)) * 40;
            s[i].Sig = (i == 0 || i + 1 == n) ? 0 : sig;
        }
        return s;
    };
    auto bitsOf = [](const TSplinePtArray& s) {
        std::vector<double> v;
        for (const TSplinePt& k : s)
            v.insert(v.end(), {k.ax, k.bx, k.cx, k.dx, k.ay, k.by, k.cy, k.dy});
        return v;
    };
    TSplinePtArray small = spline(500, 0.49), fresh = small;
    std::thread([&] { TDataSmoother::CalcSmoothSpline(fresh, 0.5f); }).join();
    for (size_t n : {size_t(200000), size_t(20000)}) {
        TSplinePtArray big = spline(n, 0.49);
        TDataSmoother::CalcSmoothSpline(big, 0.5f);
        EXPECT_LT(TDataSmoother::KeptWorkBytes(), size_t(1) << 20) << n << " knots";
        TSplinePtArray again = small;
        TDataSmoother::CalcSmoothSpline(again, 0.5f);
        const std::vector<double> a = bitsOf(again), b = bitsOf(fresh);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0) << "after " << n << " knots";
    }
    EXPECT_GT(TDataSmoother::KeptWorkBytes(), 0u); // short splines keep theirs
}

// Knots one apart: each thread works out the factored rows once, up to where they repeat (after
// one row or after a cycle of rows), however long the splines that read them, and every solve keeps
// the plain definition's bits.
TEST(SmoothSpline, UnitKnotRowsAreWorkedOutOnceUpToWhereTheyRepeat)
{
    // Inner weights whose rows repeat with a period of 1, 3, 12 and 13 (the tracer's default).
    for (const double sig : {9.0, 1.0, 100.0, 91.043226851442341}) {
        std::thread([sig] {
            std::mt19937 rng(77);
            const int64_t before = TDataSmoother::UnitRowsFactored();
            for (int n : {30000, 12000, 30000, 9000, 400, 30000}) {
                TSplinePtArray S = CaseKnots({n, 0.5f, 0, 1, 0, sig, 0, 0}, rng), plain = S;
                PlainSmoothSpline(plain, 0.5f);
                TDataSmoother::CalcSmoothSplineUnitKnots(S, 0.5f);
                EXPECT_EQ(KnotBits(S), KnotBits(plain)) << n << " knots, weight " << sig;
            }
            // The rows repeat within a few hundred (the longest spline here has 30,000).
            EXPECT_LT(TDataSmoother::UnitRowsFactored() - before, 500) << "weight " << sig;
        }).join();
    }
}

// The knots-one-apart solve that reads the inner knots' values back on the way: the same knots as
// the solve alone, and each value the float of the piece before's end and the knot's start, halved
// (as read back from the stored pieces afterwards); fewer than four knots read nothing back.
TEST(SmoothSpline, UnitKnotValuesAreTheReadBackOfTheSolvedPieces)
{
    std::mt19937 rng(4321);
    for (const TSplineCase& k : kSplineCases) {
        if (k.dt != 1 || k.offAt != 0)
            continue;
        TSplinePtArray S = CaseKnots(k, rng), alone = S;
        const TPointF unset{-7.5f, 9.25f};
        std::vector<TPointF> values(S.size(), unset);
        const bool read = TDataSmoother::CalcSmoothSplineUnitKnots(S, k.lamda, values.data());
        TDataSmoother::CalcSmoothSplineUnitKnots(alone, k.lamda);
        EXPECT_EQ(KnotBits(S), KnotBits(alone)) << k.n << " knots";
        EXPECT_EQ(read, k.n >= 4) << k.n << " knots";
        for (size_t i = 0; i < S.size(); ++i) {
            TPointF want = unset;
            if (read && i >= 1 && i + 1 < S.size()) {
                const TSplinePt &b = S[i - 1], &p = S[i];
                const double s = p.t - b.t;
                const float ex = float(((b.ax * s + b.bx) * s + b.cx) * s + b.dx);
                const float ey = float(((b.ay * s + b.by) * s + b.cy) * s + b.dy);
                want = {float((double(ex) + p.dx) / 2), float((double(ey) + p.dy) / 2)};
            }
            uint64_t got, exp;
            std::memcpy(&got, &values[i], sizeof got);
            std::memcpy(&exp, &want, sizeof exp);
            EXPECT_EQ(got, exp) << k.n << " knots, knot " << i;
        }
    }
}
