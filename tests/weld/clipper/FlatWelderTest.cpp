// The flat Bezier welder: flattening, rebuilding of curves and the boolean operations.
// Geometry is in millimetres; end points of rebuilt segments are compared within 1e-3 mm (one
// integer unit of the clipping grid), fitted curves within the welder's own 0.2 mm fit check.
#include "weld/clipper/ClipperFlatBezierUtils.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

constexpr float kFlatWelderK = 0.5522848f;

// A circle of four cubic quarters, counter-clockwise in a y-up frame.
std::unique_ptr<TFlatBezierShape> FlatCircle(float cx, float cy, float r, uint32_t col = 0xFF000000)
{
    const float k = kFlatWelderK * r;
    TFlatBezierSegList segs;
    segs.push_back(TFlatBezierSeg::CreateCurve({cx + r, cy}, {cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r}));
    segs.push_back(TFlatBezierSeg::CreateCurve({cx, cy + r}, {cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy}));
    segs.push_back(TFlatBezierSeg::CreateCurve({cx - r, cy}, {cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r}));
    segs.push_back(TFlatBezierSeg::CreateCurve({cx, cy - r}, {cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy}));
    segs[0]->IsFirst = true;
    auto s = std::make_unique<TFlatBezierShape>();
    s->Color = col;
    s->AppendContour(segs, true);
    return s;
}

TFlatBezierSegList SquareSegs(float l, float t, float r, float b, bool reverse = false)
{
    std::vector<TPointF> pts = {{l, t}, {r, t}, {r, b}, {l, b}};
    if (reverse)
        std::reverse(pts.begin(), pts.end());
    TFlatBezierSegList segs;
    for (size_t i = 0; i < 4; ++i)
        segs.push_back(TFlatBezierSeg::CreateLine(pts[i], pts[(i + 1) % 4]));
    segs[0]->IsFirst = true;
    return segs;
}

std::unique_ptr<TFlatBezierShape> Squares(std::initializer_list<std::array<float, 4>> rects, bool winding = false,
                                  uint32_t col = 0xFF000000)
{
    auto s = std::make_unique<TFlatBezierShape>();
    s->FillWinding = winding;
    s->Color = col;
    for (const auto& r : rects) {
        TFlatBezierSegList segs = SquareSegs(r[0], r[1], r[2], r[3]);
        s->AppendContour(segs, true);
    }
    return s;
}

int FlatWelderContours(const TFlatBezierShape& s)
{
    int n = 0;
    for (size_t i = 0; i < s.Segs().size(); ++i)
        if (i == 0 || s.Segs()[i]->IsFirst)
            ++n;
    return n;
}

bool FlatWelderNear(const TPointF& a, const TPointF& b, float eps)
{
    return std::fabs(a.X - b.X) <= eps && std::fabs(a.Y - b.Y) <= eps;
}

} // namespace

TEST(FlatWelder, FlatteningOfLinesAndCurves)
{
    TFlatWelder w;
    ASSERT_EQ(w.FlatSequece().size(), 1u); // entry 0 is empty
    EXPECT_EQ(w.FlatSequece()[0], nullptr);
    EXPECT_EQ(w.AddBzShape(nullptr, false), nullptr);

    auto line = std::make_unique<TFlatBezierShape>();
    TFlatBezierSegList segs;
    segs.push_back(TFlatBezierSeg::CreateLine({0, 0}, {10, 0}));
    line->AppendContour(segs, true);
    TFlatShape* fs = w.AddBzShape(std::move(line));
    ASSERT_EQ(fs->Count(), 1);
    ASSERT_EQ(fs->GetContours(0)->size(), 2u); // start and end point only
    EXPECT_EQ(fs->GetContours(0)->at(1)->T, 1.0f);
    EXPECT_EQ(fs->GetContours(0)->at(1)->Z, 2);
    EXPECT_EQ(fs->GetContours(1), nullptr);
    const TPaths64 paths = fs->BuildPaths(1000);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0][1], TPoint64(10000, 0));
    EXPECT_EQ(paths[0][1].Z, 2);

    // A straight cubic with its control points on its ends is still subdivided.
    auto straight = std::make_unique<TFlatBezierShape>();
    TFlatBezierSegList cs;
    cs.push_back(TFlatBezierSeg::CreateCurve({0, 0}, {0, 0}, {30, 0}, {30, 0}));
    straight->AppendContour(cs, true);
    TFlatShape* fc = w.AddBzShape(std::move(straight));
    EXPECT_GT(fc->GetContours(0)->size(), 3u);
    EXPECT_EQ(fc->GetContours(0)->back()->T, 1.0f);
    EXPECT_EQ(fc->GetContours(0)->back()->Pt, TPointF(30, 0));
    // Every flat point's Z is its index in the sequence.
    for (size_t i = 1; i < w.FlatSequece().size(); ++i)
        EXPECT_EQ(w.FlatSequece()[i]->Z, int64_t(i));
}

