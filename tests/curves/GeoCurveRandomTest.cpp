// Random cross-checks of the geometry curve against brute force: star-shaped contours of lines and
// conics under random frames, compared with a dense polygon of the same outline; and cubics turned
// into conics, compared with the cubic.
#include "curves/GeoCurveClass.h"
#include "curves/QRUtils.h"
#include "support/Near.h"
#include "weld/qrseg/QRSegClass.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>

using corvane::test::Near;

namespace {
struct TRand {
    std::mt19937 g;
    double U(double a, double b) { return std::uniform_real_distribution<double>(a, b)(g); }
};

// A looped star-shaped contour around the origin (so it never crosses itself) and, in poly, its
// outline in job space sampled densely (400 points per conic).
std::unique_ptr<TGeoCurve> Star(TRand& R, const TPosVector& pv, std::vector<TPointF>& poly)
{
    auto g = std::make_unique<TGeoCurve>(&pv);
    g->BeginUpdate(1e-4f);
    const int n = 3 + int(R.U(0, 6));
    std::vector<double> ang;
    for (int k = 0; k <= n; ++k)
        ang.push_back(2 * M_PI * k / n + (k < n ? R.U(0, 0.5 * M_PI / n) : 0));
    ang[n] = ang[0] + 2 * M_PI;
    auto P = [](double a, double r) { return TPointF(float(r * std::cos(a)), float(r * std::sin(a))); };
    std::vector<TPointF> on;
    for (int k = 0; k < n; ++k)
        on.push_back(P(ang[k], R.U(1, 5)));
    poly.clear();
    for (int k = 0; k < n; ++k) {
        const TPointF A = on[k], C = on[(k + 1) % n];
        if (R.U(0, 1) < 0.6) {
            const TPointF B = P((ang[k] + ang[k + 1]) / 2, R.U(0.5, 6));
            const float w = float(R.U(0.2, 3));
            g->RawCurveto(A, B, C, w);
            const float wd = DecodeNodeWeight(EncodeNodeWeight(w));
            for (int s = 0; s < 400; ++s)
                poly.push_back(PosVecToPt(pv, QREval(A, B, C, s / 400.0f, wd)));
        } else {
            g->RawLineto(A);
            g->RawLineto(C);
            poly.push_back(PosVecToPt(pv, A));
        }
    }
    g->CloseCurrentContour(true);
    g->EndUpdate();
    return g;
}

double PolyArea(const std::vector<TPointF>& p)
{
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const TPointF& u = p[i];
        const TPointF& v = p[(i + 1) % p.size()];
        a += double(u.X) * v.Y - double(v.X) * u.Y;
    }
    return a / 2;
}

double PolyLength(const std::vector<TPointF>& p)
{
    double l = 0;
    for (size_t i = 0; i < p.size(); ++i)
        l += std::hypot(double(p[(i + 1) % p.size()].X) - p[i].X, double(p[(i + 1) % p.size()].Y) - p[i].Y);
    return l;
}

bool PolyInside(const std::vector<TPointF>& p, const TPointF& q)
{
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i].Y > q.Y) != (p[j].Y > q.Y) &&
            q.X < (double(p[j].X) - p[i].X) * (double(q.Y) - p[i].Y) / (double(p[j].Y) - p[i].Y) + p[i].X)
            in = !in;
    return in;
}

double PolyDist(const std::vector<TPointF>& p, const TPointF& q)
{
    double best = 1e300;
    for (size_t i = 0; i < p.size(); ++i)
        best = std::min(best, double(PtSegDist(p[i], p[(i + 1) % p.size()], q)));
    return best;
}
} // namespace

