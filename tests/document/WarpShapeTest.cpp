// Warps: the five kinds' point maps, handles, stored streams, the registry and the warp chain.
#include "document/warp/Warp3D.h"
#include "document/warp/WarpChain.h"
#include "document/warp/WarpCircle.h"
#include "document/warp/WarpCone2D.h"
#include "document/warp/WarpCoons.h"
#include "document/warp/WarpSkirt.h"
#include "platform/Stream.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLLayer.h"
#include "support/Near.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstring>
#include <numbers>

using corvane::test::Near;

namespace {

// Float results of single-precision maps: a few units in the last place of values near 200.
constexpr double kPureTol = 1e-3;

// The cast is unchecked: T must declare its own NewInstance that creates a T, because an inherited
// one would hand back another kind under the wrong type. Adopt takes over the reference that
// NewInstance returns, and the tests give it up again with Detach when a warp moves into a stack.
template <class T>
TRefPtr<T> Make()
{
    return TRefPtr<T>::Adopt(static_cast<T*>(T::NewInstance()));
}

// A warp's state is compared through its stored bytes, which covers the record and the payload at
// once. A failed save gives an empty array instead of a crash.
QByteArray Bytes(const TWarpShape& w)
{
    auto ms = w.SaveToStream();
    return ms ? ms->Data() : QByteArray();
}

// The kind is not passed in: the loader reads it from the record itself. Refused data gives a null
// reference, which is what the truncation tests look for.
TRefPtr<TWarpShape> Load(const QByteArray& b)
{
    TMemoryStream ms(b);
    return TWarpShape::LoadWarpFromStream(&ms);
}

// RecalcState has to follow SetWarpData, since the radius, angle and flip flag read by the tests
// are derived from the record. No source rectangle is set here, so a test that maps artwork must
// call RecalcJtmFromSrc and then RecalcState again.
TRefPtr<TWarpShapeCone2D> Cone(float top, float bottom, float height)
{
    auto c = Make<TWarpShapeCone2D>();
    TWarpCone2DRec r;
    r.TopDiameterMM = top;
    r.BottomDiameterMM = bottom;
    r.HeightMM = height;
    r.ArtworkWidthMM = 50;
    r.ArtworkTopMM = 10;
    c->SetWarpData(r);
    c->RecalcState();
    return c;
}

} // namespace

// --- Cone ------------------------------------------------------------------------------------------

TEST(ConeWarp, WideTopCupGivesTheFlippedSectorOfRadius300)
{
    // The rims are 80 pi = 251.33 and 60 pi = 188.50 long, 62.83 apart over a height of 100. The
    // radius of the shorter rim's arc is 188.50 * 100 / 62.83 = 300, and the angle is 188.50 / 300
    // = 0.6283 rad.
    auto c = Cone(80, 60, 100);
    EXPECT_TRUE(c->Flipped());
    EXPECT_TRUE(Near(c->Radius(), 300, 1e-3));
    EXPECT_TRUE(Near(c->Alpha(), 0.6283185, 1e-6));
    EXPECT_TRUE(Near(c->RHeight(), 100, 0));
    // Swapping the rims leaves radius and angle as they were; the flag alone tells which way the
    // sector opens.
    auto n = Cone(60, 80, 100);
    EXPECT_FALSE(n->Flipped());
    EXPECT_TRUE(Near(n->Radius(), 300, 1e-3));
    EXPECT_TRUE(Near(n->Alpha(), 0.6283185, 1e-6));
}

TEST(ConeWarp, EqualRimsAndHugeRimsAreLimited)
{
    // Equal rims have no circumference difference to divide by, so a minimum difference stands in:
    // 219.91 * 100 / 0.1 gives a radius of about 219911, an almost straight band.
    auto c = Cone(70, 70, 100);
    EXPECT_FALSE(c->Flipped());
    // A tenth of a millimetre of circumference difference: radius Ct * H / 0.1.
    EXPECT_TRUE(Near(c->Radius(), 70 * std::numbers::pi * 100 / 0.1, 1));
    // With a bottom of 60 and a height of 100, the top diameter is capped at 300 or below, so 500
    // and 300 end in identical derived values and can be compared without a tolerance.
    auto big = Cone(500, 60, 100);
    auto clamped = Cone(300, 60, 100);
    EXPECT_EQ(big->Radius(), clamped->Radius());
    EXPECT_EQ(big->Alpha(), clamped->Alpha());
}