TEST(FlatWelder, SelfWeldedCircleComesBackAsFourCurves)
{
    TFlatWelder w;
    auto c = FlatCircle(20, 20, 10);
    std::vector<TPointF> ends;
    for (const auto& s : c->Segs())
        ends.push_back(s->Ptd);
    w.AddBzShape(std::move(c));
    auto result = w.DoSelfWeld();
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->size(), 1u);
    const TFlatBezierShape& s = *result->front();
    ASSERT_EQ(s.Segs().size(), 4u);
    EXPECT_TRUE(s.Segs()[0]->IsFirst);
    for (const auto& seg : s.Segs()) {
        EXPECT_FALSE(seg->IsLine);
        bool found = false;
        for (const auto& e : ends)
            found = found || FlatWelderNear(seg->Ptd, e, 1e-3f);
        EXPECT_TRUE(found) << seg->Ptd.X << "," << seg->Ptd.Y;
        // Mid point on the circle within the fit tolerance.
        const TPointF m = seg->Eval(0.5f);
        EXPECT_NEAR(std::hypot(m.X - 20, m.Y - 20), 10, 0.2);
    }
}

TEST(FlatWelder, TwoOverlappingCirclesWeldIntoOneContourOfArcs)
{
    TFlatWelder w;
    w.AddBzShape(FlatCircle(0, 0, 10));
    w.AddBzShape(FlatCircle(12, 0, 10));
    auto result = w.WeldAll();
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->size(), 1u);
    const TFlatBezierShape& s = *result->front();
    EXPECT_EQ(FlatWelderContours(s), 1);
    int curves = 0;
    for (const auto& seg : s.Segs()) {
        curves += !seg->IsLine;
        // Every point lies on one of the two circles (fit tolerance 0.2 mm).
        for (float t : {0.0f, 0.5f, 1.0f}) {
            const TPointF p = seg->Eval(t);
            const double d = std::min(std::fabs(std::hypot(p.X, p.Y) - 10), std::fabs(std::hypot(p.X - 12, p.Y) - 10));
            EXPECT_LT(d, 0.2);
        }
    }
    EXPECT_GE(curves, 6); // arcs of both circles, not a polygon
}

TEST(FlatWelder, TinyClosedResultsDisappear)
{
    struct Case {
        float side;
        bool kept;
    } cases[] = {{0.5f, true}, {0.49f, false}}; // 0.25 mm^2 is kept
    for (const auto& k : cases) {
        TFlatWelder w;
        w.AddBzShape(Squares({{0, 0, k.side, k.side}}));
        auto r = w.DoSelfWeld();
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->size(), 1u);
        EXPECT_EQ(r->front()->Segs().empty(), !k.kept) << k.side;
    }
}

TEST(FlatWelder, SliceReturnsInsideThenOutside)
{
    TFlatWelder w;
    w.AddBzShape(Squares({{0, 0, 20, 10}}));
    auto clip = Squares({{10, -5, 30, 15}});
    clip->IsClip = true;
    w.AddBzShape(std::move(clip));
    auto r = w.ClipEach(woSlice);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->size(), 2u);
    const TBounds2D inside = (*r)[0]->GetBounds(), outside = (*r)[1]->GetBounds();
    EXPECT_NEAR(inside.Min.X, 10, 1e-3);
    EXPECT_NEAR(inside.Max.X, 20, 1e-3);
    EXPECT_NEAR(outside.Min.X, 0, 1e-3);
    EXPECT_NEAR(outside.Max.X, 10, 1e-3);

    TFlatWelder none;
    none.AddBzShape(Squares({{0, 0, 20, 10}}));
    EXPECT_EQ(none.ClipEach(woIntersect), nullptr); // intersection with nothing
    auto punched = none.ClipEach(woPunchOut);
    ASSERT_NE(punched, nullptr);
    EXPECT_EQ(punched->size(), 1u);
}

