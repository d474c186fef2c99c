// The document editor's boolean shape operations: document shapes become welder shapes (job
// millimetres), the flat welder clips or welds them, and the results come back as document shapes
// that keep their source shape's attributes and frame. The welder keeps sources untyped, so every
// operation records what each source pointer is before it asks.
#include "document/ShapeDocEditor.h"

#include "curves/GLBezierPath.h"
#include "curves/GeoCurveClass.h"
#include "document/BezierShape.h"
#include "document/LogoShape.h"
#include "document/ShapeBooleans.h"
#include "document/warp/Warp3D.h"
#include "document/warp/WarpCircle.h"
#include "document/warp/WarpCoons.h"
#include "document/warp/WarpSkirt.h"
#include "document/WarpedShape.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "weld/clipper/ClipperFlatBezierUtils.h"
#include "weld/job/CurveConverters.h"
#include "weld/group/GeoBezierTreeMaker.h"

#include <unordered_map>
#include <unordered_set>

namespace {

// The test relies on the order of the enumerators: each value from woIntersect up to woHolePunch
// counts as needing a clip curve, so an operation added inside that span is treated as a clip
// operation too.
bool NeedsClip(uint8_t op) { return op >= woIntersect && op <= woHolePunch; }

// Overlap of two bounds that both hold something (empty bounds would normalise into a huge box).
bool Touches(const TBounds2D& a, const TBounds2D& b, float tol)
{
    return BoundsNotEmpty(a) && BoundsNotEmpty(b) && BoundsOverlapTol(a, b, tol);
}

// For a shape that passes through unchanged: the list gets its reference through Borrow, because
// the caller goes on holding its own. AddOwned is the counterpart for new results, whose reference
// moves into the list.
void AddBorrowed(TReleaseList& list, TShape* s)
{
    if (s)
        list.Add(TRefObj::Borrow(s));
}

void AddOwned(TReleaseList& list, TRefPtr<TShape> s)
{
    if (s)
        list.Add(s.Detach());
}

// One welder with the meaning of every source pointer handed to it.
class TWeldSession {
public:
    TFlatWelder W;

    // Records the shape as a source and returns its welder shape (nil when it has no geometry).
    std::unique_ptr<TFlatBezierShape> ShapeToBz(TShape* s)
    {
        auto bz = TShapeDocEditor::bwConvertTestShapeToBzShape(s);
        // Recorded here and not in Add, so a caller can still change the welder shape first, as
        // DoColorWeld does, or slice it without adding it, as DoFlatShapeSlice does.
        if (bz)
            FShapes[s] = s;
        return bz;
    }
    TFlatShape* Add(std::unique_ptr<TFlatBezierShape> bz)
    {
        if (!bz)
            return nullptr;
        // The address must be taken before the move: bz is null afterwards, while the object keeps
        // its address inside the welder and results may name it as their source.
        FBzShapes[bz.get()] = bz.get();
        return W.AddBzShape(std::move(bz));
    }
    TFlatShape* AddShape(TShape* s) { return Add(ShapeToBz(s)); }
    TFlatShape* AddClip(TBezierCurve* clip)
    {
        auto bz = TShapeDocEditor::bwBuildBzShape(clip);
        if (!bz)
            return nullptr;
        // With no source, a result that traces back to the clip turns into a plain path and never
        // into a copy of some document shape.
        bz->SrcRef = nullptr;
        bz->IsOpen = false;
        bz->IsClip = true;
        return Add(std::move(bz));
    }
    // The result as a document shape, through its source (a welder shape's source counts as its own).
    TRefPtr<TShape> ToTestShape(const TFlatBezierShape* r)
    {
        if (!r)
            return nullptr;
        // Resolved in at most two steps: a result that points at a welder shape takes that shape's
        // own source, and that pointer is then looked up among the document shapes. A null source
        // is in neither map and gives a plain path without the curve colour.
        const void* ref = r->SrcRef;
        if (auto b = FBzShapes.find(ref); b != FBzShapes.end())
            ref = b->second->SrcRef;
        const auto s = FShapes.find(ref);
        // Any other source is the bare curve a welder shape was built from.
        const bool fromCurve = ref && s == FShapes.end();
        return TShapeDocEditor::bwConvertBzShapeToTestShape(r, s == FShapes.end() ? nullptr : s->second, fromCurve);
    }

private:
    // Both maps are keyed by the untyped pointers a result can carry. The document shapes are not
    // owned here, so the list they came from must stay alive until the results are converted.
    std::unordered_map<const void*, TShape*> FShapes;
    std::unordered_map<const void*, const TFlatBezierShape*> FBzShapes;
};

// Converts every result, hands it to take; the number taken.
template <class Take>
int32_t ConvertResults(TWeldSession& ws, const std::unique_ptr<TFlatBezierShapeList>& results, const Take& take)
{
    // Results that convert to nothing, such as those without segments, are skipped and not
    // counted, so callers can read a count of zero as "nothing came out".
    int32_t n = 0;
    if (results)
        for (const auto& r : *results)
            if (TRefPtr<TShape> s = ws.ToTestShape(r.get())) {
                take(std::move(s), r.get());
                ++n;
            }
    return n;
}

} // namespace

