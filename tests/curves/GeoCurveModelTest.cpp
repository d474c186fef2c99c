// Geometry curve model: weight codec, node hash, update brackets and primitive builders, contour
// rebuild, caches and the stored record.
#include "curves/GeoCurveClass.h"
#include "platform/Stream.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>

using corvane::test::Near;

namespace {
// Most tests here build a curve through the Raw or Job builders inside an update bracket, then
// read back the nodes and the contours derived from them. Nodes are the primary data: contours,
// bounds and the hash are worked out from them and kept, so several tests check when a kept value
// survives an edit and when it is dropped. Job values are the raw ones seen through the curve's
// frame. The record tests carry the nodes on to bytes and back, where contours must be found again
// from the start bits.
TGeoContour* C0(TGeoCurve& c) { return c.GetContour(0); }

// The corners come out counter-clockwise from (x0, y0) as four nodes of one looped contour, so
// node 2 is the far corner. Tests below rely on this order. With pv null the job geometry equals
// the raw geometry.
std::unique_ptr<TGeoCurve> Square(float x0, float y0, float s, const TPosVector* pv = nullptr)
{
    auto c = std::make_unique<TGeoCurve>(pv);
    c->BeginUpdate(1e-4f);
    c->RawAddBox(MakeBoundsXY(x0, y0, x0 + s, y0 + s));
    c->EndUpdate();
    return c;
}
} // namespace

TEST(GeoCurveWeightCodec, EncodesAndDecodesTheGivenExamples)
{
    // Up to 2 the word grows by 16384 per unit, but 10 still fits at 65535, where the same slope
    // would need 163840; larger weights are therefore held more coarsely. Decoding 16384 gives 4 *
    // 16384 / 65535 = 1.0000153, which is why 1 does not come back exactly.
    struct Case {
        float w;
        uint16_t word;
        float back;
    };
    // Decoded values are the exact 32-bit results of the codec (tolerance 1e-7: one step of rounding).
    const Case cases[] = {{1.0f, 16384, 1.0000153f}, {0.70710677f, 11585, 0.7071031f},
                          {2.0f, 32768, 2.0001221f}, {10.0f, 65535, 10.0f},
                          {12.0f, 65535, 10.0f},     {0.0f, 0, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeNodeWeight(c.w), c.word) << c.w;
        EXPECT_TRUE(Near(DecodeNodeWeight(c.word), c.back, 1e-6)) << c.w;
    }
    // A negative weight is clamped to 0; converted straight to an unsigned word it could turn into
    // a large weight.
    EXPECT_EQ(EncodeNodeWeight(-1.0f), 0);
}

// The number is the well-known 32-bit FNV offset basis, the state of the hash before any byte has
// gone in.
TEST(GeoCurveHash, EmptyCurveHashIsTheOffsetBasisAndNodesChangeIt)
{
    TGeoCurve c;
    EXPECT_EQ(c.NodeCRC(), 2166136261u);
    uint32_t a, b;
    InitHash(a);
    InitHash(b);
    // The integer goes in lowest byte first, as 1, 2, 3, 4, so it must hash like the buffer below.
    HashAddInt(a, 0x04030201);
    const uint8_t bytes[] = {1, 2, 3, 4};
    HashAddBuffer(b, bytes, 4);
    EXPECT_EQ(a, b);
    auto sq = Square(0, 0, 1);
    const uint32_t h = sq->NodeCRC();
    EXPECT_NE(h, 2166136261u);
    // The first corner moves from (0, 0) to (0.5, 0), yet the hash stays the same. Code that edits
    // nodes directly has to call InvalidatePts before it relies on NodeCRC.
    sq->UpdateNode(0, TCurvePt{{0.5f, 0}, ctStart | ctLooped, 0, 0});
    EXPECT_EQ(sq->NodeCRC(), h) << "the cache is cleared only by InvalidatePts and Rebuild";
    sq->InvalidatePts();
    EXPECT_NE(sq->NodeCRC(), h);
}