TEST(FlatWelder, ColourLayersUniteOverlapsAndKeepDistantShapesApart)
{
    TFlatWelder w;
    w.AddBzShape(Squares({{0, 0, 10, 10}}, false, 0xFFFF0000));
    w.AddBzShape(Squares({{5, 5, 15, 15}}, false, 0xFFFF0000));
    w.AddBzShape(Squares({{50, 0, 60, 10}}, false, 0xFFFF0000));
    w.AddBzShape(Squares({{8, 8, 12, 12}}, false, 0xFF0000FF)); // blue on top cuts red away
    auto r = w.ColorLayerWeld(0x12345678);                      // a base colour no shape has
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->size(), 2u);
    const TFlatBezierShape& blue = *(*r)[0];
    const TFlatBezierShape& red = *(*r)[1];
    EXPECT_EQ(blue.Color, 0xFF0000FFu);
    EXPECT_EQ(red.Color, 0xFFFF0000u);
    EXPECT_EQ(FlatWelderContours(red), 3); // the united pair (with the blue hole) and the distant square
    EXPECT_EQ(FlatWelderContours(blue), 1);

    TFlatWelder b;
    b.AddBzShape(Squares({{0, 0, 10, 10}}, false, 0xFFFF0000));
    b.AddBzShape(Squares({{20, 0, 30, 10}}, false, 0xFF00FF00));
    auto withBase = b.ColorLayerWeld(0xFF00FF00);
    ASSERT_NE(withBase, nullptr);
    ASSERT_EQ(withBase->size(), 2u);
    EXPECT_EQ((*withBase)[0]->Color, 0xFF00FF00u); // the silhouette of everything
    EXPECT_EQ(FlatWelderContours(*(*withBase)[0]), 2);
    EXPECT_EQ((*withBase)[1]->Color, 0xFFFF0000u);
}

TEST(FlatWelder, HoleCoveredByAClipIsFilled)
{
    TFlatWelder w;
    w.AddBzShape(Squares({{0, 0, 40, 40}, {10, 10, 30, 30}})); // ring (even-odd)
    auto clip = Squares({{5, 5, 35, 35}});
    clip->IsClip = true;
    w.AddBzShape(std::move(clip));
    auto r = w.ClipHolesEach();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ(FlatWelderContours(*r->front()), 1);
    const TBounds2D b = r->front()->GetBounds();
    EXPECT_NEAR(b.Min.X, 0, 1e-3);
    EXPECT_NEAR(b.Max.X, 40, 1e-3);
}

TEST(FlatWelder, HoleFillUsesEachShapesOwnHoleDifferences)
{
    // Shape 1's hole is not covered (its difference keeps paths); shape 2's hole is covered. Shape 2
    // (three levels deep) keeps its outer and island apart: no union from shape 1's difference.
    TFlatWelder w;
    w.AddBzShape(Squares({{0, 0, 40, 40}, {10, 10, 30, 30}}));
    w.AddBzShape(Squares({{100, 0, 140, 40}, {105, 5, 135, 35}, {110, 10, 130, 30}}));
    auto clip = Squares({{104, 4, 136, 36}});
    clip->IsClip = true;
    w.AddBzShape(std::move(clip));
    auto r = w.ClipHolesEach();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ(FlatWelderContours(*(*r)[0]), 2); // ring kept with its hole
    EXPECT_EQ(FlatWelderContours(*(*r)[1]), 2); // outer and island
}

TEST(FlatWelder, OpenPathsWeldAsOpenShapes)
{
    TFlatWelder w;
    auto open = std::make_unique<TFlatBezierShape>();
    open->IsOpen = true;
    TFlatBezierSegList segs;
    segs.push_back(TFlatBezierSeg::CreateLine({-5, 5}, {25, 5}));
    open->AppendContour(segs, true);
    w.AddBzShape(std::move(open));
    w.AddBzShape(Squares({{0, 0, 10, 10}}));
    auto r = w.WeldAll();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->size(), 2u);
    EXPECT_FALSE((*r)[0]->IsOpen);
    EXPECT_TRUE((*r)[1]->IsOpen);
    EXPECT_EQ(FlatWelderContours(*(*r)[1]), 2); // the parts outside the square
}

