/*
 * Supplies the default behaviour that shape kinds inherit, along with the small helpers for lists,
 * colours and matrices used around them. A shape's pure bounds pass through its frame JTM into
 * JobPVA and JobBounds, and hit tests, drawing and the range check for transforms read those
 * stored values, so RecalcBounds has to follow a change of frame or pure bounds. Recursive
 * operations treat the shape first and then its children through GetCount and GetChild, which
 * report none in the base. Cloning, saving and export do nothing here until a kind overrides them.
 * The unit-level state and the count of live shapes are shared by the whole process.
 */
#include "document/ShapeBase.h"
#include "curves/BezierCurve.h"
#include "curves/GLBezierPath.h"
#include "foundation/base/CutTool.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLGraphics.h"
#include "foundation/geometry/GLPathObject.h"
#include "render/gmf/GMFClass.h"
#include "render/canvas/RenderCanvas.h"
#include "platform/Stream.h"
#include "render/canvas/SharedBitmapClass.h"
#include <QImage>
#include <atomic>

// --- Draw state and layers --------------------------------------------------------------------------

void TDrawState::RestoreFrom(const TDrawState* other)
{
    if (other)
        *this = *other;
}

TDrawState* GetDrawState(const TGLGraphics* gr)
{
    if (!gr || !gr->DrawState())
        return nullptr;
    // The cast itself checks nothing. The signature comparison decides whether the pointer counts
    // as a TDrawState, so a state whose FSignature differs from the default is treated as no state
    // at all.
    auto* ds = static_cast<TDrawState*>(gr->DrawState());
    return ds->FSignature == TDrawState().FSignature ? ds : nullptr;
}

TRefPtr<TLayer> TLayer::Clone() const
{
    // Fields are copied one by one, so a field added to TLayer must be added here too. The copy
    // keeps the object id as well as LayerID.
    auto l = MakeRef<TLayer>();
    l->SetID(GetID());
    l->LayerID = LayerID;
    l->LayerName = LayerName;
    l->IsLocked = IsLocked;
    l->IsHidden = IsHidden;
    l->index = index;
    l->IsActive = IsActive;
    l->IsNotExpanded = IsNotExpanded;
    l->Selected = Selected;
    return l;
}

TShapeUnitState& ShapeUnit()
{
    // Built on the first call and then shared by every caller. ResetShapeUnitState assigns
    // defaults into this same object, so references taken earlier stay valid, and an installed
    // LogoRenderFilter is cleared with the rest.
    static TShapeUnitState state;
    return state;
}

void ResetShapeUnitState() { ShapeUnit() = TShapeUnitState(); }
bool GetHasPageMarks() { return ShapeUnit().CurrentHasPageMarks; }
void SetHasPageMarks(bool value) { ShapeUnit().CurrentHasPageMarks = value; }

// --- Helpers --------------------------------------------------------------------------------------

void AddShapeRef(TRefList& list, TShape* shape)
{
    // The caller keeps its own share and the list receives another, while AddShapeOwned passes on
    // the caller's share through Detach without adding one.
    if (shape)
        list.Add(TRefObj::Borrow(shape));
}

void AddShapeOwned(TRefList& list, TRefPtr<TShape> shape)
{
    if (shape)
        list.Add(shape.Detach());
}

int32_t CompareShapeZorder(const TShape* a, const TShape* b) { return a->Zorder - b->Zorder; }

TBounds2D CalcColJobBounds(const TReleaseList& list, uint32_t colour)
{
    // Only the entries of the list itself are looked at, not their children. When nothing matches,
    // this start value is returned unchanged.
    TBounds2D b = InvalidBounds;
    for (int32_t i = 0; i < list.Count(); ++i) {
        TShape* s = ShapeAt(list, i);
        if (s && (s->Col() == colour || s->IsArmsGroup()))
            b = BoundsUnion(b, s->JobBounds());
    }
    return b;
}

uint32_t SoftenColor(uint32_t c)
{
    uint32_t out = c & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t v = (c >> shift) & 0xFF;
        // Channels up to 127 stay as they are. For example 255 becomes 128 + 127 / 2 = 191 and 200
        // becomes 128 + 72 / 2 = 164.
        if (v > 127)
            v = 128 + (v - 128) / 2;
        out |= v << shift;
    }
    return out;
}

uint32_t DarkenColor34(uint32_t c)
{
    // Alpha is carried over first, then each channel is scaled with integer division that rounds
    // down: 255 gives 191 and 1 gives 0.
    uint32_t out = c & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= (((c >> shift) & 0xFF) * 3 / 4) << shift;
    return out;
}

IMatrix ComposeMatrices(const IMatrix& first, const IMatrix& second)
{
    if (!first)
        return second;
    if (!second)
        return first;
    return TMatrixObj::Create(first, second);
}