// --- Welder conversions --------------------------------------------------------------------------------

std::unique_ptr<TFlatBezierShape> TShapeDocEditor::bwBuildBzShape(TBezierCurve* Bezier)
{
    if (!Bezier || Bezier->ContourCount() == 0)
        return nullptr;
    const auto pd = GetCurvePathData(Bezier, nullptr);
    auto bz = pd ? PathDataToBzShape(pd.get(), Bezier) : nullptr;
    if (!bz)
        return nullptr;
    // Openness follows the curve's solid flag, not whether its end points meet: an unsolid curve
    // that returns to its start is still welded as an open one.
    bz->IsOpen = !Bezier->IsSolid();
    bz->FillWinding = Bezier->IsWindingFill();
    return bz;
}

std::unique_ptr<TFlatBezierShape> TShapeDocEditor::bwConvertTestShapeToBzShape(TShape* shape)
{
    if (!shape || !shape->GetBzrGeo())
        return nullptr;
    auto bz = bwBuildBzShape(shape->GetBzrGeo());
    // The document shape replaces the bare curve as the source, which is what lets TWeldSession
    // find the attributes and the frame again for a result.
    if (bz)
        bz->SrcRef = shape;
    return bz;
}

// Replays the segments as move, line and curve calls. Only the first segment of an outline
// contributes its start point; the later ones are taken to begin where the one before ended.
TBezierCurvePtr TShapeDocEditor::bwBuildBezierFromBShape(const TFlatBezierShape* BShape, bool FromCurve)
{
    if (!BShape || BShape->Segs().empty())
        return nullptr;
    auto c = TBezierNodeCurve::New();
    c->SetIsSolid(!BShape->IsOpen);
    c->SetIsForceClose(false);
    if (FromCurve)
        c->SetColor(0xFF000000u);
    const bool closed = !BShape->IsOpen;
    c->BeginUpdate();
    bool first = true;
    for (const auto& seg : BShape->Segs()) {
        if (!seg)
            continue;
        // A segment marked IsFirst starts the next outline. The outline before it must be closed
        // before MoveTo, since CloseCurrent works on the current one; with two closed outlines the
        // first is closed here and the second after the loop.
        if (first || seg->IsFirst) {
            if (closed && !first)
                c->CloseCurrent(true);
            c->MoveTo(seg->Pta);
        }
        if (seg->IsLine)
            c->Lineto(seg->Ptd);
        else
            c->BezierTo(seg->Ptb, seg->Ptc, seg->Ptd);
        first = false;
    }
    // Two points or fewer enclose nothing, so such a curve is left without the closing call.
    if (closed && c->PtCount() > 2)
        c->CloseCurrent(true);
    c->EndUpdate();
    return TBezierCurvePtr(c.release());
}

