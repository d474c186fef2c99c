/*
 * Exercises the Bezier curve class end to end: drawing calls build a flat list of flagged points,
 * contours are index ranges over that list, and queries, streaming and copying work from both.
 * Tests that draw outlines put the drawing calls between BeginUpdate and EndUpdate and look at the
 * contours afterwards. Pure coordinates are the stored ones; job coordinates are the same points
 * taken through the curve's frame (JTM). Copies may share one point list, so several tests check
 * that a change to one curve, or a curve fed its own points, leaves the expected values.
 */
#include "curves/BezierCurve.h"
#include "platform/Stream.h"
#include "support/Near.h"
#include <functional>
#include <string>
#include <utility>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

using corvane::test::Near;

namespace {
// Gives a closed 10 x 10 square of straight lines. CloseCurrent(true) adds a fifth point back at
// (0, 0), so the points are 0..4; tests that count points or wrap around the end depend on this.
TBezierCurvePtr BezierSquare(bool solid)
{
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    c->MoveTo({0, 0});
    c->Lineto({10, 0});
    c->Lineto({10, 10});
    c->Lineto({0, 10});
    c->CloseCurrent(true);
    c->EndUpdate();
    c->SetIsSolid(solid);
    return c;
}

// Records a traversal as text.
struct TTrace {
    // Grows with every callback and is not reset between traversals, so each expected text needs a
    // fresh trace.
    std::string s;
    // The lambdas hold the address of this object. A copied trace would go on writing into the one
    // it was copied from, so pass traces by reference.
    TBezierAddCubicSegProc bz = [this](const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& d) {
        s += "C(" + P(a) + P(b) + P(c) + P(d) + ")";
    };
    TBezierAddLineSegProc ln = [this](const TPointF& a, const TPointF& b) { s += "L(" + P(a) + P(b) + ")"; };
    TBezierStartContourProc st = [this] { s += "S"; };
    TBezierCloseContourProc cl = [this] { s += "Z"; };
    // Coordinates are cut to whole numbers (0.5 prints as 0), so only curves with whole
    // coordinates give a trace that tells points apart.
    static std::string P(const TPointF& p) { return std::to_string(int(p.X)) + "," + std::to_string(int(p.Y)) + ";"; }
};

// Reports its own destruction through a caller's bool, which must outlive the curve. This makes
// the moment of the last Free visible to a test.
class TWatchedCurve : public TBezierCurve {
public:
    explicit TWatchedCurve(bool* gone) : FGone(gone) {}

protected:
    // Protected, so a test cannot delete the curve directly or put it on the stack; it has to go
    // through TBezierCurve::Free.
    ~TWatchedCurve() override { *FGone = true; }

private:
    bool* FGone;
};
} // namespace

TEST(BezierCurve, MoveAndLineFlagsAndContours)
{
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    c->MoveTo({0, 0});
    c->Lineto({1, 0});
    c->Lineto({1, 0}); // coincides: nothing added
    c->Lineto({2, 0});
    c->MoveTo({5, 5});
    c->Lineto({6, 5});
    c->EndUpdate();
    ASSERT_EQ(c->PtCount(), 5);
    // 16 opens a contour and 1 is a line node. The end of a contour that another MoveTo follows
    // also gets 0x20, so (2, 0) holds 0x21, while (6, 5), the end of the last contour, stays at 1.
    const int32_t flags[] = {16, 1, 0x21, 16, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c->GetPurePt(i)->Flag, flags[i]) << i;
    ASSERT_EQ(c->ContourCount(), 2);
    EXPECT_EQ(c->GetContour(0)->StartIndex(), 0);
    EXPECT_EQ(c->GetContour(0)->EndIndex(), 2);
    EXPECT_EQ(c->GetContour(1)->StartIndex(), 3);
    EXPECT_EQ(c->GetContour(1)->EndIndex(), 4);
    // Indexes past the end give null for contours and points alike, so callers can probe without
    // checking the count first.
    EXPECT_EQ(c->GetContour(2), nullptr);
    EXPECT_EQ(c->GetPurePt(9), nullptr);
}