TEST(FlatWelder, PathDataRoundTrip)
{
    TPathData pd;
    ASSERT_TRUE(pd.FromSvg("M 0,0 L 10,0 C 12,2 12,8 10,10 Z M 20,0 L 30,0 L 30,5"));
    int ref = 0;
    auto shape = TFlatBezierShape::CreateFromPathData(&pd, &ref);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->SrcRef, &ref);
    ASSERT_EQ(shape->Segs().size(), 5u); // line, curve, closing line, two lines
    EXPECT_TRUE(shape->Segs()[0]->IsFirst);
    EXPECT_FALSE(shape->Segs()[1]->IsLine);
    EXPECT_TRUE(shape->Segs()[2]->IsLine);
    EXPECT_EQ(shape->Segs()[2]->Ptd, TPointF(0, 0));
    EXPECT_TRUE(shape->Segs()[3]->IsFirst);
    EXPECT_EQ(shape->Segs()[3]->Parent, shape.get());
    auto back = BzSegsToPathData(shape->Segs(), false);
    EXPECT_EQ(back->ToSvg(), TPathData(*back).ToSvg());
    EXPECT_EQ(back->Count(), 1 + 1 + 3 + 1 + 1 + 1 + 1);
    auto closed = BzSegsToPathData(shape->Segs(), true);
    EXPECT_EQ(closed->Points(closed->Count() - 1).Kind, TPathPointKind::Close);
    EXPECT_EQ(BzSegsToPathData(TFlatBezierSegList{}, true), nullptr);
    TPathData one;
    one.MoveTo({0, 0});
    EXPECT_EQ(PathDataToBzShape(&one, nullptr), nullptr);
}

TEST(FlatWelder, SegmentMathematics)
{
    auto line = TFlatBezierSeg::CreateLine({0, 0}, {3, 0});
    EXPECT_FLOAT_EQ(line->Ptb.X, 1.0f); // a third of the way
    EXPECT_FLOAT_EQ(line->Ptc.X, 2.0f);
    EXPECT_EQ(line->Eval(0.5f), TPointF(1.5f, 0));
    auto c = TFlatBezierSeg::CreateCurve({0, 0}, {0, 10}, {10, 10}, {10, 0});
    EXPECT_EQ(c->Eval(0), TPointF(0, 0));
    EXPECT_EQ(c->Eval(1), TPointF(10, 0));
    const TPointF mid = c->Eval(0.5f);
    float d = 0;
    const float t = c->ClosestT(TPointF(mid.X, mid.Y + 0.05f), 0, 1, 1e-6f, d);
    EXPECT_NEAR(t, 0.5, 1e-3);
    EXPECT_LT(d, 0.01f);
    float dl = 0;
    line->ClosestT({1, 1}, 0, 1, 0, dl);
    EXPECT_EQ(dl, 2147483648.0f);
    auto clone = c->Clone();
    EXPECT_EQ(clone->Ptc, c->Ptc);
    EXPECT_FALSE(clone->IsLine);

    auto shape = FlatCircle(0, 0, 10);
    IMatrix m = TMatrixObj::Create(2.0f, 2.0f, 5.0f, 0.0f);
    shape->Transform(m);
    const TBounds2D b = shape->GetBounds();
    EXPECT_NEAR(b.Min.X, -15, 1e-4);
    EXPECT_NEAR(b.Max.X, 25, 1e-4);
    auto copy = TFlatBezierShape::Clone(shape.get());
    EXPECT_EQ(copy->Segs()[0]->Parent, copy.get());
    EXPECT_EQ(TFlatBezierShape::Clone(nullptr), nullptr);
}

TEST(FlatWelder, RunWithAFarAnchorFallsBackToLines)
{
    // The start vertex of a flattened circle moved 1 mm off the curve (as a vertex the clipper made):
    // the runs next to it cannot be refitted.
    for (bool fallback : {true, false}) {
        TFlatWelder w;
        w.SetFallBackToLines(fallback);
        TFlatShape* fs = w.AddBzShape(FlatCircle(20, 20, 10));
        TPath64 path = fs->BuildPaths(1000).front();
        const size_t n = path.size();
        path[0] = TPoint64(path[0].X + 1000, path[0].Y, -1);
        path.pop_back(); // the last vertex repeats the first
        auto segs = w.UnFlattenPath(path, true);
        ASSERT_NE(segs, nullptr);
        int curves = 0, lines = 0;
        for (const auto& s : *segs)
            s->IsLine ? ++lines : ++curves;
        EXPECT_EQ(curves, 2) << fallback; // the two quarters away from the moved vertex
        if (fallback)
            EXPECT_GT(size_t(lines), n / 2 - 4); // lines through every vertex of both runs
        else
            EXPECT_EQ(lines, 0);
    }
}

