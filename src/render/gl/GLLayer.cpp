/*
 * Builds, moves and paints a retained list of drawing records. Each record works out its bounding
 * rectangle when it is built. A list takes ownership of the records, joins their bounds into its
 * own and replays the visible ones in order. A group is itself a record that wraps such a list, so
 * lists can nest. Most drawing goes through PaintInOrder, which turns the shared fill record into
 * a pen and a fill colour and calls back into the concrete kind. Moving a record must shift its
 * geometry and its bounds together, or repaint areas no longer match what is drawn.
 */
#include "render/gl/GLLayer.h"
#include "foundation/base/FloatMath.h"
#include "render/gl/GLGraphics.h"
#include "foundation/geometry/GLPathObject.h"
#include <cmath>

namespace {

TRect Moved(const TRect& r, int32_t dx, int32_t dy)
{
    return TRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);
}

// The band under the real stroke: a solid pen of the under colour and width.
void StrokeUnder(bool has, uint32_t col, float width, const auto& draw)
{
    // The pen lives only for this call, so draw must not keep the pointer. No dash style is
    // copied, so the band is solid even under a dashed stroke.
    if (!has)
        return;
    TGLPen under(col, width);
    draw(&under);
}

} // namespace

// ---- TGLPrim ----

void TGLPrim::Render(TGLGraphics*) {}

void TGLPrim::Offset(int32_t Dx, int32_t Dy)
{
    if (GLRectIsValid(FBoundsRect))
        FBoundsRect = Moved(FBoundsRect, Dx, Dy);
}

void TGLPrim::SetPen(uint32_t aCol, float aWidth)
{
    FFillRec.PenCol = aCol;
    FFillRec.PenWidth = aWidth;
}

std::unique_ptr<TGLPen> TGLPrim::BuildPen() const
{
    // Colour 0 means "no pen", so opaque black has to be given as 0xFF000000.
    if (FFillRec.PenCol == 0)
        return nullptr;
    auto pen = std::make_unique<TGLPen>(FFillRec.PenCol, FFillRec.PenWidth);
    pen->DashStyle = FFillRec.DashStyle;
    return pen;
}

// One pen is built per call and freed on return. With FPenAfter false the stroke comes first, so
// the fill may cover the inner part of the outline; with true the whole outline stays on top.
// Exactly one of the two stroke branches can run.
template <typename StrokeFn, typename FillFn>
void TGLPrim::PaintInOrder(TGLGraphics* GR, StrokeFn stroke, FillFn fill)
{
    if (!GR)
        return;
    std::unique_ptr<TGLPen> pen = HasPen() ? BuildPen() : nullptr;
    if (pen && !FPenAfter)
        stroke(pen.get());
    if (HasFill())
        fill(FFillRec.FillCol);
    if (pen && FPenAfter)
        stroke(pen.get());
}

// ---- kinds ----

TGLIntLine::TGLIntLine(const TPoint& aPt1, const TPoint& aPt2, uint32_t aPenCol, float PW) : Pt1(aPt1), Pt2(aPt2)
{
    SetPen(aPenCol, PW);
    // Each point widens the bounds, which start as the empty accumulator, so the ends may come in
    // either order.
    GLRectAddPt(Pt1, FBoundsRect);
    GLRectAddPt(Pt2, FBoundsRect);
}

void TGLIntLine::Render(TGLGraphics* GR)
{
    PaintInOrder(
        GR, [&](const TGLPen* p) { GR->IntDrawLine(p, Pt1, Pt2); }, [](uint32_t) {});
}

void TGLIntLine::Offset(int32_t Dx, int32_t Dy)
{
    TGLPrim::Offset(Dx, Dy);
    Pt1 = TPoint(Pt1.X + Dx, Pt1.Y + Dy);
    Pt2 = TPoint(Pt2.X + Dx, Pt2.Y + Dy);
}

TGLIntRect::TGLIntRect(const TRect& aRect) : Rect(aRect) { FBoundsRect = aRect; }

void TGLIntRect::Render(TGLGraphics* GR)
{
    PaintInOrder(
        GR, [&](const TGLPen* p) { GR->IntDrawRect(p, Rect); }, [&](uint32_t c) { GR->IntFillRect(c, Rect); });
}