IMatrix FrameMatrix(const TPosVector& f) { return PosVecToMatrixObj(f); }

uint8_t ToolToGmfShapeType(int32_t toolNo)
{
    // The plain and the print variant of a tool map to different record types. A tool number not
    // listed here, whatever its value, is exported as Default.
    switch (toolNo) {
    case ctFold: return uint8_t(TGmfShapeType::Fold);
    case ctCut: return uint8_t(TGmfShapeType::Cut);
    case ctFoldPrint: return uint8_t(TGmfShapeType::VisFold);
    case ctCutPrint: return uint8_t(TGmfShapeType::VisCut);
    case ctPerf: return uint8_t(TGmfShapeType::Perf);
    case ctPerfPrint: return uint8_t(TGmfShapeType::VisPerf);
    default: return uint8_t(TGmfShapeType::Default);
    }
}

// --- TShape -----------------------------------------------------------------------------------

namespace {
// Counted in the base constructor and destructor, so shapes of every kind are included. Relaxed
// ordering is enough because the number guards no other data.
std::atomic<int64_t> GLiveShapes{0};
}

TShape::TShape() { GLiveShapes.fetch_add(1, std::memory_order_relaxed); }
TShape::~TShape() { GLiveShapes.fetch_sub(1, std::memory_order_relaxed); }
int64_t TShape::LiveCount() { return GLiveShapes.load(std::memory_order_relaxed); }

TShape* TShape::GetChild(int32_t) const { return nullptr; }
void TShape::SaveToStream(TStream&) {}
TRefPtr<TShape> TShape::Clone() const { return nullptr; }
TRefPtr<TShape> TShape::FlatClone() const { return nullptr; }

void TShape::FlattenTo(TRefList& list) const { AddShapeOwned(list, FlatClone()); }

TRefPtr<TShape> TShape::WarpClone(TWarpShape*) const { return nullptr; }

bool TShape::TransformKeepsFinite(const TPosVector& frame) const
{
    auto within = [](const TPointF& p) {
        return std::fabs(p.X) <= kTransformLimit && std::fabs(p.Y) <= kTransformLimit; // false for NaN
    };
    // The frame is tested before it is used, then the composed frame is tested again, because two
    // finite frames can still overflow when multiplied: 1e30 times 1e30 is beyond a float.
    for (const TPointF& p : {frame.OriginPt, frame.WidthVec, frame.HeightVec})
        if (!std::isfinite(p.X) || !std::isfinite(p.Y))
            return false;
    const TPosVector jtm = PosVecCompose(FSD.JTM, frame);
    for (const TPointF& p : {jtm.OriginPt, jtm.WidthVec, jtm.HeightVec})
        if (!std::isfinite(p.X) || !std::isfinite(p.Y))
            return false;
    // Relies on JobBounds being up to date. A shape without valid bounds has no corners to test,
    // so finite frames are enough for it.
    const TBounds2D& b = FSD.JobBounds;
    if (!BoundsValid(b))
        return true;
    // A frame maps straight lines to straight lines, so if the four corners stay within the limit,
    // everything inside the box does too.
    for (const TPointF& c : {b.Min, TPointF(b.Max.X, b.Min.Y), b.Max, TPointF(b.Min.X, b.Max.Y)})
        if (!within(PosVecToPt(frame, c)))
            return false;
    return true;
}

void TShape::Transform(const TPosVector& frame)
{
    if (!TransformKeepsFinite(frame))
        return;
    // The frame must be set before RecalcBounds, which derives the job corners and bounds from it.
    // The check above runs first, so a refused frame changes nothing.
    FSD.JTM = PosVecCompose(FSD.JTM, frame);
    RecalcBounds();
}

int32_t TShape::HitTest(float Jx, float Jy, float)
{
    const TPointF jp{Jx, Jy};
    // A cheap rejection by the upright job box. A square turned by 45 degrees fills only half of
    // that box, so the point is then mapped back through JTM and tested against the pure bounds,
    // which follow the turned outline.
    if (!PtInBoundsTol(jp, FSD.JobBounds, 0))
        return -1;
    return PtInBoundsTol(PosVecFromPt(FSD.JTM, jp), FSD.PureBounds, 0) ? 1 : -1;
}

namespace {
std::unique_ptr<TPathData> BoundsPath(const TBounds2D& b, const IMatrix& M)
{
    // The corners are taken in order round the box, so the outline does not cross itself. Each one
    // is mapped separately, which keeps a rotation or skew that mapping only Min and Max would
    // lose. A null matrix leaves them as they are.
    auto pd = std::make_unique<TPathData>();
    const TPointF c[4] = {b.Min, {b.Max.X, b.Min.Y}, b.Max, {b.Min.X, b.Max.Y}};
    for (int i = 0; i < 4; ++i) {
        const TPointF p = M ? M->toPt(c[i]) : c[i];
        if (i == 0)
            pd->MoveTo(p);
        else
            pd->LineTo(p);
    }
    pd->ClosePath();
    return pd;
}
} // namespace

