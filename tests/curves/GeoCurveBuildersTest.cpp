// Builders that add whole pieces: conic lists, paths with cubics, cubics as conics, contour copies
// and the direct node append.
#include "curves/GeoCurveClass.h"
#include "curves/QRUtils.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <cmath>

using corvane::test::Near;

namespace {
int ControlCount(const TGeoCurve& c)
{
    int n = 0;
    for (const TCurvePt& p : c.Nodes())
        n += (p.ct & ctControl) ? 1 : 0;
    return n;
}

TPointF GeoCurveBuildersCubicAt(const TPointF (&P)[4], double t)
{
    const double u = 1 - t;
    auto f = [&](double a, double b, double c, double d) {
        return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
    };
    return TPointF(float(f(P[0].X, P[1].X, P[2].X, P[3].X)), float(f(P[0].Y, P[1].Y, P[2].Y, P[3].Y)));
}
} // namespace

TEST(GeoCurveBuilders, SplineListWeightsBelowOneHundredthBecomeLines)
{
    struct Case {
        float w;
        int controls;
    };
    const Case cases[] = {{0.005f, 0}, {0.01f, 0}, {0.02f, 1}, {1.0f, 1}};
    for (const Case& k : cases) {
        TQRSplineList L;
        L.push_back(std::make_unique<TQRSpline>(TPointF(0, 0), TPointF(1, 1), TPointF(2, 0), k.w));
        L.back()->SetIsLine(false); // as a list handed over by a caller: the weight test decides
        TGeoCurve c;
        c.BeginUpdate(1e-4f);
        c.RawAppendQRSplineList(L, true, true);
        c.EndUpdate();
        EXPECT_EQ(ControlCount(c), k.controls) << k.w;
        ASSERT_EQ(c.ContourCount(), 1);
        EXPECT_TRUE(c.GetContour(0)->IsLooped());
    }
}

TEST(GeoCurveBuilders, PathWithAnElevatedQuadraticAddsOneParabola)
{
    TGPGraphicsPath p;
    p.MoveTo({0, 0});
    p.CurveTo({2.0f / 3, 4.0f / 3}, {4.0f / 3, 4.0f / 3}, {2, 0});
    TGeoCurve c;
    c.BeginUpdate(1e-4f);
    c.RawAddPath(&p);
    c.EndUpdate();
    ASSERT_EQ(c.NodeCount(), 3);
    EXPECT_EQ(c.GetNode(1)->ct, ctControl);
    EXPECT_EQ(c.GetNode(1)->w, EncodeNodeWeight(1.0f));
    EXPECT_TRUE(Near(c.GetNode(1)->Pt, {1, 2}, 1e-6));
    ASSERT_EQ(c.ContourCount(), 1);
    EXPECT_FALSE(c.GetContour(0)->IsLooped()) << "the last figure stays open";

    TGPGraphicsPath lone;
    lone.MoveTo({3, 3});
    TGeoCurve d;
    d.BeginUpdate(1e-4f);
    d.RawAddPath(&lone);
    d.EndUpdate();
    EXPECT_EQ(d.NodeCount(), 1);
    EXPECT_EQ(d.ContourCount(), 0);
}

TEST(GeoCurveBuilders, CubicSCurveIsApproximatedWithinTheTolerance)
{
    const TPointF P[4] = {{0, 0}, {10, 10}, {20, -10}, {30, 0}};
    TGPGraphicsPath p;
    p.MoveTo(P[0]);
    p.CurveTo(P[1], P[2], P[3]);
    p.ClosePath();
    TGeoCurve c;
    c.SetClosed(false);
    c.BeginUpdate(1e-4f);
    c.RawAddPath(&p);
    c.EndUpdate();
    ASSERT_EQ(c.ContourCount(), 1);
    EXPECT_TRUE(c.GetContour(0)->IsLooped()) << "a close entry loops the figure";
    EXPECT_GE(ControlCount(c), 2) << "cut at its inflexion at least";
    // Every on-curve node is on the cubic, and the cubic stays near the conics. MaxErr is the path's
    // diagonal / 5000 (about 0.0063); samples may fall between fit samples, hence 3 MaxErr.
    const double maxErr = std::hypot(30.0, 20.0 * 0.577) / 5000;
    for (int i = 0; i <= 100; ++i) {
        const TPointF q = GeoCurveBuildersCubicAt(P, i / 100.0);
        float t, d2 = 1, rx, ry;
        ASSERT_TRUE(c.NearestPt(q, t, d2, rx, ry));
        EXPECT_LT(std::sqrt(d2), 3 * maxErr) << i;
    }
}

