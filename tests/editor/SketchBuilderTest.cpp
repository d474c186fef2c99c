// The freehand sketch builder: thinning in screen pixels, runs cut at sharp turns, straight runs as
// one piece, closing onto the start within 28 screen pixels, and the same on-screen behaviour at
// every zoom.
#include "curves/QRUtils.h"
#include "editor/freehand/SketchBuilder.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "../support/Near.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>

using corvane::test::Near;

namespace {

// A builder at S pixels per job unit, view origin at the job origin.
std::unique_ptr<TSketchBuilder> Builder(float S)
{
    auto b = std::make_unique<TSketchBuilder>();
    b->SetVM(TMatrixObj::Create(S, S, 0.0f, 0.0f));
    return b;
}

// Feeds screen positions from A to B (exclusive of A) in steps of about Step pixels.
void SketchStroke(TSketchBuilder& b, float S, TPointF A, TPointF B, float Step = 2)
{
    const float len = PtLength(PtDelta(A, B));
    const int n = std::max(1, int(std::ceil(len / Step)));
    for (int i = 1; i <= n; ++i) {
        const TPointF p = PtLerp(A, B, float(i) / float(n));
        b.AppendSketchPt({p.X / S, p.Y / S});
    }
}

// Runs the release the way the sketcher does: the last sketch point becomes the release point.
std::unique_ptr<TGPGraphicsPath> Finish(TSketchBuilder& b, TPointF ReleaseJob)
{
    b.ReplaceLastSketchPt(ReleaseJob);
    b.FlushSketchPts();
    return b.EndSketchPts();
}

// Path points other than the Close entries.
std::vector<TPointF> Points(const TGPGraphicsPath& p)
{
    std::vector<TPointF> out;
    for (const TPathPoint& e : p.Entries())
        if (e.Kind != TPathPointKind::Close)
            out.push_back(e.Point);
    return out;
}

bool IsClosed(const TGPGraphicsPath& p)
{
    return !p.Entries().empty() && p.Entries().back().Kind == TPathPointKind::Close;
}

} // namespace

TEST(SketchBuilder, StrokeInsideTheFirstCircleMakesNothing)
{
    auto b = Builder(1);
    b->AppendSketchPt({100, 100});
    for (const TPointF p : {TPointF(102, 100), TPointF(103, 102), TPointF(101, 104), TPointF(100, 105.5f)})
        EXPECT_TRUE(b->AppendSketchPt(p));
    EXPECT_EQ(b->SketchPts().size(), 1u);
    EXPECT_EQ(Finish(*b, {100, 105.5f}), nullptr);
}

TEST(SketchBuilder, RepeatedNearPositionIsTakenOnce)
{
    auto b = Builder(1);
    b->AppendSketchPt({0, 0});
    EXPECT_TRUE(b->AppendSketchPt({2, 0}));
    EXPECT_FALSE(b->AppendSketchPt({2, 0}));
    EXPECT_EQ(b->NearPts().size(), 2u);
}

TEST(SketchBuilder, StraightStrokeIsOneStraightPiece)
{
    auto b = Builder(1);
    b->AppendSketchPt({0, 0});
    SketchStroke(*b, 1, {0, 0}, {200, 1});
    auto path = Finish(*b, {200, 1});
    ASSERT_NE(b->SketchList(), nullptr);
    ASSERT_EQ(b->SketchList()->size(), 1u);
    EXPECT_TRUE(b->SketchList()->front()->IsLine());
    ASSERT_NE(path, nullptr);
    EXPECT_FALSE(IsClosed(*path));
    const auto pts = Points(*path);
    // The shape ends exactly where the button was released.
    EXPECT_EQ(pts.front(), TPointF(0, 0));
    EXPECT_EQ(pts.back(), TPointF(200, 1));
}

