/*
 * Walks an SVG object tree recursively and builds document shapes from it. Inner nodes become
 * groups, unless they merely wrap one child, and leaves become either a Bezier shape or a bitmap
 * logo shape. Finished items go to the parent group or, where there is none, to the top list in
 * the context, which also carries the two conversion options down the recursion. At the end the
 * top list is reduced to a single group.
 */
#include "text/TestSVGShapeConverter.h"
#include "document/BezierShape.h"
#include "foundation/GLGraphicsLayerClass.h"
#include "render/canvas/SVGMetafileClass.h"
#include "text/SVGMetafileClassHelper.h"
#include <QImage>
#include <vector>

namespace {

struct TSvgConvertContext {
    bool UseLayerCol = false;
    bool StoreNativeFills = false;
    std::vector<TRefPtr<TTestShape>> TopList;
};

// To be called once the children are in, because the bounds are taken at this moment. With the
// identity frame the pure bounds equal the job bounds.
void FinishGroup(TTestGroupShape* g)
{
    g->SetJTM(IdentityPosVector);
    g->RecalcBounds();
    g->SetPureBounds(g->JobBounds());
}

// Bounds recalculated; the parent's last child, or alone in a new group of the top level.
void AddShape(TSvgConvertContext& ctx, TTestGroupShape* parent, TRefPtr<TTestShape> shape)
{
    shape->RecalcBounds();
    if (parent) {
        parent->AddChild(std::move(shape));
        return;
    }
    TRefPtr<TTestGroupShape> g = MakeRef<TTestGroupShape>();
    g->AddChild(std::move(shape));
    FinishGroup(g.Get());
    // Only groups may enter TopList: ConvertSvgTree casts a lone entry to a group without
    // checking.
    ctx.TopList.push_back(g);
}

// The shared bitmap the image's replaced container holds. The converter is its only writer and
// stores an entry of SharedImages() there; the container is untyped, so it is recognised by
// identity among the collection's entries rather than cast blindly.
ISharedBM SharedBMOfContainer(const std::shared_ptr<void>& container)
{
    if (!container)
        return nullptr;
    for (const ISharedBM& e : SharedImages().Images())
        if (static_cast<void*>(e.get()) == container.get())
            return e;
    return nullptr;
}

void ConvertImage(TSvgConvertContext& ctx, TTestGroupShape* parent, TMSvgImageObj* node)
{
    if (!node->imgSharedBM)
        return;
    const TPosVector frame = MatrixObjToPosVec(MatrixToIMatrix(node->imgTotalTransform()));
    const std::shared_ptr<void> container = node->imgSharedBM->ReplacedContainer();
    ISharedBM sbm;
    // An image converted before has given its bitmap away, so the shared entry is found through
    // the container. The first conversion takes the bitmap out and shares it.
    if (container) {
        sbm = SharedBMOfContainer(container);
    } else {
        std::unique_ptr<QImage> bm = node->imgSharedBM->ReplaceBM(nullptr);
        if (!bm)
            return;
        sbm = SharedImages().AddSBM(TSharedBM::Create(std::move(bm)));
        // Recorded for the next conversion of the same image, which would otherwise have neither
        // bitmap nor container and be dropped.
        node->imgSharedBM->SetReplacedContainer(std::static_pointer_cast<void>(sbm));
    }
    if (TRefPtr<TTestLogoShape> logo = MakeBitmapLogoShape(sbm, frame))
        AddShape(ctx, parent, logo);
}

std::unique_ptr<TShapeStrokeBrush> CopyStroke(const TStrokeBrush& src)
{
    auto b = std::make_unique<TShapeStrokeBrush>();
    // Assigns through the base reference, so just the TStrokeBrush part is copied and the members
    // TShapeStrokeBrush adds keep their initial values.
    static_cast<TStrokeBrush&>(*b) = src;
    return b;
}

void CopyStrokeTo(const TMSvgObj* node, TTestBezierShape* s)
{
    const TStrokeBrush* st = node->Stroke();
    if (!st || st->Kind != TBrushKind::Solid)
        return;
    s->SetStrokeBrush(CopyStroke(*st));
    if (st->Dash == TStrokeDash::Custom)
        s->SetDashNo(-1);
}

void ConvertLeaf(TSvgConvertContext& ctx, TTestGroupShape* parent, TMSvgObj* node)
{
    const TGPGraphicsPath* path = node->ShapePath();
    if (!path)
        return;
    // Colour layer 0 means the node has none.
    if (ctx.UseLayerCol && node->ColorLayer() == 0)
        return;
    TRefPtr<TTestBezierShape> s = PathDataToBezierShape(path);
    if (!s)
        return;
    // The emptiness test reads the bounds, so they must be computed first. Paths with empty bounds
    // are dropped.
    s->RecalcBounds();
    if (!BoundsNotEmpty(s->JobBounds()))
        return;
    s->SetIsWindingFill(path->FFillWinding);

    const TBrush* fill = node->Fill();
    // The colour comes from the node's layer, from its fill or, without a fill, from its stroke.
    // Outside layer mode a node with neither keeps the shape's initial colour.
    if (ctx.UseLayerCol) {
        s->SetCol(node->ColorLayer());
        s->SetIsWireframe(!fill);
        s->SetIsSolid(fill != nullptr);
        // SVG fills an open subpath as if it were closed, so the curve is closed for filling.
        if (fill)
            s->Curve()->SetIsForceClose(true);
        if (ctx.StoreNativeFills) {
            if (fill && fill->Kind == TBrushKind::Gradient) {
                auto b = std::make_unique<TShapeFillBrush>();
                static_cast<TBrush&>(*b) = *fill;
                s->SetFillBrush(std::move(b));
                s->SetGradPva(node->GradientPosVector());
            }
            CopyStrokeTo(node, s.Get());
        }
    } else if (fill) {
        // Here a gradient is reduced to one flat colour, and only the stroke can be kept as a
        // brush.
        s->SetCol(node->FlatColor());
        if (ctx.StoreNativeFills)
            CopyStrokeTo(node, s.Get());
    } else if (const TStrokeBrush* st = node->Stroke()) {
        s->SetCol(st->Color);
        s->SetIsWireframe(true);
        if (ctx.StoreNativeFills)
            CopyStrokeTo(node, s.Get());
    }
    AddShape(ctx, parent, s);
}

void ConvertSvgObj(TSvgConvertContext& ctx, TTestGroupShape* parent, TMSvgObj* node)
{
    if (!node)
        return;
    const int32_t n = node->ChildrenCount();
    // A node that only wraps one child adds no group: two nested wrappers around a path give just
    // the path's shape under the outer parent.
    if (n == 1 && !node->ShapePath()) {
        ConvertSvgObj(ctx, parent, node->GetChild(0));
        return;
    }
    if (n >= 1) {
        TRefPtr<TTestGroupShape> g = MakeRef<TTestGroupShape>();
        for (int32_t i = 0; i < n; ++i)
            ConvertSvgObj(ctx, g.Get(), node->GetChild(i));
        FinishGroup(g.Get());
        // A group whose children all converted to nothing ends here and is not passed on.
        if (!BoundsNotEmpty(g->JobBounds()))
            return;
        if (parent)
            parent->AddChild(g);
        else
            ctx.TopList.push_back(g);
        return;
    }
    if (auto* img = dynamic_cast<TMSvgImageObj*>(node))
        ConvertImage(ctx, parent, img);
    else
        ConvertLeaf(ctx, parent, node);
}

} // namespace

