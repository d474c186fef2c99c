// The plain-quadratic segment: line-or-curve decision, grid mapping, splits, closest points,
// intersections, offsets and corner pieces, and the curve contour's winding count.
#include "weld/qseg/curveclass.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace curveclass;
using corvane::test::Near;

namespace {
using SegPtr = std::unique_ptr<TQSegment>;
SegPtr Q(TPointF a, TPointF b, TPointF c, float tol = 1) { return SegPtr(TQSegment::CreateQSpline(a, b, c, tol)); }
SegPtr Ln(TPointF a, TPointF b, float tol = 1) { return SegPtr(TQSegment::CreateLine(a, b, tol)); }

struct OwnedSegs {
    TSegVec v;
    OwnedSegs() = default;
    explicit OwnedSegs(TOwnedSegs&& L) : v(ReleaseSegs(std::move(L))) {}
    ~OwnedSegs() { FreeSegs(v); }
};

// Links the segments into a ring in the given order.
void QSegmentRing(const std::vector<TQSegment*>& segs)
{
    const size_t n = segs.size();
    for (size_t i = 0; i < n; ++i) {
        segs[i]->FNext = segs[(i + 1) % n];
        segs[(i + 1) % n]->FPrev = segs[i];
    }
}
} // namespace

// Grid construction (Tol 1): the control point decides line or curve by the snap distance 128.
TEST(QSegmentConstruction, LineOrCurveOnTheGrid)
{
    struct Case {
        TPointF mid;
        bool line;
    } cases[] = {
        {{10, 0}, true},      // within 10 of the start on both axes
        {{5000, 127}, true},  // 127 off the chord
        {{5000, 129}, false}, // 129 off the chord
        {{12000, 0}, true},   // collinear, outside the chord
    };
    for (const Case& c : cases) {
        SegPtr s = Q({0, 0}, c.mid, {10000, 0});
        EXPECT_EQ(s->FIsLine, c.line) << c.mid.X << "," << c.mid.Y;
        if (s->FIsLine) { // a line keeps the chord's mid-point as control point
            EXPECT_EQ(s->FCurvePt, (TPointF{5000, 0}));
        }
    }
}

TEST(QSegmentConstruction, BoundsFollowTheArcNotTheControlPoint)
{
    SegPtr s = Q({0, 0}, {500, 1000}, {1000, 0});
    // apex of the parabola at t = 0.5: y = 500
    EXPECT_FLOAT_EQ(s->FBounds.Max.Y, 500.0f);
    EXPECT_FLOAT_EQ(s->FBounds.Min.X, 0.0f);
    EXPECT_FLOAT_EQ(s->FBounds.Max.X, 1000.0f);
    EXPECT_FALSE(s->FIsDegen);
    SegPtr tiny = Ln({0, 0}, {0.5f, 0.5f});
    EXPECT_TRUE(tiny->FIsDegen);
}

TEST(QSegmentGrid, FlattenMapsTheLongerSideOntoTwoToTheTwentyFour)
{
    SegPtr s = Ln({0, 0}, {2, 1}, 1e-6f);
    s->Flatten(MakeBoundsXY(0, 0, 2, 1));
    EXPECT_EQ(s->FEndPt, (TPointF{16777216, 8388608}));
    // halves round to even: 0.5 grid units -> 0, 1.5 -> 2
    SegPtr h = Ln({0.5f, 1.5f}, {2, 2}, 1e-6f);
    h->Flatten(MakeBoundsXY(0, 0, 16777216, 1));
    EXPECT_EQ(h->FStartPt, (TPointF{0, 2}));
    // and back: a mapped point returns to its world place (grid step 2/2^24 is the tolerance)
    s->UnFlatten(MakeBoundsXY(0, 0, 2, 1));
    EXPECT_TRUE(Near(s->FEndPt, {2, 1}, 1e-6));
}

