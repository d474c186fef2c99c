// The rational-quadratic segment: construction rules on the grid, evaluation, grid mapping,
// splitting and sub-segments, chains, intersections and offsets.
#include "support/Near.h"
#include "weld/qrseg/QRSegClass.h"
#include "platform/Exceptions.h"
#include <cmath>
#include <gtest/gtest.h>

using corvane::test::Near;
using namespace qrseg;

namespace {

TEST(QRSegment, GridRuleTurnsNearChordCurvesIntoLines)
{
    // Chord of 100000 grid units; the control point stands off the chord's middle.
    const TPointF A{1000, 1000}, C{101000, 1000};
    auto line = TQRSegment::CreateQSpline(A, {51000, 1000 + 127}, C, 1, 1);
    EXPECT_TRUE(line->IsLine());
    EXPECT_EQ(line->CurvePt(), TPointF(51000, 1000));
    auto curve = TQRSegment::CreateQSpline(A, {51000, 1000 + 129}, C, 1, 1);
    EXPECT_FALSE(curve->IsLine());
    EXPECT_FALSE(curve->IsDegen());
}

TEST(QRSegment, ZeroWeightGivesLineThroughChordMidpoint)
{
    auto s = TQRSegment::CreateQSpline({0, 0}, {50, 80}, {100, 20}, 1, 0);
    EXPECT_TRUE(s->IsLine());
    EXPECT_EQ(s->CurvePt(), TPointF(50, 10));
    EXPECT_EQ(s->Weight(), 0.0f);
}

TEST(QRSegment, ToleranceZeroKeepsTinyCurvesAndReverseCopyStaysCurve)
{
    auto s = TQRSegment::CreateQSpline({0, 0}, {0.5f, 0.5f}, {1, 0}, 0, 1);
    EXPECT_FALSE(s->IsLine());
    EXPECT_FALSE(s->IsDegen());
    auto r = s->ReverseCopy();
    EXPECT_FALSE(r->IsLine());
    EXPECT_FALSE(r->IsDegen());
    EXPECT_EQ(r->StartPt(), TPointF(1, 0));
    // A line under one grid unit is degenerate at tolerance 1.
    auto l = TQRSegment::CreateLine({0, 0}, {0.5f, 0.5f}, 1);
    EXPECT_TRUE(l->IsDegen());
}

TEST(QRSegment, EvaluationAndMeasures)
{
    // Quarter circle of radius 1000 as a conic (weight cos 45 degrees); exact within float rounding.
    const float w = float(std::sqrt(0.5));
    auto q = TQRSegment::CreateQSpline({1000, 0}, {1000, 1000}, {0, 1000}, 0, w);
    const TPointF m = q->Eval(0.5f);
    EXPECT_TRUE(Near(std::hypot(m.X, m.Y), 1000, 0.01));
    EXPECT_TRUE(Near(q->GetLength(), 1000 * M_PI / 2, 0.05));
    // Signed area of the closed quarter disc (two radii plus the arc), counter-clockwise.
    auto r1 = TQRSegment::CreateLine({0, 1000}, {0, 0}, 0);
    auto r2 = TQRSegment::CreateLine({0, 0}, {1000, 0}, 0);
    EXPECT_TRUE(Near(double(q->SignedArea()) + r1->SignedArea() + r2->SignedArea(), M_PI * 1e6 / 4,
                     10.0)); // the conic area term is table based
    // A positive offset lies to the right of travel (y up): outwards on this counter-clockwise arc.
    const TPointF o = q->EvalOffset(0.5f, 10);
    EXPECT_TRUE(Near(std::hypot(o.X, o.Y), 1010, 0.01));
    // Suggested split: 0.5 for lines, clamped for very unequal legs.
    EXPECT_EQ(r1->GetSuggestedSplitPt(), 0.5f);
    auto lop = TQRSegment::CreateQSpline({0, 0}, {10000, 0}, {10000, 1}, 0, 1);
    EXPECT_EQ(lop->GetSuggestedSplitPt(), 0.97f);
}

TEST(QRSegment, FlattenMapsBoundsOntoTheGridAndBack)
{
    const TBounds2D W{{10, 20}, {210, 120}}; // width 200, height 100
    auto s = TQRSegment::CreateQSpline({10, 20}, {110, 120}, {210, 20}, 0, 1);
    const double scale = s->Flatten(W);
    EXPECT_DOUBLE_EQ(scale, 83886.08);
    EXPECT_EQ(s->StartPt(), TPointF(0, 0));
    EXPECT_EQ(s->Endpt(), TPointF(16777216, 0));
    EXPECT_EQ(s->CurvePt(), TPointF(8388608, 8388608));
    s->UnFlatten(W);
    // One grid unit is 200 / 2^24 world units.
    EXPECT_TRUE(Near(s->CurvePt(), {110, 120}, 200.0 / 16777216));
    EXPECT_TRUE(Near(s->Endpt(), {210, 20}, 200.0 / 16777216));
}

TEST(QRSegment, SplitChildrenFollowTheParameters)
{
    auto s = TQRSegment::CreateLine({0, 0}, {10000, 0}, 1);
    auto prev = TQRSegment::CreateLine({0, -5000}, {0, 0}, 1);
    s->FPrev = prev.get();
    EXPECT_EQ(s->AddSplitChild(0, {0, 0}), prev.get());
    EXPECT_EQ(s->AddSplitChild(1, {10000, 0}), s.get());
    TQRSegment* c1 = s->AddSplitChild(0.25f, {2500, 0});
    EXPECT_EQ(s->AddSplitChild(0.25f, {2500, 0}), c1);
    TQRSegment* c2 = s->AddSplitChild(1, {10000, 0});
    EXPECT_EQ(c1->StartPt(), TPointF(0, 0));
    EXPECT_EQ(c2->StartPt(), TPointF(2500, 0));
    EXPECT_EQ(c1->Next(), c2);
    EXPECT_EQ(c1->Prev(), prev.get());
    EXPECT_EQ(s->FFirstSub, c1);
    EXPECT_EQ(s->FLastSub, c2);
    s->ReleaseSubSegs(true);
    EXPECT_EQ(s->FFirstSub, nullptr);
    EXPECT_EQ(prev->Next(), s.get());
}

// A crossing's point is given as the other curve found it, which may lie a unit off this one. The
// piece ending there ends on this curve whether it is kept as a curve or, being short, as a line:
// an extra crossing just before it must not move the end.
TEST(QRSegment, SplitPieceEndsOnItsOwnCurveAsLineOrCurve)
{
    const float r = 204800, w = float(M_SQRT1_2);
    auto make = [&] { return TQRSegment::CreateQSpline({r, 0}, {r, r}, {0, r}, 1, w); };
    const float tb = 0.6f, td = 0.59f;
    auto whole = make(), cut = make();
    const TPointF onCurve = whole->Eval(tb), given{onCurve.X + 2, onCurve.Y - 1};
    TQRSegment* long_piece = whole->AddSplitChild(tb, given);
    cut->AddSplitChild(td, cut->Eval(td));
    TQRSegment* short_piece = cut->AddSplitChild(tb, given);
    ASSERT_FALSE(long_piece->IsLine());
    ASSERT_TRUE(short_piece->IsLine());
    EXPECT_EQ(long_piece->Endpt(), onCurve);
    EXPECT_EQ(short_piece->Endpt(), onCurve);
    whole->ReleaseSubSegs(true);
    cut->ReleaseSubSegs(true);
}

TEST(QRSegment, ChainsDumpReverseAndDropDegenerates)
{
    EXPECT_TRUE(TQRSegment::DumpLinkedSegsToList(nullptr).empty());
    TSegPtrs ring;
    const TPointF p[4] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    for (int i = 0; i < 4; ++i)
        ring.push_back(TQRSegment::CreateLine(p[i], p[(i + 1) % 4], 1).release());
    for (int i = 0; i < 4; ++i) {
        ring[size_t(i)]->FNext = ring[size_t((i + 1) % 4)];
        ring[size_t((i + 1) % 4)]->FPrev = ring[size_t(i)];
    }
    EXPECT_TRUE(TQRSegment::IsClosedLoop(ring[2]));
    const TSegPtrs d = TQRSegment::DumpLinkedSegsToList(ring[2]);
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0], ring[2]);
    // A degenerate piece inside the ring goes; the neighbours join.
    ring[1]->ShrinkToDegenPt({1000, 0});
    TQRSegment* first = TQRSegment::DeleteDegenSegs(ring[1]);
    EXPECT_EQ(first, ring[2]);
    EXPECT_EQ(ring[0]->Next(), ring[2]);
    TQRSegment::FreeLinkedSegs(ring[0]);
}