TRefPtr<TShape> TShapeDocEditor::bwConvertBzShapeToTestShape(const TFlatBezierShape* BShape, TShape* Source,
                                                                 bool FromCurve)
{
    if (!BShape || BShape->Segs().empty())
        return nullptr;
    TBezierCurvePtr curve = bwBuildBezierFromBShape(BShape, FromCurve);
    if (!curve)
        return nullptr;
    TRefPtr<TShape> result;
    if (Source) {
        // The clone brings the source's attributes; its geometry is replaced below.
        result = Source->FlatClone();
        if (!result)
            return nullptr;
        // Job points back into the source's own space, so the result keeps its transformation.
        curve->TransformPurePts(PosVecToMatrixObj(PosVecInverse(Source->JTM())));
        // The two steps cancel out on screen: if the source's transformation moves by 10 mm in x,
        // a job point at x = 15 is stored as 5 and shown at 15 again. Setting the matrix without
        // the inverse would apply the move twice.
        curve->SetJTM(Source->JTM());
        result->SetBzrGeo(curve.release());
        result->Zorder = Source->Zorder;
    } else {
        // A result without a source keeps its points in job millimetres, as there is no frame to
        // return to.
        result = MakeRef<TBezierShape>(std::move(curve));
        result->SetCol(0xFF000000u);
    }
    result->Transform(IdentityPosVector);
    result->RecalcBounds();
    return result;
}

// Gives an empty list for an empty input and null only for a null one, unlike
// CollectVisFlatShapes, which answers null when nothing was collected.
TRefPtr<TRefList> TShapeDocEditor::bwFlattenShapes(const TReleaseList* TL)
{
    if (!TL)
        return nullptr;
    auto out = MakeRef<TRefList>();
    for (int32_t i = 0; i < TL->Count(); ++i)
        ShapeAt(*TL, i)->FlattenTo(*out);
    return out;
}

// --- Path and geometry conversions -------------------------------------------------------------------

std::unique_ptr<TGPGraphicsPath> TShapeDocEditor::ConvertPathDataToGpGraphicsPath(const TPathData* PD)
{
    if (!PD)
        return nullptr;
    auto p = std::make_unique<TGPGraphicsPath>();
    p->Assign(*PD);
    return p;
}

std::unique_ptr<TGPGraphicsPath> TShapeDocEditor::ConvertGeoToPath(const TGeoCurve* AGeo)
{
    return AGeo ? AGeo->BuildPath(0.25f, nullptr) : nullptr;
}

std::unique_ptr<TGeoCurve> TShapeDocEditor::ConvertPathToGeo(const TGPGraphicsPath* APath, bool AsQuad)
{
    if (!APath)
        return nullptr;
    auto g = std::make_unique<TGeoCurve>();
    g->BeginUpdate(0.0001f);
    g->RawAddPath(APath);
    g->EndUpdate();
    // The curve is marked closed whether or not the path was, so an open path comes back as a
    // closed outline.
    g->SetClosed(true);
    if (AsQuad)
        return g->BuildQuadGeo(0.25f, nullptr);
    return g;
}

std::unique_ptr<TGeoCurve> TShapeDocEditor::WeldPath(const TGPGraphicsPath* APath, bool WindingFill)
{
    // The self weld is run on the quadratic form of the path. A null path gives a null result
    // through ConvertPathToGeo.
    const auto quad = ConvertPathToGeo(APath, true);
    return quad ? GeoSelfWeld(quad.get(), WindingFill) : nullptr;
}

void TShapeDocEditor::FlipYAxis(TGPGraphicsPath* APath, float AMediaHeight)
{
    if (!APath)
        return;
    // The mirrored y is the media height minus y: with a height of 100, a point at 30 lands on 70.
    // Applying it twice restores the path.
    APath->Transform(TMatrixObj::Create(1.0f, -1.0f, 0.0f, AMediaHeight));
}