TEST(ConeWarp, BandMiddleLiesAtTheOriginAndArtworkKeepsItsPlace)
{
    // The three cups take the flipped, the unflipped and the nearly straight path. The last one
    // has a huge radius, where centring the band subtracts large, almost equal numbers.
    for (auto c : {Cone(80, 60, 100), Cone(60, 80, 100), Cone(90, 90, 40)}) {
        EXPECT_TRUE(Near(c->InterpolateArc(0.5f, 0.5f), TPointF{0, 0}, 1e-3));
        // Left stays left and top stays up, whichever rim is wider.
        EXPECT_LT(c->InterpolateArc(0.2f, 0.5f).X, c->InterpolateArc(0.8f, 0.5f).X);
        // The second parameter grows towards the top of the cup while Y grows downwards, so 0.9
        // must give the smaller Y.
        EXPECT_LT(c->InterpolateArc(0.5f, 0.9f).Y, c->InterpolateArc(0.5f, 0.1f).Y);
    }
    auto c = Cone(80, 60, 100);
    EXPECT_EQ(c->PureWarpFunc(50, 50), (TPointF{0, 0})); // no source: empty artwork rectangle
    // The source comes first and RecalcState second, so that the derived state is built from the
    // new artwork rectangle. After that, opposite corners of the 200 x 200 pure square no longer
    // fall on one point.
    c->RecalcJtmFromSrc(MakeBoundsXY(0, 0, 100, 50));
    c->RecalcState();
    EXPECT_NE(c->PureWarpFunc(0, 0), c->PureWarpFunc(200, 200));
}

// --- Coons patch ---------------------------------------------------------------------------------

TEST(CoonsWarp, MeshPresetMapsTheSourceOntoItself)
{
    // SrcJTM takes job points into pure units and JobJTM takes warped pure points back to the job.
    // Making one the inverse of the other leaves the patch as the sole source of movement, and
    // preset 1 does not move anything. The source starts at (10, 20), so a lost offset would show.
    auto w = Make<TWarpShapeCoon>();
    const TBounds2D src = MakeBoundsXY(10, 20, 110, 70);
    w->RecalcJtmFromSrc(src);
    w->ResetPreset(1);
    w->SetJobJTM(PosVecInverse(w->SrcJTM()));
    for (TPointF p : {TPointF{10, 20}, TPointF{110, 70}, TPointF{33.3f, 41.7f}, TPointF{99, 22}})
        EXPECT_TRUE(Near(w->JobWarpDestPtFunc(p), p, 1e-3));
    for (float u = 0; u <= 200; u += 25)
        EXPECT_TRUE(Near(w->PureWarpFunc(u, 200 - u), TPointF{u, 200 - u}, kPureTol));
}

TEST(CoonsWarp, FlagPresetWavesTheTopEdge)
{
    auto w = Make<TWarpShapeCoon>();
    // The expected height matches a cubic Bezier with inner points at Y -50 and +50. At u = 50 the
    // parameter is 0.25 and the inner weights are 0.421875 and 0.140625, so Y = (0.140625 -
    // 0.421875) * 50 = -14.0625. The wave is antisymmetric, hence 0 at u = 100 and the opposite
    // sign at u = 150.
    w->ResetPreset(7);
    EXPECT_TRUE(w->WarpData().IsFlag);
    EXPECT_TRUE(Near(w->PureWarpFunc(100, 0), TPointF{100, 0}, kPureTol));
    EXPECT_TRUE(Near(w->PureWarpFunc(50, 0).Y, -14.0625, 1e-3));
    EXPECT_TRUE(Near(w->PureWarpFunc(150, 0).Y, 14.0625, 1e-3));
    EXPECT_TRUE(w->Coefs().Valid);
}

TEST(CoonsWarp, PresetNumbersOutsideTheTableChangeNothingOrGiveTheSquare)
{
    // The globe is loaded first so that a preset which wrongly resets the shape would change the
    // bytes. Numbers of 0 and below are ignored, while 8, one past the flag preset, falls back to
    // the plain square.
    auto w = Make<TWarpShapeCoon>();
    w->ResetPreset(2);
    const QByteArray globe = Bytes(*w);
    w->ResetPreset(0);
    w->ResetPreset(-1);
    EXPECT_EQ(Bytes(*w), globe);
    EXPECT_TRUE(Near(w->WarpData().Pts[1], TPointF{53.758f, -53.99f}, 1e-3));
    w->ResetPreset(8);
    // The square's inner points sit at thirds of an edge, 200 / 3 = 66.667. Points 0 to 3 run
    // along the top edge and 8 to 11 along the bottom, so number 11 is the bottom-right corner.
    EXPECT_TRUE(Near(w->WarpData().Pts[1], TPointF{66.667f, 0}, 1e-3));
    EXPECT_TRUE(Near(w->WarpData().Pts[11], TPointF{200, 200}, 0));
    EXPECT_FALSE(w->WarpData().IsFlag);
}

TEST(CoonsWarp, ThroughCurveEdgesPassTheirInnerPoints)
{
    auto w = Make<TWarpShapeCoon>();
    w->ResetPreset(1);
    TWarpedCoonRec r = w->WarpData();
    // With ShowCP at 0 the stored inner points lie on the edge itself instead of acting as control
    // points that pull it.
    r.ShowCP = 0;
    r.Pts[1] = {50, -30}; // top edge inner points on a bump
    r.Pts[2] = {150, -30};
    w->SetWarpData(r);
    // The edge passes its inner points at the centripetal parameters (square roots of the chords).
    const double a = std::sqrt(std::hypot(50.0, 30.0)), b = std::sqrt(100.0);
    // The outer chords are 58.31 long and the middle one is 100, with square roots 7.636 and 10.
    // That gives t1 = 7.636 / 25.272 = 0.302 and t2 = 0.698, so the edge reaches x = 50 at u =
    // 60.4 and not at u = 50.
    const double t1 = a / (2 * a + b), t2 = (a + b) / (2 * a + b);
    EXPECT_TRUE(Near(w->PureWarpFunc(float(200 * t1), 0), TPointF{50, -30}, 0.01));
    EXPECT_TRUE(Near(w->PureWarpFunc(float(200 * t2), 0), TPointF{150, -30}, 0.01));
    EXPECT_LT(w->PureWarpFunc(100, 0).Y, -30); // a smooth bump rises past its two points
}