TEST(QRSegment, IntersectionsOfLinesAndCurves)
{
    // Crossing lines well inside both.
    auto a = TQRSegment::CreateLine({0, 0}, {10000, 10000}, 1);
    auto b = TQRSegment::CreateLine({0, 10000}, {10000, 0}, 1);
    auto L = a->BuildIntersectionList(b.get(), true);
    ASSERT_EQ(L->size(), 1u);
    EXPECT_TRUE(Near((*L)[0]->GetIntersectionPt(), {5000, 5000}, 0.5));
    // Collinear lines overlapping end to end give the two contacts only.
    auto c = TQRSegment::CreateLine({0, 0}, {10000, 0}, 1);
    auto d = TQRSegment::CreateLine({2000, 0}, {8000, 0}, 1);
    auto L2 = c->BuildIntersectionList(d.get(), true);
    EXPECT_EQ(L2->size(), 2u);
    // Identical segments: no items, both overlap counts up.
    auto e = TQRSegment::CreateLine({0, 0}, {10000, 0}, 1);
    auto L3 = c->BuildIntersectionList(e.get(), true);
    EXPECT_TRUE(L3->empty());
    EXPECT_EQ(c->FOverlapCount, 1);
    EXPECT_EQ(e->FOverlapCount, 1);
    // A curve crossed by a horizontal line twice.
    auto arc = TQRSegment::CreateQSpline({0, 0}, {5000, 10000}, {10000, 0}, 1, 1);
    auto cut = TQRSegment::CreateLine({-1000, 2000}, {11000, 2000}, 1);
    auto L4 = arc->BuildIntersectionList(cut.get(), true);
    ASSERT_EQ(L4->size(), 2u);
    for (auto& p : *L4)
        EXPECT_TRUE(Near(p->GetIntersectionPt().Y, 2000, 1.0));
    // Two parabolas crossing twice.
    auto arc2 = TQRSegment::CreateQSpline({0, 4000}, {5000, -6000}, {10000, 4000}, 1, 1);
    auto L5 = arc->BuildIntersectionList(arc2.get(), true);
    EXPECT_EQ(L5->size(), 2u);
    EXPECT_EQ(a->BuildIntersectionList(nullptr, true), nullptr);
}