TEST(QSegmentSplits, AddSplitChildRules)
{
    SegPtr prev = Ln({-100, 0}, {0, 0});
    SegPtr s = Ln({0, 0}, {1000, 0});
    s->FPrev = prev.get();
    EXPECT_EQ(s->AddSplitChild(0, {0, 0}), prev.get());
    EXPECT_EQ(s->AddSplitChild(1, {1000, 0}), s.get());
    TQSegment* a = s->AddSplitChild(0.4f, {400, 0});
    EXPECT_NE(a, s.get());
    EXPECT_EQ(s->AddSplitChild(0.4f, {400, 0}), a); // same split twice
    TQSegment* b = s->AddSplitChild(1, {1000, 0});
    EXPECT_EQ(a->FNext, b);
    EXPECT_EQ(b->FStartPt, (TPointF{400, 0}));
    EXPECT_EQ(s->FFirstSub, a);
    EXPECT_EQ(s->FLastSub, b);
    delete a;
    delete b;
}

TEST(QSegmentSplits, SplitInTwoKeepsTheCurve)
{
    SegPtr s = Q({0, 0}, {5000, 10000}, {10000, 0});
    SegPtr L, R;
    s->SplitinTwo(0.5f, L, R, 1);
    EXPECT_TRUE(Near(L->FEndPt, s->Eval(0.5f), 1e-3));
    EXPECT_TRUE(Near(L->Eval(0.5f), s->Eval(0.25f), 1e-2));
    EXPECT_TRUE(Near(R->Eval(0.5f), s->Eval(0.75f), 1e-2));
}

TEST(QSegmentQueries, ClosestTValue)
{
    SegPtr s = Q({0, 0}, {5000, 10000}, {10000, 0});
    EXPECT_EQ(s->GetClosestTValue({0, 0}, 1), 0.0f);
    const TPointF apex = s->Eval(0.5f);
    EXPECT_NEAR(s->GetClosestTValue({apex.X, apex.Y + 50}, SnapDist2), 0.5f, 1e-4);
    EXPECT_EQ(s->GetClosestTValue({apex.X, apex.Y + 128}, SnapDist2), -1.0f);
}

TEST(QSegmentQueries, FastClosestAgreesWithTheFullSearch)
{
    SegPtr s = Q({0, 0}, {5000, 10000}, {10000, 0});
    for (TPointF p : {TPointF{5000, 5200}, TPointF{2000, 3000}, TPointF{9000, 1000}, TPointF{-50, 10}}) {
        const float a = s->GetClosestTValue(p, 1e12f), b = s->GetClosestTValueFast(p, 1e12f);
        EXPECT_NEAR(PtDistSqr(s->Eval(a), p), PtDistSqr(s->Eval(b), p), 1.0);
    }
    EXPECT_EQ(s->GetClosestTValueFast({5000, 9000}, SnapDist2), -1.0f);
}

// A line's nearest parameter for points all round it, near and far off its box (the search turns
// far points down before projecting): the projection's answer, -1 beyond the distance.
TEST(QSegmentQueries, LineClosestTValueIsTheProjectionWithinTheDistance)
{
    const SegPtr lines[] = {Ln({0, 0}, {10000, 0}), Ln({0, 0}, {0, 10000}), Ln({100, 200}, {7000, 5300}),
                            Ln({5000, 5000}, {5000, 5000}, 0)};
    const float dists[] = {0, 50, 127, 129, 200, 255, 257, 300, 1000};
    for (const SegPtr& s : lines)
        for (float d : dists)
            for (const TPointF dir : {TPointF{1, 0}, TPointF{0, 1}, TPointF{-1, 0}, TPointF{0, -1}, TPointF{0.6f, 0.8f},
                                      TPointF{-0.6f, 0.8f}})
                for (const TPointF from : {s->FStartPt, s->FEndPt, s->Eval(0.5f)}) {
                    const TPointF p{from.X + d * dir.X, from.Y + d * dir.Y};
                    for (const float minDist2 : {SnapDist2, 1.0f, 1e6f}) {
                        const float t = std::clamp(PtProjectParam(s->FStartPt, s->FEndPt, p), 0.0f, 1.0f);
                        const float want =
                            PtDistSqr(p, PtLerp(s->FStartPt, s->FEndPt, t)) < minDist2 ? t : -1.0f;
                        EXPECT_EQ(s->GetClosestTValue(p, minDist2), want) << p.X << "," << p.Y << " " << minDist2;
                    }
                }
}

