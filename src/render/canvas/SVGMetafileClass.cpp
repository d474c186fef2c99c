/*
 * Holds an SVG drawing as a tree of reference-counted nodes and answers questions about it by
 * recursion: what is visible, which area it covers, whether it has images. A parent holds one
 * share of each child, gained in AddChild and given up in FilterVis, TakeChildren or the
 * destructor. FilterVis prunes the tree in place, so bounds taken afterwards cover only the nodes
 * left.
 */
#include "render/canvas/SVGMetafileClass.h"
#include <QImage>

TSharedMSvgBM::TSharedMSvgBM(std::unique_ptr<QImage> ABM) : FBM(std::move(ABM)) {}

TSharedMSvgBM::~TSharedMSvgBM() = default;

std::unique_ptr<QImage> TSharedMSvgBM::ReplaceBM(std::unique_ptr<QImage> NewBM)
{
    // After the swap the parameter owns the old bitmap, so a pointer got earlier from BM() now
    // lives only as long as the returned object.
    std::swap(FBM, NewBM);
    return NewBM;
}

TMSvgObj::TMSvgObj() = default;

TMSvgObj::~TMSvgObj()
{
    if (FList)
        FList->FreeRefs();
    FList.reset();
    FShapePath.reset();
    FClipPath.reset();
    FFillBrush.reset();
    FStrokeBrush.reset();
}

void TMSvgObj::AddChild(TMSvgObj* aChild)
{
    if (!aChild)
        return;
    if (!FList)
        FList = std::make_unique<TReleaseList>();
    FList->Add(aChild);
}

TMSvgObj* TMSvgObj::GetChild(int32_t Index) const
{
    if (!FList || Index < 0 || Index >= FList->Count())
        return nullptr;
    return FList->ItemAs<TMSvgObj>(Index);
}

int32_t TMSvgObj::ChildrenCount() const { return FList ? FList->Count() : 0; }

std::vector<TRefPtr<TMSvgObj>> TMSvgObj::TakeChildren()
{
    std::vector<TRefPtr<TMSvgObj>> kids(static_cast<size_t>(ChildrenCount()));
    // From the back, so that each extraction is constant time.
    for (int32_t i = ChildrenCount() - 1; i >= 0; --i)
        kids[size_t(i)] = TRefPtr<TMSvgObj>::Adopt(static_cast<TMSvgObj*>(FList->Extract(i)));
    FList.reset();
    return kids;
}

TRectF TMSvgObj::Bounds() const { return FShapePath ? FShapePath->GetBounds() : FViewBounds; }

bool TMSvgObj::IsVisibleShape() const
{
    // Children or a clip path of two or more entries are enough; only a node without both needs a
    // non-empty shape path and a brush.
    if (ChildrenCount() > 0)
        return true;
    if (FClipPath && FClipPath->Count() > 1)
        return true;
    return FShapePath && FShapePath->Count() > 1 && !FShapePath->GetBounds().IsEmpty() && (FFillBrush || FStrokeBrush);
}

void TMSvgObj::FilterVis()
{
    if (!FList)
        return;
    // Going backwards keeps the indexes still to be visited valid after an Extract. The child is
    // filtered before it is tested, so a group that loses its last child is judged by its own
    // paths.
    for (int32_t i = FList->Count() - 1; i >= 0; --i) {
        TMSvgObj* child = FList->ItemAs<TMSvgObj>(i);
        child->FilterVis();
        if (!child->IsVisibleShape())
            FList->Extract(i)->Release();
    }
}

namespace {
TBounds2D RectToBounds(const TRectF& r) { return {{r.Left, r.Top}, {r.Right, r.Bottom}}; }
} // namespace

TBounds2D TMSvgObj::ColorBounds() const
{
    TBounds2D b = EmptyBounds2D;
    // A node on layer 0 adds nothing itself, but its descendants are still searched.
    if (FColorLayer != 0 && FShapePath)
        b = BoundsUnion(b, RectToBounds(FShapePath->GetBounds()));
    for (int32_t i = 0; i < ChildrenCount(); ++i)
        b = BoundsUnion(b, GetChild(i)->ColorBounds());
    return b;
}

bool TMSvgObj::HasImages() const
{
    if (dynamic_cast<const TMSvgImageObj*>(this))
        return true;
    for (int32_t i = 0; i < ChildrenCount(); ++i)
        if (GetChild(i)->HasImages())
            return true;
    return false;
}

void TMSvgObj::UpdateJobBounds(TBounds2D& B) const
{
    if (FShapePath && IsVisibleShape()) {
        const TBounds2D pb = RectToBounds(FShapePath->GetBounds());
        // A node with children counts as visible whatever its own path holds, so the path's bounds
        // need their own check.
        if (BoundsValid(pb))
            B = BoundsUnion(B, pb);
    }
    for (int32_t i = 0; i < ChildrenCount(); ++i)
        GetChild(i)->UpdateJobBounds(B);
}

TMSvgImageObj::~TMSvgImageObj() { imgSharedBM.reset(); }

TMatrix MatrixMultiply(const TMatrix& a, const TMatrix& b)
{
    TMatrix r;
    r.m11 = a.m11 * b.m11 + a.m12 * b.m21 + a.m13 * b.m31;
    r.m12 = a.m11 * b.m12 + a.m12 * b.m22 + a.m13 * b.m32;
    r.m13 = a.m11 * b.m13 + a.m12 * b.m23 + a.m13 * b.m33;
    r.m21 = a.m21 * b.m11 + a.m22 * b.m21 + a.m23 * b.m31;
    r.m22 = a.m21 * b.m12 + a.m22 * b.m22 + a.m23 * b.m32;
    r.m23 = a.m21 * b.m13 + a.m22 * b.m23 + a.m23 * b.m33;
    r.m31 = a.m31 * b.m11 + a.m32 * b.m21 + a.m33 * b.m31;
    r.m32 = a.m31 * b.m12 + a.m32 * b.m22 + a.m33 * b.m32;
    r.m33 = a.m31 * b.m13 + a.m32 * b.m23 + a.m33 * b.m33;
    return r;
}

TMatrix TMSvgImageObj::imgTotalTransform() const
{
    if (imgPureRect.Width() == 0 || imgPureRect.Height() == 0 || imgBounds.Width() == 0 || imgBounds.Height() == 0 ||
        !imgSharedBM)
        return TMatrix::Identity();
    TMatrix place;
    // With imgBounds 200 wide and imgPureRect from 10 to 60, m11 is 0.25 and x = 200 lands on 200
    // * 0.25 + 10 = 60.
    place.m11 = imgPureRect.Width() / imgBounds.Width();
    place.m22 = imgPureRect.Height() / imgBounds.Height();
    place.m31 = imgPureRect.Left;
    place.m32 = imgPureRect.Top;
    return MatrixMultiply(place, imgTransform);
}