// Curves whose control triangles keep apart have no contact; curves a little under the snap
// distance apart (triangles 100 units apart along x) still touch.
TEST(QRSegment, CurvesApartAndCurvesJustTouching)
{
    const float w = float(M_SQRT1_2);
    auto a = TQRSegment::CreateQSpline({0, 0}, {100000, 0}, {100000, 100000}, 1, w);
    auto near = TQRSegment::CreateQSpline({100100, 100000}, {200000, 100000}, {200000, 200000}, 1, w);
    auto L = a->BuildIntersectionList(near.get(), true);
    ASSERT_EQ(L->size(), 1u);
    EXPECT_EQ((*L)[0]->T1, 1);
    EXPECT_EQ((*L)[0]->T2, 0);
    // the same curve moved 2000 units off, its box still overlapping a's
    auto apart = TQRSegment::CreateQSpline({102000, 50000}, {202000, 50000}, {202000, 150000}, 1, w);
    EXPECT_TRUE(a->BuildIntersectionList(apart.get(), true)->empty());
    // quarter circles about opposite corners of a square cross once, inside both
    auto cross = TQRSegment::CreateQSpline({0, 100000}, {0, 0}, {100000, 0}, 1, w);
    auto C = a->BuildIntersectionList(cross.get(), true);
    ASSERT_EQ(C->size(), 1u);
    EXPECT_GT((*C)[0]->T1, 0);
    EXPECT_LT((*C)[0]->T1, 1);
}