TEST(BezierCurve, LinetoWithoutOpenContourStartsOne)
{
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    // With no contour open, the target itself becomes the start point: it gets flag 16 instead of
    // 1, and no line is made.
    c->Lineto({3, 3});
    EXPECT_EQ(c->GetPurePt(0)->Flag, 16);
    EXPECT_EQ(c->FirstIndex(), 0);
    c->EndUpdate();
    EXPECT_FALSE(c->IsValid()); // a single point forms no contour
    EXPECT_EQ(c->ContourCount(), 0);
}

TEST(BezierCurve, CloseCurrentAutoClose)
{
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    c->MoveTo({0, 0});
    c->Lineto({10, 0});
    c->Lineto({10, 10});
    // The end (10, 10) is away from the start, so closing adds a fourth point at (0, 0) and puts
    // the closed mark there: 1 + 0x80 = 129.
    c->CloseCurrent(true);
    c->EndUpdate();
    ASSERT_EQ(c->PtCount(), 4);
    EXPECT_EQ(c->GetPurePt(3)->PurePt, TPointF(0, 0));
    EXPECT_EQ(c->GetPurePt(3)->Flag, 129);

    TBezierCurvePtr d = NewBezierCurve();
    d->BeginUpdate();
    d->MoveTo({0, 0});
    d->Lineto({10, 0});
    d->Lineto({10, 10});
    d->Lineto({0, 0});
    // Here the end already lies on the start, so no fifth point is added; the existing last point
    // only gains 0x80.
    d->CloseCurrent(true);
    d->EndUpdate();
    ASSERT_EQ(d->PtCount(), 4);
    EXPECT_EQ(d->GetPurePt(3)->Flag, 1 | 0x80);
    EXPECT_TRUE(d->IsClosed());
}

TEST(BezierCurve, PointsWithoutMarksFormOneContour)
{
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    // No point carries 16, so the contour has to be taken from the first point on: the range is
    // 0..3.
    for (int i = 0; i < 4; ++i)
        c->AddPurePt({float(i), 0}, 1);
    c->EndUpdate();
    ASSERT_EQ(c->ContourCount(), 1);
    EXPECT_EQ(c->GetContour(0)->EndIndex(), 3);
}

TEST(BezierCurve, RecordRoundTripsBitForBit)
{
    TBezierCurvePtr c = BezierSquare(true);
    c->SetJTM(TPosVector{{1.5f, -2}, {2, 0.25f}, {-0.5f, 3}});
    c->SetIsForceClose(true);
    c->GetPurePt(1)->Flag |= 0x40000; // unknown bits are carried
    TMemoryStream ms;
    c->SaveToStream(&ms);
    // The fixed part is 4 bytes of count, 24 of frame (six floats) and 2 of switches, 30 in all;
    // each point adds two floats and a 32-bit flag, 12 bytes. The square's five points give 90.
    ASSERT_EQ(ms.Size(), 30 + 12 * c->PtCount());
    ms.SetPosition(0);
    TBezierCurvePtr d = TBezierCurve::LoadBezierFromStream(&ms);
    ASSERT_TRUE(d);
    // Loading must stop exactly at the end of the record, or whatever is stored after it would be
    // read from the wrong place.
    EXPECT_EQ(ms.Position(), ms.Size());
    TMemoryStream again;
    d->SaveToStream(&again);
    EXPECT_EQ(again.Data(), ms.Data());
    EXPECT_TRUE(d->IsForceClose());
    EXPECT_TRUE(d->IsSolid());
    ASSERT_EQ(d->ContourCount(), c->ContourCount());
    EXPECT_EQ(d->GetContour(0)->EndIndex(), c->GetContour(0)->EndIndex());
    EXPECT_EQ(std::memcmp(&d->JTM(), &c->JTM(), sizeof(TPosVector)), 0);
}