void TShapeDocEditor::GeoFixWinding(std::unique_ptr<TGeoCurve>& G)
{
    // The sign of the total decides for the whole curve, so holes keep their direction relative to
    // their outline: an outline of 100 with a hole of -20 totals 80 and stays as it is. A total of
    // zero is left alone.
    if (G && G->JobAreaTotal() < 0)
        G = G->ReverseClone();
}

// Works on the selected shapes, or on all of them with SelAll. Collecting also changes the
// document's state: a considered shape that cannot be drawn loses its selection.
TRefPtr<TRefList> TShapeDocEditor::CollectVisFlatShapes(const TReleaseList* SL, bool SelAll)
{
    if (!SL || SL->Count() == 0)
        return nullptr;
    auto out = MakeRef<TRefList>();
    BeginCanHit();
    for (int32_t i = 0; i < SL->Count(); ++i) {
        TShape* s = ShapeAt(*SL, i);
        if (!s->Selected && !SelAll)
            continue;
        if (!CanDrw(s)) {
            s->Selected = false;
            continue;
        }
        // A selected shape that can be drawn is taken without asking CanHit; only the unselected
        // ones that SelAll lets in must pass that test.
        if (s->Selected || CanHit(s))
            s->FlattenTo(*out);
    }
    return out->Count() > 0 ? out : nullptr;
}

// --- Welding and clipping ----------------------------------------------------------------------------

TRefPtr<TRefList> TShapeDocEditor::WeldFlatShapes(const TReleaseList* FlatSrcShapes, bool IsSelfWeld)
{
    if (!FlatSrcShapes || FlatSrcShapes->Count() == 0)
        return nullptr;
    TWeldSession ws;
    for (int32_t i = 0; i < FlatSrcShapes->Count(); ++i)
        ws.AddShape(ShapeAt(*FlatSrcShapes, i));
    auto out = MakeRef<TRefList>();
    if (IsSelfWeld) {
        // Each shape is cleaned up by itself here, so the results keep their source links and come
        // back with that source's attributes and frame.
        const auto results = ws.W.DoSelfWeld();
        ConvertResults(ws, results, [&](TRefPtr<TShape> s, const TFlatBezierShape*) { AddOwned(*out, std::move(s)); });
    } else {
        const auto results = ws.W.WeldAll();
        if (results)
            for (const auto& r : *results) {
                // The union has no one source: a black path the caller recolours.
                r->SrcRef = nullptr;
                AddOwned(*out, ws.ToTestShape(r.get()));
            }
    }
    return out;
}

TRefPtr<TRefList> TShapeDocEditor::DoColorWeld(const TReleaseList* FlatSrcShapes, uint32_t ABaseCol)
{
    if (!FlatSrcShapes || FlatSrcShapes->Count() == 0)
        return nullptr;
    TWeldSession ws;
    for (int32_t i = 0; i < FlatSrcShapes->Count(); ++i) {
        TShape* s = ShapeAt(*FlatSrcShapes, i);
        if (auto bz = ws.ShapeToBz(s)) {
            // The colour has to be set before Add, because the welder shape is moved away there
            // and ColorLayerWeld works from these colours.
            bz->Color = s->Col();
            ws.Add(std::move(bz));
        }
    }
    auto out = MakeRef<TRefList>();
    const auto results = ws.W.ColorLayerWeld(ABaseCol);
    ConvertResults(ws, results, [&](TRefPtr<TShape> s, const TFlatBezierShape* r) {
        // The colour is taken from the welder's result and replaces the one that came from the
        // source clone or the black default.
        s->SetCol(r->Color);
        AddOwned(*out, std::move(s));
    });
    return out;
}

