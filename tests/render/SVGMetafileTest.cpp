// SVG object tree: visibility filtering, colour and job bounds, images, ownership of children.
#include "render/canvas/SVGMetafileClass.h"
#include <gtest/gtest.h>
#include <QImage>

namespace {

// The arguments are the four edges, not a corner and a size: Rect(20, 20, 30, 30) is 10 wide and
// 10 high.
std::unique_ptr<TGPGraphicsPath> Rect(float l, float t, float r, float b)
{
    auto p = std::make_unique<TGPGraphicsPath>();
    p->AddRectF(TRectF(l, t, r, b));
    return p;
}

// A new node whose owner share the caller holds.
TMSvgObj* Shape(float l, float t, float r, float b, bool filled)
{
    // The raw pointer carries one reference that has to end up somewhere. The tests pass it to
    // AddChild, after which the parent releases it.
    auto* o = new TMSvgObj;
    o->SetShapePath(Rect(l, t, r, b));
    // Without this brush the node has a path but neither fill nor stroke, which is what makes
    // FilterVis drop it.
    if (filled)
        o->SetFill(std::make_unique<TBrush>(TBrush::MakeSolid(0xFF000000)));
    return o;
}

// Counts destructions of the nodes it is handed.
class CountedObj : public TMSvgObj {
public:
    explicit CountedObj(int* counter) : FCounter(counter) {}

protected:
    // Being protected, it keeps tests from deleting a node directly or putting one on the stack; a
    // node goes when its last reference is released.
    ~CountedObj() override { ++*FCounter; }

private:
    // Not owned. The int must outlive every node that points to it, so tests declare it before the
    // root.
    int* FCounter;
};

} // namespace

TEST(SvgObjectTree, StartsWithItsInitialValues)
{
    TRefPtr<TMSvgObj> o = MakeRef<TMSvgObj>();
    EXPECT_EQ(o->ChildrenCount(), 0);
    EXPECT_EQ(o->GetChild(0), nullptr);
    EXPECT_EQ(o->qvImageIndex(), -1);
    EXPECT_EQ(o->ColorLayer(), 0u);
    EXPECT_FLOAT_EQ(o->FillOpacity(), 1);
    EXPECT_FLOAT_EQ(o->StrokeOpacity(), 1);
    EXPECT_EQ(o->TransformMatrix(), TMatrix::Identity());
    EXPECT_EQ(o->Bounds(), TRectF(0, 0, 0, 0));
    EXPECT_FALSE(o->IsVisibleShape());
    EXPECT_FALSE(o->HasImages());
}

TEST(SvgObjectTree, ChildrenAreHeldAndReturned)
{
    int freed = 0;
    {
        TRefPtr<TMSvgObj> root = MakeRef<TMSvgObj>();
        root->AddChild(new CountedObj(&freed));
        // A null child is ignored, so the count below is 2 and not 3.
        root->AddChild(nullptr);
        root->AddChild(new CountedObj(&freed));
        EXPECT_EQ(root->ChildrenCount(), 2);
        EXPECT_EQ(root->GetChild(-1), nullptr);
        // With two children the valid indices are 0 and 1; an index outside on either side gives
        // null.
        EXPECT_EQ(root->GetChild(2), nullptr);
        EXPECT_NE(root->GetChild(1), nullptr);
    }
    // Releasing the root released both children, each exactly once.
    EXPECT_EQ(freed, 2);
}

TEST(SvgObjectTree, FilterDropsInvisibleNodesDepthFirst)
{
    int freed = 0;
    TRefPtr<TMSvgObj> root = MakeRef<TMSvgObj>();
    // A group whose only child is a single-element path: both go.
    TMSvgObj* group = new CountedObj(&freed);
    auto* dot = new CountedObj(&freed);
    auto single = std::make_unique<TGPGraphicsPath>();
    single->MoveTo({1, 1});
    dot->SetShapePath(std::move(single));
    // With a brush set, the one-element path is the only reason left for this node to go.
    dot->SetFill(std::make_unique<TBrush>());
    group->AddChild(dot);
    root->AddChild(group);
    // A filled rectangle stays; an unfilled, unstroked one goes.
    TMSvgObj* kept = Shape(0, 0, 10, 10, true);
    root->AddChild(kept);
    root->AddChild(Shape(0, 0, 10, 10, false));
    // A node with a clip of two elements stays without fill and stroke.
    auto* clipped = new TMSvgObj;
    auto clip = std::make_unique<TGPGraphicsPath>();
    clip->MoveTo({0, 0});
    clip->LineTo({1, 1});
    clipped->SetClipPath(std::move(clip));
    root->AddChild(clipped);

    // The children have to be filtered before their parent is judged: the group is empty only once
    // the dot is gone. The counter shows 2 for these two; the unfilled rectangle goes as well but
    // is not a counted node.
    root->FilterVis();
    EXPECT_EQ(freed, 2);
    ASSERT_EQ(root->ChildrenCount(), 2);
    // The survivors keep their order, and the raw pointers are still valid because the root holds
    // those nodes.
    EXPECT_EQ(root->GetChild(0), kept);
    EXPECT_EQ(root->GetChild(1), clipped);
}