TEST(CoonsWarp, FlagModeHidesTheSideHandlesAndKeepsSidesStraight)
{
    auto w = Make<TWarpShapeCoon>();
    // In flag mode points 4 to 7, the inner points of the two sides, cannot be picked. They are
    // still stored and have to be kept up to date when a corner moves.
    w->ResetPreset(7);
    const float tol = 1; // a pixel is one job unit; JobJTM is the identity
    for (int i = 4; i <= 7; ++i)
        EXPECT_EQ(w->GetNodeAt(w->WarpData().Pts[size_t(i)], tol), -1) << i;
    ASSERT_TRUE(w->DoMouseDown({0, 200}, tol, 0)); // bottom-left corner
    EXPECT_EQ(w->ActiveNode(), 8);
    EXPECT_TRUE(w->DoMouseMove({-30, 260}, tol, 0));
    const auto& p = w->WarpData().Pts;
    EXPECT_TRUE(Near(p[8], TPointF{-30, 260}, 1e-4));
    // The side from (0, 0) to the dragged corner (-30, 260) is divided into thirds again: (-10,
    // 86.67) and (-20, 173.33). Without this the hidden points would stay behind and bend the
    // side.
    EXPECT_TRUE(Near(p[4], TPointF{-10, 260.0f / 3}, 1e-3));
    EXPECT_TRUE(Near(p[6], TPointF{-20, 520.0f / 3}, 1e-3));
}

TEST(CoonsWarp, ShiftDragMovesTheOppositeHandleAlongAndCentreWinsTies)
{
    auto w = Make<TWarpShapeCoon>();
    w->ResetPreset(1);
    // Point 9 lies on the bottom edge opposite point 1. Its position is copied before the drag,
    // because the shift move changes the record in place.
    const TPointF p31 = w->WarpData().Pts[9];
    ASSERT_TRUE(w->DoMouseDown(w->WarpData().Pts[1], 1, 0));
    ASSERT_EQ(w->ActiveNode(), 1);
    EXPECT_TRUE(w->DoMouseMove(PtAdd(w->WarpData().Pts[1], {5, 7}), 1, ssShift));
    EXPECT_TRUE(Near(w->WarpData().Pts[9], PtAdd(p31, {5, 7}), 1e-4));
    EXPECT_TRUE(w->DoMouseUp({}, 1, 0));
    EXPECT_EQ(w->ActiveNode(), -1);

    // Handles exactly as far as the centre cross do not take the pointer from it.
    TWarpedCoonRec r = w->WarpData();
    // Every handle now sits on the patch centre, so all distances are equal. Node 12, the number
    // after the last point, stands for the centre cross and must win the tie.
    r.Pts.fill({100, 100});
    w->SetWarpData(r);
    EXPECT_EQ(w->GetNodeAt({100, 100}, 1), 12);
    EXPECT_EQ(w->GetNodeAt({100, 108}, 1), -1); // 8 pixels away: outside the strict radius
}

// --- Skirt and circle ------------------------------------------------------------------------------

TEST(SkirtWarp, ArchedTopEdgeIsACircularArc)
{
    // The record holds the top inset, the bottom inset and the bottom height in pure units. A
    // negative inset arches the edge upwards, because Y grows downwards.
    auto w = Make<TWarpShapeSkirt>();
    w->SetWarpData({-30, 0, 200});
    EXPECT_TRUE(Near(w->PureWarpFunc(100, 0), TPointF{100, -30}, kPureTol));
    EXPECT_TRUE(Near(w->PureWarpFunc(0, 0), TPointF{0, 0}, kPureTol));
    // The radius follows from a chord of 200 and a rise of 30: (30 * 30 + 100 * 100) / (2 * 30).
    // The centre then lies 181.67 below the arc's top, at Y = 151.67.
    const double R = (900 + 10000) / 60.0; // 181.67
    const TPointF centre{100, float(-30 + R)};
    for (float u : {10.0f, 40.0f, 75.0f, 160.0f})
        EXPECT_TRUE(Near(PtLength(PtSub(w->PureWarpFunc(u, 0), centre)), R, 1e-2)) << u;
    // Insets of 4 units either way count as flat. The zero tolerance demands an exactly straight
    // edge, not a very shallow arc.
    w->SetWarpData({4, -4, 200});
    EXPECT_TRUE(Near(w->PureWarpFunc(50, 0), TPointF{50, 0}, 0));
    EXPECT_TRUE(Near(w->PureWarpFunc(50, 200), TPointF{50, 200}, 0));
    const QByteArray before = Bytes(*w);
    // Preset 4 leaves the record untouched. The check comes before preset 3, which does change it.
    w->ResetPreset(4);
    EXPECT_EQ(Bytes(*w), before);
    w->ResetPreset(3);
    EXPECT_EQ(w->WarpData().InsetA, -30);
    EXPECT_EQ(w->WarpData().InsetB, -30);
}