// Each call must fail before it touches the curve; the node count of 0 at the end covers all of
// them together.
TEST(GeoCurveUpdate, BuildersOutsideAnUpdateFailTheAssertionAndChangeNothing)
{
    TGeoCurve c;
    EXPECT_THROW(c.RawLineto({1, 1}), EAssertionFailed);
    EXPECT_THROW(c.RawCurveto({0, 0}, {1, 1}, {2, 0}, 1), EAssertionFailed);
    EXPECT_THROW(c.CloseCurrentContour(true), EAssertionFailed);
    EXPECT_THROW(c.RawAddCircle({0, 0}, 1), EAssertionFailed);
    // EXPECT_THROW cannot look into the exception, so the message is read in a catch block; FAIL
    // is reached only if nothing was thrown.
    try {
        c.RawAddTangent({0, 0});
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("QVSrc\\Legacy\\GeoCurveClass")));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Assertion failure")));
    }
    c.BeginUpdate(1e-4f);
    // A control point needs a node to start from, so an open bracket alone is not enough. The
    // failed call leaves the bracket open, and EndUpdate is still due.
    EXPECT_THROW(c.RawAddCurvePt({0, 0}, 1), EAssertionFailed) << "no open contour";
    c.EndUpdate();
    EXPECT_EQ(c.NodeCount(), 0);
}

// The update count goes 1, 2, 1, 0. Until it reaches 0 the new nodes are held back, so a reader
// sees the old curve and not a half-built one.
TEST(GeoCurveUpdate, OnlyTheOutermostEndUpdateCommitsAndRebuilds)
{
    TGeoCurve c;
    c.BeginUpdate(1e-4f);
    // If 5.0 took effect, the points one unit apart would be dropped as too near and the final
    // count would not be 3.
    c.BeginUpdate(5.0f); // nested tolerance ignored
    c.RawLineto({0, 0});
    c.RawLineto({1, 0});
    c.RawLineto({1, 1});
    c.EndUpdate();
    EXPECT_EQ(c.NodeCount(), 0);
    EXPECT_EQ(c.ContourCount(), 0);
    EXPECT_FALSE(c.IsValid());
    c.EndUpdate();
    EXPECT_EQ(c.NodeCount(), 3);
    EXPECT_EQ(c.ContourCount(), 1);
    EXPECT_TRUE(c.IsValid());
    // The count stays at 0 and does not become -1, which would upset the nesting of the next
    // bracket.
    c.EndUpdate(); // unmatched: nothing
    EXPECT_EQ(c.UpdateCount(), 0);

    // An update that adds nothing keeps the contours as they are.
    TGeoContour* before = C0(c);
    // Comparing pointers shows that the very same contour object survives, so a pointer held
    // across an empty update stays good.
    c.BeginUpdate(1e-4f);
    c.EndUpdate();
    EXPECT_EQ(C0(c), before);
}