TEST(FlatWelder, OpenPathEndingInsideACurveKeepsItsTail)
{
    // An open result path that ends on an inner flat point of a curve (the clipper cut it exactly at
    // a flattening vertex): the last run is rebuilt up to that vertex instead of being dropped.
    TFlatWelder w;
    auto open = std::make_unique<TFlatBezierShape>();
    open->IsOpen = true;
    TFlatBezierSegList segs;
    segs.push_back(TFlatBezierSeg::CreateLine({-10, 0}, {0, 0}));
    segs.push_back(TFlatBezierSeg::CreateCurve({0, 0}, {0, 10}, {10, 10}, {10, 0}));
    open->AppendContour(segs, true);
    TFlatShape* fs = w.AddBzShape(std::move(open));
    TPath64 path = fs->BuildPaths(1000).front();
    const size_t cut = path.size() * 3 / 4; // an inner vertex of the curve
    path.resize(cut + 1);
    const TFlatPt* last = w.FlatSequece()[size_t(path.back().Z)];
    ASSERT_GT(last->T, 0.0f);
    ASSERT_LT(last->T, 1.0f);
    auto out = w.UnFlattenPath(path, false);
    ASSERT_NE(out, nullptr);
    ASSERT_FALSE(out->empty());
    EXPECT_TRUE(FlatWelderNear(out->front()->Pta, TPointF(-10, 0), 1e-3f));
    // The rebuilt path reaches the last vertex; the curved part stays a curve on the source.
    EXPECT_TRUE(FlatWelderNear(out->back()->Ptd, last->Pt, 1e-3f));
    int curves = 0;
    for (const auto& s : *out) {
        if (s->IsLine)
            continue;
        ++curves;
        const TPointF m = s->Eval(0.5f);
        float d = 0;
        const TFlatBezierSeg& src = *w.BzShapes().front()->Segs()[1];
        src.ClosestT(m, 0, 1, 1e-8f, d);
        EXPECT_LT(d, 0.04f); // within the fit check of 0.2 mm
    }
    EXPECT_GE(curves, 1);
}

TEST(FlatWelder, ClosedPathOfInnerCurveVerticesOnlyIsKept)
{
    // A closed result path whose every vertex lies inside one curve (the curve's ends were cut
    // away): the contour still comes back complete, closed from its first vertex to its first vertex.
    TFlatWelder w;
    auto shape = std::make_unique<TFlatBezierShape>();
    TFlatBezierSegList segs;
    segs.push_back(TFlatBezierSeg::CreateCurve({0, 0}, {0, 20}, {20, 20}, {20, 0}));
    segs.push_back(TFlatBezierSeg::CreateLine({20, 0}, {0, 0}));
    shape->AppendContour(segs, true);
    TFlatShape* fs = w.AddBzShape(std::move(shape));
    const TPaths64 flat = fs->BuildPaths(1000);
    TPath64 path;
    for (const TPoint64& v : flat.front()) {
        const TFlatPt* fp = w.FlatSequece()[size_t(v.Z)];
        if (!fp->Seg->IsLine && fp->T > 0.05f && fp->T < 0.95f)
            path.push_back(v);
    }
    ASSERT_GT(path.size(), 8u);
    ASSERT_GT(std::fabs(Area(path)), 0.25e6);
    auto out = w.UnFlattenPath(path, true);
    ASSERT_NE(out, nullptr);
    ASSERT_FALSE(out->empty());
    const TPointF first = w.FlatSequece()[size_t(path.front().Z)]->Pt;
    EXPECT_TRUE(FlatWelderNear(out->front()->Pta, first, 1e-3f));
    EXPECT_TRUE(FlatWelderNear(out->back()->Ptd, first, 1e-3f));
    for (size_t i = 1; i < out->size(); ++i)
        EXPECT_TRUE(FlatWelderNear((*out)[i - 1]->Ptd, (*out)[i]->Pta, 1e-3f)) << i;
}

TEST(FlatWelder, OperationsOfAnEmptyWelderGiveNothing)
{
    TFlatWelder w;
    EXPECT_EQ(w.WeldAll(), nullptr);
    EXPECT_EQ(w.DoSelfWeld(), nullptr);
    EXPECT_EQ(w.ClipEach(woIntersect), nullptr);
    EXPECT_EQ(w.ClipHolesEach(), nullptr);
    EXPECT_EQ(w.ColorLayerWeld(0), nullptr);
    // A list given, even an empty one, gives a list from the self-weld.
    const TFlatShapeList none;
    auto r = w.DoSelfWeld(&none);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->empty());
}
