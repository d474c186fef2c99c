// The pen outline maker: open outlines with butt ends, rings by base shift, dash patterns stretched
// to whole periods, the tolerance floor; and the two path helpers of the brushes.
#include "curves/GeoCurveClass.h"
#include "editor/freehand/BrushPathOps.h"
#include "editor/freehand/PenOutline.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "weld/qrseg/QRSegClass.h"
#include "../support/Near.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <gtest/gtest.h>

using corvane::test::Near;

namespace {

// Outlines are offset on a 2^24 grid over about three times the contour's size and fitted within
// 128 grid units, which moves borders by a few thousandths of a millimetre at these sizes.
constexpr double PenOutlineTol = 0.01;

std::unique_ptr<TGeoCurve> Polyline(std::initializer_list<TPointF> pts, bool closed)
{
    auto c = std::make_unique<TGeoCurve>();
    c->BeginUpdate(1e-4f);
    for (const TPointF& p : pts)
        c->RawLineto(p);
    c->CloseCurrentContour(closed);
    c->EndUpdate();
    c->SetClosed(closed);
    return c;
}

TOffsetPen Pen(float w)
{
    TOffsetPen p;
    InitOffsetPen(p);
    p.PenWidth = w;
    return p;
}

} // namespace

TEST(PenOutline, OpenStraightContourGivesARectangleWithButtEnds)
{
    auto line = Polyline({{0, 0}, {100, 0}}, false);
    TPenOutlineMaker maker;
    auto out = maker.BuildPenPath(line->GetContour(0), Pen(2), 1e-6f);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->ContourCount(), 1);
    TGeoContour* c = out->GetContour(0);
    const TBounds2D b = c->JobBounds();
    EXPECT_TRUE(Near(b.Min, TPointF(0, -2), PenOutlineTol));
    EXPECT_TRUE(Near(b.Max, TPointF(100, 2), PenOutlineTol));
    // A full 100 x 4 area: straight across at both ends, no round caps and no bevel cut off.
    EXPECT_TRUE(Near(std::fabs(c->JobArea()), 400, 0.5));
    EXPECT_TRUE(out->Closed() || c->IsClosed());
}

TEST(PenOutline, ContourWithoutExtentGivesNothing)
{
    TPenOutlineMaker maker;
    auto dot = Polyline({{5, 5}, {5, 5}}, false);
    if (dot->ContourCount() > 0) {
        EXPECT_EQ(maker.BuildPenPath(dot->GetContour(0), Pen(2), 1e-6f), nullptr);
    }
    EXPECT_EQ(maker.BuildPenPath(nullptr, Pen(2), 1e-6f), nullptr);
}

TEST(PenOutline, ToleranceOfHalfThePenWidthMakesTheOutlineFourTolerancesWide)
{
    auto line = Polyline({{0, 0}, {100, 0}}, false);
    TPenOutlineMaker maker;
    auto out = maker.BuildPenPath(line->GetContour(0), Pen(2), 1.5f);
    ASSERT_NE(out, nullptr);
    const TBounds2D b = out->JobBounds();
    EXPECT_TRUE(Near(BoundsHeight(b), 6, 0.05));
}