TEST(SkirtWarp, SourceFitAndHandleDragsStayInRange)
{
    auto w = Make<TWarpShapeSkirt>();
    // The source's width of 100 fills the 200 pure units, a scale of 2, so its height of 50
    // becomes a bottom at 100.
    w->RecalcJtmFromSrc(MakeBoundsXY(10, 10, 110, 60));
    EXPECT_TRUE(Near(w->WarpData().BottomB, 100, 1e-4));
    // Unwarped, the output covers the source exactly.
    EXPECT_TRUE(Near(w->JobWarpDestPtFunc({110, 60}), TPointF{110, 60}, 1e-3));
    const float tol = 0.01f;
    const TPointF top = PosVecToPt(w->JobJTM(), {100, 0});
    ASSERT_TRUE(w->DoMouseDown(top, tol, 0));
    EXPECT_EQ(w->ActiveNode(), 2);
    EXPECT_TRUE(w->DoMouseMove(PosVecToPt(w->JobJTM(), {100, -500}), tol, 0));
    // The inset stops at -99, short of the half width of 100. At that limit the arc's radius is
    // (9801 + 10000) / 198 = 100.005, still just less than a semicircle.
    EXPECT_EQ(w->WarpData().InsetA, -99);
    w->DoMouseUp({}, tol, 0);
    // The corner handle is looked up at Y = 100 because the fit above put the bottom there.
    // Dragging it above the top edge stops at 1, so the band never gets zero or negative height.
    ASSERT_TRUE(w->DoMouseDown(PosVecToPt(w->JobJTM(), {200, 100}), tol, 0));
    EXPECT_EQ(w->ActiveNode(), 5);
    EXPECT_TRUE(w->DoMouseMove(PosVecToPt(w->JobJTM(), {200, -40}), tol, 0));
    EXPECT_EQ(w->WarpData().BottomB, 1);
}

// The artwork's top edge lies on radius 200 and its bottom edge on radius 150, around the origin.
// Straight up is negative Y, which is 270 degrees here.
TEST(CircleWarp, DefaultsPointTheArtworkUp)
{
    auto w = Make<TWarpShapeCircle>();
    EXPECT_TRUE(Near(w->PureWarpFunc(100, 0), TPointF{0, -200}, 1e-3));
    const TPointF p = w->PureWarpFunc(0, 0);
    double deg = std::atan2(double(p.Y), double(p.X)) * 180 / std::numbers::pi;
    // atan2 returns -120 degrees for this corner; adding a full turn gives 240, which is 30
    // degrees short of straight up.
    if (deg < 0)
        deg += 360;
    EXPECT_TRUE(Near(deg, 240, 1e-3));
    EXPECT_TRUE(Near(PtLength(w->PureWarpFunc(100, 200)), 150, 1e-3));
}

TEST(CircleWarp, FitKeepsTheSourceCentreInPlace)
{
    auto w = Make<TWarpShapeCircle>();
    const TBounds2D b = MakeBoundsXY(20, 30, 120, 50);
    w->RecalcJtmFromSrc(b);
    EXPECT_TRUE(Near(w->JobWarpDestPtFunc({70, 40}), TPointF{70, 40}, 1e-3));
    // The band's middle is bent into a chord shorter than the source's width, but not much.
    const TPointF l = w->JobWarpDestPtFunc({20, 40}), r = w->JobWarpDestPtFunc({120, 40});
    EXPECT_GT(PtLength(PtSub(r, l)), 85);
    EXPECT_LT(PtLength(PtSub(r, l)), 100);
    EXPECT_TRUE(Near(l.Y, r.Y, 1e-3)); // symmetric about the vertical through the centre
}

TEST(CircleWarp, StartAngleSnapsUpwardsUnlessShiftIsHeld)
{
    // Both passes make the same drag, so the modifier alone decides between the snapped and the
    // free angle. The start is first moved 0.2 rad off straight up, to keep the snap from being
    // met without a move.
    for (bool shift : {false, true}) {
        auto w = Make<TWarpShapeCircle>();
        TWarpedCircleRec r = w->WarpData();
        r.StartAlpha = float(-std::numbers::pi / 2 + 0.2);
        w->SetWarpData(r);
        const float tol = 0.01f;
        const TPointF h = w->AngleHandleJobPt(4, tol);
        ASSERT_TRUE(w->DoMouseDown(h, tol, 0));
        ASSERT_EQ(w->ActiveNode(), 4);
        // Move the handle to about 1 degree right of straight up.
        const double a = -std::numbers::pi / 2 + 0.017;
        const TPointF target{float(200 * std::cos(a)), float(200 * std::sin(a))};
        // The handle stands 8 pixels out from the rim, so h shortened by 8 * tol is its rim point.
        // The pointer is moved by the vector from that rim point to the target, which keeps the
        // handle's own offset out of the measured angle.
        EXPECT_TRUE(
            w->DoMouseMove(PtAdd(h, PtSub(target, PtSub(h, PtSetLength(h, 8 * tol)))), tol, shift ? ssShift : 0));
        if (shift) {
            EXPECT_TRUE(Near(w->WarpData().StartAlpha, a, 1e-3));
        } else {
            // A snapped angle is the constant itself, so it is compared exactly, unlike the free
            // angle above.
            EXPECT_EQ(w->WarpData().StartAlpha, float(-std::numbers::pi / 2));
        }
    }
}

