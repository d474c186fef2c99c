// The transform box the selection gets: one shape's box follows the shape's own frame, several
// shapes (or the classic option) get the upright union box, a page-marks group the alternative
// handles, and no selection a hidden box.
#include "EditingFrameFixtures.h"
#include "document/GroupShape.h"
#include "render/gl/GLRepoClass.h"
#include <cmath>

namespace {

// Corners come from float frames and a 30-degree rotation: a thousandth of a millimetre.
constexpr float TransformBoxTol = 1e-3f;

void ExpectPt(const TPointF& a, float x, float y)
{
    EXPECT_NEAR(a.X, x, TransformBoxTol);
    EXPECT_NEAR(a.Y, y, TransformBoxTol);
}

} // namespace

TEST_F(EditingFrameTest, TransformBoxOfSeveralShapesIsTheUprightUnion)
{
    AddShape(MakeRectShape(10, 20, 30, 40), true);
    AddShape(MakeRectShape(50, 10, 60, 25), true);
    const TPosVector p = Frame->GetRepoJobPVA();
    ExpectPt(p.OriginPt, 10, 10);
    ExpectPt(p.WidthVec, 60, 10);
    ExpectPt(p.HeightVec, 10, 40);
    EXPECT_TRUE(Frame->Repo()->RepoShowing());
    EXPECT_EQ(Frame->Repo()->JobPVA(), p);
}

TEST_F(EditingFrameTest, TransformBoxOfOneRotatedShapeFollowsItsFrame)
{
    TShape* s = AddShape(MakeRectShape(0, 0, 20, 10), false);
    const float a = float(M_PI / 6);
    s->Transform({{100, 100}, {std::cos(a), std::sin(a)}, {-std::sin(a), std::cos(a)}});
    s->Selected = true;
    Frame->DoSelectionChanged();
    const TPosVector p = Frame->GetRepoJobPVA();
    const TPosVector expected = PosVecMapCorners(s->JTM(), BoundsToCorners(s->PureBounds()));
    EXPECT_EQ(p, expected);
    // The box's width edge is the rectangle's 20 mm side, turned by 30 degrees (angle to 1e-4 rad).
    const TPointF w = PtSub(p.WidthVec, p.OriginPt);
    EXPECT_NEAR(std::atan2(w.Y, w.X), a, 1e-4f);
    EXPECT_NEAR(std::hypot(w.X, w.Y), 20, TransformBoxTol);

    Frame->ClassicBox = true;
    Frame->DoSelectionChanged();
    const TBounds2D jb = s->JobBounds();
    const TPosVector c = Frame->GetRepoJobPVA();
    ExpectPt(c.OriginPt, jb.Min.X, jb.Min.Y);
    ExpectPt(c.WidthVec, jb.Max.X, jb.Min.Y);
}

TEST_F(EditingFrameTest, TransformBoxIsHiddenWithoutASelection)
{
    AddShape(MakeRectShape(10, 20, 30, 40), false);
    Frame->DoSelectionChanged();
    EXPECT_FALSE(Frame->Repo()->RepoShowing());
    EXPECT_EQ(Frame->Repo()->RepoStyle(), rhSimple);
}

TEST_F(EditingFrameTest, PageMarksGroupAloneGetsTheAlternativeHandles)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 100, 200, 150)));
    g->pGD()->GroupType = GroupTypePageMarks;
    g->RecalcBounds();
    TShape* marks = AddShape(TRefPtr<TShape>(g), true);
    EXPECT_EQ(Frame->Repo()->RepoStyle(), rhAI);
    // With another shape selected too the box is the ordinary one.
    AddShape(MakeRectShape(10, 10, 20, 20), true);
    ASSERT_TRUE(marks->Selected);
    EXPECT_EQ(Frame->Repo()->RepoStyle(), rhSimple);
}