void TGLIntRect::Offset(int32_t Dx, int32_t Dy)
{
    TGLPrim::Offset(Dx, Dy);
    Rect = Moved(Rect, Dx, Dy);
}

TGLIntEllipse::TGLIntEllipse(const TRect& aRect) : Rect(aRect) { FBoundsRect = aRect; }

void TGLIntEllipse::Render(TGLGraphics* GR)
{
    PaintInOrder(
        GR, [&](const TGLPen* p) { GR->IntDrawEllipse(p, Rect); }, [&](uint32_t c) { GR->IntFillEllipse(c, Rect); });
}

void TGLIntEllipse::Offset(int32_t Dx, int32_t Dy)
{
    TGLPrim::Offset(Dx, Dy);
    Rect = Moved(Rect, Dx, Dy);
}

TGLLine::TGLLine(const TPointF& aPt1, const TPointF& aPt2, uint32_t aPenCol, float PW) : Pt1(aPt1), Pt2(aPt2)
{
    SetPen(aPenCol, PW);
    // The bounds use rounded points while Pt1 and Pt2 keep their fractions for drawing.
    GLRectAddPt(GLPointRound(Pt1), FBoundsRect);
    GLRectAddPt(GLPointRound(Pt2), FBoundsRect);
}

void TGLLine::Render(TGLGraphics* GR)
{
    PaintInOrder(
        GR, [&](const TGLPen* p) { GR->DrawLine(p, Pt1, Pt2); }, [](uint32_t) {});
}

void TGLLine::Offset(int32_t Dx, int32_t Dy)
{
    // Whole-pixel moves keep geometry and bounds in step: an X of 10.4 has bound 10, and a move by
    // 3 gives 13.4 and 13.
    TGLPrim::Offset(Dx, Dy);
    Pt1 = TPointF(Pt1.X + float(Dx), Pt1.Y + float(Dy));
    Pt2 = TPointF(Pt2.X + float(Dx), Pt2.Y + float(Dy));
}

TGLDrawPath::TGLDrawPath(TGLPath* aPath, bool IsOwned) : FPath(aPath), FIsOwned(IsOwned)
{
    TBounds2D b;
    // A null or empty path, or one whose bounds can't be had, leaves the bounds as the empty
    // accumulator, so it adds nothing to a list's bounds.
    if (FPath && FPath->PathData() && !FPath->PathData()->IsEmpty() && FPath->GetPathBounds(b))
        FBoundsRect = GLRectRound(b.Min.X, b.Min.Y, b.Max.X, b.Max.Y);
}

std::unique_ptr<TGLDrawPath> TGLDrawPath::createWithUnderPen(TGLPath* aPath, uint32_t aPenCol, uint32_t UnderCol,
                                                             float UnderPenW, bool IsOwned)
{
    auto p = std::make_unique<TGLDrawPath>(aPath, IsOwned);
    p->SetPen(aPenCol, 1);
    // The band needs both a positive width and a colour. With the main pen at width 1, an under
    // width of 4 shows about 1.5 pixels on either side.
    p->FHasUnderPen = UnderPenW > 0 && UnderCol != 0;
    p->FUnderPenCol = UnderCol;
    p->FUnderPenWidth = UnderPenW;
    return p;
}

TGLDrawPath::~TGLDrawPath()
{
    // A path that isn't owned must outlive this primitive, which keeps using the raw pointer.
    if (FIsOwned)
        delete FPath;
}

void TGLDrawPath::Render(TGLGraphics* GR)
{
    if (!GR || !FPath)
        return;
    // The band goes down before the fill and the main stroke, so both lie over it.
    StrokeUnder(FHasUnderPen, FUnderPenCol, FUnderPenWidth, [&](const TGLPen* p) { GR->DrawPath(p, FPath); });
    PaintInOrder(
        GR, [&](const TGLPen* p) { GR->DrawPath(p, FPath); }, [&](uint32_t c) { GR->FillPath(c, FPath); });
}

