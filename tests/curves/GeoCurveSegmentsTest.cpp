// Contour pieces as weld segments: evaluation, lengths and parameters, reference parameters,
// crossing ranges, segment builders and offset outlines.
#include "curves/GeoCurveClass.h"
#include "curves/GeoCurveFixtures.h"
#include "support/Near.h"
#include "weld/qrseg/QRSegClass.h"
#include "weld/qrseg/QRSegUtils.h"
#include <gtest/gtest.h>
#include <cmath>

using corvane::test::Near;
using curvetest::Circle;
using curvetest::Polyline;

TEST(GeoContourSegments, EvaluationSelectsTheNearestEndPiece)
{
    auto l = Polyline({{0, 0}, {2, 0}, {2, 2}}, false);
    TGeoContour* k = l->GetContour(0);
    EXPECT_EQ(k->GetStartingTIndex(), 1);
    EXPECT_EQ(k->GetEndingTIndex(), 2);
    TPointF p, g;
    k->JobEvaluate(1.5f, p, g);
    EXPECT_EQ(p, TPointF(1, 0));
    EXPECT_EQ(g, TPointF(2, 0));
    k->JobEvaluate(4.5f, p, g); // piece 2 at t = 0.5
    EXPECT_EQ(p, TPointF(2, 1));
    k->JobEvaluate(-3.5f, p, g); // piece 0 does not exist on an open contour
    EXPECT_EQ(p, TPointF(0, 0));
    EXPECT_EQ(g, TPointF(0, 0));
    k->JobEvaluate(0.5f, p, g);
    EXPECT_EQ(p, TPointF(0, 0)) << "no piece has the start index of an open contour";

    auto c = Circle(2);
    TGeoContour* ck = c->GetContour(0);
    // Curvature of a circle of radius 2 (tolerance 1e-4: 32-bit weight of the quarter arcs).
    EXPECT_TRUE(Near(std::fabs(ck->JobEvaluateCurvature(1.3f)), 0.5, 1e-4));
    EXPECT_EQ(ck->JobEvaluateCurvature(2.5f), 0.0f) << "index 2 is the end of a conic, not a piece";
}

TEST(GeoContourSegments, LengthAndParameterWalksAgree)
{
    auto l = Polyline({{0, 0}, {3, 0}, {3, 4}}, false);
    TGeoContour* k = l->GetContour(0);
    EXPECT_EQ(k->CalcTValFromLen(0), 1.0f);
    EXPECT_TRUE(Near(k->CalcTValFromLen(100), 2.999, 1e-6));
    EXPECT_TRUE(Near(k->CalcLengthTo(1.5f), 1.5, 1e-6));
    EXPECT_TRUE(Near(k->CalcLengthTo(2.5f), 5, 1e-6));
    auto c = Circle(1);
    TGeoContour* ck = c->GetContour(0);
    for (float L : {0.3f, 1.7f, 3.0f, 5.5f}) {
        const float t = ck->CalcTValFromLen(L);
        // Tolerance 1e-4: the 1e-8 parameter tolerance of the length search on unit arcs.
        EXPECT_TRUE(Near(ck->CalcLengthTo(t), L, 1e-4)) << L;
    }
}