void TShape::DrawTo(TGLGraphics* gr, const IMatrix& VM)
{
    if (!gr || !gr->RenderCanvas() || !BoundsValid(FSD.PureBounds))
        return;
    // The order matters: the shape's frame leads to job space, and only then does VM apply to job
    // coordinates.
    const auto pd = BoundsPath(FSD.PureBounds, ComposeMatrices(FrameMatrix(FSD.JTM), VM));
    gr->RenderCanvas()->FillPath(pd.get(), FSD.Col, 1, FSD.ISWindingFill);
}

void TShape::DrawWFToCex(TGLCanvasEx* cex, const IMatrix& TM, const IMatrix& VM, uint32_t colour, uint32_t bgColour,
                             float penWidth)
{
    if (!cex || !BoundsValid(FSD.PureBounds))
        return;
    // From pure to job space through JTM, then TM, then VM. Swapping any two would apply a matrix
    // in the wrong space.
    const IMatrix M = ComposeMatrices(ComposeMatrices(FrameMatrix(FSD.JTM), TM), VM);
    auto path = std::make_unique<TGLPath>();
    path->SetPathData(BoundsPath(FSD.PureBounds, M));
    cex->DrawUnderPath(std::move(path), colour, penWidth, bgColour, penWidth);
}

void TShape::RecalcBounds()
{
    // JobPVA keeps the mapped corners, JobBounds the upright box around them, so it must be
    // computed second. SetPureBounds and SetJTM do not call this; their callers must.
    FSD.JobPVA = PosVecMapCorners(FSD.JTM, BoundsToCorners(FSD.PureBounds));
    FSD.JobBounds = CornersBounds(FSD.JobPVA);
}

void TShape::DumpJobGraphicPaths(std::vector<std::unique_ptr<TGPGraphicsPath>>&, const IMatrix&) {}
std::unique_ptr<TGPGraphicsPath> TShape::BuildJobGraphicsPath(const IMatrix&) { return nullptr; }
void TShape::AddToGMF(TGMFMetafile*, const IMatrix&) {}

void TShape::SetColRecurs(uint32_t colour)
{
    // Goes through the virtual setter, so a kind that overrides SetCol takes part at every level
    // of the tree.
    SetCol(colour);
    for (int32_t i = 0; i < GetCount(); ++i)
        if (TShape* c = GetChild(i))
            c->SetColRecurs(colour);
}

void TShape::SetBzrGeo(TBezierCurve*) {}

void TShape::RecalcZorder(int32_t& index)
{
    // A parent is numbered before its children. A group reached at index 5 with two childless
    // children gets 5, they get 6 and 7, and index returns as 8 for the next sibling.
    Zorder = index++;
    for (int32_t i = 0; i < GetCount(); ++i)
        if (TShape* c = GetChild(i))
            c->RecalcZorder(index);
}

bool TShape::ExtractBezierChildRefs(TRefList&, bool) { return false; }
bool TShape::ExtractGeoChildRefs(TRefList&, bool) { return false; }

int64_t TShape::HeldBytes() const
{
    // QString stores UTF-16, hence two bytes for each unit of capacity. sizeof covers the base
    // part only, not the fields of a derived kind.
    return int64_t(sizeof(TShape)) + kHeapBlockOverhead + int64_t(FName.capacity()) * 2;
}

void TShape::AddHeldPictures(std::vector<const ISharedBMIntf*>&) const {}

void ShapeTreePictures(const TShape* s, std::vector<const ISharedBMIntf*>& pictures)
{
    if (!s)
        return;
    s->AddHeldPictures(pictures);
    for (int32_t i = 0; i < s->GetCount(); ++i)
        ShapeTreePictures(s->GetChild(i), pictures);
}

int64_t PictureBytes(const ISharedBMIntf* picture)
{
    const QImage* bm = picture ? picture->BM() : nullptr;
    return bm ? int64_t(bm->sizeInBytes()) : 0;
}

void TShape::CloneShapeDataTo(TShape* target) const
{
    if (!target)
        return;
    // Colour, fill rule and dash go through setters so that the target's kind can react to them.
    // Frame, bounds and object id are left alone, which makes this suitable for a target with its
    // own geometry; CopyBaseTo copies those as well.
    target->SetCol(FSD.Col);
    target->Selected = Selected;
    target->Flag = Flag;
    target->Zorder = Zorder;
    target->FName = FName;
    target->FSD.IsWireframe = FSD.IsWireframe;
    target->SetIsWindingFill(FSD.ISWindingFill);
    target->FSD.LayerID = FSD.LayerID;
    target->FSD.IsLocked = FSD.IsLocked;
    target->FSD.IsHidden = FSD.IsHidden;
    target->FSD.ToolNo = FSD.ToolNo;
    target->SetDashNo(FSD.DashNo);
}