// The nearby-crossing search's one query, for lines (one projection) and curves, near and far, all
// round each: IsNearPt at the snap distance, then GetClosestTValue's parameter, -1 where either says no.
TEST(QSegmentQueries, NearPtParamIsTheNearTestThenTheClosestParameter)
{
    const SegPtr segs[] = {Ln({0, 0}, {10000, 0}), Ln({100, 200}, {7000, 5300}), Ln({5000, 5000}, {5000, 5000}, 0),
                           Ln({8388608, 8388608}, {8391000, 8388650}), Q({0, 0}, {5000, 10000}, {10000, 0}),
                           Q({0, 4000}, {5000, -6000}, {10000, 4000})};
    const float dists[] = {0, 50, 127, 128, 129, 200, 256, 300, 1000};
    for (const SegPtr& s : segs)
        for (float d : dists)
            for (const TPointF dir : {TPointF{1, 0}, TPointF{0, 1}, TPointF{-1, 0}, TPointF{0, -1}, TPointF{0.6f, 0.8f},
                                      TPointF{-0.6f, 0.8f}})
                for (const float at : {0.0f, 0.3f, 0.5f, 1.0f}) {
                    const TPointF from = s->Eval(at), p{from.X + d * dir.X, from.Y + d * dir.Y};
                    const float want = s->IsNearPt(p, SnapDist) ? s->GetClosestTValue(p, SnapDist2) : -1.0f;
                    EXPECT_EQ(s->NearPtParam(p), want) << p.X << "," << p.Y;
                }
}

// The records of a pair into a list used before (as the sweep reuses one) are those of a fresh list.
TEST(QSegmentIntersections, RecordsIntoAUsedListAreThoseOfAFreshOne)
{
    SegPtr segs[] = {Ln({0, 0}, {10000, 10000}), Ln({0, 10000}, {10000, 0}), Ln({10000, 10000}, {20000, 0}),
                     Q({0, 0}, {5000, 10000}, {10000, 0}), Ln({-1000, 2000}, {11000, 2000}),
                     Q({0, 4000}, {5000, -6000}, {10000, 4000})};
    TIntersectionList used;
    for (SegPtr& a : segs)
        for (SegPtr& b : segs) {
            if (a == b)
                continue;
            TIntersectionList fresh = a->BuildIntersectionList(b.get(), true);
            a->BuildIntersectionsInto(b.get(), true, used);
            ASSERT_EQ(used.size(), fresh.size());
            for (size_t i = 0; i < fresh.size(); ++i) {
                EXPECT_EQ(used[i]->Seg1, fresh[i]->Seg1);
                EXPECT_EQ(used[i]->Seg2, fresh[i]->Seg2);
                EXPECT_EQ(used[i]->T1, fresh[i]->T1);
                EXPECT_EQ(used[i]->T2, fresh[i]->T2);
            }
        }
}

TEST(QSegmentQueries, SuggestedSplitAndCurvature)
{
    EXPECT_FLOAT_EQ(Q({0, 0}, {0, 0}, {1000, 0})->GetSuggestedSplitPt(), 0.5f); // becomes a line: legs equal
    TQSegment z;
    EXPECT_FLOAT_EQ(z.GetSuggestedSplitPt(), 0.5f);
    TQSegment c; // a curve set point by point (no line decision)
    c.UpdateControlPts({0, 0}, {1, 0}, {0, 10000});
    EXPECT_FLOAT_EQ(c.GetSuggestedSplitPt(), 0.01f);
    c.UpdateControlPts({0, 0}, {0, 10000}, {1, 10000});
    EXPECT_FLOAT_EQ(c.GetSuggestedSplitPt(), 0.99f);
    SegPtr cusp = Q({0, 0}, {1000, 1000}, {0, 0}, 1e-3f);
    EXPECT_EQ(cusp->EvalCurvature(0.5f), 2147483648.0f); // speed 0 at the turn-back point
}

TEST(QSegmentQueries, FieldSignAndPtInSegment)
{
    SegPtr s = Q({0, 0}, {5000, 10000}, {10000, 0});
    const TPointF between{5000, 2000}; // between the arc (apex 5000) and the chord
    EXPECT_TRUE(s->PtInSegment(between));
    EXPECT_LT(s->GetFieldValue(between), 0);
    EXPECT_GT(s->GetFieldValue({5000, 7000}), 0); // beyond the arc, towards the control point
    EXPECT_FALSE(s->PtInSegment({5000, -10}));
    EXPECT_NEAR(s->GetFieldValue(s->Eval(0.3f)) / 1e8, 0, 1e-3); // zero on the arc
}