// True means that DestList received something, be it results or the unchanged shape. False means
// the shape cannot take part or that the operation left nothing of it.
bool TShapeDocEditor::DoFlatShapeWeldOp(TBezierCurve* AClipBz, uint8_t AWeldOp, TShape* shape,
                                        TReleaseList* DestList)
{
    if (!DestList || !shape || !BoundsNotEmpty(shape->JobBounds()) || !shape->SupportsWelding())
        return false;
    TBezierCurve* geo = shape->GetBzrGeo();
    // An open horizontal or vertical line has no area but is still there to cut.
    if (!geo || (geo->IsSolid() ? !BoundsValid(geo->JobBounds()) : !BoundsNotEmpty(geo->JobBounds())))
        return false;
    // An open line has no inside for these three operations to work on, so it passes through
    // unchanged.
    if (!geo->IsSolid() && (AWeldOp == woXOR || AWeldOp == woSlice || AWeldOp == woHolePunch)) {
        AddBorrowed(*DestList, shape);
        return true;
    }
    const bool needsClip = NeedsClip(AWeldOp);
    const bool clipUsable = AClipBz && BoundsValid(AClipBz->JobBounds()) && AClipBz->IsSolid();
    // Without a solid clip that has an area the shape is kept as it is, so a bad clip does not
    // make artwork vanish. Operations outside the clip range carry on without a clip.
    if (needsClip && !clipUsable) {
        AddBorrowed(*DestList, shape);
        return true;
    }
    TWeldSession ws;
    if (needsClip)
        ws.AddClip(AClipBz);
    if (!ws.AddShape(shape))
        return false;
    // Hole punching has its own welder call; the other operations go through ClipEach with the
    // operation as its argument.
    const auto results = AWeldOp == woHolePunch ? ws.W.ClipHolesEach() : ws.W.ClipEach(TWeldOp(AWeldOp));
    return ConvertResults(ws, results,
                          [&](TRefPtr<TShape> s, const TFlatBezierShape*) { AddOwned(*DestList, std::move(s)); }) > 0;
}

bool TShapeDocEditor::DoShapeWeldOp(TBezierCurve* AClipBz, uint8_t AWeldOp, TShape* ASrcShape,
                                    TReleaseList* DestList)
{
    // The shape's bounds need no area: an open line may lie straight across.
    if (!DestList || !ASrcShape || !BoundsNotEmpty(ASrcShape->JobBounds()) || !AClipBz || !AClipBz->IsSolid() ||
        !BoundsValid(AClipBz->JobBounds()))
        return false;
    // The bounds test saves the welder run. A shape clear of the clip has no intersection, so
    // woIntersect adds nothing and still answers true: here the answer means "dealt with", not
    // "something was added". The other operations keep the shape, even one that does not support
    // welding.
    if (!BoundsOverlapTol(ASrcShape->JobBounds(), AClipBz->JobBounds(), TShapeBooleans::ClipOverlapTolMM)) {
        if (AWeldOp != woIntersect)
            AddBorrowed(*DestList, ASrcShape);
        return true;
    }
    if (!ASrcShape->SupportsWelding())
        return false;
    return DoFlatShapeWeldOp(AClipBz, AWeldOp, ASrcShape, DestList);
}

bool TShapeDocEditor::bwPerformClipOp(TBezierCurve* AClipBz, uint8_t aClipOp, const TReleaseList* SrcList,
                                      TReleaseList* DstList)
{
    if (!SrcList || SrcList->Count() == 0 || !AClipBz)
        return false;
    bool any = false;
    // The call stands before the "or", so each shape is processed even after an earlier one has
    // succeeded; the other way round the loop would stop working at the first success.
    for (int32_t i = 0; i < SrcList->Count(); ++i)
        any = DoShapeWeldOp(AClipBz, aClipOp, ShapeAt(*SrcList, i), DstList) || any;
    return any;
}