TEST(PenOutline, RingBordersFollowTheBaseShift)
{
    auto square = Polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    // Sorted widths of the two borders for each base shift: the contour itself stays one border
    // for -1 and 1, the other lies 2 away on each side; centred both lie 1 away.
    struct Case {
        int32_t shift;
        bool hasSource;
    };
    std::vector<float> otherFor;
    for (const Case& k : {Case{-1, true}, Case{0, false}, Case{1, true}, Case{5, true}}) {
        TOffsetPen pen = Pen(1);
        pen.BaseShift = k.shift;
        TPenOutlineMaker maker;
        auto out = maker.BuildPenPath(square->GetContour(0), pen, 1e-4f);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->ContourCount(), 2) << k.shift;
        float w[2];
        float area[2];
        for (int i = 0; i < 2; ++i) {
            w[i] = BoundsWidth(out->GetContour(i)->JobBounds());
            area[i] = out->GetContour(i)->JobArea();
        }
        // Opposite orientations on the two borders.
        EXPECT_LT(area[0] * area[1], 0) << k.shift;
        std::sort(std::begin(w), std::end(w));
        if (k.hasSource) {
            const bool firstIsSource = std::fabs(w[0] - 10) < PenOutlineTol;
            const float other = firstIsSource ? w[1] : w[0];
            EXPECT_TRUE(firstIsSource || std::fabs(w[1] - 10) < PenOutlineTol) << k.shift;
            EXPECT_TRUE(Near(std::fabs(other - 10), 4, PenOutlineTol)) << k.shift;
            otherFor.push_back(other);
        } else {
            EXPECT_TRUE(Near(w[0], 8, PenOutlineTol));
            EXPECT_TRUE(Near(w[1], 12, PenOutlineTol));
        }
    }
    ASSERT_EQ(otherFor.size(), 3u);
    // -1 and 1 lie on opposite sides; 5 acts as 1.
    EXPECT_TRUE(Near(otherFor[0] + otherFor[1], 20, PenOutlineTol));
    EXPECT_TRUE(Near(otherFor[2], otherFor[1], PenOutlineTol));
}

TEST(PenOutline, DashPatternIsStretchedToWholePeriods)
{
    auto line = Polyline({{0, 0}, {52, 0}}, false);
    TOffsetPen pen = Pen(0.5f);
    pen.DashCount = 1;
    pen.DashArray[0] = {3, 2};
    TPenOutlineMaker maker;
    auto out = maker.BuildPenPath(line->GetContour(0), pen, 1e-5f);
    ASSERT_NE(out, nullptr);
    // n = 10 periods of 5.205: dashes 3.123 long with gaps of 2.082.
    ASSERT_EQ(out->ContourCount(), 10);
    const TBounds2D first = out->GetContour(0)->JobBounds();
    const TBounds2D second = out->GetContour(1)->JobBounds();
    EXPECT_TRUE(Near(BoundsWidth(first), 3.123, PenOutlineTol));
    EXPECT_TRUE(Near(second.Min.X - first.Max.X, 2.082, PenOutlineTol));

    // The dash pieces themselves.
    auto dashes = maker.Build_Dash_Path(line->GetContour(0), 1, pen.DashArray, true, 1e-5f);
    ASSERT_NE(dashes, nullptr);
    EXPECT_EQ(dashes->ContourCount(), 10);
}

TEST(PenOutline, ThinPenDrawsSolidDespiteADashPattern)
{
    auto line = Polyline({{0, 0}, {52, 0}}, false);
    TOffsetPen pen = Pen(0.02f); // not above 0.0005 x 52
    pen.DashCount = 2;
    pen.DashArray[0] = {3, 2};
    pen.DashArray[1] = {1, 1};
    TPenOutlineMaker maker;
    auto out = maker.BuildPenPath(line->GetContour(0), pen, 1e-6f);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->ContourCount(), 1);
    EXPECT_TRUE(Near(BoundsWidth(out->JobBounds()), 52, PenOutlineTol));
}

TEST(PenOutline, CapsSitAtTheEndsTurnedAlongTheTangents)
{
    // A line going up (+y); the cap is a unit box ahead of the origin: x 0..1, y -0.5..0.5.
    auto line = Polyline({{10, 10}, {10, 50}}, false);
    auto cap = Polyline({{0, -0.5f}, {1, -0.5f}, {1, 0.5f}, {0, 0.5f}}, true);
    TPenOutlineMaker maker;
    TOffsetPen pen = Pen(4);
    auto end = maker.BuildEndCap(line->GetContour(0), cap.get(), pen, 1e-4f);
    ASSERT_NE(end, nullptr);
    // Scaled by 4, turned a quarter turn, at (10, 50): ahead of the end along +y.
    const TBounds2D b = end->JobBounds();
    EXPECT_TRUE(Near(b.Min, TPointF(8, 50), PenOutlineTol));
    EXPECT_TRUE(Near(b.Max, TPointF(12, 54), PenOutlineTol));

    TGeoCurve both;
    maker.AddLineCap(line->GetContour(0), &both, cap.get(), cap.get(), pen, 1e-4f);
    ASSERT_EQ(both.ContourCount(), 2);
    // 0.75 x 4 = 3 long: the start cap points back (-y) from (10, 10), the end cap ahead.
    const TBounds2D s0 = both.GetContour(0)->JobBounds(), s1 = both.GetContour(1)->JobBounds();
    EXPECT_TRUE(Near(s0.Min, TPointF(8.5f, 7), PenOutlineTol));
    EXPECT_TRUE(Near(s0.Max, TPointF(11.5f, 10), PenOutlineTol));
    EXPECT_TRUE(Near(s1.Min.Y, 50, 0.05)); // placed at parameter 0.999 of the last piece
    EXPECT_TRUE(Near(s1.Max.Y, 53, 0.05));
    EXPECT_EQ(maker.BuildEndCap(line->GetContour(0), nullptr, pen, 1e-4f), nullptr);
}