TEST(BezierCurve, RecordHasTheStoredLayout)
{
    // A round trip cannot tell swapped fields apart: check every byte of a two-point record.
    TBezierCurvePtr c = NewBezierCurve();
    c->AddPurePt({1, 2}, 16);
    // The flag has two non-zero bytes, so its byte order shows: 0x1A1 is stored as a1 01 00 00.
    c->AddPurePt({-2, 0.5f}, 0x1A1);
    c->SetJTM(TPosVector{{1, 2}, {3, 4}, {5, 6}});
    // Only one of the two switches is set; with equal values, swapped bytes would go unnoticed.
    c->SetIsSolid(true);
    TMemoryStream ms;
    c->SaveToStream(&ms);
    EXPECT_EQ(ms.Data().toHex(' '), QByteArray("02 00 00 00 "                                     // N
                                               "00 00 80 3f 00 00 00 40 00 00 40 40 00 00 80 40 " // origin, width
                                               "00 00 a0 40 00 00 c0 40 "                         // height vector
                                               "00 01 "                                           // force-close, solid
                                               "00 00 80 3f 00 00 00 40 10 00 00 00 "             // (1, 2), 16
                                               "00 00 00 c0 00 00 00 3f a1 01 00 00"));           // (-2, 0.5), 0x1A1

    ms.SetPosition(0);
    TBezierCurvePtr d = TBezierCurve::LoadBezierFromStream(&ms);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->IsForceClose());
    EXPECT_TRUE(d->IsSolid());
    EXPECT_EQ(d->JTM().HeightVec, TPointF(5, 6));
    EXPECT_EQ(d->GetPurePt(1)->Flag, 0x1A1);
}

TEST(BezierCurve, EmptyCurveWritesNothing)
{
    TBezierCurvePtr c = NewBezierCurve();
    TMemoryStream ms;
    // Not even a zero count is written, so the stream holds no trace of an empty curve and a
    // reader cannot count on finding a record for it.
    c->SaveToStream(&ms);
    EXPECT_EQ(ms.Size(), 0);
}

TEST(BezierCurve, RecordWithCountBeyondStreamLoadsNothing)
{
    // Bad counts: more points than the stream holds, a count whose 32-bit product wraps, a negative count.
    for (int32_t n : {3, 0x15555556, -1}) {
        TMemoryStream ms;
        ms.WriteI32(n);
        for (int i = 0; i < 6; ++i)
            ms.WriteF32(1);
        ms.WriteU8(0);
        ms.WriteU8(0);
        for (int i = 0; i < 2 * 3; ++i) // two points only
            ms.WriteI32(0);
        ms.SetPosition(0);
        TBezierCurvePtr c = NewBezierCurve();
        EXPECT_FALSE(c->LoadFromStream(&ms)) << n;
        // A refused record must leave the curve empty, without the points that could still be
        // read.
        EXPECT_EQ(c->PtCount(), 0) << n;
        ms.SetPosition(0);
        EXPECT_FALSE(TBezierCurve::LoadBezierFromStream(&ms)) << n;
    }
    // The explicit length keeps the zero bytes, at which a plain C string would end. The count is
    // complete, but the frame breaks off after one byte.
    TMemoryStream shortHeader(QByteArray("\x01\x00\x00\x00\x00", 5));
    EXPECT_FALSE(TBezierCurve::LoadBezierFromStream(&shortHeader));
}

TEST(BezierCurve, BorrowKeepsTheCurveUntilTheLastFree)
{
    bool gone = false;
    TBezierCurve* c = new TWatchedCurve(&gone);
    // A new curve starts with one reference, so a single Free destroys it.
    TBezierCurve::Free(c);
    EXPECT_TRUE(gone);
    gone = false;
    c = new TWatchedCurve(&gone);
    // Borrow adds a second reference: the first Free below only drops the count, the second one
    // destroys the curve.
    TBezierCurve::Borrow(c);
    TBezierCurve::Free(c);
    EXPECT_FALSE(gone);
    TBezierCurve::Free(c);
    EXPECT_TRUE(gone);
    TBezierCurve::Free(nullptr);
    EXPECT_EQ(TBezierCurve::Borrow(nullptr), nullptr);
}