void TGLDrawPath::Offset(int32_t Dx, int32_t Dy)
{
    TGLPrim::Offset(Dx, Dy);
    // The path object itself is moved, owned or not, so anyone sharing it sees the shift, and two
    // primitives sharing one path would move it twice.
    if (FPath)
        FPath->Offset(Dx, Dy);
}

void TGLDrawPath::pdLineTo(const TPointF& Pt, bool IsFirst)
{
    if (!FPath || !FPath->PathData())
        return;
    if (IsFirst)
        FPath->PathData()->MoveTo(Pt);
    else
        FPath->PathData()->LineTo(Pt);
}

TGLDrawPoly::TGLDrawPoly(uint32_t aFill, const TGLPolygon& aPoly) : FPoly(aPoly)
{
    FFillRec.FillCol = aFill;
    for (const auto& p : FPoly)
        GLRectAddPt(GLPointRound(p), FBoundsRect);
}

std::unique_ptr<TGLDrawPoly> TGLDrawPoly::createWithUnderPen(const TGLPolygon& aPoly, uint32_t aPenCol,
                                                             uint32_t UnderCol, float UnderPenW)
{
    // Fill colour 0 means the polygon is outlined only, until a fill colour is set.
    auto p = std::make_unique<TGLDrawPoly>(0, aPoly);
    p->SetPen(aPenCol, 1);
    p->FHasUnderPen = UnderPenW > 0 && UnderCol != 0;
    p->FUnderPenCol = UnderCol;
    p->FUnderPenWidth = UnderPenW;
    return p;
}

void TGLDrawPoly::Render(TGLGraphics* GR)
{
    if (!GR || FPoly.empty())
        return;
    StrokeUnder(FHasUnderPen, FUnderPenCol, FUnderPenWidth, [&](const TGLPen* p) { GR->DrawPolygon(p, FPoly); });
    PaintInOrder(
        GR, [&](const TGLPen* p) { GR->DrawPolygon(p, FPoly); }, [&](uint32_t c) { GR->FillPolygon(c, FPoly); });
}

void TGLDrawPoly::Offset(int32_t Dx, int32_t Dy)
{
    TGLPrim::Offset(Dx, Dy);
    for (auto& p : FPoly)
        p = TPointF(p.X + float(Dx), p.Y + float(Dy));
}

TGLSimpleText::TGLSimpleText(const QString& ws, const TPointF& Pt, uint32_t Col, uint32_t BGCol, float RotA,
                             int32_t ALX, int32_t ALY, float aTextSize)
    : FText(ws), FPos(Pt), FCol(Col), FBGCol(BGCol), FRotA(RotA), FALX(ALX), FALY(ALY),
      FTextSize(aTextSize > 0 ? aTextSize : 12)
{
    {
        // The tiny bitmap only provides something to measure with. It is declared before the
        // graphics so that it is destroyed after it.
        TGLBitmap bm;
        bm.SetSize(20, 20);
        std::unique_ptr<TGLGraphics> gr = TGLGraphics::CreateFromBitmap(&bm);
        if (!gr) {
            // Without a graphics object the text can't be measured. Clearing it makes Render skip
            // it, and the sizes stay 0, so the bounds shrink to the anchor point.
            FText.clear();
        } else {
            gr->SetCurrFont(QString(), FTextSize, 0);
            gr->MeasureText(FText, FTextW, FTextH);
        }
    }
    const float w = FTextW, h = FTextH;
    // Alignment 1 centres the text on the anchor, 2 puts its far edge there, anything else its
    // near edge. Text 40 wide and 10 high at (100, 50) with FALX 1, FALY 0 and no rotation covers
    // 80 to 120 by 50 to 60.
    const float x0 = FALX == 1 ? -w / 2 : FALX == 2 ? -w : 0;
    const float y0 = FALY == 1 ? -h / 2 : FALY == 2 ? -h : 0;
    const float c = std::cos(FRotA), s = std::sin(FRotA);
    const TPointF corners[4] = {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}};
    // The corners are turned about the anchor, in radians, and then shifted to it, so the bounds
    // enclose the rotated box.
    for (const auto& k : corners)
        GLRectAddPt(GLPointRoundXY(k.X * c - k.Y * s + FPos.X, k.X * s + k.Y * c + FPos.Y), FBoundsRect);
}