TEST(GeoCurveBuilders, NearParabolaDecisionUsesUnroundedControlEstimates)
{
    // The two quadratic control estimates of each cubic lie MaxErr apart within 1e-4 relative:
    // rounded to floats their distance would fall on the other side of MaxErr.
    const struct {
        TPointF P[4];
        bool Parabola;
    } cases[] = {
        {{{132.399841f, 135.449936f},
          {139.151535f, 142.636688f},
          {145.821289f, 142.635437f},
          {152.399841f, 135.449936f}},
         true},
        {{{106.339088f, 136.847244f},
          {113.537308f, 143.855682f},
          {120.201805f, 143.853149f},
          {126.339088f, 136.847244f}},
         false},
    };
    const float MaxErr = 0.005f;
    for (const auto& k : cases) {
        TCubicBezier bz;
        for (int j = 0; j < 4; ++j)
            bz.Pts[j] = k.P[j];
        BzrCalcCoeffs(bz);
        bz.Valid = true;
        TGeoCurve c;
        c.BeginUpdate(1e-4f);
        c.RawAddBzr(bz, MaxErr);
        c.EndUpdate();
        const double ax = k.P[0].X + 1.5 * (double(k.P[1].X) - k.P[0].X);
        const double ay = k.P[0].Y + 1.5 * (double(k.P[1].Y) - k.P[0].Y);
        const double bx = k.P[3].X + 1.5 * (double(k.P[2].X) - k.P[3].X);
        const double by = k.P[3].Y + 1.5 * (double(k.P[2].Y) - k.P[3].Y);
        const TPointF mid(float((ax + bx) / 2), float((ay + by) / 2));
        const bool shortcut =
            c.NodeCount() == 3 && c.GetNode(1)->ct == ctControl && c.GetNode(1)->w == 16384 && c.GetNode(1)->Pt == mid;
        EXPECT_EQ(shortcut, k.Parabola) << k.P[0].X;
    }
}

TEST(GeoCurveBuilders, CubicsWhoseConicIsALineInDisguiseAreSubdivided)
{
    // Pieces that are not flat but whose end-tangent conic degenerates: a loop (area ratio near 0,
    // weight below 0.1, whose fit error reads 0), a hook (an end tangent along the chord puts the
    // control point on it) and a shallow arc (both tangents within half a degree of the chord).
    // Before, each became one straight piece, up to 0.77 away. The conic fit error is estimated
    // from two samples, so the check allows twice MaxErr.
    const struct {
        TPointF P[4];
        float MaxErr;
    } cases[] = {
        {{{-1.00810099f, 2.5272212f},
          {-0.379416913f, 3.7294786f},
          {-2.15090156f, 4.36831617f},
          {-1.22420943f, -2.24007821f}},
         1e-3f},
        {{{1.86032748f, -1.07628953f},
          {2.27014065f, -1.6836381f},
          {2.98196244f, -2.73420072f},
          {-2.24903584f, 4.75063801f}},
         1e-3f},
        {{{4.22083f, 1.16907f}, {-1.99448f, 2.55372f}, {-3.9214f, 2.9955f}, {-4.88808f, 3.25744f}}, 1e-4f},
    };
    for (const auto& k : cases) {
        TCubicBezier bz;
        for (int j = 0; j < 4; ++j)
            bz.Pts[j] = k.P[j];
        BzrCalcCoeffs(bz);
        bz.Valid = true;
        TGeoCurve c;
        c.SetClosed(false);
        c.BeginUpdate(1e-5f);
        c.RawAddBzr(bz, k.MaxErr);
        c.EndUpdate();
        ASSERT_EQ(c.ContourCount(), 1);
        double worst = 0;
        for (int i = 0; i <= 200; ++i) {
            const TPointF q = GeoCurveBuildersCubicAt(k.P, i / 200.0);
            float t, d2 = 1e30f, rx, ry;
            ASSERT_TRUE(c.NearestPt(q, t, d2, rx, ry));
            worst = std::max(worst, std::sqrt(double(d2)));
        }
        EXPECT_LT(worst, 2 * k.MaxErr) << k.P[0].X;
    }
}