TEST(BezierCurve, TraversalHandsOutPiecesAndCloses)
{
    // One line followed by one cubic. Flags 2 and 3 are the two control points, and the cubic runs
    // from the node before them to the node after them.
    auto build = [](bool closed) {
        auto c = NewBezierCurve();
        c->BeginUpdate();
        c->AddPurePt({0, 0}, 16);
        c->AddPurePt({10, 0}, 1);
        c->AddPurePt({12, 0}, 2);
        c->AddPurePt({12, 2}, 3);
        c->AddPurePt({10, 2}, 1 | (closed ? 0x80 : 0));
        c->EndUpdate();
        return c;
    };
    TTrace t;
    auto c = build(true);
    // The closed mark alone brings the Z callback. The end (10, 2) is not at the start, yet no
    // closing line is reported, so the receiver has to draw it.
    EXPECT_TRUE(c->GetContour(0)->IteratePts(false, t.bz, t.ln, t.st, t.cl, false));
    EXPECT_EQ(t.s, "SL(0,0;10,0;)C(10,0;12,0;12,2;10,2;)Z");
    TTrace u, v;
    auto d = build(false);
    d->GetContour(0)->IteratePts(false, u.bz, u.ln, u.st, u.cl, false);
    EXPECT_EQ(u.s, "SL(0,0;10,0;)C(10,0;12,0;12,2;10,2;)");
    // The last argument closes an open contour for this traversal: the same points as in the trace
    // before, now with a Z.
    d->GetContour(0)->IteratePts(false, v.bz, v.ln, v.st, v.cl, true);
    EXPECT_EQ(v.s, "SL(0,0;10,0;)C(10,0;12,0;12,2;10,2;)Z");
    // Without a cubic callback the traversal reports failure.
    EXPECT_FALSE(d->GetContour(0)->IteratePts(false, nullptr, v.ln, nullptr, nullptr, true));
}

TEST(BezierCurve, BoundsAreTightAndCached)
{
    auto c = NewBezierCurve();
    c->BeginUpdate();
    c->AddPurePt({0, 0}, 16);
    c->AddPurePt({0, 4}, 2);
    c->AddPurePt({4, 4}, 3);
    c->AddPurePt({4, 0}, 1);
    c->EndUpdate();
    const TBounds2D b = c->PureBounds();
    // At t = 0.5, y is (3 x 4 + 3 x 4) / 8 = 3. The box follows the curve and not its control
    // points, which reach 4.
    EXPECT_TRUE(Near(b.Max.Y, 3, 1e-5));
    // The frame changes after the pure bounds were read, so the job bounds must come from the new
    // frame: x 0..4 becomes 10..18 and y 0..3 becomes 0..6.
    c->SetJTM(TPosVector{{10, 0}, {2, 0}, {0, 2}});
    const TBounds2D j = c->JobBounds();
    EXPECT_TRUE(Near(j.Min, TPointF(10, 0), 1e-5));
    EXPECT_TRUE(Near(j.Max, TPointF(18, 6), 1e-5));
}

TEST(BezierCurve, HitTestOfASolidSquare)
{
    auto c = BezierSquare(true);
    struct Case {
        // Results: 1 inside a solid curve, 2 on the outline, 0 a miss near the curve or inside an
        // unfilled one, -1 well outside. The outline reaches 5 times the tolerance, here 0.5, and
        // wins over the inside: (5, 0.3) gives 2, not 1, and so does (10.4, 5) from outside.
        TPointF p;
        int32_t r;
    } cases[] = {{{5, 5}, 1}, {{5, 0.3f}, 2}, {{20, 20}, -1}, {{10.4f, 5}, 2}, {{0.2f, 5}, 2}};
    for (const auto& k : cases)
        EXPECT_EQ(c->PureHitTest(k.p, 0.1f), k.r) << k.p.X << "," << k.p.Y;
    auto open = BezierSquare(false);
    EXPECT_EQ(open->PureHitTest({5, 5}, 0.1f), 0);
}