TEST(BrushPathHelpers, SubdividedLineStepsAtMostMaxStep)
{
    struct Case {
        float maxStep;
        std::vector<float> xs;
    };
    for (const Case& k : {Case{3, {2.5f, 5, 7.5f, 10}}, Case{20, {10}}}) {
        TPathData p;
        p.MoveTo({0, 0});
        AddSubdividedLine(&p, {0, 0}, {10, 0}, k.maxStep);
        ASSERT_EQ(p.Count(), int(k.xs.size()) + 1) << k.maxStep;
        for (size_t i = 0; i < k.xs.size(); ++i) {
            EXPECT_EQ(p.Points(int(i) + 1).Kind, TPathPointKind::LineTo);
            EXPECT_TRUE(Near(p.Points(int(i) + 1).Point, TPointF(k.xs[i], 0), 1e-5));
        }
    }
    AddSubdividedLine(nullptr, {0, 0}, {10, 0}, 3); // nothing, no crash
}

TEST(BrushPathHelpers, SelfWeldMergesOverlapsAndRefusesTinyPaths)
{
    TPathData two;
    two.MoveTo({0, 0});
    two.LineTo({10, 0});
    EXPECT_EQ(SelfWeldPathData(&two, true), nullptr);
    EXPECT_EQ(SelfWeldPathData(nullptr, true), nullptr);

    TPathData overlap;
    overlap.AddRectangle(TRectF(0, 0, 20, 20));
    overlap.AddRectangle(TRectF(10, 10, 30, 30));
    auto welded = SelfWeldPathData(&overlap, true);
    ASSERT_NE(welded, nullptr);
    int moves = 0;
    for (const TPathPoint& e : welded->Entries())
        moves += e.Kind == TPathPointKind::MoveTo;
    EXPECT_EQ(moves, 1); // one outline around both squares
    const TRectF r = welded->GetBounds();
    EXPECT_TRUE(Near(r.Left, 0, PenOutlineTol));
    EXPECT_TRUE(Near(r.Bottom, 30, PenOutlineTol));
    EXPECT_EQ(welded->Entries().back().Kind, TPathPointKind::Close);
}