// Tolerances are relative to the outline length L: the dense polygon lies within about 1e-5 L of
// the conics, and lengths use the 10-point Gauss rule, which is off by up to a few 1e-3 on the
// sharpest hyperbolas here, hence 1e-2 L for lengths.
TEST(GeoCurveRandom, ContourQueriesAgreeWithADensePolygon)
{
    TRand R{std::mt19937(7)};
    for (int iter = 0; iter < 200; ++iter) {
        const TPosVector pv{{float(R.U(-50, 50)), float(R.U(-50, 50))},
                            {float(R.U(-3, 3)), float(R.U(-3, 3))},
                            {float(R.U(-3, 3)), float(R.U(-3, 3))}};
        const double det = double(pv.WidthVec.X) * pv.HeightVec.Y - double(pv.HeightVec.X) * pv.WidthVec.Y;
        if (std::fabs(det) < 0.1)
            continue;
        std::vector<TPointF> poly;
        auto g = Star(R, pv, poly);
        ASSERT_EQ(g->ContourCount(), 1);
        TGeoContour* k = g->GetContour(0);
        const double L = PolyLength(poly);
        EXPECT_TRUE(Near(k->JobArea(), PolyArea(poly), 1e-4 * L * L)) << iter;
        EXPECT_TRUE(Near(k->JobLength(), L, 1e-2 * L)) << iter;
        const TBounds2D jb = g->JobBounds();
        for (const TPointF& p : poly)
            ASSERT_TRUE(PtInBoundsTol(p, jb, 1e-4f * float(L))) << iter;
        EXPECT_TRUE(BoundsEqualTol(g->CalcTransformedJobBounds(IdentityPosVector), jb, 1e-4f * float(L))) << iter;

        for (int q = 0; q < 30; ++q) {
            const TPointF p(float(R.U(jb.Min.X - 2, jb.Max.X + 2)), float(R.U(jb.Min.Y - 2, jb.Max.Y + 2)));
            const double d = PolyDist(poly, p);
            if (d > 1e-2 * L) {
                EXPECT_EQ(g->HitTest(p, 1e-3f, 1) == chtInside, PolyInside(poly, p))
                    << iter << " " << p.X << "," << p.Y;
            }
            float T, D2 = 1e30f, Rx, Ry;
            ASSERT_TRUE(g->NearestPt(p, T, D2, Rx, Ry)) << iter;
            EXPECT_TRUE(Near(std::sqrt(D2), d, 1e-3 * L)) << iter;
            TPointF e, gr;
            k->JobEvaluate(T, e, gr);
            EXPECT_TRUE(Near(e, TPointF(Rx, Ry), 1e-3 * L)) << iter << " T " << T;
        }
        for (int q = 0; q < 10; ++q) {
            const float len = float(R.U(0, k->JobLength()));
            EXPECT_TRUE(Near(k->CalcLengthTo(k->CalcTValFromLen(len)), len, 1e-2 * L)) << iter;
        }

        TGeoCurveRec rec;
        TCurvePtArray cpa;
        g->GetGeoRecData(rec, cpa);
        EXPECT_EQ(TGeoCurve::CreateFromRec(rec, cpa)->JobBounds(), jb) << iter;
        auto c = g->Clone();
        c->Normalize();
        EXPECT_TRUE(BoundsEqualTol(c->JobBounds(), jb, 1e-4f * float(L))) << iter;
        EXPECT_TRUE(Near(c->JobAreaTotal(), g->JobAreaTotal(), 1e-4 * L * L)) << iter;
        EXPECT_TRUE(Near(g->ReverseClone()->JobAreaTotal(), -g->JobAreaTotal(), 1e-4 * L * L)) << iter;
        // An identity warp keeps the area (its fit tolerance 1e-3 is far below L).
        const auto w = g->BuildWarpedGeo(
            1e-3f, [](const TPointF& p) { return p; }, PosVecToMatrixObj(pv));
        EXPECT_TRUE(Near(w->JobAreaTotal(), g->JobAreaTotal(), 2e-3 * std::fabs(g->JobAreaTotal()) + 1e-3)) << iter;
    }
}

// The conic fit error is estimated from two samples per piece, so a fit may miss its tolerance by
// some factor; 20 MaxErr still catches a piece replaced by the wrong shape.
TEST(GeoCurveRandom, CubicsBecomeConicsNearTheCubic)
{
    TRand R{std::mt19937(9)};
    const float MaxErr = 1e-3f;
    for (int iter = 0; iter < 1500; ++iter) {
        TPointF P[4];
        TCubicBezier bz;
        for (int j = 0; j < 4; ++j)
            bz.Pts[j] = P[j] = TPointF(float(R.U(-5, 5)), float(R.U(-5, 5)));
        BzrCalcCoeffs(bz);
        bz.Valid = true;
        TGeoCurve c;
        c.SetClosed(false);
        c.BeginUpdate(1e-5f);
        c.RawAddBzr(bz, MaxErr);
        c.EndUpdate();
        double worst = 0;
        for (int i = 0; i <= 100; ++i) {
            const TPointF q = BzrEval(bz, i / 100.0f);
            float t, d2 = 1e30f, rx, ry;
            if (c.NearestPt(q, t, d2, rx, ry))
                worst = std::max(worst, std::sqrt(double(d2)));
        }
        EXPECT_LT(worst, 20 * MaxErr) << iter;
    }
}