TEST(QSegmentIntersections, TwoLinesCrossOnce)
{
    SegPtr a = Ln({0, 0}, {10000, 10000});
    SegPtr b = Ln({0, 10000}, {10000, 0});
    auto L = a->BuildIntersectionList(b.get(), true);
    ASSERT_EQ(L.size(), 1u);
    EXPECT_NEAR(L[0]->T1, 0.5, 1e-6);
    EXPECT_NEAR(L[0]->T2, 0.5, 1e-6);
}

TEST(QSegmentIntersections, IdenticalSegmentsOverlapAndGiveNoPoints)
{
    SegPtr a = Q({0, 0}, {5000, 10000}, {10000, 0});
    SegPtr b = Q({0, 0}, {5000, 10000}, {10000, 0});
    auto L = a->BuildIntersectionList(b.get(), true);
    EXPECT_TRUE(L.empty());
    EXPECT_EQ(a->FOverlapCount, 1);
    EXPECT_EQ(b->FOverlapCount, 1);
}

TEST(QSegmentIntersections, EndToStartGivesOneEndRecord)
{
    SegPtr a = Ln({0, 0}, {10000, 0});
    SegPtr b = Ln({10000, 0}, {10000, 10000});
    auto L = a->BuildIntersectionList(b.get(), true);
    ASSERT_EQ(L.size(), 1u);
    EXPECT_EQ(L[0]->T1, 1.0f);
    EXPECT_EQ(L[0]->T2, 0.0f);
}

TEST(QSegmentIntersections, LineCrossesCurveTwice)
{
    SegPtr c = Q({0, 0}, {5000, 10000}, {10000, 0});
    SegPtr l = Ln({-1000, 2000}, {11000, 2000});
    auto L = l->BuildIntersectionList(c.get(), true);
    ASSERT_EQ(L.size(), 2u);
    for (auto& p : L) {
        EXPECT_EQ(p->Seg1, c.get()); // records made by the curve name it first
        EXPECT_NEAR(c->Eval(p->T1).Y, 2000, 0.5);
    }
}

TEST(QSegmentIntersections, TwoCurvesCross)
{
    SegPtr a = Q({0, 0}, {5000, 10000}, {10000, 0});
    SegPtr b = Q({0, 4000}, {5000, -6000}, {10000, 4000});
    auto L = a->BuildIntersectionList(b.get(), true);
    ASSERT_EQ(L.size(), 2u);
    for (auto& p : L)
        EXPECT_TRUE(Near(a->Eval(p->T1), b->Eval(p->T2), 2.0));
}

TEST(QSegmentRays, ParallelLineMissesAndLeavesMinusOne)
{
    SegPtr a = Ln({0, 0}, {10000, 0});
    double t1, t2;
    EXPECT_FALSE(a->IntersectRay({0, 100}, {10000, 100}, t1, t2));
    EXPECT_EQ(t1, -1);
    EXPECT_EQ(t2, -1);
}

TEST(QSegmentOffsets, LineOffsetIsOneParallelPiece)
{
    SegPtr a = Ln({0, 0}, {10000, 0});
    OwnedSegs L{a->BuildOffsetSegList(100, 1, 1)};
    ASSERT_EQ(L.v.size(), 1u);
    // positive offset moves along -n, n = (-g.y, g.x) = (0, 1): to y = -100
    EXPECT_EQ(L.v[0]->FStartPt, (TPointF{0, -100}));
    EXPECT_EQ(L.v[0]->FEndPt, (TPointF{10000, -100}));
}

TEST(QSegmentOffsets, CurveOffsetStaysWithinError)
{
    SegPtr c = Q({0, 0}, {50000, 100000}, {100000, 0});
    const float d = -2000, e = 20; // towards the convex side (outside the arch)
    OwnedSegs L{c->BuildOffsetSegList(d, e, 1)};
    ASSERT_FALSE(L.v.empty());
    // each piece's middle lies within about e of the true offset (distance to the source arc = |d|)
    for (TQSegment* p : L.v) {
        const TPointF m = p->Eval(0.5f);
        const float t = c->GetClosestTValue(m, 1e12f);
        const double dist = std::sqrt(double(PtDistSqr(m, c->Eval(t))));
        EXPECT_NEAR(dist, 2000, 2 * e);
    }
}