void TShapeDocEditor::PunchOutShapes(TRefList* ASrcList, TShape*& AClipShape, TBezierCurvePtr& AClipBz,
                                     uint8_t aClipOp, bool AllSel, bool KeepClip)
{
    // Runs also when the welder raises: the clip curve always goes, the clip shape's share unless kept.
    struct TCleanUp {
        TShape*& Shape;
        TBezierCurvePtr& Curve;
        bool Keep;
        ~TCleanUp()
        {
            // The exchange also clears the caller's pointer, so the released shape cannot be used
            // or released again through it.
            if (!Keep && Shape)
                std::exchange(Shape, nullptr)->Release();
            Curve.reset();
        }
    } cleanUp{AClipShape, AClipBz, KeepClip};

    // A return here still runs the clean-up above, so the caller loses its clip curve even when no
    // shape was changed.
    if (!ASrcList || !AClipBz || aClipOp == woWeldAll || !BoundsValid(AClipBz->JobBounds()))
        return;
    const TBounds2D clipBounds = AClipBz->JobBounds();
    BeginCanHit();
    std::vector<TShape*> leaving;
    auto flat = MakeRef<TRefList>();
    for (int32_t i = 0; i < ASrcList->Count(); ++i) {
        TShape* s = ShapeAt(*ASrcList, i);
        if (!CanHit(s) || !(AllSel || s->Selected))
            continue;
        if (s == AClipShape) {
            // This covers the list's own reference to the clip shape; the reference behind
            // AClipShape is dropped separately by the clean-up.
            if (!KeepClip)
                leaving.push_back(s);
        } else if (Touches(s->JobBounds(), clipBounds, TShapeBooleans::ClipOverlapTolMM)) {
            // Shapes beyond the tolerance are not touched and keep their place in the list. Those
            // in reach are replaced as a whole, so a group that only partly meets the clip comes
            // back as its flattened members.
            s->FlattenTo(*flat);
            leaving.push_back(s);
        }
    }
    // The sources leave the list only once the results exist, so a raising welder loses nothing.
    auto results = MakeRef<TRefList>();
    bwPerformClipOp(AClipBz.get(), aClipOp, flat.Get(), results.Get());
    const std::unordered_set<const TReleaseObj*> gone(leaving.begin(), leaving.end());
    for (TReleaseObj* s : ASrcList->ExtractIf([&](TReleaseObj* e) { return gone.count(e) > 0; }))
        s->Release();
    // The new shapes go in at the end of the list, not at the places of their sources.
    ASrcList->InsertAll(ASrcList->Count(), results->ExtractAll());
}

// The last visible shape serves as the clip. It can be returned with AClipBz still empty, when its
// flattening welds to no closed outline, so callers must check the curve as well as the shape.
TShape* TShapeDocEditor::ExtractClipShape(const TReleaseList* TL, bool AllSel, TBezierCurvePtr& AClipBz)
{
    AClipBz.reset();
    const std::vector<TShape*> vis = ExtractVisShapeRefs(TL, AllSel);
    if (vis.empty())
        return nullptr;
    TShape* clip = vis.back();
    auto flat = MakeRef<TRefList>();
    clip->FlattenTo(*flat);
    const TRefPtr<TRefList> welded = WeldFlatShapes(flat.Get(), false);
    // The loop stops at the first closed result, so a clip shape made of separate parts may
    // contribute only one of the welded curves. The curve is cloned because the welded list dies
    // with this method.
    if (welded)
        for (int32_t i = 0; i < welded->Count() && !AClipBz; ++i)
            if (TBezierCurve* g = ShapeAt(*welded, i)->GetBzrGeo(); g && g->IsClosed())
                if (TBezierCurve* bz = ShapeAt(*welded, i)->GetBzr())
                    AClipBz = bz->Clone();
    return clip;
}