TEST(BezierCurve, JobHitTestScalesTheTolerance)
{
    auto c = BezierSquare(false);
    c->SetJTM(TPosVector{{0, 0}, {2, 0}, {0, 2}}); // job square 0..20
    // 0.8 job units off the edge: within 5 x 0.2 = 1 job unit, i.e. 0.5 pure units
    EXPECT_EQ(c->JobHitTest({10, 0.8f}, 0.2f), 2);
    // 1.2 job units are 0.6 pure units, just over the 0.5 allowed.
    EXPECT_EQ(c->JobHitTest({10, 1.2f}, 0.2f), 0);
}

TEST(BezierCurve, LoopCubicContourIsHit)
{
    auto c = NewBezierCurve();
    c->BeginUpdate();
    // Start and end coincide, so the chord has no length and cannot stand in for the curve. At t =
    // 0.5, x is (30 - 30) / 8 = 0 and y is (30 + 30) / 8 = 7.5, the first point tested.
    c->AddPurePt({0, 0}, 16);
    c->AddPurePt({10, 10}, 2);
    c->AddPurePt({-10, 10}, 3);
    c->AddPurePt({0, 0}, 1);
    c->EndUpdate();
    EXPECT_EQ(c->PureHitTest({0, 7.5f}, 0.1f), 2); // the top of the loop
    EXPECT_EQ(c->PureHitTest({0, 4}, 0.1f), 0);
}

TEST(BezierCurve, NodeTangentFlags)
{
    // Two cubics that meet at (5, 0), point 3 of the list; h1 and h2 are the handles on either
    // side of it. The flag is returned by value because the curve goes away with the lambda.
    auto build = [](TPointF h1, TPointF h2) {
        auto c = TBezierNodeCurve::New();
        c->BeginUpdate();
        c->MoveTo({0, 0});
        c->BezierTo({1, 1}, h1, {5, 0});
        c->BezierTo(h2, {9, 1}, {10, 0});
        c->EndUpdate();
        c->GetContour(0)->AutoCalcNodeTangentFlags();
        return c->GetPurePt(3)->Flag;
    };
    // 0x600 masks the two tangent marks: 0x400 for handles in line and of equal length, 0x200 for
    // handles in line only. Here both are 1 long; in the next case they are 2 and 1.
    EXPECT_EQ(build({4, 0}, {6, 0}) & 0x600, 0x400); // collinear, equal handles
    EXPECT_EQ(build({3, 0}, {6, 0}) & 0x600, 0x200); // collinear, unequal handles
    EXPECT_EQ(build({4, 1}, {6, 1}) & 0x600, 0);     // corner
    EXPECT_EQ(build({4.95f, 0}, {6, 0}) & 0x600, 0); // handle shorter than 0.1
}

TEST(BezierCurve, NormalizeMovesPointsIntoTheFrame)
{
    auto c = BezierSquare(false);
    // The initial frame changes nothing, so the points stay put.
    c->Normalize();
    EXPECT_EQ(c->GetPurePt(1)->PurePt, TPointF(10, 0));
    c->SetJTM(TPosVector{{5, 7}, {1, 0}, {0, 1}});
    // The frame is applied to the points, (10, 0) + (5, 7) = (15, 7), and then reset; otherwise
    // the job coordinates would be shifted twice.
    c->Normalize();
    EXPECT_EQ(c->GetPurePt(1)->PurePt, TPointF(15, 7));
    EXPECT_EQ(c->JTM().OriginPt, TPointF(0, 0));
}