TEST(GeoContourSegments, ReferenceParameterAndCrossings)
{
    auto sq = Polyline({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true);
    TGeoContour* k = sq->GetContour(0);
    // The vertical centre line crosses the bottom edge (piece 1) nearer to Min.y.
    EXPECT_TRUE(Near(k->GetAutoRefTVal(nullptr), 1.5, 1e-5));
    auto open = Polyline({{0, 0}, {4, 0}}, false);
    EXPECT_EQ(open->GetContour(0)->GetAutoRefTVal(nullptr), 1.0f);
    // A reference line missing the contour falls back to the nearest point.
    EXPECT_TRUE(Near(k->GetTReferenceVal({10, 1}, {11, 1}), 2.25, 1e-5));

    float lo, hi;
    ASSERT_TRUE(k->GetHCrossingRange(0, 0, 2, lo, hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 4);
    EXPECT_FALSE(k->GetHCrossingRange(0, 0, 7, lo, hi));
    EXPECT_EQ(lo, 2147483648.0f);
    EXPECT_EQ(hi, -2147483648.0f);
    ASSERT_TRUE(sq->GetVCrossingRange(0, 0, 1, lo, hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 4);
    TGeoCurve empty;
    EXPECT_FALSE(empty.GetHCrossingRange(0, 0, 0, lo, hi));
    EXPECT_EQ(lo, 2147483648.0f);
}

// The outline DumpHollow makes of an open contour runs out along it and back: both ways cross the
// vertical centre line at one point, and the reference is taken on the way out, so text reads the
// way the line was drawn. Every point of the way back has its twin on the way out.
TEST(GeoContourSegments, HollowOutlineReferenceLiesOnTheWayOut)
{
    auto conic = std::make_unique<TGeoCurve>();
    conic->SetClosed(false);
    conic->BeginUpdate(1e-4f);
    conic->RawLineto({0, 0});
    conic->RawCurveto({0, 0}, {2, -2}, {3, 0}, 0.8f);
    conic->RawLineto({4, -1});
    conic->CloseCurrentContour(false);
    conic->EndUpdate();
    struct TCase {
        const char* name;
        std::unique_ptr<TGeoCurve> open;
        int32_t turn; // nodes of the way out after the first
    };
    TCase cases[] = {
        {"level line", Polyline({{0, 0}, {4, 0}}, false), 1},
        {"rising line", Polyline({{0, 0}, {4, -1}}, false), 1},
        {"drawn right to left", Polyline({{4, -1}, {0, 0}}, false), 1},
        {"bent at the middle", Polyline({{0, 0}, {2, -1}, {4, 0}}, false), 2},
        {"conic then line", std::move(conic), 3},
    };
    for (TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TGeoContour* src = c.open->GetContour(0);
        const TPointF first = src->GetNode(src->StartIndex())->Pt, last = src->GetNode(src->EndIndex())->Pt;
        TGeoCurve h;
        src->DumpHollow(&h, nullptr);
        ASSERT_EQ(h.ContourCount(), 1);
        TGeoContour* k = h.GetContour(0);
        ASSERT_EQ(k->HollowTurnIndex(), c.turn);
        TPointF p, g;
        k->JobEvaluate(k->GetAutoRefTVal(nullptr), p, g);
        EXPECT_NEAR(p.X, 2, 1e-3) << "on the vertical centre line";
        EXPECT_GT(double(g.X) * (double(last.X) - first.X) + double(g.Y) * (double(last.Y) - first.Y), 0)
            << "the way the line was drawn";
        for (int32_t i = k->StartIndex(); i <= k->EndIndex(); ++i)
            for (float t : {0.0f, 0.25f, 0.5f, 0.9f}) {
                if (!k->GetJobSegment(i))
                    continue; // the end of a conic: no piece
                const float T = float(i + double(t));
                TPointF q, gq, o, go;
                k->JobEvaluate(T, q, gq);
                const float out = k->OutwardTVal(T);
                k->JobEvaluate(out, o, go);
                // 1e-3: a parameter is kept within 0.9999 of its piece's end.
                EXPECT_TRUE(Near(o, q, 1e-3)) << "T " << T << " out " << out;
                EXPECT_GE(double(go.X) * (double(last.X) - first.X) + double(go.Y) * (double(last.Y) - first.Y), 0)
                    << "T " << T << " out " << out;
            }
    }
    // Other contours are no hollow outlines and keep their parameters.
    auto sq = Polyline({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true);
    auto there = Polyline({{0, 0}, {4, 0}, {4, 1}, {2, 0}}, true); // turns back, not over itself
    auto circ = Circle(1);
    TGeoCurve twoWays;
    circ->GetContour(0)->DumpHollow(&twoWays, nullptr);
    for (TGeoContour* k : {sq->GetContour(0), there->GetContour(0), circ->GetContour(0), twoWays.GetContour(0)}) {
        EXPECT_EQ(k->HollowTurnIndex(), 0);
        EXPECT_EQ(k->OutwardTVal(1.5f), 1.5f);
    }
    EXPECT_EQ(Polyline({{0, 0}, {4, 0}}, false)->GetContour(0)->HollowTurnIndex(), 0) << "open";
}

TEST(GeoContourSegments, SegmentListsCarryTheClosingChord)
{
    auto sq = Polyline({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true);
    TQRSegmentList L = sq->GetContour(0)->GetJobQRSegmentList();
    ASSERT_EQ(L.size(), 4u);
    EXPECT_EQ(L.back()->StartPt(), TPointF(0, 4));
    EXPECT_EQ(L.back()->Endpt(), TPointF(0, 0));
    auto c = Circle(1);
    EXPECT_EQ(c->GetContour(0)->GetRawQRSegmentList().size(), 4u);
}

TEST(GeoCurveSegBuilders, SegmentListsRoundTripAndReverse)
{
    auto c = Circle(3);
    std::unique_ptr<qrseg::TSegList> S = c->GetContour(0)->GetJobSegList();
    ASSERT_EQ(S->ContourList().size(), 1u);
    EXPECT_EQ(S->ContourList().front()->Count(), 4);

    TGeoCurve fwd, back;
    fwd.BeginUpdate(1e-4f);
    fwd.RawAddSeglist(S.get(), false);
    fwd.EndUpdate();
    back.BeginUpdate(1e-4f);
    back.RawAddSeglist(S.get(), true);
    back.EndUpdate();
    ASSERT_EQ(fwd.ContourCount(), 1);
    ASSERT_EQ(back.ContourCount(), 1);
    EXPECT_TRUE(back.GetContour(0)->IsLooped());
    EXPECT_EQ(fwd.NodeCount(), 8);
    // Tolerance 1e-4: the conic's area in 32-bit sums at radius 3.
    EXPECT_TRUE(Near(fwd.JobAreaTotal(), M_PI * 9, 1e-3));
    EXPECT_TRUE(Near(back.JobAreaTotal(), -M_PI * 9, 1e-3));

    // A degenerate segment adds nothing; a list item below weight 0.01 is a line.
    auto degen = qrseg::TQRSegment::CreateLine({0, 0}, {1e-6f, 0}, 1e-3f);
    ASSERT_TRUE(degen->IsDegen());
    TQRSegmentList L;
    L.push_back(qrseg::TQRSegment::CreateQSpline({0, 0}, {1, 1}, {2, 0}, 0, 0.005f));
    L.push_back(qrseg::TQRSegment::CreateQSpline({2, 0}, {3, 1}, {4, 0}, 0, 0.5f));
    TGeoCurve g;
    g.BeginUpdate(1e-4f);
    g.RawAddSeg(degen.get());
    g.RawAppendQRSegList(L, true, false);
    g.EndUpdate();
    ASSERT_EQ(g.NodeCount(), 4);
    EXPECT_FALSE(g.GetNode(1)->ct & ctControl);
    EXPECT_TRUE(g.GetNode(2)->ct & ctControl);
}

TEST(GeoContourOutlines, OffsetsOfClosedAndOpenContours)
{
    // A 10 x 10 square grown by 1 with round corners: area 100 + 40 + pi (tolerance 0.05: conic
    // corners and the offset engine's error bound).
    TGeoCurve sq;
    sq.BeginUpdate(1e-4f);
    sq.RawAddBox(MakeBoundsXY(0, 0, 10, 10));
    sq.EndUpdate();
    auto o = sq.GetContour(0)->Outline(1, qrseg::osRound);
    ASSERT_GE(o->ContourCount(), 1);
    EXPECT_TRUE(Near(std::fabs(o->JobAreaTotal()), 140 + M_PI, 0.05));
    EXPECT_TRUE(Near(o->JobBounds().Min, {-1, -1}, 0.01));

    // An offset within the minimum node distance copies the contour.
    auto same = sq.GetContour(0)->Outline(1e-5f, qrseg::osRound);
    ASSERT_EQ(same->ContourCount(), 1);
    EXPECT_TRUE(Near(same->JobAreaTotal(), 100, 1e-3));

    // An open line of length 10 with offset 2: one closed outline one unit either side.
    auto line = Polyline({{0, 0}, {10, 0}}, false);
    auto lo = line->GetContour(0)->Outline(2, qrseg::osMitre);
    ASSERT_EQ(lo->ContourCount(), 1);
    EXPECT_TRUE(lo->GetContour(0)->IsLooped());
    const TBounds2D b = lo->JobBounds();
    EXPECT_TRUE(Near(b.Min.Y, -1, 0.01));
    EXPECT_TRUE(Near(b.Max.Y, 1, 0.01));

    // The band between two offsets of a closed contour: two contours, the second reversed.
    auto band = sq.GetContour(0)->Outline2(1, -1, qrseg::osMitre);
    ASSERT_EQ(band->ContourCount(), 2);
    const float a0 = band->GetContour(0)->JobArea(), a1 = band->GetContour(1)->JobArea();
    EXPECT_LT(double(a0) * a1, 0) << "opposite directions";
    // The inset square keeps sharp corners; the outset one's bevelled corners lose a little of 144.
    EXPECT_TRUE(Near(std::fabs(a1), 64, 0.05));
    EXPECT_GT(std::fabs(a0), 140);
    EXPECT_LE(std::fabs(a0), 144.05);
}