TEST(QSegmentOffsets, InnerOffsetPastTheRadiusHasABridge)
{
    SegPtr c = Q({0, 0}, {5000, 10000}, {10000, 0});
    // the concave side is towards the chord (below the apex): offset by more than the tightest radius
    const float d = 6000;
    float t0, t1;
    ASSERT_TRUE(c->GetOffsetCuspRange(d, t0, t1) || c->GetOffsetCuspRange(-d, t0, t1));
    const float signedD = c->GetOffsetCuspRange(d, t0, t1) ? d : -d;
    OwnedSegs L{c->BuildOffsetSegList(signedD, 10, 1)};
    int bridges = 0;
    for (TQSegment* p : L.v)
        bridges += p->FFlag == -1;
    EXPECT_EQ(bridges, 1);
}

TEST(QSegmentCorners, ArcPieceCounts)
{
    OwnedSegs q{TQSegment::ApproximateArc({0, 0}, 1.5707964f, 0, 10000, 1e-9f, 1)};
    EXPECT_EQ(q.v.size(), 32u);
    OwnedSegs q2{TQSegment::ApproximateArc({0, 0}, 1.5707964f + 0.01f, 0, 10000, 1e6f, 1)};
    EXPECT_EQ(q2.v.size(), 2u);
    // ends on the circle
    OwnedSegs a{TQSegment::ApproximateArc({0, 0}, 1.5707964f, 0, 10000, 5, 1)};
    EXPECT_TRUE(Near(a.v.front()->FStartPt, {10000, 0}, 0.5));
    EXPECT_TRUE(Near(a.v.back()->FEndPt, {0, 10000}, 0.5));
    for (TQSegment* p : a.v) // each middle within 5 of the radius
        EXPECT_NEAR(std::sqrt(double(PtDistSqr(p->Eval(0.5f), {0, 0}))), 10000, 5);
}

TEST(QSegmentCorners, SharpCornerTwoOrThreeLines)
{
    // a quarter turn at offset 100 is a plain mitre: both offshoot points meet at (100, -100)
    OwnedSegs mitre{TQSegment::BuildSharpCorner({0, -100}, {100, 0}, {1, 0}, {0, 1}, 1.5707964f, 0, 100, 1, 2, 1)};
    ASSERT_EQ(mitre.v.size(), 2u);
    EXPECT_TRUE(Near(mitre.v[0]->FEndPt, {100, -100}, 1e-3));
    // a sharp turn of 2.5 rad is clipped: three lines unless MaxErr covers the gap
    const float a = 2.5f;
    const TPointF g2{std::cos(a), std::sin(a)}, p2{100 * std::sin(a), -100 * std::cos(a)};
    OwnedSegs three{TQSegment::BuildSharpCorner({0, -100}, p2, {1, 0}, g2, a, 0, 100, 1, 2, 1)};
    EXPECT_EQ(three.v.size(), 3u);
    OwnedSegs two{TQSegment::BuildSharpCorner({0, -100}, p2, {1, 0}, g2, a, 0, 100, 1e6f, 2, 1)};
    EXPECT_EQ(two.v.size(), 2u);
}

TEST(QSegmentCorners, AdjustedCurvePtOfASymmetricCurveIsItsControlPoint)
{
    const TPointF r = TQSegment::GetAdjustedCurvePt({0, 0}, {500, 1000}, {1000, 0}, {1000, 0});
    EXPECT_TRUE(Near(r, {500, 1000}, 1e-2));
}