TEST(BezierCurve, CloneCopiesAllButTheColour)
{
    auto c = BezierSquare(true);
    c->SetColor(5);
    c->SetIsWindingFill(true);
    auto d = c->Clone();
    // Clone leaves the colour at 0 while CloneTo carries it over. The comparison below still
    // succeeds with colours 0 and 5, so EqualTo does not look at colour.
    EXPECT_EQ(d->Color(), 0u);
    EXPECT_TRUE(d->EqualTo(c.get(), true));
    auto e = NewBezierCurve();
    c->CloneTo(e.get());
    EXPECT_EQ(e->Color(), 5u);
    d->GetPurePt(2)->PurePt.X = 11;
    EXPECT_FALSE(d->EqualTo(c.get(), true));
    auto n = TBezierNodeCurve::New();
    EXPECT_FALSE(n->EqualTo(c.get(), false)); // classes differ
}

TEST(BezierCurve, AppendCopiesContoursWithTheirMarks)
{
    auto src = NewBezierCurve();
    src->BeginUpdate();
    src->MoveTo({0, 0});
    src->Lineto({10, 0});
    src->Lineto({10, 10});
    // Closes by mark only, with no point added, so the source has 3 + 2 points. The appended copy
    // must keep this mark, since the points alone do not show that the contour is closed.
    src->CloseCurrent(false);
    src->MoveTo({20, 0});
    src->Lineto({30, 0});
    src->EndUpdate();
    auto n = TBezierNodeCurve::New();
    n->AppendBezierCurve(src.get());
    ASSERT_EQ(n->ContourCount(), 2);
    EXPECT_TRUE(n->GetContour(0)->IsClosed());
    EXPECT_FALSE(n->GetContour(1)->IsClosed());
    EXPECT_EQ(n->PtCount(), 5);
    n->AppendBezierCurve(src.get());
    EXPECT_EQ(n->ContourCount(), 4);
}

// A curve appended to itself (whole, or one of its contours) gets the points it had before, again.
TEST(BezierCurve, AppendingACurveToItselfRepeatsItsPoints)
{
    auto n = TBezierNodeCurve::New();
    n->BeginUpdate();
    n->MoveTo({0, 0});
    // Neighbouring points all differ, since Lineto drops a point that coincides with the last one;
    // the count is then exactly 300.
    for (int i = 1; i < 300; ++i)
        n->Lineto({float(i), float(i % 2)});
    n->EndUpdate();
    auto points = [](const TBezierCurve& c, int32_t from) {
        std::vector<TPointF> out;
        for (int32_t i = from; i < c.PtCount(); ++i)
            out.push_back(c.GetPurePt(i)->PurePt);
        return out;
    };
    const std::vector<TPointF> before = points(*n, 0);
    n->AppendBezierCurve(n.get());
    ASSERT_EQ(n->PtCount(), 600);
    EXPECT_EQ(points(*n, 300), before);
    // Contour 0 still covers only the first 300 points, because the copy appended before opened a
    // contour of its own. The contour belongs to the list that grows during the call.
    n->AppendBezierContour(n->GetContour(0));
    ASSERT_EQ(n->PtCount(), 900);
    EXPECT_EQ(points(*n, 600), before);
}