TEST(QRSegment, RayAndClosestPoint)
{
    auto l = TQRSegment::CreateLine({0, 0}, {1000, 0}, 1);
    double t1, t2;
    EXPECT_FALSE(l->IntersectRay({2000, -10}, {2000, 10}, t1, t2)); // misses the segment Pt1-Pt2
    EXPECT_TRUE(l->IntersectRay({500, -10}, {500, 10}, t1, t2));
    EXPECT_DOUBLE_EQ(t1, 0.5);
    // A point exactly 128 units from a line: rejected (strict), a curve accepts equality.
    EXPECT_EQ(l->GetClosestTValue({500, 128}, SnapDist2), -1.0f);
    EXPECT_TRUE(Near(l->GetClosestTValue({500, 127}, SnapDist2), 0.5, 1e-6));
    auto arc = TQRSegment::CreateQSpline({0, 0}, {5000, 10000}, {10000, 0}, 1, 1);
    const float t = arc->GetClosestTValue({5000, 5100}, SnapDist2);
    EXPECT_TRUE(Near(t, 0.5, 1e-4));
}

TEST(QRSegment, OffsetsAndCorners)
{
    auto l = TQRSegment::CreateLine({0, 0}, {1000, 0}, 1);
    auto L = l->BuildOffsetSegList(10, 1, 1, false);
    ASSERT_EQ(L->Count(), 1);
    EXPECT_EQ((*L)[0]->StartPt(), TPointF(0, -10));
    EXPECT_EQ((*L)[0]->Endpt(), TPointF(1000, -10));
    // Quarter circle offset outwards stays within 1 unit of the true offset circle.
    const float w = float(std::sqrt(0.5));
    auto q = TQRSegment::CreateQSpline({100000, 0}, {100000, 100000}, {0, 100000}, 1, w);
    auto Lo = q->BuildOffsetSegList(5000, 1, 1, false);
    ASSERT_GE(Lo->Count(), 1);
    for (TQRSegment* s : Lo->Items)
        for (float t : {0.f, 0.3f, 0.7f, 1.f}) {
            const TPointF p = s->Eval(t);
            EXPECT_TRUE(Near(std::hypot(p.X, p.Y), 105000, 1.5));
        }
    // Offset towards the centre by more than the radius: one bridge line flagged -1.
    auto arc = TQRSegment::CreateQSpline({1000, 0}, {1000, 1000}, {0, 1000}, 1, w);
    auto Lb = arc->BuildOffsetSegList(-2000, 1, 1, false);
    ASSERT_EQ(Lb->Count(), 1);
    EXPECT_TRUE((*Lb)[0]->IsLine());
    EXPECT_EQ((*Lb)[0]->FFlag, -1);
    // Arc pieces: sweep 3 pi / 4 gives two, slightly less one, zero none.
    EXPECT_EQ(TQRSegment::ApproximateArc({0, 0}, 3 * M_PI / 4, 0, 1000, 1, 1)->Count(), 2);
    EXPECT_EQ(TQRSegment::ApproximateArc({0, 0}, 3 * M_PI / 4 - 0.01, 0, 1000, 1, 1)->Count(), 1);
    EXPECT_EQ(TQRSegment::ApproximateArc({0, 0}, 0, 0, 1000, 1, 1)->Count(), 0);
    EXPECT_TRUE(Near(TQRSegment::GetBluntCornerOffshoot(float(M_PI), 7), 7, 1e-6));
    EXPECT_EQ(TQRSegment::GetBluntCornerOffshoot(0, 7), 0.0f);
}

} // namespace