void TGLSimpleText::Render(TGLGraphics* GR)
{
    if (FText.isEmpty() || FCol == 0 || !GR)
        return;
    // The font must match the one used for measuring in the constructor, or the bounds would not
    // fit the drawn text.
    GR->SetCurrFont(QString(), FTextSize, 0);
    GR->DrawText(FText, FPos, FCol, FRotA, FALX, FALY, FBGCol);
}

void TGLSimpleText::Offset(int32_t Dx, int32_t Dy)
{
    TGLPrim::Offset(Dx, Dy);
    FPos = TPointF(FPos.X + float(Dx), FPos.Y + float(Dy));
}

TGLGroup::TGLGroup(int32_t aGroupID) { FGroupNo = aGroupID; }

void TGLGroup::Render(TGLGraphics* GR) { FPrimlist.RenderTo(GR); }

void TGLGroup::Offset(int32_t Dx, int32_t Dy)
{
    TGLPrim::Offset(Dx, Dy);
    FPrimlist.Offset(Dx, Dy);
}

TGLPrim* TGLGroup::AddPrim(std::unique_ptr<TGLPrim> GL)
{
    TGLPrim* p = FPrimlist.AddPrim(std::move(GL));
    // The group keeps a copy of the list's bounds. Children added straight through ChildPrims()
    // would not update it.
    FBoundsRect = FPrimlist.Bounds();
    return p;
}

// ---- TGLPrimList ----

TGLPrimList::~TGLPrimList() { ClearAll(); }

TGLPrim* TGLPrimList::AddPrim(std::unique_ptr<TGLPrim> GL)
{
    if (!GL)
        return nullptr;
    // Bounds are read once, here, so a primitive should have its final rectangle before it is
    // added. Hidden primitives count as well.
    if (GLRectIsValid(GL->BoundsRect()))
        GLRectUnionInto(GL->BoundsRect(), FBounds);
    FList.push_back(std::move(GL));
    return FList.back().get();
}

void TGLPrimList::ClearAll()
{
    while (!FList.empty())
        FList.pop_back(); // last to first
    FBounds = GLEmptyAccumRect;
}

TGLPrim* TGLPrimList::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return FList[size_t(index)].get();
}

// Searches this list only, not the children of nested groups.
TGLPrim* TGLPrimList::GetGroup(int32_t GID) const
{
    if (GID < 0)
        return nullptr;
    for (const auto& p : FList)
        if (p->GroupNo() == GID)
            return p.get();
    return nullptr;
}

void TGLPrimList::Offset(int32_t Dx, int32_t Dy)
{
    for (const auto& p : FList)
        p->Offset(Dx, Dy);
    // The empty accumulator is not moved: it would overflow and stays empty anyway.
    if (GLRectIsValid(FBounds))
        FBounds = Moved(FBounds, Dx, Dy);
}

void TGLPrimList::RenderTo(TGLGraphics* GR) const
{
    if (!GR)
        return;
    for (const auto& p : FList)
        if (p->Visible())
            p->Render(GR);
}

bool TGLPrimList::SetGroupVis(int32_t GID, bool Value, TRect& R)
{
    R = TRect(0, 0, -1, -1);
    TGLPrim* p = GetGroup(GID);
    if (!p || p->Visible() == Value)
        return false;
    p->SetVisible(Value);
    // The bounds are the same whether the primitive appears or disappears, so one rectangle serves
    // both cases.
    R = p->BoundsRect();
    return true;
}

bool TGLPrimList::SetGroupEraseItem(int32_t GID, TRect& R)
{
    R = GLEmptyAccumRect;
    bool changed = false;
    for (const auto& p : FList) {
        // With groups 1, 2, 1 all visible, GID 1 hides the first and third and R joins their
        // bounds. A following call with GID 2 shows those two and hides the second. A GID that
        // matches nothing shows everything.
        const bool vis = p->GroupNo() != GID;
        if (p->Visible() == vis)
            continue;
        p->SetVisible(vis);
        changed = true;
        if (GLRectIsValid(p->BoundsRect()))
            GLRectUnionInto(p->BoundsRect(), R);
    }
    return changed;
}