bool TShapeDocEditor::DoFlatShapeSlice(const TPointF& APt1, const TPointF& APt2, TShape* ASrcShape,
                                       TReleaseList* DestList)
{
    // The distance is squared and so is the limit: points at (0, 0) and (0.6, 0.6) give 0.72 and
    // are too close to define a cutting line.
    if (PtDistSqr(APt1, APt2) < 1 || !DestList || !ASrcShape || !BoundsValid(ASrcShape->JobBounds()))
        return false;
    TBezierCurve* geo = ASrcShape->GetBzrGeo();
    if (!geo)
        return false;
    // An open horizontal or vertical line has no area but still counts.
    if (geo->IsSolid() ? !BoundsValid(geo->JobBounds()) : !BoundsNotEmpty(geo->JobBounds()))
        return false;
    if (!TFlatWelder::SliceIntersectionTest(APt1, APt2, ASrcShape->JobBounds())) {
        AddBorrowed(*DestList, ASrcShape);
        return true;
    }
    auto single = MakeRef<TRefList>();
    AddBorrowed(*single, ASrcShape);
    // The shape is self-welded first, so that the slicer gets the resolved outlines, and each of
    // them is then cut on its own.
    const TRefPtr<TRefList> pieces = WeldFlatShapes(single.Get(), true);
    if (!pieces || pieces->Count() == 0)
        return false;
    bool any = false;
    for (int32_t i = 0; i < pieces->Count(); ++i) {
        TShape* piece = ShapeAt(*pieces, i);
        TWeldSession ws;
        auto bz = ws.ShapeToBz(piece);
        if (!bz)
            continue;
        // The welder shape is lent, not handed over as Add would do, so bz must stay alive until
        // the parts are converted.
        const auto parts = ws.W.SliceBzShape(bz.get(), APt1, APt2);
        any = ConvertResults(ws, parts,
                             [&](TRefPtr<TShape> s, const TFlatBezierShape*) { AddOwned(*DestList, std::move(s)); }) > 0 ||
              any;
    }
    return any;
}

bool TShapeDocEditor::DoShapeSliceOp(const TPointF& APt1, const TPointF& APt2, TShape* ASrcShape,
                                     TReleaseList* DestList)
{
    if (PtDistSqr(APt1, APt2) < 1 || !DestList || !ASrcShape || !BoundsValid(ASrcShape->JobBounds()))
        return false;
    if (!TFlatWelder::SliceIntersectionTest(APt1, APt2, ASrcShape->JobBounds())) {
        AddBorrowed(*DestList, ASrcShape);
        return true;
    }
    auto flat = MakeRef<TRefList>();
    ASrcShape->FlattenTo(*flat);
    bool any = false;
    // Each member is tested against the line again, so the members of a cut group that the line
    // misses are passed on whole.
    for (int32_t i = 0; i < flat->Count(); ++i)
        any = DoFlatShapeSlice(APt1, APt2, ShapeAt(*flat, i), DestList) || any;
    return any;
}