TEST(SketchBuilder, SharpTurnsCutTheStrokeIntoRunsThatJoin)
{
    auto b = Builder(1);
    b->AppendSketchPt({0, 0});
    // A zigzag whose turns (about 127 degrees) are sharper than 67.5 degrees.
    SketchStroke(*b, 1, {0, 0}, {50, 100});
    SketchStroke(*b, 1, {50, 100}, {100, 0});
    SketchStroke(*b, 1, {100, 0}, {150, 100});
    auto path = Finish(*b, {150, 100});
    ASSERT_NE(path, nullptr);
    ASSERT_NE(b->SketchList(), nullptr);
    const TQRSplineList& L = *b->SketchList();
    ASSERT_EQ(L.size(), 3u);
    // Each run starts at the previous run's last sketch point.
    for (size_t i = 1; i < L.size(); ++i)
        EXPECT_EQ(L[i]->Pta(), L[i - 1]->Ptc());
    // The breaks lie near the turns (within the 6-pixel thinning step).
    EXPECT_TRUE(Near(L[0]->Ptc(), TPointF(50, 100), 6));
    EXPECT_TRUE(Near(L[1]->Ptc(), TPointF(100, 0), 6));
    // Straight runs stay single straight pieces.
    for (const auto& q : L)
        EXPECT_TRUE(q->IsLine());
}

// A square loop whose end stops Gap screen pixels below its start, drawn at S pixels per unit.
std::unique_ptr<TGPGraphicsPath> Loop(TSketchBuilder& b, float S, float Gap)
{
    const TPointF p0(0, 0), p1(200, 0), p2(200, 200), p3(0, 200), end(0, Gap);
    b.AppendSketchPt({p0.X / S, p0.Y / S});
    SketchStroke(b, S, p0, p1);
    SketchStroke(b, S, p1, p2);
    SketchStroke(b, S, p2, p3);
    SketchStroke(b, S, p3, end);
    return Finish(b, {end.X / S, end.Y / S});
}

TEST(SketchBuilder, EndWithin28PixelsClosesExactlyOnTheStart)
{
    struct Case {
        float scale, gap;
        bool closes;
    };
    for (const Case& k :
         {Case{1, 28, true}, Case{1, 30, false}, Case{4, 28, true}, Case{4, 30, false}, Case{0.5f, 20, true}}) {
        auto b = Builder(k.scale);
        auto path = Loop(*b, k.scale, k.gap);
        ASSERT_NE(path, nullptr);
        ASSERT_GE(b->SketchList()->size(), 2u);
        EXPECT_EQ(IsClosed(*path), k.closes) << k.scale << " " << k.gap;
        const auto pts = Points(*path);
        const TPointF release(0, k.gap / k.scale);
        if (k.closes) {
            // The end was pulled onto the start: the figure closes there and no point is left
            // at the release.
            EXPECT_EQ(path->Entries().back().Point, pts.front()) << k.scale;
            EXPECT_EQ(pts.front(), TPointF(0, 0));
            for (const TPointF& p : pts)
                EXPECT_GT(corvane::test::Dist(p, release), 1.0 / k.scale) << k.scale;
        } else
            EXPECT_TRUE(Near(pts.back(), release, 1e-4)) << k.scale;
    }
}

TEST(SketchBuilder, ShortStrokeMakesAPathAtEveryZoom)
{
    // 20 screen pixels: 20 mm at 1 px/mm, 5 mm at 4 px/mm, 0.2 mm at 100 px/mm.
    for (const float s : {1.0f, 4.0f, 100.0f}) {
        auto b = Builder(s);
        b->AppendSketchPt({0, 0});
        SketchStroke(*b, s, {0, 0}, {20, 0});
        auto path = Finish(*b, {20 / s, 0});
        ASSERT_NE(path, nullptr) << s;
        const auto pts = Points(*path);
        EXPECT_TRUE(Near(pts.back(), TPointF(20 / s, 0), 1e-5)) << s;
    }
}