// The re-fit weighs the moved distance against the arc length of the old curve A-B-C (not of a
// flatter curve through its mid-point). Expected value from the least-squares formula with the
// length integrated numerically; 0.05 units absorbs the Single rounding of the result.
TEST(QSegmentCorners, AdjustedCurvePtWeighsTheOldArcLength)
{
    struct Case {
        TPointF a, b, c, n;
    } cases[] = {{{0, 0}, {100, 100}, {200, 0}, {300, 0}},
                 {{0, 0}, {1000, 3000}, {2000, 0}, {2000, -800}},
                 {{50, 20}, {400, 900}, {1200, 100}, {1500, 600}}};
    for (const Case& k : cases) {
        double L = 0;
        const int steps = 100000;
        for (int i = 0; i < steps; ++i) {
            const double t = (i + 0.5) / steps;
            const double dx = 2 * (1 - t) * (k.b.X - k.a.X) + 2 * t * (k.c.X - k.b.X);
            const double dy = 2 * (1 - t) * (k.b.Y - k.a.Y) + 2 * t * (k.c.Y - k.b.Y);
            L += std::sqrt(dx * dx + dy * dy) / steps;
        }
        const double w = std::hypot(double(k.c.X) - k.n.X, double(k.c.Y) - k.n.Y);
        const double be = L / (2 * (L + w)), ob = 1 - be;
        const double mx = 0.25 * k.a.X + 0.5 * k.b.X + 0.25 * k.c.X, my = 0.25 * k.a.Y + 0.5 * k.b.Y + 0.25 * k.c.Y;
        const double dx = double(k.b.X) - k.a.X, dy = double(k.b.Y) - k.a.Y;
        const double Kx = (ob * ob + 2 * be * ob) * k.a.X + be * be * k.n.X;
        const double Ky = (ob * ob + 2 * be * ob) * k.a.Y + be * be * k.n.Y;
        const double s = ((mx - Kx) * dx + (my - Ky) * dy) / (2 * be * ob * (dx * dx + dy * dy));
        const TPointF expect{float(k.a.X + s * dx), float(k.a.Y + s * dy)};
        const TPointF r = TQSegment::GetAdjustedCurvePt(k.a, k.b, k.c, k.n);
        EXPECT_TRUE(Near(r, expect, 0.05)) << r.X << "," << r.Y << " want " << expect.X << "," << expect.Y;
    }
}

TEST(CurveContourWinding, SquareCountsFourQuarterTurns)
{
    OwnedSegs s;
    TCurveContour c;
    const TPointF p[4] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    for (int i = 0; i < 4; ++i)
        s.v.push_back(TQSegment::CreateLine(p[i], p[(i + 1) % 4], 1).release());
    QSegmentRing(s.v);
    for (auto* x : s.v)
        c.AddSeg(x);
    EXPECT_EQ(c.GetWindingCount({500, 500}), 4);
    EXPECT_EQ(c.GetWindingCount({1003, 500}), 0); // outside the bounds by more than 2
    EXPECT_FLOAT_EQ(c.GetTotalArea(), 1e6f);
    TCurveContour r;
    for (auto it = s.v.rbegin(); it != s.v.rend(); ++it) {
        (*it)->ReverseDirection();
        r.AddSeg(*it);
    }
    EXPECT_EQ(r.GetWindingCount({500, 500}), -4);
}

TEST(CurveContourWinding, CurveBulgeIsInside)
{
    // a closed pair: a line from (0,0) to (10000,0) and back over an arch
    OwnedSegs s;
    s.v.push_back(TQSegment::CreateLine({0, 0}, {10000, 0}, 1).release());
    s.v.push_back(TQSegment::CreateQSpline({10000, 0}, {5000, 10000}, {0, 0}, 1).release());
    QSegmentRing(s.v);
    TCurveContour c;
    for (auto* x : s.v)
        c.AddSeg(x);
    EXPECT_EQ(std::abs(c.GetWindingCount({5000, 2000})), 4); // under the arch, off the chord
    EXPECT_EQ(c.GetWindingCount({5000, 6000}), 0);           // above the arch, below the control point
}

TEST(CurveContourWinding, UpdateWindingCountRunsTheDeltas)
{
    OwnedSegs s;
    TCurveContour c;
    for (int i = 0; i < 3; ++i) {
        s.v.push_back(TQSegment::CreateLine({float(i * 1000), 0}, {float(i * 1000 + 1000), 0}, 1).release());
        s.v.back()->FJ0 = i < 2 ? i : -1;
        c.AddSeg(s.v.back());
    }
    s.v[0]->FWindingDelta = 2;
    s.v[1]->FWindingDelta = -2;
    c.MarkSegcontourIndex();
    ASSERT_EQ(c.FSkipList.size(), 2u);
    EXPECT_EQ(c.UpdateWindingCount(), s.v[0]);
    EXPECT_EQ(s.v[0]->FFlag, 2);
    EXPECT_EQ(s.v[1]->FFlag, 0);
}
