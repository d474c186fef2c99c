// Slicing shapes of the flat welder along a cut segment. The crossings sit on the odd grid line one
// micrometre beside the cut, so cut edges are compared within 2e-3 mm.
#include "weld/clipper/ClipperFlatBezierUtils.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

constexpr float kTol = 2e-3f;

// Builds a shape of straight segments. A closed contour gets a last segment back to its first
// point through the modulo; an open one has one segment fewer. A closed contour needs at least one
// point and an open one two, since segs[0] is used without a check.
std::unique_ptr<TFlatBezierShape> Poly(std::initializer_list<std::vector<TPointF>> contours, bool open = false)
{
    auto s = std::make_unique<TFlatBezierShape>();
    s->IsOpen = open;
    for (const auto& c : contours) {
        TFlatBezierSegList segs;
        const size_t n = open ? c.size() - 1 : c.size();
        for (size_t i = 0; i < n; ++i)
            segs.push_back(TFlatBezierSeg::CreateLine(c[i], c[(i + 1) % c.size()]));
        // Marks where a contour starts; Contours() counts these marks.
        segs[0]->IsFirst = true;
        s->AppendContour(segs, true);
    }
    return s;
}

// Every rectangle turns the same way, so an outline and a hole made with it start out with equal
// direction.
std::vector<TPointF> Rect(float l, float t, float r, float b) { return {{l, t}, {r, t}, {r, b}, {l, b}}; }

std::unique_ptr<TFlatBezierShape> SliceCircle(float cx, float cy, float r)
{
    // The usual handle length for a quarter circle drawn as one cubic curve, about 5.52 for r =
    // 10. The curve then stays far closer to the true circle than the 0.2 the test allows.
    const float k = 0.5522848f * r;
    TFlatBezierSegList segs;
    segs.push_back(TFlatBezierSeg::CreateCurve({cx + r, cy}, {cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r}));
    segs.push_back(TFlatBezierSeg::CreateCurve({cx, cy + r}, {cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy}));
    segs.push_back(TFlatBezierSeg::CreateCurve({cx - r, cy}, {cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r}));
    segs.push_back(TFlatBezierSeg::CreateCurve({cx, cy - r}, {cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy}));
    segs[0]->IsFirst = true;
    auto s = std::make_unique<TFlatBezierShape>();
    s->AppendContour(segs, true);
    return s;
}

int Contours(const TFlatBezierShape& s)
{
    int n = 0;
    // The first segment counts even without its mark; a shape with no segments has 0 contours.
    for (size_t i = 0; i < s.Segs().size(); ++i)
        n += i == 0 || s.Segs()[i]->IsFirst;
    return n;
}

void ExpectBounds(TFlatBezierShape& s, float l, float t, float r, float b)
{
    const TBounds2D B = s.GetBounds();
    EXPECT_NEAR(B.Min.X, l, kTol);
    EXPECT_NEAR(B.Min.Y, t, kTol);
    EXPECT_NEAR(B.Max.X, r, kTol);
    EXPECT_NEAR(B.Max.Y, b, kTol);
}

} // namespace

TEST(FlatSlice, CutAcrossARectangleGivesTwoHalves)
{
    auto rect = Poly({Rect(0, 0, 20, 10)});
    TFlatWelder w;
    // The cut passes 5 mm beyond the rectangle on both sides, so it crosses the outline twice and
    // can part it.
    auto r = w.SliceBzShape(rect.get(), {-5, 5}, {25, 5});
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->size(), 2u);
    // Either order: one above, one below the cut.
    TFlatBezierShape* lower = (*r)[0]->GetBounds().Min.Y < 1 ? (*r)[0].get() : (*r)[1].get();
    TFlatBezierShape* upper = lower == (*r)[0].get() ? (*r)[1].get() : (*r)[0].get();
    ExpectBounds(*lower, 0, 0, 20, 5);
    ExpectBounds(*upper, 0, 5, 20, 10);
    for (TFlatBezierShape* s : {lower, upper}) {
        EXPECT_EQ(Contours(*s), 1);
        // Four segments mean that the cut leaves no spare points on the shortened sides.
        EXPECT_EQ(s->Segs().size(), 4u);
        for (const auto& seg : s->Segs())
            EXPECT_TRUE(seg->IsLine);
    }
    EXPECT_EQ(rect->Segs().size(), 4u); // the input is not changed
}

TEST(FlatSlice, CutLengthLimit)
{
    auto rect = Poly({Rect(0, 0, 20, 10)});
    TFlatWelder w;
    // A cut of 0.9 mm is refused with null, as is a null shape. A cut that is carried out but
    // divides nothing gives a list with one shape instead, so callers can tell the two apart.
    EXPECT_EQ(w.SliceBzShape(rect.get(), {5, 5}, {5.9f, 5}), nullptr);
    EXPECT_EQ(w.SliceBzShape(nullptr, {-5, 5}, {25, 5}), nullptr);
    TFlatWelder w2;
    auto r = w2.SliceBzShape(rect.get(), {5, 5}, {6, 5}); // exactly 1 mm: carried out, cuts nothing
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->size(), 1u);
    ExpectBounds(*r->front(), 0, 0, 20, 10);
}