TEST(CircleWarp, EndHandleAcrossTheStartReversesTheArc)
{
    auto w = Make<TWarpShapeCircle>();
    const float tol = 0.01f;
    const TPointF h = w->AngleHandleJobPt(5, tol);
    ASSERT_TRUE(w->DoMouseDown(h, tol, 0));
    ASSERT_EQ(w->ActiveNode(), 5);
    const double a = 3 * std::numbers::pi / 2 - 0.3; // left of straight up
    const TPointF target{float(200 * std::cos(a)), float(200 * std::sin(a))};
    // The pointer goes straight to the rim point, without allowing for the handle's 8 pixel
    // offset. That is 0.08 units on a radius of 200, or about 0.0004 rad, well inside the
    // tolerance of 0.02.
    EXPECT_TRUE(w->DoMouseMove(target, tol, 0));
    EXPECT_LT(w->WarpData().MaxAlpha, 0);
    EXPECT_TRUE(Near(w->WarpData().MaxAlpha, -0.3, 2e-2));
    // A negative sweep would turn the artwork over, so the reversal comes with the flip flag set.
    EXPECT_EQ(w->WarpData().FlipY, 1);
}

TEST(CircleWarp, EndHandleFollowsThePointerPastHalfATurn)
{
    // Start angle straight up (-pi/2): a pointer at +3 rad is 1.71 rad clockwise of the start.
    auto w = Make<TWarpShapeCircle>();
    TWarpedCircleRec r = w->WarpData();
    r.StartAlpha = float(-std::numbers::pi / 2);
    w->SetWarpData(r);
    const float tol = 0.01f;
    const TPointF h = w->AngleHandleJobPt(5, tol);
    ASSERT_TRUE(w->DoMouseDown(h, tol, 0));
    ASSERT_EQ(w->ActiveNode(), 5);
    EXPECT_TRUE(w->DoMouseMove({float(200 * std::cos(3.0)), float(200 * std::sin(3.0))}, tol, 0));
    // The plain difference from start to pointer is 3 + 1.571 = 4.571 rad, more than half a turn.
    // Taking off a full turn leaves the shorter way round, -1.712.
    const double want = 3.0 + std::numbers::pi / 2 - 2 * std::numbers::pi;
    EXPECT_TRUE(Near(w->WarpData().MaxAlpha, want, 2e-2));
    // Start plus sweep is -3.283, which differs from the pointer's 3.0 by a full turn. remainder
    // removes that turn before the comparison.
    const double endAngle = double(w->WarpData().StartAlpha) + w->WarpData().MaxAlpha;
    EXPECT_TRUE(Near(std::remainder(endAngle - 3.0, 2 * std::numbers::pi), 0, 2e-2));
}

// --- Perspective -----------------------------------------------------------------------------------

TEST(PerspectiveWarp, DefaultIsTheIdentityAndPresetTwoIsProjective)
{
    auto w = Make<TWarpShapePerspective>();
    for (float u : {0.0f, 37.0f, 100.0f, 200.0f})
        EXPECT_TRUE(Near(w->PureWarpFunc(u, 200 - u), TPointF{u, 200 - u}, kPureTol));
    // Input outside the 0 to 200 square is clamped to its border before mapping.
    EXPECT_EQ(w->PureWarpFunc(-10, 250), w->PureWarpFunc(0, 200));
    // These cases tell a projective map from a bilinear one. The left side runs from (40, 40) to
    // (0, 200), and a bilinear map would put its middle at (20, 120). The projective map gives
    // (25, 100), level with the crossing of the diagonals at (100, 100), where the centre of the
    // square must land.
    w->ResetPreset(2);
    struct Case {
        TPointF in, out;
    } cases[] = {{{0, 0}, {40, 40}}, {{200, 0}, {160, 40}}, {{0, 100}, {25, 100}}, {{100, 100}, {100, 100}}};
    for (const auto& c : cases)
        EXPECT_TRUE(Near(w->PureWarpFunc(c.in.X, c.in.Y), c.out, 1e-2)) << c.in.X << "," << c.in.Y;
}

TEST(PerspectiveWarp, CornerDraggedAcrossTheDiagonalGivesTheIdentity)
{
    auto w = Make<TWarpShapePerspective>();
    // Node 5 is the corner at (200, 200). The other diagonal runs along x + y = 200, and the
    // target (50, 50) lies beyond it, so the four corners no longer form a convex shape and the
    // map falls back to the identity.
    ASSERT_TRUE(w->DoMouseDown({200, 200}, 1, 0));
    ASSERT_EQ(w->ActiveNode(), 5);
    EXPECT_TRUE(w->DoMouseMove({50, 50}, 1, 0));
    EXPECT_TRUE(w->IsDegen());
    EXPECT_TRUE(Near(w->PureWarpFunc(30, 170), TPointF{30, 170}, kPureTol));
    EXPECT_FALSE(w->DoMouseMove({50, 50}, 1, 0)); // no movement, no change
}