// Points of the curve itself passed to the drawing calls: the list grows on the first point added,
// and the later ones must still be the values passed, not what is left where they were.
TEST(BezierCurve, PointsOfTheCurveItselfAreAddedAsTheyWere)
{
    struct Case {
        const char* name;
        std::function<void(TBezierNodeCurve&)> add;
        std::vector<int> from; // the points passed, by index, in the order they are added
    };
    const std::vector<Case> cases = {
        {"line from one point to another",
         [](TBezierNodeCurve& c) { c.Lineto(c.GetPurePt(10)->PurePt, c.GetPurePt(21)->PurePt); }, {10, 21}},
        {"curve through three points",
         [](TBezierNodeCurve& c) { c.BezierTo(c.GetPurePt(30)->PurePt, c.GetPurePt(41)->PurePt, c.GetPurePt(52)->PurePt); },
         {30, 41, 52}},
        {"curve from a fourth",
         [](TBezierNodeCurve& c) {
             c.BezierTo(c.GetPurePt(60)->PurePt, c.GetPurePt(71)->PurePt, c.GetPurePt(82)->PurePt, c.GetPurePt(93)->PurePt);
         },
         {60, 71, 82, 93}},
    };
#if defined(__GLIBC__)
    // Freed blocks are overwritten, so a point read after its block moved shows it.
    mallopt(M_PERTURB, 0x5A);
#endif
    for (const Case& k : cases) {
        auto c = TBezierNodeCurve::New();
        c->BeginUpdate();
        c->MoveTo({0, 0});
        // Each point has its own coordinates, so a value read from the wrong index shows as well.
        // 1 + 255 = 256 points fill a list that doubles its room.
        for (int i = 1; i < 256; ++i)
            c->Lineto({float(i), float(1000 + i)});
        c->EndUpdate();
        // Checks the premise of the case: with room to spare no block would move, and the test
        // would pass without proving anything.
        ASSERT_EQ(c->Points().size(), c->Points().capacity()) << k.name << ": the next point must grow the list";
        // Copied by value before the call, as the originals may move while it runs.
        std::vector<TPointF> passed;
        for (int i : k.from)
            passed.push_back(c->GetPurePt(i)->PurePt);
        k.add(*c);
        ASSERT_EQ(c->PtCount(), 256 + int(passed.size())) << k.name;
        for (size_t i = 0; i < passed.size(); ++i)
            EXPECT_EQ(c->GetPurePt(256 + int(i))->PurePt, passed[i]) << k.name << ", point " << i;
    }
#if defined(__GLIBC__)
    mallopt(M_PERTURB, 0);
#endif
}

// A copy reads the points of the curve it came from until either of them changes its own; every
// way of changing points leaves the other curve as it was.
TEST(BezierCurve, ACopySharesItsPointsUntilEitherChangesThem)
{
    struct Change {
        const char* name;
        std::function<void(TBezierCurve&)> apply;
    };
    const std::vector<Change> changes = {
        {"a point added", [](TBezierCurve& c) { c.Lineto({20, 20}); }},
        {"a contour started", [](TBezierCurve& c) { c.MoveTo({30, 30}); }},
        {"a point's flag", [](TBezierCurve& c) { c.GetPurePt(1)->Flag |= bzSelected; }},
        {"a point moved", [](TBezierCurve& c) { c.GetPurePt(2)->PurePt = {-4, -4}; }},
        {"the points transformed", [](TBezierCurve& c) { c.TransformPurePts(PosVecToMatrixObj({{3, 1}, {2, 0}, {0, 2}})); }},
        {"the frame folded in",
         [](TBezierCurve& c) {
             // The initial frame would fold in without changing a point. This one takes (10, 0) to
             // (23, 1).
             c.SetJTM({{3, 1}, {2, 0}, {0, 2}});
             c.Normalize();
         }},
        {"the contour opened", [](TBezierCurve& c) { c.GetContour(0)->SetIsClosed(false); }},
        {"the tangent marks worked out", [](TBezierCurve& c) { c.GetContour(0)->AutoCalcNodeTangentFlags(); }},
        {"room reserved and a point added",
         [](TBezierCurve& c) {
             // Reserving room leaves the values as they were, so a point is added to give the
             // final comparison a difference to find.
             c.ReservePts(100);
             c.AddPurePt({7, 7}, 1);
         }},
        {"emptied", [](TBezierCurve& c) { c.ClearAll(); }},
    };
    // Takes flags as well as positions, because some of the changes touch nothing but flags.
    auto snapshot = [](const TBezierCurve& c) {
        std::vector<std::pair<TPointF, int32_t>> out;
        for (const auto& p : c.Points())
            out.push_back({p.PurePt, p.Flag});
        return out;
    };
    for (const Change& k : changes) {
        // Both directions are needed: the curve that lets go of the shared list may be the copy or
        // the one it was made from.
        for (bool changeTheCopy : {true, false}) {
            SCOPED_TRACE(std::string(k.name) + (changeTheCopy ? " in the copy" : " in the original"));
            TBezierCurvePtr a = BezierSquare(true);
            TBezierCurvePtr b = a->Clone();
            ASSERT_TRUE(b->SharesPointsWith(*a));
            // Reading a copy, its outline and its contours keeps the points shared.
            EXPECT_EQ(b->PureHitTest({5, 5}, 0.1f), 1);
            EXPECT_TRUE(b->GetContour(0)->IsClosed());
            // The const overload only reads. The non-const GetPurePt hands out a writable point,
            // so it has to give the curve its own list first; as_const avoids that here.
            EXPECT_NE(std::as_const(*b).GetPurePt(0), nullptr);
            a->PureBounds();
            b->PureBounds();
            EXPECT_TRUE(b->EqualTo(a.get(), true));
            ASSERT_TRUE(b->SharesPointsWith(*a));

            TBezierCurve& changed = changeTheCopy ? *b : *a;
            const TBezierCurve& kept = changeTheCopy ? *a : *b;
            const auto before = snapshot(kept);
            k.apply(changed);
            EXPECT_FALSE(changed.SharesPointsWith(kept));
            EXPECT_EQ(snapshot(kept), before);
            // Both curves began with equal points, so this shows that the change took effect;
            // without it, an apply that did nothing could leave the other curve intact for the
            // wrong reason.
            EXPECT_NE(snapshot(changed), before);
        }
    }
}