namespace {

TEST(QRSegment, MovingAnEndFarTurnsACurveIntoALine)
{
    auto s = TQRSegment::CreateQSpline({0, 0}, {5000, 5000}, {10000, 0}, 1, 1);
    // End leg |dx| + |dy| = 10000; a move of 600 with ratio 20 exceeds it.
    s->SnapEndPtTo(10000, 600, 20);
    EXPECT_TRUE(s->IsLine());
    auto c = TQRSegment::CreateQSpline({0, 0}, {5000, 5000}, {10000, 0}, 1, 1);
    c->SnapEndPtTo(10000, 400, 20);
    EXPECT_FALSE(c->IsLine());
    EXPECT_EQ(c->Endpt(), TPointF(10000, 400));
}

TEST(QRSegment, ExitAngleOfAReversalIsPlusOrMinusPi)
{
    auto in = TQRSegment::CreateLine({0, 0}, {1000, 0}, 1);
    auto back = TQRSegment::CreateQSpline({1000, 0}, {0, 0.0f}, {0, 500}, 0, 1);
    const float a = back->GetSegExitAngle(in.get(), 0);
    EXPECT_NEAR(std::fabs(a), M_PI, 1e-6);
    auto turn = TQRSegment::CreateLine({1000, 0}, {1000, 1000}, 1);
    EXPECT_NEAR(turn->GetSegExitAngle(in.get(), 0), M_PI / 2, 1e-6);
}

TEST(QRSegment, TouchingContoursDoNotChangeWindings)
{
    // Two chains meeting at J = (1000, 1000) and both turning back the way they came in.
    auto a1 = TQRSegment::CreateLine({0, 0}, {1000, 1000}, 1);
    auto a2 = TQRSegment::CreateLine({1000, 1000}, {2000, 0}, 1);
    auto b1 = TQRSegment::CreateLine({0, 3000}, {1000, 1000}, 1);
    auto b2 = TQRSegment::CreateLine({1000, 1000}, {2000, 3000}, 1);
    a1->FNext = a2.get();
    a2->FPrev = a1.get();
    b1->FNext = b2.get();
    b2->FPrev = b1.get();
    EXPECT_FALSE(TQRSegment::SegCrossoverCounts(a1.get(), b1.get()));
    EXPECT_EQ(a2->FWindingDelta, 0);
    EXPECT_EQ(b2->FWindingDelta, 0);
    // Crossing chains get opposite changes of 2.
    auto c1 = TQRSegment::CreateLine({0, 2000}, {1000, 1000}, 1);
    auto c2 = TQRSegment::CreateLine({1000, 1000}, {2000, 0}, 1);
    auto d1 = TQRSegment::CreateLine({0, 0}, {1000, 1000}, 1);
    auto d2 = TQRSegment::CreateLine({1000, 1000}, {2000, 2000}, 1);
    c1->FNext = c2.get();
    c2->FPrev = c1.get();
    d1->FNext = d2.get();
    d2->FPrev = d1.get();
    EXPECT_TRUE(TQRSegment::SegCrossoverCounts(c1.get(), d1.get()));
    EXPECT_EQ(std::abs(c2->FWindingDelta), 2);
    EXPECT_EQ(c2->FWindingDelta, -d2->FWindingDelta);
}

TEST(QRSegment, ShallowCrossingIsClassifiedAsCrossing)
{
    // Chain e runs along +x through J = (10000, 0); chain f crosses it at 30 degrees from below,
    // and chain g comes in the same way but turns back below: a crossing and a touch.
    const TPointF J{10000, 0};
    auto e1 = TQRSegment::CreateLine({0, 0}, J, 1);
    auto e2 = TQRSegment::CreateLine(J, {20000, 0}, 1);
    auto f1 = TQRSegment::CreateLine({10000 - 8660, -5000}, J, 1);
    auto f2 = TQRSegment::CreateLine(J, {10000 + 8660, 5000}, 1);
    auto g2 = TQRSegment::CreateLine(J, {10000 + 8660, -5000}, 1);
    e1->FNext = e2.get();
    e2->FPrev = e1.get();
    f1->FNext = f2.get();
    f2->FPrev = f1.get();
    EXPECT_TRUE(TQRSegment::SegCrossoverCounts(e1.get(), f1.get()));
    EXPECT_EQ(e2->FWindingDelta, -f2->FWindingDelta);
    EXPECT_EQ(std::abs(e2->FWindingDelta), 2);
    e2->FWindingDelta = 0;
    f1->FNext = g2.get();
    g2->FPrev = f1.get();
    EXPECT_FALSE(TQRSegment::SegCrossoverCounts(e1.get(), f1.get()));
    EXPECT_EQ(e2->FWindingDelta, 0);
    EXPECT_EQ(g2->FWindingDelta, 0);
}

} // namespace