// --- Streams and registry --------------------------------------------------------------------------

TEST(WarpStream, EachKindWritesRecordAndPayloadAndReadsItBack)
{
    // The sizes pin the stored layout. The common record takes 88 bytes and the rest is payload:
    // the skirt adds three floats to reach 100, and the perspective adds 32 bytes, enough for four
    // corner points, to reach 120. A changed size means that older streams no longer load.
    std::vector<std::pair<TRefPtr<TWarpShape>, int>> kinds;
    auto cone = Cone(80, 60, 100);
    cone->RecalcJtmFromSrc(MakeBoundsXY(1, 2, 3, 4));
    kinds.push_back({cone, 137});
    auto coon = Make<TWarpShapeCoon>();
    coon->ResetPreset(2);
    kinds.push_back({coon, 382});
    auto skirt = Make<TWarpShapeSkirt>();
    skirt->ResetPreset(2);
    kinds.push_back({skirt, 100});
    kinds.push_back({Make<TWarpShapeCircle>(), 112});
    auto persp = Make<TWarpShapePerspective>();
    persp->ResetPreset(3);
    kinds.push_back({persp, 120});
    for (auto& [w, size] : kinds) {
        w->SetWarpType(4);
        const QByteArray b = Bytes(*w);
        EXPECT_EQ(b.size(), size) << w->WarpID();
        auto back = Load(b);
        ASSERT_TRUE(back) << w->WarpID();
        EXPECT_EQ(back->WarpID(), w->WarpID());
        EXPECT_EQ(Bytes(*back), b);
        // A clone must give the same bytes as its original, so a field that is saved but not
        // copied shows up here.
        EXPECT_EQ(Bytes(*w->Clone()), b);
        // Every truncation loads nothing.
        for (int n = 0; n < b.size(); ++n)
            EXPECT_FALSE(Load(b.left(n))) << w->WarpID() << " at " << n;
    }
}

TEST(WarpStream, BadRecordsLoadNothing)
{
    auto w = Make<TWarpShapeSkirt>();
    QByteArray b = Bytes(*w);
    // One byte less than the common record of 88, so the load must stop before it reaches any
    // payload.
    EXPECT_FALSE(Load(b.left(87)));
    QByteArray unknown = b;
    const int32_t nine = 9;
    // The kind is the first four bytes of the record, and 9 is not registered.
    std::memcpy(unknown.data(), &nine, 4);
    EXPECT_FALSE(Load(unknown));
    QByteArray nan = b;
    const float bad = std::numeric_limits<float>::quiet_NaN();
    // Offset 88 is the first payload value, right after the common record. Non-finite numbers are
    // refused both there and in the frame values of the record.
    std::memcpy(nan.data() + 88, &bad, 4); // InsetA
    EXPECT_FALSE(Load(nan));
    QByteArray inf = b;
    const float big = std::numeric_limits<float>::infinity();
    std::memcpy(inf.data() + 24, &big, 4); // a frame value
    EXPECT_FALSE(Load(inf));
    // A record of one kind read by another kind's loader is refused and changes nothing.
    auto circle = Make<TWarpShapeCircle>();
    // The bytes are taken before the attempt, because a loader that fills the object before
    // checking the kind would leave the circle half overwritten.
    const QByteArray before = Bytes(*circle);
    TMemoryStream ms(b);
    EXPECT_FALSE(circle->LoadFromStream(&ms));
    EXPECT_EQ(Bytes(*circle), before);
}

TEST(WarpRegistry, FirstRegisteredClassStays)
{
    // Reset leaves the five built-in kinds registered. A later registration under a taken number
    // is ignored, so the cone's creator stays in place.
    TWarpShapeRegistry reg;
    reg.Reset();
    TWarpShapeClass cls = nullptr;
    for (int id = 1; id <= 5; ++id)
        EXPECT_TRUE(reg.GetRegisteredWarpClass(id, cls)) << id;
    reg.RegisterWarpClass(wkCone, &TWarpShapeSkirt::NewInstance);
    ASSERT_TRUE(reg.GetRegisteredWarpClass(wkCone, cls));
    EXPECT_EQ(cls, &TWarpShapeCone2D::NewInstance);
    // A failed lookup also clears the output, which still held the cone's creator from the call
    // before; a caller cannot go on with a stale class.
    EXPECT_FALSE(reg.GetRegisteredWarpClass(9, cls));
    EXPECT_EQ(cls, nullptr);
}

// --- Outline, frames and drawing -----------------------------------------------------------------