namespace {

// The outline's polygons: curves sampled at 32 steps (a chord error far below the margin below).
std::vector<std::vector<TPointF>> Polygons(const TPathData& p)
{
    std::vector<std::vector<TPointF>> out;
    const auto& e = p.Entries();
    TPointF cur{};
    for (size_t i = 0; i < e.size(); ++i) {
        switch (e[i].Kind) {
        case TPathPointKind::MoveTo:
            out.push_back({e[i].Point});
            cur = e[i].Point;
            break;
        case TPathPointKind::LineTo:
            out.back().push_back(e[i].Point);
            cur = e[i].Point;
            break;
        case TPathPointKind::CurveTo: {
            const TPointF a = cur, b = e[i].Point, c = e[i + 1].Point, d = e[i + 2].Point;
            for (int k = 1; k <= 32; ++k) {
                const float t = k / 32.0f, u = 1 - t;
                out.back().push_back({u * u * u * a.X + 3 * u * u * t * b.X + 3 * u * t * t * c.X + t * t * t * d.X,
                                      u * u * u * a.Y + 3 * u * u * t * b.Y + 3 * u * t * t * c.Y + t * t * t * d.Y});
            }
            cur = d;
            i += 2;
            break;
        }
        case TPathPointKind::Close: break;
        }
    }
    return out;
}

int Winding(const std::vector<std::vector<TPointF>>& polys, TPointF p)
{
    int w = 0;
    for (const auto& poly : polys)
        for (size_t i = 0; i < poly.size(); ++i) {
            const TPointF a = poly[i], b = poly[(i + 1) % poly.size()];
            const float cross = (b.X - a.X) * (p.Y - a.Y) - (p.X - a.X) * (b.Y - a.Y);
            if (a.Y <= p.Y && b.Y > p.Y && cross > 0)
                ++w;
            else if (a.Y > p.Y && b.Y <= p.Y && cross < 0)
                --w;
        }
    return w;
}

// Brute force: the area a round pen of half-width w sweeps along the polyline with butt ends:
// every segment's band, and a disc at every inner vertex. Ends and width grow by m (m < 0 shrinks).
bool InSweep(const std::vector<TPointF>& pts, float w, float m, TPointF p)
{
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const TPointF a = pts[i], b = pts[i + 1];
        const float len = std::hypot(b.X - a.X, b.Y - a.Y);
        const float ux = (b.X - a.X) / len, uy = (b.Y - a.Y) / len;
        const float t = (p.X - a.X) * ux + (p.Y - a.Y) * uy;
        const float d = std::fabs((p.X - a.X) * uy - (p.Y - a.Y) * ux);
        const float lo = i == 0 ? -m : 0, hi = i + 2 == pts.size() ? len + m : len;
        if (t >= lo && t <= hi && d <= w + m)
            return true;
        if (i > 0 && std::hypot(p.X - a.X, p.Y - a.Y) <= w + m)
            return true;
    }
    return false;
}

} // namespace

TEST(PenOutline, RoundPenOutlineCoversExactlyTheSweptAreaOfRandomPolylines)
{
    // Points nearer the border than 0.02 mm are not judged: the grid fit moves it by thousandths.
    constexpr float Margin = 0.02f;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 r(seed);
        std::uniform_real_distribution<float> uni(0, 1);
        const float w = 0.5f + 4.5f * uni(r);
        const int n = 2 + int(r() % 4);
        std::vector<TPointF> pts{{0, 0}};
        float dir = 6.2831853f * uni(r);
        for (int i = 1; i < n; ++i) {
            const float len = 4 * w + 40 * uni(r);
            pts.push_back({pts.back().X + len * std::cos(dir), pts.back().Y + len * std::sin(dir)});
            dir += (uni(r) - 0.5f) * 2.0f; // turns of up to about 57 degrees
        }
        auto line = std::make_unique<TGeoCurve>();
        line->BeginUpdate(1e-4f);
        for (const TPointF& p : pts)
            line->RawLineto(p);
        line->CloseCurrentContour(false);
        line->EndUpdate();
        line->SetClosed(false);
        TOffsetPen pen = Pen(w);
        pen.CornerStyle = qrseg::osRound;
        TPenOutlineMaker maker;
        auto out = maker.BuildPenPath(line->GetContour(0), pen, 1e-6f);
        ASSERT_NE(out, nullptr) << seed;
        auto path = out->BuildPath(1e-4f, nullptr);
        ASSERT_NE(path, nullptr) << seed;
        const auto polys = Polygons(*path);
        TBounds2D b = out->JobBounds();
        int judged = 0, wrong = 0;
        for (int k = 0; k < 4000; ++k) {
            const TPointF p{b.Min.X - 1 + (BoundsWidth(b) + 2) * uni(r), b.Min.Y - 1 + (BoundsHeight(b) + 2) * uni(r)};
            const bool surelyIn = InSweep(pts, w, -Margin, p), maybeIn = InSweep(pts, w, Margin, p);
            if (surelyIn != maybeIn)
                continue;
            ++judged;
            wrong += (Winding(polys, p) != 0) != surelyIn ? 1 : 0;
        }
        EXPECT_GT(judged, 3000) << seed;
        EXPECT_EQ(wrong, 0) << "seed " << seed << " w " << w << " n " << n;
    }
}