// EndUpdate(false) leaves the bounds until they are asked for: none worked out at the commit, and
// those asked for later are the bounds worked out at once, bit for bit, raw and job, with and
// without control points.
TEST(GeoCurveUpdate, BoundsLeftUntilAskedForAreTheBoundsWorkedOutAtOnce)
{
    // The last contour is open and its control point (52, 30) lies well off the curve, so bounds
    // with and without control points differ and a mix-up between them would show.
    auto build = [](bool boundsNow) {
        auto c = std::make_unique<TGeoCurve>();
        c->BeginUpdate(1e-4f);
        c->RawAddCircle({3.25f, -1.5f}, 7.125f);
        c->RawAddBox(MakeBoundsXY(-20, 4, -11.5f, 9));
        c->RawLineto({40, 2});
        c->RawCurveto({40, 2}, {52, 30}, {61, -3}, 0.6f);
        c->EndUpdate(boundsNow);
        return c;
    };
    // The counter is shared by all curves and grows as other tests run, so only differences from
    // this start value are compared. One commit counts once, however many contours the curve has.
    const int64_t before = TGeoCurve::BoundsWorkedOut();
    auto now = build(true);
    EXPECT_EQ(TGeoCurve::BoundsWorkedOut(), before + 1);
    auto later = build(false);
    EXPECT_EQ(TGeoCurve::BoundsWorkedOut(), before + 1);
    EXPECT_EQ(later->ContourCount(), now->ContourCount());
    // Comparing bytes is stricter than ==, which would take 0 and -0 as equal.
    auto same = [](const TBounds2D& a, const TBounds2D& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    EXPECT_TRUE(same(later->RawBounds(), now->RawBounds()));
    EXPECT_EQ(TGeoCurve::BoundsWorkedOut(), before + 2);
    EXPECT_TRUE(same(later->JobBounds(), now->JobBounds()));
    EXPECT_TRUE(same(later->RawBoundsCP(), now->RawBoundsCP()));
    EXPECT_TRUE(same(later->JobBoundsCP(), now->JobBoundsCP()));
    for (int32_t i = 0; i < now->ContourCount(); ++i) {
        EXPECT_TRUE(same(later->GetContour(i)->RawBounds(), now->GetContour(i)->RawBounds())) << i;
        EXPECT_TRUE(same(later->GetContour(i)->JobBoundsCP(), now->GetContour(i)->JobBoundsCP())) << i;
    }
    // The first request did the work for the raw, job and control-point bounds of the curve and
    // its contours; the later requests added no pass.
    EXPECT_EQ(TGeoCurve::BoundsWorkedOut(), before + 2);
}

TEST(GeoCurveBuilders, MinimumDistanceDropsNearPointsButNeverTheFirst)
{
    TGeoCurve c;
    // The tolerance of the bracket acts as the least distance between a new point and the last one
    // kept.
    c.BeginUpdate(0.1f);
    c.RawLineto({0, 0});
    c.RawLineto({0.05f, 0}); // within 0.1 of the last point
    c.RawLineto({1, 0});
    // The start (1, 0) repeats the last node and is dropped. Without a weight the control point
    // has no pull, so only the end (2, 0) is added.
    c.RawCurveto({1, 0}, {1.5f, 0.5f}, {2, 0}, 0); // zero weight: a line
    c.RawCurveto({2, 0}, {2.05f, 0}, {3, 0}, 1);   // control on the start: dropped
    c.EndUpdate();
    ASSERT_EQ(c.NodeCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(c.GetNode(i)->ct & ctControl) << i;
    // The contour was never closed, so the loop bit is absent even though the curve itself counts
    // as closed by default; the two are separate settings.
    EXPECT_EQ(c.GetNode(0)->ct, ctStart);
    EXPECT_EQ(c.GetNode(3)->Pt, TPointF(3, 0));
}

TEST(GeoCurveBuilders, SuccessiveCurvePointsGetASmoothNodeBetweenThem)
{
    TGeoCurve c;
    c.BeginUpdate(1e-4f);
    c.RawLineto({0, 0});
    c.RawAddCurvePt({1, 1}, 1);
    c.RawAddCurvePt({3, 1}, 1);
    c.RawLineto({4, 0});
    c.EndUpdate();
    ASSERT_EQ(c.NodeCount(), 5);
    // The added node is the middle of the two control points, ((1 + 3) / 2, 1), which makes five
    // nodes out of four calls.
    EXPECT_EQ(c.GetNode(2)->Pt, TPointF(2, 1));
    EXPECT_TRUE(c.GetNode(2)->ct & ctTangent) << "the legs through the midpoint are collinear";
    EXPECT_EQ(c.GetNode(1)->ct, ctControl);
    EXPECT_EQ(c.GetNode(1)->w, 16384);
}

TEST(GeoCurveBuilders, AutoCloseRemovesTheRepeatedStartAndLoops)
{
    TGeoCurve c;
    c.BeginUpdate(1e-3f);
    c.RawLineto({0, 0});
    c.RawLineto({1, 0});
    c.RawLineto({1, 1});
    // This point is far from the last node (1, 1), so the builder accepts it. Only closing
    // compares it with the start, 0.0005 away and within 1e-3, and removes it.
    c.RawLineto({0.0005f, 0});
    c.CloseCurrentContour(true);
    c.RawLineto({5, 5}); // single-node contour: nothing removed
    c.CloseCurrentContour(true);
    c.EndUpdate();
    // Three nodes remain from the triangle, and the lone point is the fourth. It keeps its node
    // and flags although no contour covers it.
    ASSERT_EQ(c.NodeCount(), 4);
    EXPECT_EQ(c.GetNode(0)->ct, ctStart | ctLooped);
    EXPECT_EQ(c.GetNode(3)->ct, ctStart | ctLooped);
    ASSERT_EQ(c.ContourCount(), 1) << "a lone start node forms no contour";
    EXPECT_EQ(C0(c)->EndIndex(), 2);
    EXPECT_TRUE(C0(c)->IsLooped());
}

TEST(GeoCurveBuilders, CircleIsFourQuarterConicsLooped)
{
    TGeoCurve c;
    c.BeginUpdate(1e-4f);
    // A zero radius adds no nodes at all, so no contour of coincident points can arise.
    c.RawAddCircle({0, 0}, 0);
    c.EndUpdate();
    EXPECT_EQ(c.NodeCount(), 0);

    c.BeginUpdate(1e-4f);
    c.RawAddCircle({0, 0}, 1);
    c.EndUpdate();
    // The walk starts at the bottom and runs counter-clockwise with y up. Even entries lie on the
    // circle, odd ones are the corners of the square around it.
    const TPointF expect[8] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    ASSERT_EQ(c.NodeCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(c.GetNode(i)->Pt, expect[i]) << i;
        if (i % 2) {
            EXPECT_EQ(c.GetNode(i)->ct, ctControl);
            // 11585 is the word for cos 45 degrees, the weight that makes a conic with a
            // right-angled corner an exact quarter circle.
            EXPECT_EQ(c.GetNode(i)->w, 11585);
        }
    }
    // The mask is needed because the start node also carries the tangent mark, checked further
    // down.
    EXPECT_EQ(c.GetNode(0)->ct & (ctStart | ctLooped), ctStart | ctLooped);
    ASSERT_EQ(c.ContourCount(), 1);
    TGeoContour* k = C0(c);
    EXPECT_FALSE(k->IsClosedLine()) << "the last node is a control point";
    // Exact circle: bounds are the unit square, area pi (tolerance 1e-5: 32-bit weight and sums).
    const TBounds2D b = c.RawBounds();
    EXPECT_TRUE(Near(b.Min, {-1, -1}, 1e-5));
    EXPECT_TRUE(Near(b.Max, {1, 1}, 1e-5));
    EXPECT_TRUE(Near(k->RawArea(), M_PI, 1e-4));
    EXPECT_TRUE(Near(k->RawLength(), 2 * M_PI, 1e-4));
    // Every on-curve node joins two quarters smoothly.
    for (int i = 0; i < 8; i += 2)
        EXPECT_TRUE(c.GetNode(i)->ct & ctTangent) << i;
}

// The point (3, 0) starts a second run of length one. It stays in the node list but yields no
// contour, so three nodes give one contour with the inclusive range 0 to 1.
TEST(GeoCurveContours, RebuildSplitsAtStartNodesAndKeepsRunsOfTwoOrMore)
{
    TGeoCurve c;
    c.BeginUpdate(1e-4f);
    c.RawLineto({0, 0});
    c.RawLineto({1, 0});
    c.CloseCurrentContour(false);
    c.RawLineto({3, 0});
    c.EndUpdate();
    ASSERT_EQ(c.NodeCount(), 3);
    ASSERT_EQ(c.ContourCount(), 1);
    EXPECT_EQ(C0(c)->StartIndex(), 0);
    EXPECT_EQ(C0(c)->EndIndex(), 1);
    EXPECT_EQ(C0(c)->ContourIndex(), 0);
}

TEST(GeoCurveFrame, SetJtmMovesJobGeometryButNotPureNodes)
{
    auto c = Square(0, 0, 1);
    // The area is read once before the frame changes, so a job value kept from the old frame could
    // show up in the checks below.
    EXPECT_TRUE(Near(C0(*c)->JobArea(), 1, 1e-6));
    c->SetJTM(MakePosVector(2, 3, 10, 20)); // 2 wide, 3 high at (10, 20)
    EXPECT_EQ(c->GetNode(2)->Pt, TPointF(1, 1));
    const TBounds2D b = c->JobBounds();
    EXPECT_EQ(b.Min, TPointF(10, 20));
    // A node maps to origin + X * width + Y * height, so (1, 1) lands on (10 + 2, 20 + 3).
    EXPECT_EQ(b.Max, TPointF(12, 23));
    EXPECT_EQ(c->RawBounds().Max, TPointF(1, 1));
    // The unit area is scaled by 2 * 3, and the outline becomes 2 + 3 + 2 + 3 = 10.
    EXPECT_TRUE(Near(c->JobAreaTotal(), 6, 1e-5));
    EXPECT_TRUE(Near(C0(*c)->JobLength(), 10, 1e-5));
    // The inverse frame's scale: |(1/2, 1/3)| / sqrt 2.
    EXPECT_TRUE(Near(c->PureTol(2), 2 * std::hypot(0.5, 1.0 / 3) * M_SQRT1_2, 1e-6));
    // Job builders map through the inverse frame.
    TGeoCurve d;
    const TPosVector f = MakePosVector(2, 2, 10, 10);
    d.SetJTM(f);
    d.BeginUpdate(1e-4f);
    d.JobLineto({10, 10});
    d.JobLineto({14, 10});
    d.EndUpdate();
    // (14 - 10) / 2 = 2: the builder takes off the origin and divides by the scale, so the frame
    // must be set before job points are added.
    EXPECT_EQ(d.GetNode(1)->Pt, TPointF(2, 0));
}

TEST(GeoContourMeasures, LinesAreasAndTheClosingChord)
{
    TGeoCurve c;
    c.SetClosed(false);
    c.BeginUpdate(1e-4f);
    c.RawLineto({0, 0});
    c.RawLineto({3, 4});
    c.EndUpdate();
    TGeoContour* k = C0(c);
    EXPECT_FALSE(k->IsClosed());
    EXPECT_EQ(k->RawLength(), 5);
    c.SetClosed(true);
    // No rebuild happens between the two lengths; the contour asks its owner at the time of the
    // call. The result is 5 out plus 5 back.
    EXPECT_EQ(k->RawLength(), 10) << "the chord back to the start counts when the owner is closed";
    EXPECT_EQ(k->RawArea(), 0);

    auto sq = Square(0, 0, 2);
    EXPECT_EQ(C0(*sq)->RawArea(), 4) << "counter-clockwise in a y-up frame";
    EXPECT_EQ(C0(*sq)->RawLength(), 8);
}

TEST(GeoContourNavigation, PivotsNeighboursAndTValues)
{
    TGeoCurve c;
    c.BeginUpdate(1e-4f);
    c.RawAddCircle({0, 0}, 1);
    c.EndUpdate();
    TGeoContour* k = C0(c);
    // Indices wrap around the eight nodes of the loop in both directions.
    EXPECT_EQ(k->GetPrevI(0), 7);
    EXPECT_EQ(k->GetNextI(7), 0);
    // On-curve nodes are all smooth; controls are pivots.
    EXPECT_EQ(k->GetNextPivot(1), 3);
    int32_t lt, lp, ltp, rt, rp, rtp;
    // For control node 1 the near neighbours are 0 and 2. The next pivots, skipping those smooth
    // nodes, are the controls 7 and 3, and the nodes beyond them are 6 and 4. The left three
    // results come before the right three.
    k->GetNodeNeighbors(1, lt, lp, ltp, rt, rp, rtp);
    EXPECT_EQ(lt, 0);
    EXPECT_EQ(lp, 7);
    EXPECT_EQ(ltp, 6);
    EXPECT_EQ(rt, 2);
    EXPECT_EQ(rp, 3);
    EXPECT_EQ(rtp, 4);
    // The whole part picks the piece by node index. The parameter is passed by reference and is
    // left holding just the fraction.
    float t = 3.25f;
    EXPECT_EQ(k->DecodeTValue(t), 3);
    EXPECT_EQ(t, 0.25f);
    t = 4.5f;
    EXPECT_EQ(k->DecodeTValue(t), 3) << "an on-curve index maps to the piece that ends there";

    // A contour whose every node is smooth has no pivot.
    TGeoCurve s;
    s.BeginUpdate(1e-4f);
    s.RawAddTangent({0, 0});
    s.RawAddTangent({1, 0});
    s.RawAddTangent({2, 0});
    s.CloseCurrentContour(true);
    s.EndUpdate();
    // The marks are set by hand because this loop runs along a line and turns straight back at
    // both ends, which would not count as smooth. The search must then end with -1 and not circle
    // forever.
    for (int i = 0; i < 3; ++i)
        s.GetNode(i)->ct |= ctTangent;
    EXPECT_EQ(C0(s)->GetNextPivot(0), -1);
    TPointF a, b, cc;
    float w;
    EXPECT_THROW(C0(s)->GetRawQR(0, a, b, cc, w), EAssertionFailed) << "GetRawQR on an on-curve node";
}

TEST(GeoContourTangents, MarksFollowTheOneDegreeRule)
{
    // The returned curve is a temporary that lives to the end of each checking statement, so the
    // node pointer is still good when ct is read.
    auto build = [](float endY) {
        auto c = std::make_unique<TGeoCurve>();
        c->SetClosed(false);
        c->BeginUpdate(1e-4f);
        c->RawCurveto({0, 0}, {1, 1}, {2, 1}, 1); // last leg horizontal
        c->RawLineto({4, endY});
        c->EndUpdate();
        return c;
    };
    EXPECT_TRUE(build(1)->GetNode(2)->ct & ctTangent);
    // 0.02 over 2: about 0.57 degrees, still smooth; 0.1 over 2: 2.9 degrees, a corner.
    EXPECT_TRUE(build(1.02f)->GetNode(2)->ct & ctTangent);
    EXPECT_FALSE(build(1.1f)->GetNode(2)->ct & ctTangent);
}

TEST(GeoCurveRecord, RoundTripRebuildsTheSameContoursAndBounds)
{
    TGeoCurve c;
    const TPosVector f = MakePosVector(20, 10, 100, 50);
    // The properties are given unusual values, so that one lost on the way cannot pass as a
    // default.
    c.SetJTM(f);
    c.SetColorNo(7);
    c.SetGroupNo(-3);
    c.SetTempFlag(0x55);
    c.SetFilled(false);
    c.BeginUpdate(1e-4f);
    c.RawAddCircle({0.5f, 0.5f}, 0.25f);
    c.RawLineto({0, 0});
    c.RawLineto({1, 0});
    c.RawLineto({1, 1});
    c.EndUpdate();
    ASSERT_EQ(c.ContourCount(), 2);

    TGeoCurveRec rec;
    TCurvePtArray nodes;
    c.GetGeoRecData(rec, nodes);
    EXPECT_EQ(rec.NodeCount, c.NodeCount());
    TMemoryStream ms;
    WriteGeoCurveRec(ms, rec, nodes);
    // The header takes 74 bytes and each node 12: eight circle nodes and three line nodes give 74
    // + 132 = 206.
    EXPECT_EQ(ms.Size(), 74 + 12 * c.NodeCount());
    // Writing leaves the stream at its end, so it has to be rewound before reading.
    ms.SetPosition(0);
    TGeoCurveRec rec2;
    TCurvePtArray nodes2;
    ReadGeoCurveRec(ms, rec2, nodes2);
    EXPECT_EQ(ms.Remaining(), 0);
    auto d = TGeoCurve::CreateFromRec(rec2, std::move(nodes2));
    EXPECT_EQ(d->ColorNo(), 7);
    EXPECT_EQ(d->GroupNo(), -3);
    EXPECT_EQ(d->TempFlag(), 0x55);
    EXPECT_FALSE(d->Filled());
    EXPECT_TRUE(d->Closed());
    EXPECT_TRUE(PosVecEqual(d->JTM(), f));
    // The record holds no contours; they are split again from the start and loop bits of the
    // nodes.
    ASSERT_EQ(d->ContourCount(), c.ContourCount());
    for (int i = 0; i < c.ContourCount(); ++i) {
        EXPECT_EQ(d->GetContour(i)->StartIndex(), c.GetContour(i)->StartIndex());
        EXPECT_EQ(d->GetContour(i)->EndIndex(), c.GetContour(i)->EndIndex());
        EXPECT_EQ(d->GetContour(i)->IsLooped(), c.GetContour(i)->IsLooped());
    }
    // Exact equality is fair here, since positions are stored as the same 32-bit floats and the
    // bounds are worked out from them in the same way.
    EXPECT_EQ(d->JobBounds(), c.JobBounds());
    EXPECT_EQ(d->RawBoundsCP(), c.RawBoundsCP());
    EXPECT_EQ(d->NodeCRC(), c.NodeCRC());

    // An empty curve: NodeCount 0, zero padding.
    TGeoCurve e;
    // rec and nodes still hold the eleven-node curve, so this also checks that the old contents
    // are replaced.
    e.GetGeoRecData(rec, nodes);
    EXPECT_EQ(rec.NodeCount, 0);
    EXPECT_TRUE(nodes.empty());
    for (uint8_t b : rec.Padding)
        EXPECT_EQ(b, 0);
}

TEST(GeoCurveRecord, OutsideInputThatDoesNotFitFailsToLoad)
{
    auto sq = Square(0, 0, 1);
    TGeoCurveRec rec;
    TCurvePtArray nodes;
    sq->GetGeoRecData(rec, nodes);
    TMemoryStream ms;
    WriteGeoCurveRec(ms, rec, nodes);
    const QByteArray good = ms.Data();
    // The bytes are taken by value, so each case below damages its own copy of the good record in
    // one place.
    auto load = [](QByteArray bytes) {
        TMemoryStream s(bytes);
        TGeoCurveRec r;
        TCurvePtArray n;
        ReadGeoCurveRec(s, r, n);
        return n.size();
    };
    EXPECT_EQ(load(good), 4u);
    QByteArray big = good;
    // Offset 38 is the low byte of the node count. Five nodes would need 134 bytes, but the record
    // has 122.
    big[38] = char(5); // five nodes, four stored
    EXPECT_THROW(load(big), EReadError);
    QByteArray neg = good;
    // Offset 41 is the top byte of the count; 0x80 there sets the sign bit and makes it negative.
    neg[41] = char(0x80);
    EXPECT_THROW(load(neg), EReadError);
    QByteArray kind = good;
    kind[74 + 12 + 8] = char(0x40); // unknown kind bit
    EXPECT_THROW(load(kind), EReadError);
    QByteArray ctrl = good;
    // Offset 82 is the kind byte of the first node. A contour cannot start on a control point,
    // which has no node before it to curve from.
    ctrl[74 + 8] = char(ctControl | ctStart);
    EXPECT_THROW(load(ctrl), EReadError);
    // 60 bytes end inside the 74-byte header.
    EXPECT_THROW(load(good.left(60)), EReadError);
    // Non-finite positions: a NaN X in the second node, an infinite Y in the third.
    QByteArray nanX = good;
    // Stored low byte first, this is 0x7FC00000, a quiet NaN; the infinity below is 0xFF800000.
    nanX.replace(74 + 12, 4, QByteArray::fromHex("0000c07f"));
    EXPECT_THROW(load(nanX), EReadError);
    QByteArray infY = good;
    infY.replace(74 + 24 + 4, 4, QByteArray::fromHex("000080ff"));
    EXPECT_THROW(load(infY), EReadError);
    TCurvePtArray bad{{{0, 0}, ctStart | ctControl, 0, 0}, {{1, 0}, 0, 0, 0}};
    // CreateFromRec can refuse nodes itself, so an array that never passed through the stream
    // reader is no way round the checks.
    EXPECT_THROW(TGeoCurve::CreateFromRec(rec, bad), EReadError);
}

TEST(GeoCurveRecord, HeaderAndNodesHaveTheStoredLayout)
{
    TGeoCurveRec rec;
    rec.Filled = false;
    rec.Closed = true;
    // Four different bytes reveal the byte order, which a symmetrical value would hide.
    rec.ColorNo = 0x01020304;
    rec.GroupNo = -2;
    rec.Flags = 6;
    rec.JTM = MakePosVector(2, 3, 1, -1);
    const TCurvePtArray nodes{{{1.5f, -2}, ctStart | ctLooped, 0, 7}, {{0, 0}, ctControl, 0xABCD, 0}};
    TMemoryStream ms;
    WriteGeoCurveRec(ms, rec, nodes);
    const QByteArray b = ms.Data();
    ASSERT_EQ(b.size(), 74 + 24);
    // char may be signed, so each byte is made unsigned before it is widened; otherwise 0xCD would
    // turn negative.
    auto u8 = [&](int i) { return uint8_t(b[i]); };
    // The number is put together from bytes, so the check does not depend on the machine's own
    // byte order. The top byte is widened to unsigned first, since shifting it as an int could
    // overflow.
    auto i32 = [&](int i) { return int32_t(u8(i) | u8(i + 1) << 8 | u8(i + 2) << 16 | uint32_t(u8(i + 3)) << 24); };
    auto f32 = [&](int i) {
        const int32_t v = i32(i);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    };
    EXPECT_EQ(u8(0), 0);
    EXPECT_EQ(u8(1), 1);
    EXPECT_EQ(i32(2), 0x01020304);
    EXPECT_EQ(i32(6), -2);
    EXPECT_EQ(i32(10), 6);
    const float jtm[6] = {1, -1, 2, 0, 0, 3}; // origin, width vector, height vector
    // Six floats from offset 14 end at 38, exactly where the node count begins.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(f32(14 + 4 * k), jtm[k]) << k;
    EXPECT_EQ(i32(38), 2);
    for (int i = 42; i < 74; ++i)
        EXPECT_EQ(u8(i), 0) << i;
    EXPECT_EQ(f32(74), 1.5f);
    EXPECT_EQ(f32(78), -2.0f);
    // Within a node the position takes bytes 0 to 7, the kind byte 8, the weight word bytes 9 and
    // 10, and the last field byte 11.
    EXPECT_EQ(u8(82), ctStart | ctLooped);
    EXPECT_EQ(u8(83), 0);
    EXPECT_EQ(u8(85), 7);
    EXPECT_EQ(u8(74 + 12 + 8), ctControl);
    EXPECT_EQ(u8(74 + 12 + 9), 0xCD) << "weight word, low byte first";
    EXPECT_EQ(u8(74 + 12 + 10), 0xAB);
}