TEST(BezierCurve, ContourNavigationWrapsOnlyWhenClosed)
{
    auto c = BezierSquare(false); // closed by CloseCurrent(true): points 0..4, the last back at the start
    TBezierContour* k = c->GetContour(0);
    ASSERT_TRUE(k->IsClosed());
    EXPECT_TRUE(k->IsLoop());
    // In a closed contour the step after the last index leads to 0, even though points 4 and 0 lie
    // at the same place. An index outside the contour gives -1 instead of wrapping.
    EXPECT_EQ(k->NextLoopIndex(4), 0);
    EXPECT_EQ(k->PrevLoopIndex(0), 4);
    EXPECT_EQ(k->NextLoopIndex(9), -1);
    k->SetIsClosed(false);
    EXPECT_EQ(k->NextLoopIndex(4), -1);
    const TBezierCurvePoint* p = nullptr;
    // Once open, the contour has nothing before its first point: the call returns false and p
    // stays null.
    EXPECT_FALSE(k->PrevLoopPt(0, p));
    EXPECT_EQ(p, nullptr);
    k->AutoClose(); // start and end coincide: closed again
    EXPECT_TRUE(k->IsClosed());
    // NextPt continues from a position kept in the contour, so it is set back to the start before
    // counting. All five stored points are visited once, without wrapping, although the contour is
    // closed.
    k->Rewind();
    int n = 0;
    while (k->NextPt(p))
        ++n;
    EXPECT_EQ(n, 5);
}

TEST(BezierCurve, PointCompareOrdersByFlagThenPosition)
{
    const TBezierCurvePoint a({1, 2}, 1), b({1, 2}, 3), c({0, 5}, 1), d({1, 3}, 1);
    // The flag decides first, and the result is the difference 1 - 3 = -2, not just a sign. With
    // equal flags X decides before Y: a comes after c (1 > 0) although its Y is smaller.
    EXPECT_EQ(a.Compare(b), -2);
    EXPECT_EQ(a.Compare(c), 1);
    EXPECT_EQ(a.Compare(d), -1);
    EXPECT_EQ(a.CompareData(a), 0);
    auto e = a.CloneData();
    EXPECT_EQ(a.CompareData(*e), 0);
    TBezierCurvePoint f({0, 0}, 0x212);
    // Only the low type bits change, 2 to 3; the marks in 0x210 stay.
    f.SetNodeType(3);
    EXPECT_EQ(f.Flag, 0x213);
    EXPECT_TRUE(f.IsNodeBzCpt());
}