TRefPtr<TTestGroupShape> ConvertSvgTree(TMSvgObj* tree, bool UseLayerCol, bool StoreNativeFills)
{
    if (!tree || tree->ChildrenCount() == 0)
        return nullptr;
    TSvgConvertContext ctx;
    ctx.UseLayerCol = UseLayerCol;
    ctx.StoreNativeFills = StoreNativeFills;
    // The root's children go to the top level, so leaves directly under the root each get a group
    // of their own; a root with one child converts that child in its place, as any inner node.
    for (int32_t i = 0; i < tree->ChildrenCount(); ++i)
        ConvertSvgObj(ctx, nullptr, tree->GetChild(i));
    if (ctx.TopList.empty())
        return nullptr;
    TRefPtr<TTestGroupShape> result;
    // A single group is returned itself instead of being wrapped again, so its name is replaced by
    // the tree's below.
    if (ctx.TopList.size() == 1) {
        // Every top-level item is a group (leaves are wrapped as they are added).
        result = TRefPtr<TTestGroupShape>(static_cast<TTestGroupShape*>(ctx.TopList.front().Get()));
    } else {
        result = MakeRef<TTestGroupShape>();
        for (TRefPtr<TTestShape>& item : ctx.TopList)
            result->AddChild(std::move(item));
        FinishGroup(result.Get());
    }
    result->SetName(tree->Name());
    return result;
}

TRefPtr<TTestGroupShape> ImportSvgShapes(const QByteArray& stream, float dpi, bool StoreNativeFills)
{
    if (stream.isEmpty())
        return nullptr;
    TRefPtr<TMSvgObj> tree = LoadSvgMetafile(stream, dpi, false);
    if (!tree)
        return nullptr;
    return ConvertSvgTree(tree.Get(), false, StoreNativeFills);
}

TRefPtr<TTestLogoShape> MakeBitmapLogoShape(const ISharedBM& bm, const TPosVector& frame)
{
    if (!bm || !bm->BM() || bm->BM()->isNull())
        return nullptr;
    // The curve is drawn in pixels and the frame alone gives it size: 200 x 100 pixels with
    // vectors of 0.1 become 20 x 10.
    const float w = float(bm->BM()->width()), h = float(bm->BM()->height());
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    c->MoveTo({0, 0});
    c->Lineto({w, 0});
    c->Lineto({w, h});
    c->Lineto({0, h});
    c->Lineto({0, 0});
    c->CloseCurrent(false);
    c->EndUpdate();
    c->SetJTM(frame);
    c->SetIsSolid(true);
    // The logo takes over the curve, so frame and solid flag are set before the move.
    TRefPtr<TTestLogoShape> logo = MakeRef<TTestLogoShape>(bm, std::move(c), nullptr);
    logo->RecalcBounds();
    return logo;
}

TPosVector BitmapLogoFrame(float dpi)
{
    // Millimetres per pixel, from 25.4 mm to the inch: 254 dpi gives 0.1 and the fallback of 96
    // gives about 0.265.
    const float s = 25.4f / (dpi > 0 ? dpi : 96.0f);
    return TPosVector{{0, 0}, {s, 0}, {0, s}};
}
