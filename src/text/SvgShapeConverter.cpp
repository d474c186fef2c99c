#include "text/SvgShapeConverter.h"
#include "document/BezierShape.h"
#include "foundation/geometry/GLPathObject.h"
#include "render/canvas/SVGMetafileClass.h"
#include "text/SVGMetafileClassHelper.h"
#include "text/SvgImportNote.h"
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

static_assert(kSvgMaxShapeCoordinate == TShape::kTransformLimit, "the tree keeps the editor's bound");

namespace {

struct TSvgConvertContext {
    bool UseLayerCol = false;
    bool StoreNativeFills = false;
    std::vector<TRefPtr<TShape>> TopList;
};

void FinishGroup(TGroupShape* g)
{
    g->SetJTM(IdentityPosVector);
    g->RecalcBounds();
    g->SetPureBounds(g->JobBounds());
}

// Bounds recalculated; the parent's last child, or alone in a new group of the top level.
void AddShape(TSvgConvertContext& ctx, TGroupShape* parent, TRefPtr<TShape> shape)
{
    shape->RecalcBounds();
    if (parent) {
        parent->AddChild(std::move(shape));
        return;
    }
    TRefPtr<TGroupShape> g = MakeRef<TGroupShape>();
    g->AddChild(std::move(shape));
    FinishGroup(g.Get());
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

void ConvertImage(TSvgConvertContext& ctx, TGroupShape* parent, TMSvgImageObj* node)
{
    if (!node->imgSharedBM)
        return;
    const TPosVector frame = MatrixObjToPosVec(MatrixToIMatrix(node->imgTotalTransform()));
    const std::shared_ptr<void> container = node->imgSharedBM->ReplacedContainer();
    ISharedBM sbm;
    if (container) {
        sbm = SharedBMOfContainer(container);
    } else {
        std::unique_ptr<QImage> bm = node->imgSharedBM->ReplaceBM(nullptr);
        if (!bm)
            return;
        sbm = SharedImages().AddSBM(TSharedBM::Create(std::move(bm)));
        node->imgSharedBM->SetReplacedContainer(std::static_pointer_cast<void>(sbm));
    }
    if (TRefPtr<TLogoShape> logo = MakeBitmapLogoShape(sbm, frame))
        AddShape(ctx, parent, logo);
}

std::unique_ptr<TShapeStrokeBrush> CopyStroke(const TStrokeBrush& src)
{
    auto b = std::make_unique<TShapeStrokeBrush>();
    static_cast<TStrokeBrush&>(*b) = src;
    return b;
}

void CopyStrokeTo(const TMSvgObj* node, TBezierShape* s)
{
    const TStrokeBrush* st = node->Stroke();
    // A width the editor could not keep finite stays out with the brush.
    if (!st || st->Kind != TBrushKind::Solid || !(std::fabs(st->Thickness) <= TShape::kTransformLimit))
        return;
    s->SetStrokeBrush(CopyStroke(*st));
    if (st->Dash == TStrokeDash::Custom)
        s->SetDashNo(-1);
}

void ConvertLeaf(TSvgConvertContext& ctx, TGroupShape* parent, TMSvgObj* node)
{
    const TGPGraphicsPath* path = node->ShapePath();
    if (!path || SvgNodeTransparent(node)) // unseen in the file: no shape to cut around the art
        return;
    if (ctx.UseLayerCol && node->ColorLayer() == 0)
        return;
    TRefPtr<TBezierShape> s = PathDataToBezierShape(path);
    if (!s)
        return;
    s->RecalcBounds();
    if (!BoundsNotEmpty(s->JobBounds()))
        return;
    s->SetIsWindingFill(path->FFillWinding);

    const TBrush* fill = node->Fill();
    if (ctx.UseLayerCol) {
        s->SetCol(node->ColorLayer());
        s->SetIsWireframe(!fill);
        s->SetIsSolid(fill != nullptr);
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

} // namespace

// The walk keeps its own stack, so that it can stop between any two nodes: a frame is a node still
// to enter (Next < 0) or an inner node whose group takes its children one by one.
struct TSvgTreeConversion::TState {
    struct TFrame {
        TMSvgObj* Node = nullptr;
        TGroupShape* Parent = nullptr; // nil: the top level
        TRefPtr<TGroupShape> Group;
        int32_t Next = -1;
        // A tree given up: the node's children, each dropped once converted.
        std::vector<TRefPtr<TMSvgObj>> Kids;
    };
    TSvgConvertContext Ctx;
    TMSvgObj* Tree = nullptr;
    // A tree given up by its only holder: the walk takes the children out of each node it enters
    // and drops every subtree once converted, so that the tree goes as the shapes come.
    TRefPtr<TMSvgObj> Owned;
    bool Drop = false;
    std::vector<TRefPtr<TMSvgObj>> RootKids;
    std::vector<TFrame> Stack;
    int32_t RootNext = 0;
    // Once the walk is over: the result and how many top-level items it holds already.
    bool Walked = false, Finished = false;
    TRefPtr<TGroupShape> Result;
    size_t Moved = 0;
    int64_t Work = 0, Estimate = 0, Longest = 0;
    int32_t Steps = 0;

    void Start(TMSvgObj* tree, bool UseLayerCol, bool StoreNativeFills);
    int32_t RootCount() const { return Drop ? int32_t(RootKids.size()) : Tree->ChildrenCount(); }
    TMSvgObj* RootChild(int32_t i) const { return Drop ? RootKids[size_t(i)].Get() : Tree->GetChild(i); }
    int32_t KidCount(const TFrame& f) const { return Drop ? int32_t(f.Kids.size()) : f.Node->ChildrenCount(); }
    // One unit of the walk (a node entered, a child handed to its group, or a group finished); its cost.
    int64_t Advance();
    // One unit of the assembly after the walk; its cost.
    int64_t Assemble();
};

int64_t TSvgTreeConversion::TState::Advance()
{
    if (Stack.empty()) {
        if (Drop && RootNext > 0)
            RootKids[size_t(RootNext - 1)].Reset();
        if (RootNext >= RootCount()) {
            Walked = true;
            return 0;
        }
        // The root's children go to the top level, so leaves directly under the root each get a
        // group of their own; a root with one child converts that child in its place, as any inner node.
        Stack.push_back({RootChild(RootNext++), nullptr, nullptr, -1, {}});
    }
    TFrame& top = Stack.back();
    if (top.Next < 0) {
        TMSvgObj* node = top.Node;
        if (!node) {
            Stack.pop_back();
            return 1;
        }
        const int32_t n = node->ChildrenCount();
        if (n == 1 && !node->ShapePath()) {
            top.Node = node->GetChild(0);
            return 1;
        }
        if (n >= 1) {
            top.Group = MakeRef<TGroupShape>();
            top.Group->List().Reserve(n);
            top.Next = 0;
            if (Drop)
                top.Kids = node->TakeChildren();
            return 1;
        }
        TGroupShape* parent = top.Parent;
        Stack.pop_back();
        if (auto* img = dynamic_cast<TMSvgImageObj*>(node)) {
            ConvertImage(Ctx, parent, img);
            return 1;
        }
        ConvertLeaf(Ctx, parent, node);
        return 1 + (node->ShapePath() ? node->ShapePath()->Count() : 0);
    }
    if (top.Next < KidCount(top)) {
        if (Drop && top.Next > 0)
            top.Kids[size_t(top.Next - 1)].Reset();
        TMSvgObj* child = Drop ? top.Kids[size_t(top.Next)].Get() : top.Node->GetChild(top.Next);
        ++top.Next;
        TGroupShape* g = top.Group.Get();
        Stack.push_back({child, g, nullptr, -1, {}});
        return 0;
    }
    top.Kids.clear();
    TRefPtr<TGroupShape> g = std::move(top.Group);
    TGroupShape* parent = top.Parent;
    Stack.pop_back();
    // Room was made for every child; some may have made no shape.
    if (g->List().Capacity() > g->GetCount())
        g->List().ShrinkToFit();
    FinishGroup(g.Get());
    const int64_t cost = 1 + g->GetCount();
    if (!BoundsNotEmpty(g->JobBounds()))
        return cost;
    if (parent)
        parent->AddChild(g);
    else
        Ctx.TopList.push_back(g);
    return cost;
}

int64_t TSvgTreeConversion::TState::Assemble()
{
    std::vector<TRefPtr<TShape>>& top = Ctx.TopList;
    if (!Result) {
        if (top.empty()) {
            Finished = true;
            return 0;
        }
        // Every top-level item is a group (leaves are wrapped as they are added).
        if (top.size() == 1) {
            Result = TRefPtr<TGroupShape>(static_cast<TGroupShape*>(top.front().Get()));
            top.clear();
            Result->SetName(Tree->Name());
            Finished = true;
            return 1;
        }
        Result = MakeRef<TGroupShape>();
        Result->List().Reserve(int32_t(top.size()));
    }
    if (Moved < top.size()) {
        Result->AddChild(std::move(top[Moved++]));
        return 1;
    }
    top.clear();
    FinishGroup(Result.Get());
    Result->SetName(Tree->Name());
    Finished = true;
    return 1 + Result->GetCount();
}

namespace {
void EstimateWork(const TMSvgObj* n, int64_t& work)
{
    ++work;
    if (n->ShapePath())
        work += n->ShapePath()->Count();
    for (int32_t i = 0; i < n->ChildrenCount(); ++i)
        EstimateWork(n->GetChild(i), work);
}
} // namespace

void TSvgTreeConversion::TState::Start(TMSvgObj* tree, bool UseLayerCol, bool StoreNativeFills)
{
    Tree = tree;
    Ctx.UseLayerCol = UseLayerCol;
    Ctx.StoreNativeFills = StoreNativeFills;
    if (!tree || tree->ChildrenCount() == 0) {
        Walked = Finished = true;
        return;
    }
    EstimateWork(tree, Estimate);
    Ctx.TopList.reserve(size_t(tree->ChildrenCount()));
}

TSvgTreeConversion::TSvgTreeConversion(TMSvgObj* tree, bool UseLayerCol, bool StoreNativeFills)
    : F(std::make_unique<TState>())
{
    F->Start(tree, UseLayerCol, StoreNativeFills);
}

TSvgTreeConversion::TSvgTreeConversion(TRefPtr<TMSvgObj>&& tree, bool UseLayerCol, bool StoreNativeFills)
    : F(std::make_unique<TState>())
{
    F->Owned = std::move(tree);
    F->Start(F->Owned.Get(), UseLayerCol, StoreNativeFills);
    // A count of 0 is the one share the caller handed over: nobody else reads the tree.
    if (F->Owned && F->Owned->RefCount() == 0 && !F->Finished) {
        F->Drop = true;
        F->RootKids = F->Owned->TakeChildren();
    }
}

TSvgTreeConversion::~TSvgTreeConversion() = default;

bool TSvgTreeConversion::Step(int64_t budget)
{
    if (F->Finished)
        return true;
    int64_t done = 0;
    while (!F->Finished && done < budget)
        done += F->Walked ? F->Assemble() : F->Advance();
    F->Work += done;
    F->Longest = std::max(F->Longest, done);
    ++F->Steps;
    return F->Finished;
}

bool TSvgTreeConversion::Done() const { return F->Finished; }
int64_t TSvgTreeConversion::WorkDone() const { return F->Work; }
int64_t TSvgTreeConversion::WorkEstimate() const { return F->Estimate; }
int32_t TSvgTreeConversion::Steps() const { return F->Steps; }
int64_t TSvgTreeConversion::LongestStepWork() const { return F->Longest; }

TRefPtr<TGroupShape> TSvgTreeConversion::TakeResult()
{
    if (!F->Finished)
        return nullptr;
    return std::move(F->Result);
}

TRefPtr<TGroupShape> ConvertSvgTree(TMSvgObj* tree, bool UseLayerCol, bool StoreNativeFills)
{
    TSvgTreeConversion c(tree, UseLayerCol, StoreNativeFills);
    while (!c.Step(INT64_MAX)) {}
    return c.TakeResult();
}

TRefPtr<TGroupShape> ConvertSvgTree(TRefPtr<TMSvgObj>&& tree, bool UseLayerCol, bool StoreNativeFills)
{
    TSvgTreeConversion c(std::move(tree), UseLayerCol, StoreNativeFills);
    while (!c.Step(INT64_MAX)) {}
    return c.TakeResult();
}

TRefPtr<TGroupShape> ImportSvgShapes(const QByteArray& stream, float dpi, bool StoreNativeFills)
{
    if (stream.isEmpty())
        return nullptr;
    TRefPtr<TMSvgObj> tree = LoadSvgMetafile(stream, dpi, false);
    if (!tree)
        return nullptr;
    return ConvertSvgTree(std::move(tree), false, StoreNativeFills);
}

TRefPtr<TLogoShape> MakeBitmapLogoShape(const ISharedBM& bm, const TPosVector& frame)
{
    if (!bm || !bm->BM() || bm->BM()->isNull())
        return nullptr;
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
    TRefPtr<TLogoShape> logo = MakeRef<TLogoShape>(bm, std::move(c), nullptr);
    logo->RecalcBounds();
    return logo;
}

TPosVector BitmapLogoFrame(float dpi)
{
    const float s = 25.4f / (dpi > 0 ? dpi : 96.0f);
    return TPosVector{{0, 0}, {s, 0}, {0, s}};
}