TEST(GeoCurveBuilders, ContourCopiesKeepNodesAndLoopContoursOfClosedCurves)
{
    TGeoCurve src;
    src.SetJTM(MakePosVector(2, 2, 5, 5));
    src.BeginUpdate(1e-4f);
    src.RawLineto({0, 0});
    src.RawCurveto({0, 0}, {1, 1}, {2, 0}, 0.5f);
    src.RawLineto({2, -1});
    src.EndUpdate(); // open contour of a Closed curve
    ASSERT_FALSE(src.GetContour(0)->IsLooped());

    TGeoCurve dst;
    dst.BeginUpdate(1e-4f);
    dst.RawAddContour(src.GetContour(0), nullptr);
    dst.EndUpdate();
    ASSERT_EQ(dst.NodeCount(), src.NodeCount());
    EXPECT_TRUE(dst.GetContour(0)->IsLooped());
    for (int i = 0; i < src.NodeCount(); ++i) {
        EXPECT_EQ(dst.GetNode(i)->Pt, src.GetNode(i)->Pt);
        EXPECT_EQ(dst.GetNode(i)->w, src.GetNode(i)->w);
    }

    // JobAddContour without a matrix keeps pure coordinates (up to the frame product's rounding).
    TGeoCurve framed;
    framed.SetJTM(MakePosVector(3, 3, 7, -2));
    framed.BeginUpdate(1e-4f);
    framed.JobAddContour(src.GetContour(0), nullptr);
    framed.EndUpdate();
    for (int i = 0; i < src.NodeCount(); ++i)
        EXPECT_TRUE(Near(framed.GetNode(i)->Pt, src.GetNode(i)->Pt, 1e-5)) << i;

    // With the source's frame as matrix an identity-framed curve receives the job geometry.
    TGeoCurve job;
    job.BeginUpdate(1e-4f);
    job.JobAddCurve(&src, PosVecToMatrixObj(src.JTM()));
    job.EndUpdate();
    for (int i = 0; i < src.NodeCount(); ++i)
        EXPECT_TRUE(Near(job.GetNode(i)->Pt, src.JobPt(i), 1e-5)) << i;
}

TEST(GeoCurveBuilders, AppendJobCurveMapsNodesThroughTheSourceFrame)
{
    TGeoCurve src;
    src.BeginUpdate(1e-4f);
    src.RawAddBox(MakeBoundsXY(0, 0, 1, 1));
    src.EndUpdate();
    const TPosVector f = MakePosVector(10, 10, 100, 0);
    TGeoCurve dst;
    dst.BeginUpdate(1e-4f);
    dst.AppendJobCurve(&src, &f);
    dst.AppendJobCurve(&src, nullptr);
    dst.EndUpdate();
    ASSERT_EQ(dst.NodeCount(), 8);
    ASSERT_EQ(dst.ContourCount(), 2);
    EXPECT_EQ(dst.GetNode(2)->Pt, TPointF(110, 10));
    EXPECT_EQ(dst.GetNode(6)->Pt, TPointF(1, 1));
    EXPECT_EQ(dst.JobBounds().Max, TPointF(110, 10));
}