TEST(WarpOutline, NoSourceNoOutlineAndTranslationMovesTheEnvelope)
{
    auto w = Make<TWarpShapeSkirt>();
    // Without a source rectangle there is nothing to outline, and the bounds are reported as
    // InvalidBounds instead of an empty box at the origin.
    EXPECT_FALSE(w->ValidateGeo());
    EXPECT_EQ(w->JobBounds(), InvalidBounds);
    const TBounds2D src = MakeBoundsXY(0, 0, 100, 50);
    w->RecalcJtmFromSrc(src);
    w->ResetPreset(3);
    ASSERT_TRUE(w->ValidateGeo());
    const TBounds2D before = w->JobBounds();
    EXPECT_TRUE(Near(before.Min.X, 0, 0.05));
    EXPECT_TRUE(Near(before.Max.X, 100, 0.05));
    EXPECT_LT(before.Min.Y, 0); // arched up by 30 pure units = 15 mm
    // Transform drops the cached outline, and the JobBounds call below builds it again at the new
    // place. The source rectangle stays where it was, since the move applies to the warp's output.
    w->Transform(TMatrixObj::Create(1.0f, 1.0f, 7.0f, -3.0f));
    EXPECT_FALSE(w->GeoValid());
    const TBounds2D after = w->JobBounds();
    EXPECT_TRUE(Near(after.Min.X, before.Min.X + 7, 1e-3));
    EXPECT_TRUE(Near(after.Max.Y, before.Max.Y - 3, 1e-3));
    EXPECT_EQ(w->SrcBounds(), src);
}

TEST(WarpOutline, MeshAndHandlesAreRecordedAndRendered)
{
    auto w = Make<TWarpShapeCoon>();
    w->RecalcJtmFromSrc(MakeBoundsXY(0, 0, 100, 100));
    w->ResetPreset(2);
    w->SetJobJTM(PosVecInverse(w->SrcJTM()));
    TGLCanvasEx cex;
    // Drawing is captured between BeginRecording and EndRecording, so the primitives can be
    // counted without a GL context.
    cex.BeginRecording(1);
    w->Cex_DrawLayers(&cex, TMatrixObj::Create(2.0f, 2.0f, 10.0f, 10.0f));
    auto prims = cex.EndRecording();
    ASSERT_TRUE(prims);
    // 240 mesh pieces, 2 x 80 border pieces, 2 x 8 handle lines, 4 cross lines, 2 x 12 markers.
    EXPECT_EQ(prims->Count(), 240 + 160 + 16 + 4 + 24);

    QImage img(300, 300, QImage::Format_ARGB32_Premultiplied);
    img.fill(0xFFFFFFFF);
    QPainter p(&img);
    w->RenderTo(&p, TMatrixObj::Create(2.0f, 2.0f, 10.0f, 10.0f));
    p.end();
    int changed = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            changed += img.pixel(x, y) != 0xFFFFFFFF;
    EXPECT_GT(changed, 500);
}

// --- Warp chain ------------------------------------------------------------------------------------

namespace {

// The chain's stream opens with three 32-bit values in this order: magic, count, version. Tests
// append entries to it by hand.
QByteArray StackHeader(int32_t magic, int32_t count, int32_t version)
{
    TMemoryStream ms;
    ms.WriteI32(magic);
    ms.WriteI32(count);
    ms.WriteI32(version);
    return ms.Data();
}

// An entry repeats the kind and states the body's length ahead of the body, although the body's
// own record also begins with the kind.
QByteArray Entry(const TWarpShape& w)
{
    const QByteArray body = Bytes(w);
    TMemoryStream ms;
    ms.WriteI32(w.WarpID());
    ms.WriteI32(int32_t(body.size()));
    ms.WriteBytes(body);
    return ms.Data();
}

} // namespace

// A count from 1 to 99 and a version of at least 1 are accepted; version 2 still loads.
TEST(WarpChain, HeaderLimits)
{
    auto skirt = Make<TWarpShapeSkirt>();
    const QByteArray e = Entry(*skirt);
    struct Case {
        int32_t count, version;
        bool ok;
    } cases[] = {{0, 1, false}, {100, 1, false}, {99, 1, true}, {1, 0, false}, {1, 2, true}};
    for (const auto& c : cases) {
        QByteArray b = StackHeader(TWarpStack::StackMagic, c.count, c.version);
        // At least one entry is written even for a count of 0, so that case is refused for its
        // count and not for missing data. The count of 100 likewise has all its entries present.
        for (int i = 0; i < std::max(1, c.count); ++i)
            b += e;
        TMemoryStream ms(b);
        auto st = MakeRef<TWarpStack>();
        EXPECT_EQ(st->LoadFromStream(&ms), c.ok) << c.count << " v" << c.version;
        if (c.ok) {
            EXPECT_EQ(st->Count(), c.count);
        }
    }
    TMemoryStream wrongMagic(StackHeader(0x12345678, 1, 1) + e);
    EXPECT_FALSE(MakeRef<TWarpStack>()->LoadFromStream(&wrongMagic));
}