TEST(FlatSlice, CutEndingInsideLeavesTheShapeWhole)
{
    auto rect = Poly({Rect(0, 0, 20, 10)});
    // The cut ends inside, starts inside, and ends inside coming from the other side. It crosses
    // the outline once each time, which cannot separate anything.
    for (auto [a, b] : {std::pair{TPointF(-5, 5), TPointF(10, 5)}, std::pair{TPointF(10, 5), TPointF(25, 5)},
                        std::pair{TPointF(25, 5), TPointF(10, 5)}}) {
        TFlatWelder w;
        auto r = w.SliceBzShape(rect.get(), a, b);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->size(), 1u);
        ExpectBounds(*r->front(), 0, 0, 20, 10);
    }
}

TEST(FlatSlice, DiagonalCutOfACircleKeepsCurves)
{
    auto c = SliceCircle(0, 0, 10);
    TFlatWelder w;
    // The line y = x passes through the centre and cuts two of the four arcs in their middle, so
    // each half is made of one whole arc and two half arcs.
    auto r = w.SliceBzShape(c.get(), {-15, -15}, {15, 15});
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->size(), 2u);
    for (const auto& s : *r) {
        int curves = 0, lines = 0;
        for (const auto& seg : s->Segs()) {
            seg->IsLine ? ++lines : ++curves;
            // Start, middle and end of each segment: a curve must stay at radius 10, a line on y =
            // x.
            for (float t : {0.0f, 0.5f, 1.0f}) {
                const TPointF p = seg->Eval(t);
                if (!seg->IsLine)
                    EXPECT_NEAR(std::hypot(p.X, p.Y), 10, 0.2); // on the circle within the fit check
                else
                    EXPECT_NEAR(p.X, p.Y, 0.01); // along the cut
            }
        }
        EXPECT_GE(curves, 2);
        // The cut closes each half with a single straight segment.
        EXPECT_EQ(lines, 1);
    }
}

TEST(FlatSlice, HoleCutThroughAndHoleKept)
{
    // A square ring cut through its hole: two shapes running around the hole halves.
    {
        auto ring = Poly({Rect(0, 0, 30, 30), Rect(10, 10, 20, 20)});
        // Both contours turn the same way in the input; the self-weld gives the hole its opposite
        // direction before slicing.
        TFlatWelder pre;
        pre.AddBzShape(ring.get(), false);
        auto welded = pre.DoSelfWeld(); // outer positive, hole negative
        ASSERT_EQ(welded->size(), 1u);
        TFlatWelder w;
        auto r = w.SliceBzShape(welded->front().get(), {-5, 15}, {35, 15});
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->size(), 2u);
        for (const auto& s : *r) {
            EXPECT_EQ(Contours(*s), 1);
            // Three sides of the outline, three of the hole and two pieces of the cut, from x = 0
            // to 10 and from 20 to 30.
            EXPECT_EQ(s->Segs().size(), 8u); // U-shaped half
        }
    }
    // Cut below the hole: the lower part is a plain strip, the hole stays with the upper part.
    {
        auto ring = Poly({Rect(0, 0, 30, 30), Rect(10, 10, 20, 20)});
        TFlatWelder pre;
        pre.AddBzShape(ring.get(), false);
        auto welded = pre.DoSelfWeld();
        TFlatWelder w;
        auto r = w.SliceBzShape(welded->front().get(), {-5, 5}, {35, 5});
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->size(), 2u);
        int withHole = 0;
        // The hole spans y 10 to 20 and the cut runs at 5, so just one of the two shapes may have
        // a second contour.
        for (const auto& s : *r)
            withHole += Contours(*s) == 2;
        EXPECT_EQ(withHole, 1);
    }
}

TEST(FlatSlice, OpenPolylineIsCutIntoOpenPieces)
{
    // The zigzag meets y = 5 at x = 5, 15 and 25.
    auto zig = Poly({{{0, 0}, {10, 10}, {20, 0}, {30, 10}}}, true);
    TFlatWelder w;
    auto r = w.SliceBzShape(zig.get(), {-5, 5}, {35, 5});
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->size(), 4u); // three crossings: four pieces
    for (const auto& s : *r)
        EXPECT_TRUE(s->IsOpen);
}

TEST(FlatSlice, IntersectionPreTest)
{
    // The test sees the bounds, not the shape. A hit says that a cut is possible, not that it
    // divides: the cut inside and the one that ends inside are hits too.
    const TBounds2D B = MakeBoundsXY(0, 0, 20, 10);
    struct Case {
        TPointF a, b;
        bool hit;
    } cases[] = {
        {{-5, 5}, {25, 5}, true},    // across
        {{5, 2}, {15, 8}, true},     // inside
        {{-5, -5}, {-1, -1}, false}, // apart
        {{-5, 12}, {25, 12}, false}, // passes 2 mm above
        {{-5, -5}, {5, 5}, true},    // crosses an edge
        {{-3, 11}, {3, 15}, false},  // bounds apart
    };
    for (const auto& k : cases)
        EXPECT_EQ(TFlatWelder::SliceIntersectionTest(k.a, k.b, B), k.hit) << k.a.X << "," << k.a.Y;
}