void TShape::SetFlagRecurs(int32_t value)
{
    Flag = value;
    for (int32_t i = 0; i < GetCount(); ++i)
        if (TShape* c = GetChild(i))
            c->SetFlagRecurs(value);
}

void TShape::SetLayerIndexRecurs(int32_t value)
{
    // LayerIndex is separate from the LayerID in the shape block, which stays unchanged here.
    LayerIndex = value;
    for (int32_t i = 0; i < GetCount(); ++i)
        if (TShape* c = GetChild(i))
            c->SetLayerIndexRecurs(value);
}

bool TShape::SetWindingFillRecurs(bool value)
{
    // A logo or mark group is skipped with everything below it. The result speaks for this shape
    // only: a child that refuses does not turn its parent's answer into false.
    if (ClassID() == cidLogoShape || IsArmsGroup())
        return false;
    SetIsWindingFill(value);
    for (int32_t i = 0; i < GetCount(); ++i)
        if (TShape* c = GetChild(i))
            c->SetWindingFillRecurs(value);
    return true;
}

void TShape::ExtractMatchingShapeRefs(TRefList& list, bool allowLogos, bool allowArmsJob, bool allowGroups,
                                          bool allowChildren, bool allowOpenGeo, bool allowClosedGeo)
{
    if (ClassID() == cidLogoShape) {
        if (allowLogos)
            AddShapeRef(list, this);
        return;
    }
    // Tested before IsGroup, so that a mark group which also counts as a group follows
    // allowArmsJob and is never entered.
    if (IsArmsGroup()) {
        if (allowArmsJob)
            AddShapeRef(list, this);
        return;
    }
    if (IsGroup()) {
        // Without allowGroups the whole branch ends here and its children are not visited either.
        // Otherwise the group is listed ahead of its children.
        if (!allowGroups)
            return;
        AddShapeRef(list, this);
        if (allowChildren)
            for (int32_t i = 0; i < GetCount(); ++i)
                if (TShape* c = GetChild(i))
                    c->ExtractMatchingShapeRefs(list, allowLogos, allowArmsJob, allowGroups, allowChildren,
                                                allowOpenGeo, allowClosedGeo);
        return;
    }
    // A shape without a Bezier curve is never listed. Open or closed is decided by the curve's
    // force-close flag.
    if (TBezierCurve* bz = GetBzr()) {
        const bool closed = bz->IsForceClose();
        if ((closed && allowClosedGeo) || (!closed && allowOpenGeo))
            AddShapeRef(list, this);
    }
}

void TShape::WriteShapeBlock(TStream& s) const { WriteFixedChunk(s, rtShapeBlock, EncodeRecord(FSD)); }

void TShape::WriteName(TStream& s) const { WriteStringChunk(s, FName, tagShapeName); }

void TShape::CopyBaseTo(TShape* target) const
{
    // The whole block is assigned, frame and bounds included, without calling setters.
    // FillRuleChanged therefore does not run, and a kind that keeps its own copy of the rule must
    // update it when cloning. The target must not be null.
    target->FSD = FSD;
    target->FName = FName;
    target->Selected = Selected;
    target->Flag = Flag;
    target->Zorder = Zorder;
    target->SetID(GetID());
}

TChunkAction TShape::ReadNameChunk(TStream& s, const TRHeader& h)
{
    // The text is read before the tag is looked at, so the chunk is consumed even when its content
    // is dropped. A failed read leaves the name as it was.
    QStringList lines;
    if (!ReadTextChunk(s, h, lines))
        return TChunkAction::Fail;
    if (h.RTag == tagShapeName)
        FName = TextFirstLine(lines);
    return TChunkAction::Handled;
}

void AddCutOutlineRecord(TGMFMetafile* gmf, std::unique_ptr<TPathData> path, bool winding)
{
    if (!gmf || !path)
        return;
    if (TGMFShapeObj* rec = gmf->AddShape(std::move(path), 0, winding, nullptr, nullptr, nullptr)) {
        rec->SetSimpleStroke(0xFF0080FFu, 0);
        rec->FShapeType = TGmfShapeType::Cut;
    }
}

std::unique_ptr<TGPGraphicsPath> TShape::BuildCurveJobPath(TBezierCurve* curve, const IMatrix& TM)
{
    std::unique_ptr<TGPGraphicsPath> p = curve ? GetCurvePathData(curve, TM) : nullptr;
    if (!p)
        return nullptr;
    // The tool number is copied at this moment, so a later change of tool does not reach a path
    // already built. The fill is even-odd whatever rule the shape itself uses.
    p->FToolID = FSD.ToolNo;
    p->FSrcRef = this;
    p->FFillWinding = false;
    return p;
}