TEST(WarpChain, EntryLongerThanTheStreamIsRefusedAndEarlierWarpsStay)
{
    auto skirt = Make<TWarpShapeSkirt>();
    QByteArray b = StackHeader(TWarpStack::StackMagic, 2, 1) + Entry(*skirt);
    TMemoryStream tail;
    // The second entry promises nearly 2 GB that the stream does not hold. The length has to be
    // compared with what is left before anything is allocated or read.
    tail.WriteI32(wkSkirt);
    tail.WriteI32(0x7FFFFFF0);
    b += tail.Data();
    TMemoryStream ms(b);
    auto st = MakeRef<TWarpStack>();
    EXPECT_FALSE(st->LoadFromStream(&ms));
    // Loading is not all or nothing: the first warp stays in the stack although the call reports
    // failure.
    EXPECT_EQ(st->Count(), 1);
    // An entry naming an unregistered kind, and one of length 0.
    for (auto [id, len] : {std::pair{9, 100}, std::pair{int(wkSkirt), 0}}) {
        TMemoryStream bad;
        bad.WriteBytes(StackHeader(TWarpStack::StackMagic, 1, 1));
        bad.WriteI32(id);
        bad.WriteI32(len);
        // The body has the promised length, so the unregistered kind is not refused merely for
        // being cut short.
        bad.WriteBytes(QByteArray(len, '\0'));
        // Writing leaves the position at the end, and a load from there would fail for lack of
        // data whatever the entry said.
        bad.SetPosition(0);
        EXPECT_FALSE(MakeRef<TWarpStack>()->LoadFromStream(&bad));
    }
    // Every truncation of a valid two-warp stream fails without a crash.
    auto full = MakeRef<TWarpStack>();
    full->PushWarp(Make<TWarpShapeCircle>().Detach());
    full->PushWarp(Make<TWarpShapePerspective>().Detach());
    const QByteArray good = full->SaveToStream()->Data();
    // The cuts run from an empty stream up to one byte short, so they fall in the header, in both
    // entry heads and in both bodies.
    for (int n = 0; n < good.size(); ++n) {
        TMemoryStream t(good.left(n));
        EXPECT_FALSE(MakeRef<TWarpStack>()->LoadFromStream(&t)) << n;
    }
}

TEST(WarpChain, RoundTripCloneAndCompoundMapping)
{
    auto st = MakeRef<TWarpStack>();
    // An empty chain has no stream, in line with the loader refusing a count of 0, and it maps a
    // point to itself.
    EXPECT_FALSE(st->SaveToStream());
    EXPECT_EQ(st->CompoundWarpForCurves({3, 4}, true), (TPointF{3, 4}));

    auto circle = Make<TWarpShapeCircle>();
    circle->RecalcJtmFromSrc(MakeBoundsXY(0, 0, 80, 20));
    // The plain pointer is taken before Detach gives the reference to the stack. It stays valid
    // because the stack holds the warp until the end of the test.
    TWarpShape* raw = circle.Get();
    st->PushWarp(circle.Detach());
    // With a single warp the flag selects between its two point maps: true includes the placement
    // in the job, as JobWarpDestPtFunc does.
    EXPECT_TRUE(Near(st->CompoundWarpForCurves({10, 5}, false), raw->JobWarpPtFunc({10, 5}), 0));
    EXPECT_TRUE(Near(st->CompoundWarpForCurves({10, 5}, true), raw->JobWarpDestPtFunc({10, 5}), 0));

    auto persp = Make<TWarpShapePerspective>();
    persp->RecalcJtmFromSrc(MakeBoundsXY(0, 0, 80, 80));
    persp->ResetPreset(2);
    st->PushWarp(persp.Detach());
    const QByteArray b = st->SaveToStream()->Data();
    TMemoryStream ms(b);
    auto back = MakeRef<TWarpStack>();
    ASSERT_TRUE(back->LoadFromStream(&ms));
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(back->SaveToStream()->Data(), b);
    auto clone = st->Clone();
    EXPECT_EQ(clone->SaveToStream()->Data(), b);
    // The clone holds warps of its own, so editing one chain cannot change the other.
    EXPECT_NE(clone->GetWarp(0), st->GetWarp(0));
    EXPECT_EQ(back->CompoundWarpForCurves({12, 7}, true), st->CompoundWarpForCurves({12, 7}, true));
}

TEST(WarpChain, PushToAndPopFromShareWarps)
{
    auto a = MakeRef<TWarpStack>();
    a->PushWarp(Make<TWarpShapeSkirt>().Detach());
    a->PushWarp(Make<TWarpShapeCircle>().Detach());
    auto b = MakeRef<TWarpStack>();
    b->PushWarp(Make<TWarpShapeCoon>().Detach());
    // The direction is easy to misread: the warps of the argument are appended to the stack the
    // call is made on, and the argument keeps them. Both stacks then point at the same warp
    // objects.
    b->PushTo(a.Get());
    ASSERT_EQ(b->Count(), 3);
    EXPECT_EQ(b->GetWarp(1), a->GetWarp(0));
    EXPECT_EQ(b->GetWarp(3), nullptr);
    b->PopWarp(a->GetWarp(0)); // not the last one: nothing happens
    EXPECT_EQ(b->Count(), 3);
    // PopFrom undoes PushTo by taking the argument's warps off the end of b. The stack a still
    // holds its own references, so its warps outlive their removal.
    b->PopFrom(a.Get());
    EXPECT_EQ(b->Count(), 1);
    EXPECT_EQ(a->Count(), 2);
    EXPECT_EQ(a->GetWarp(0)->WarpID(), wkSkirt);
}