namespace {

// The path in screen pixels at S, curves sampled at 32 steps; zero-length joins (the curve's point
// tolerance keeps one where two pieces meet within float rounding) are dropped.
std::vector<TPointF> ScreenPolyline(const TGPGraphicsPath& p, float S)
{
    std::vector<TPointF> out;
    const auto add = [&](TPointF q) {
        q = {q.X * S, q.Y * S};
        if (out.empty() || corvane::test::Dist(out.back(), q) > 1e-3)
            out.push_back(q);
    };
    const auto& e = p.Entries();
    for (size_t i = 0; i < e.size(); ++i) {
        if (e[i].Kind == TPathPointKind::CurveTo && i + 2 < e.size() && !out.empty()) {
            const TPointF a{out.back().X / S, out.back().Y / S}, b = e[i].Point, c = e[i + 1].Point, d = e[i + 2].Point;
            for (int k = 1; k <= 32; ++k) {
                const float t = k / 32.0f, u = 1 - t;
                add({u * u * u * a.X + 3 * u * u * t * b.X + 3 * u * t * t * c.X + t * t * t * d.X,
                     u * u * u * a.Y + 3 * u * u * t * b.Y + 3 * u * t * t * c.Y + t * t * t * d.Y});
            }
            i += 2;
        } else if (e[i].Kind != TPathPointKind::Close) {
            add(e[i].Point);
        }
    }
    return out;
}

float DistToPolyline(const std::vector<TPointF>& poly, TPointF q)
{
    float best = 1e9f;
    for (size_t i = 0; i + 1 < poly.size(); ++i) {
        const TPointF a = poly[i], b = poly[i + 1];
        const float l2 = PtDistSqr(a, b);
        const float t =
            l2 > 0 ? std::clamp(((q.X - a.X) * (b.X - a.X) + (q.Y - a.Y) * (b.Y - a.Y)) / l2, 0.0f, 1.0f) : 0;
        best = std::min(best, float(corvane::test::Dist(q, PtLerp(a, b, t))));
    }
    return best;
}

} // namespace

TEST(SketchBuilder, SameScreenStrokeGivesTheSameScreenPathAtEveryZoom)
{
    // Powers of two scale job values exactly, so the screen paths agree to float rounding.
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        std::mt19937 r(seed);
        std::uniform_real_distribution<float> uni(0, 1);
        // A wandering screen stroke: 3 to 8 legs of 10 to 120 pixels, turning by less than the
        // 67.5 degrees that cut a run (a sharper turn cuts its corner by design).
        std::vector<TPointF> legs{{200 * uni(r), 200 * uni(r)}};
        const int n = 3 + int(r() % 6);
        float dir = 6.2831853f * uni(r);
        for (int i = 0; i < n; ++i) {
            const float len = 10 + 110 * uni(r);
            dir += (uni(r) - 0.5f) * 2.0f;
            legs.push_back({legs.back().X + len * std::cos(dir), legs.back().Y + len * std::sin(dir)});
        }
        std::vector<TPointF> reference;
        for (const float s : {1.0f, 0.25f, 4.0f, 64.0f}) {
            auto b = Builder(s);
            b->AppendSketchPt({legs[0].X / s, legs[0].Y / s});
            for (size_t i = 1; i < legs.size(); ++i)
                SketchStroke(*b, s, legs[i - 1], legs[i]);
            auto path = Finish(*b, {legs.back().X / s, legs.back().Y / s});
            ASSERT_NE(path, nullptr) << seed << " " << s;
            const std::vector<TPointF> screen = ScreenPolyline(*path, s);
            if (reference.empty()) {
                reference = screen;
                // The path passes near every corner of the stroke: thinning keeps a point within
                // 6 pixels and the fit holds 4 more.
                for (const TPointF& q : legs)
                    EXPECT_LT(DistToPolyline(reference, q), 10) << seed;
                continue;
            }
            ASSERT_EQ(screen.size(), reference.size()) << "seed " << seed << " scale " << s;
            // A thousandth of a pixel: float rounding of the job values.
            for (size_t i = 0; i < screen.size(); ++i)
                EXPECT_TRUE(Near(screen[i], reference[i], 1e-3)) << seed << " " << s << " " << i;
        }
    }
}