TEST(SvgObjectTree, ColourAndJobBounds)
{
    TRefPtr<TMSvgObj> root = MakeRef<TMSvgObj>();
    TMSvgObj* red = Shape(0, 0, 10, 5, true);
    red->SetColorLayer(0xFFFF0000);
    TMSvgObj* plain = Shape(20, 20, 30, 30, true); // no colour layer
    TMSvgObj* group = new TMSvgObj;
    TMSvgObj* blue = Shape(-5, 2, 1, 8, true);
    blue->SetColorLayer(0xFF0000FF);
    group->AddChild(blue);
    root->AddChild(red);
    root->AddChild(plain);
    root->AddChild(group);
    // The union of red (0,0)-(10,5) and blue (-5,2)-(1,8), the latter found inside the group. The
    // plain node has no colour layer and is left out, or the maximum would be (30,30).
    const TBounds2D cb = root->ColorBounds();
    EXPECT_EQ(cb.Min, TPointF(-5, 0));
    EXPECT_EQ(cb.Max, TPointF(10, 8));
    EXPECT_EQ(TRefPtr<TMSvgObj>(MakeRef<TMSvgObj>())->ColorBounds(), EmptyBounds2D);

    // UpdateJobBounds widens the bounds it is given, so they must start out empty. It counts nodes
    // without a colour layer too, hence the maximum of (30,30).
    TBounds2D jb = EmptyBounds2D;
    root->UpdateJobBounds(jb);
    EXPECT_EQ(jb.Min, TPointF(-5, 0));
    EXPECT_EQ(jb.Max, TPointF(30, 30));
}

TEST(SvgObjectTree, ImagesAndTheirPlacement)
{
    TRefPtr<TMSvgObj> root = MakeRef<TMSvgObj>();
    TMSvgObj* group = new TMSvgObj;
    root->AddChild(group);
    EXPECT_FALSE(root->HasImages());
    auto* img = new TMSvgImageObj;
    group->AddChild(img);
    // The image sits two levels down, so the search has to go through the group.
    EXPECT_TRUE(root->HasImages());

    EXPECT_EQ(img->imgTotalTransform(), TMatrix::Identity()); // no image
    img->imgSharedBM = std::make_shared<TSharedMSvgBM>(std::make_unique<QImage>(20, 10, QImage::Format_ARGB32));
    img->imgBounds = TRectF(0, 0, 20, 10);
    // A target without width would scale the picture to nothing; the identity is returned instead.
    img->imgPureRect = TRectF(5, 5, 5, 25); // zero width
    EXPECT_EQ(img->imgTotalTransform(), TMatrix::Identity());
    // The 20 x 10 picture is fitted to 40 x 5, a scale of 2 across and 0.5 down, with its origin
    // at (5,6). Its far corner (20,10) lands on (45,11).
    img->imgPureRect = TRectF(5, 6, 45, 11);
    // The object's own transform comes after the placement: x = 0 goes to 5 and then to 105. The
    // other way round, the shift would be doubled as well and give 205.
    img->imgTransform.m31 = 100; // then moved 100 to the right
    const TMatrix m = img->imgTotalTransform();
    EXPECT_EQ(m.Map({0, 0}), TPointF(105, 6));
    EXPECT_EQ(m.Map({20, 10}), TPointF(145, 11));

    // The old bitmap passes to the caller, while the shared object stays the same and now holds
    // the 1 x 1 picture.
    std::unique_ptr<QImage> old = img->imgSharedBM->ReplaceBM(std::make_unique<QImage>(1, 1, QImage::Format_ARGB32));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->width(), 20);
    EXPECT_EQ(img->imgSharedBM->BM()->width(), 1);
}