void TShapeDocEditor::DoUngroupPathsAndFlatten(TRefList* SL)
{
    if (!SL)
        return;
    // The order numbers must be fresh before the list is changed, because the sort at the end
    // relies on them to stack the pieces.
    RecalcZOrder();
    BeginCanHit();
    // Every source is flattened before any leaves the list, so a raising flatten loses nothing.
    auto flat = MakeRef<TRefList>();
    std::unordered_set<const TReleaseObj*> gone;
    for (int32_t i = 0; i < SL->Count(); ++i) {
        TShape* s = ShapeAt(*SL, i);
        if (!s->Selected || !CanHit(s))
            continue;
        s->FlattenTo(*flat);
        gone.insert(s);
    }
    for (TReleaseObj* s : SL->ExtractIf([&](TReleaseObj* e) { return gone.count(e) > 0; }))
        s->Release();
    std::vector<TRefPtr<TShape>> pieces;
    pieces.reserve(size_t(flat->Count()));
    // Adopt takes over the reference that ExtractAll gives up, so a piece that is replaced by its
    // split parts is released when the vector goes.
    for (TReleaseObj* p : flat->ExtractAll())
        pieces.push_back(TRefPtr<TShape>::Adopt(static_cast<TShape*>(p)));
    for (TRefPtr<TShape>& piece : pieces) {
        TBezierCurve* geo = piece->GetBzrGeo();
        std::vector<TBezierCurvePtr> curves;
        // The split goes by containment, not by outline count: a ring has two outlines but gives
        // one curve and stays whole, while two separate discs give two curves and become two
        // shapes.
        if (geo && geo->IsClosed() && geo->ContourCount() > 1)
            curves = SplitBzCurveByContainment(geo);
        if (curves.size() <= 1) {
            SL->Add(piece.Detach());
            continue;
        }
        for (TBezierCurvePtr& c : curves) {
            if (!c || !BoundsNotEmpty(c->JobBounds()))
                continue;
            // The split curves take both flags from the compound path, so the parts fill in the
            // same way as before.
            c->SetIsWindingFill(geo->IsWindingFill());
            c->SetIsSolid(geo->IsSolid());
            TRefPtr<TShape> clone = piece->FlatClone();
            // A logo takes its new outline as its base curve, whereas a plain path has its curve
            // replaced directly, hence the two branches.
            if (auto* logo = dynamic_cast<TLogoShape*>(clone.Get())) {
                logo->SetBaseCurve(std::move(c));
                logo->RecalcBounds();
            } else if (auto* bz = dynamic_cast<TBezierShape*>(clone.Get())) {
                bz->SetCurve(std::move(c));
                bz->Transform(IdentityPosVector);
                bz->RecalcBounds();
            } else {
                continue;
            }
            SL->Add(clone.Detach());
        }
    }
    SortShapeList(*SL, [](const TShape* a, const TShape* b) { return a->Zorder < b->Zorder; });
}

// --- Warps ---------------------------------------------------------------------------------------------

TRefPtr<TWarpShape> TShapeDocEditor::BuildWarpData(TWarpPreset index, const TBounds2D& SB)
{
    // This check limits what can reach the default branch of the switch, which builds the
    // perspective warp.
    if (!BoundsValid(SB) || index < TWarpPreset::Mesh || index > TWarpPreset::Perspective)
        return nullptr;
    TRefPtr<TWarpShape> w;
    int32_t preset = 0;
    bool inverseJob = false;
    switch (index) {
    case TWarpPreset::Mesh:
    case TWarpPreset::Globe:
    case TWarpPreset::Flag:
        w = MakeRef<TWarpShapeCoon>();
        preset = index == TWarpPreset::Mesh ? 1 : index == TWarpPreset::Globe ? 2 : 7;
        inverseJob = true;
        break;
    case TWarpPreset::Tube:
        w = MakeRef<TWarpShapeSkirt>();
        preset = 3;
        break;
    case TWarpPreset::Arc: w = MakeRef<TWarpShapeCircle>(); break;
    default:
        w = MakeRef<TWarpShapePerspective>();
        preset = 1;
        inverseJob = true;
        break;
    }
    // The order matters: the source frame is fitted to the bounds first, then the preset is laid
    // out, and only then is the inverse of the source frame read. A preset of 0, as for the arc,
    // skips the reset.
    w->RecalcJtmFromSrc(SB);
    if (preset > 0)
        w->ResetPreset(preset);
    if (inverseJob)
        w->SetJobJTM(PosVecInverse(w->SrcJTM()));
    w->SetWarpType(static_cast<int32_t>(index));
    return w;
}

TRefPtr<TWarpedGroup> TShapeDocEditor::BuildWarpGroup(TWarpShape* wc, const TReleaseList* TLFlat)
{
    if (!wc || !TLFlat || TLFlat->Count() == 0)
        return nullptr;
    auto group = MakeRef<TWarpedGroup>();
    group->SetWarp(TRefPtr<TWarpShape>(wc));
    // The warp's geometry is validated before the clones are made against it. The group receives
    // clones, so the shapes in the flat list stay as they are.
    wc->ValidateGeo();
    for (int32_t i = 0; i < TLFlat->Count(); ++i)
        group->AddShape(ShapeAt(*TLFlat, i)->WarpClone(wc));
    group->RebuildWarpedShapes();
    group->RecalcBounds();
    return group;
}