namespace {

float SegDistance(TPointF p, TPointF a, TPointF b)
{
    const float l2 = PtDistSqr(a, b);
    const float t = l2 > 0 ? std::clamp(((p.X - a.X) * (b.X - a.X) + (p.Y - a.Y) * (b.Y - a.Y)) / l2, 0.0f, 1.0f) : 0;
    return std::hypot(p.X - (a.X + t * (b.X - a.X)), p.Y - (a.Y + t * (b.Y - a.Y)));
}

} // namespace

TEST(PenOutline, RoundRingsOfRandomConvexContoursCoverTheBandTheirBaseShiftNames)
{
    // Brute force by distance from the contour and side: -1 the band inside up to 2w, 0 the band
    // within w on both sides, 1 the band outside up to 2w; thin contours and wide pens make the
    // inner border collapse. Points within 0.02 of a border are not judged.
    constexpr float Margin = 0.02f;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        std::mt19937 r(seed);
        std::uniform_real_distribution<float> uni(0, 1);
        const int n = 3 + int(r() % 6);
        const float R = 20 + 30 * uni(r);
        std::vector<float> angles;
        for (int i = 0; i < n; ++i)
            angles.push_back(6.2831853f * uni(r));
        std::sort(angles.begin(), angles.end());
        std::vector<TPointF> poly;
        for (float a : angles)
            poly.push_back({R * std::cos(a), R * std::sin(a)});
        auto c = std::make_unique<TGeoCurve>();
        c->BeginUpdate(1e-4f);
        for (const TPointF& p : poly)
            c->RawLineto(p);
        c->CloseCurrentContour(true);
        c->EndUpdate();
        c->SetClosed(true);
        const float w = 0.5f + (seed % 4 == 0 ? 25 : 3) * uni(r);
        const int32_t shift = int32_t(r() % 3) - 1;
        TOffsetPen pen = Pen(w);
        pen.CornerStyle = qrseg::osRound;
        pen.BaseShift = shift;
        TPenOutlineMaker maker;
        auto out = maker.BuildPenPath(c->GetContour(0), pen, 1e-5f);
        ASSERT_NE(out, nullptr) << seed;
        // Two borders, or one when the inner border collapsed (the band fills the contour).
        ASSERT_GE(out->ContourCount(), 1) << seed;
        ASSERT_LE(out->ContourCount(), 2) << seed;
        auto path = out->BuildPath(1e-4f, nullptr);
        const auto polys = Polygons(*path);
        const float lo = shift < 0 ? -2 * w : shift == 0 ? -w : 0, hi = shift < 0 ? 0 : shift == 0 ? w : 2 * w;
        int wrong = 0, judged = 0;
        for (int k = 0; k < 4000; ++k) {
            const TPointF p{(R + 8) * (2 * uni(r) - 1), (R + 8) * (2 * uni(r) - 1)};
            float d = 1e9f;
            for (size_t i = 0; i < poly.size(); ++i)
                d = std::min(d, SegDistance(p, poly[i], poly[(i + 1) % poly.size()]));
            // Signed: inside negative.
            bool inside = true;
            for (size_t i = 0; i < poly.size(); ++i) {
                const TPointF a = poly[i], b = poly[(i + 1) % poly.size()];
                if ((b.X - a.X) * (p.Y - a.Y) - (b.Y - a.Y) * (p.X - a.X) < 0)
                    inside = false;
            }
            const float sd = inside ? -d : d;
            if (std::fabs(sd - lo) < Margin || std::fabs(sd - hi) < Margin)
                continue;
            ++judged;
            wrong += (Winding(polys, p) != 0) != (sd > lo && sd < hi) ? 1 : 0;
        }
        EXPECT_GT(judged, 3500) << seed;
        EXPECT_EQ(wrong, 0) << "seed " << seed << " shift " << shift << " w " << w << " n " << n;
    }
}
