// The boolean operations on shapes, each by the engine it has always used. Job millimetres.
// For the flat welder, document shapes become welder shapes, the welder clips or welds them, and
// the results come back as document shapes that keep their source shape's attributes and frame.
// The welder keeps sources untyped, so every operation records what each source pointer is before
// it asks.
#include "document/ShapeBooleans.h"

#include "curves/CompoundGeo.h"
#include "curves/GLBezierPath.h"
#include "curves/GeoCurveClass.h"
#include "document/BezierShape.h"
#include "document/ShapeDocEditor.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "weld/clipper/ClipperFlatBezierUtils.h"
#include "weld/job/CurveConverters.h"
#include "weld/job/GeoContourManager.h"
#include "weld/job/GeoWelder.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// Depends on the numeric order of the operation constants: any value from woIntersect to
// woHolePunch is taken to need a clip, so a new operation must be placed inside or outside that
// range accordingly.
bool NeedsClip(uint8_t op) { return op >= woIntersect && op <= woHolePunch; }

// Overlap of two bounds that both hold something (empty bounds would normalise into a huge box).
bool Touches(const TBounds2D& a, const TBounds2D& b, float tol)
{
    return BoundsNotEmpty(a) && BoundsNotEmpty(b) && BoundsOverlapTol(a, b, tol);
}

void AddBorrowed(TReleaseList& list, TShape* s)
{
    // Used when an operation keeps the source shape itself as its result. No copy is made; the
    // destination list gets a further share of the same object.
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
        // Only shapes that gave geometry are recorded. The map holds bare pointers, so the sources
        // must stay alive until the results have been converted.
        auto bz = TShapeBooleans::ShapeToWelderShape(s);
        if (bz)
            FShapes[s] = s;
        return bz;
    }
    TFlatShape* Add(std::unique_ptr<TFlatBezierShape> bz)
    {
        if (!bz)
            return nullptr;
        FBzShapes[bz.get()] = bz.get();
        return W.AddBzShape(std::move(bz));
    }
    TFlatShape* AddShape(TShape* s) { return Add(ShapeToBz(s)); }
    void AddShapes(const TReleaseList& Flat)
    {
        for (int32_t i = 0; i < Flat.Count(); ++i)
            AddShape(ShapeAt(Flat, i));
    }
    TFlatShape* AddClip(TBezierCurve* clip)
    {
        auto bz = TShapeBooleans::CurveToWelderShape(clip);
        if (!bz)
            return nullptr;
        bz->SrcRef = nullptr;
        bz->IsOpen = false;
        bz->IsClip = true;
        return Add(std::move(bz));
    }
    // The result as a document shape, through its source (a welder shape's source counts as its own).
    TRefPtr<TShape> ToDocShape(const TFlatBezierShape* r)
    {
        if (!r)
            return nullptr;
        // The source is resolved in at most two steps: a result may name a welder shape, whose own
        // SrcRef names the document shape, or it may name the document shape directly.
        const void* ref = r->SrcRef;
        if (auto b = FBzShapes.find(ref); b != FBzShapes.end())
            ref = b->second->SrcRef;
        const auto s = FShapes.find(ref);
        // Any other source is the bare curve a welder shape was built from.
        const bool fromCurve = ref && s == FShapes.end();
        return TShapeBooleans::WelderShapeToShape(r, s == FShapes.end() ? nullptr : s->second, fromCurve);
    }

private:
    std::unordered_map<const void*, TShape*> FShapes;
    std::unordered_map<const void*, const TFlatBezierShape*> FBzShapes;
};

// Converts every result, hands it to take; the number taken.
template <class Take>
int32_t ConvertResults(TWeldSession& ws, const std::unique_ptr<TFlatBezierShapeList>& results, const Take& take)
{
    int32_t n = 0;
    // Null results count as zero, and a result that gives no document shape is neither handed over
    // nor counted.
    if (results)
        for (const auto& r : *results)
            if (TRefPtr<TShape> s = ws.ToDocShape(r.get())) {
                // The welder's result is passed along with the shape because ColorWeld still needs
                // the colour stored in it.
                take(std::move(s), r.get());
                ++n;
            }
    return n;
}

// A flat shape clipped by Op: an open outline is kept as it is by the operations that take no
// open lines, and by every operation when the clip cannot clip.
bool ClipFlatShape(TBezierCurve* Clip, uint8_t Op, TShape* Shape, TReleaseList* Dst)
{
    if (!Dst || !Shape || !BoundsNotEmpty(Shape->JobBounds()) || !Shape->SupportsWelding())
        return false;
    TBezierCurve* geo = Shape->GetBzrGeo();
    // An open horizontal or vertical line has no area but is still there to cut.
    if (!geo || (geo->IsSolid() ? !BoundsValid(geo->JobBounds()) : !BoundsNotEmpty(geo->JobBounds())))
        return false;
    // Returning true tells the caller that the shape has been dealt with, and the destination then
    // shares the flat shape itself.
    if (!geo->IsSolid() && (Op == woXOR || Op == woSlice || Op == woHolePunch)) {
        AddBorrowed(*Dst, Shape);
        return true;
    }
    const bool needsClip = NeedsClip(Op);
    // For operations outside the clip range this does not matter, and Clip may then be null.
    const bool clipUsable = Clip && BoundsValid(Clip->JobBounds()) && Clip->IsSolid();
    if (needsClip && !clipUsable) {
        AddBorrowed(*Dst, Shape);
        return true;
    }
    // One session for one shape, so the welder sees nothing but this shape and, where needed, the
    // clip.
    TWeldSession ws;
    if (needsClip)
        ws.AddClip(Clip);
    if (!ws.AddShape(Shape))
        return false;
    // Hole punching has its own entry in the welder; the other operations are passed on by their
    // number.
    const auto results = Op == woHolePunch ? ws.W.ClipHolesEach() : ws.W.ClipEach(TWeldOp(Op));
    // False also when the operation leaves nothing, as when an intersection finds no common area,
    // so it does not by itself mean an error.
    return ConvertResults(ws, results,
                          [&](TRefPtr<TShape> s, const TFlatBezierShape*) { AddOwned(*Dst, std::move(s)); }) > 0;
}

// A flat shape cut along P1-P2: first welded with itself, then each piece sliced.
bool SliceFlatShape(const TPointF& P1, const TPointF& P2, TShape* Shape, TReleaseList* Dest)
{
    // The distance is squared, so the limit of 1 means one millimetre. Points 0.6 apart in both
    // directions give 0.72 and are refused.
    if (PtDistSqr(P1, P2) < 1 || !Dest || !Shape || !BoundsValid(Shape->JobBounds()))
        return false;
    TBezierCurve* geo = Shape->GetBzrGeo();
    if (!geo)
        return false;
    // An open horizontal or vertical line has no area but still counts.
    if (geo->IsSolid() ? !BoundsValid(geo->JobBounds()) : !BoundsNotEmpty(geo->JobBounds()))
        return false;
    // A line that misses the shape leaves it whole: the shape itself goes to the destination and
    // counts as handled.
    if (!TFlatWelder::SliceIntersectionTest(P1, P2, Shape->JobBounds())) {
        AddBorrowed(*Dest, Shape);
        return true;
    }
    // The self-weld takes a list, so the shape is wrapped in one. The pieces are clones that carry
    // the shape's attributes, which is how the slices made from them inherit those too.
    auto single = MakeRef<TRefList>();
    AddBorrowed(*single, Shape);
    const TRefPtr<TRefList> pieces = TShapeBooleans::WeldEachWithItself(single.Get());
    if (!pieces || pieces->Count() == 0)
        return false;
    bool any = false;
    for (int32_t i = 0; i < pieces->Count(); ++i) {
        TShape* piece = ShapeAt(*pieces, i);
        // A new session for each piece, so its results can only be traced to that piece. The list
        // of pieces keeps the piece alive meanwhile.
        TWeldSession ws;
        auto bz = ws.ShapeToBz(piece);
        if (!bz)
            continue;
        // The welder gets a bare pointer here and bz stays owned by this loop, so it must live
        // until the parts have been converted.
        const auto parts = ws.W.SliceBzShape(bz.get(), P1, P2);
        // The conversion stands before the test of any on purpose. With any first, the short
        // circuit would skip the conversion of every piece after the first success.
        any = ConvertResults(ws, parts,
                             [&](TRefPtr<TShape> s, const TFlatBezierShape*) { AddOwned(*Dest, std::move(s)); }) > 0 ||
              any;
    }
    return any;
}

} // namespace

// --- Flat welder ---------------------------------------------------------------------------------------

TRefPtr<TRefList> TShapeBooleans::Weld(const TReleaseList* Flat)
{
    if (!Flat || Flat->Count() == 0)
        return nullptr;
    TWeldSession ws;
    ws.AddShapes(*Flat);
    // From here on a list is returned, possibly an empty one. Null is returned only for a missing
    // or empty input, so callers have to check the count as well.
    auto out = MakeRef<TRefList>();
    const auto results = ws.W.WeldAll();
    if (results)
        for (const auto& r : *results) {
            // The union has no one source: a black path the caller recolours.
            r->SrcRef = nullptr;
            AddOwned(*out, ws.ToDocShape(r.get()));
        }
    return out;
}

TRefPtr<TRefList> TShapeBooleans::WeldEachWithItself(const TReleaseList* Flat)
{
    if (!Flat || Flat->Count() == 0)
        return nullptr;
    TWeldSession ws;
    ws.AddShapes(*Flat);
    auto out = MakeRef<TRefList>();
    // Unlike in Weld, the results keep their source, so each comes back with the attributes and
    // frame of the shape it was made from.
    const auto results = ws.W.DoSelfWeld();
    ConvertResults(ws, results, [&](TRefPtr<TShape> s, const TFlatBezierShape*) { AddOwned(*out, std::move(s)); });
    return out;
}

TRefPtr<TRefList> TShapeBooleans::ColorWeld(const TReleaseList* Flat, uint32_t BaseCol)
{
    if (!Flat || Flat->Count() == 0)
        return nullptr;
    TWeldSession ws;
    for (int32_t i = 0; i < Flat->Count(); ++i) {
        TShape* s = ShapeAt(*Flat, i);
        // A null shape or one without geometry gives no welder shape and is left out, so s is not
        // null in the lines below.
        if (auto bz = ws.ShapeToBz(s)) {
            // The colour must be set before Add takes the welder shape away, because the welder
            // sorts the layers by it.
            bz->Color = s->Col();
            ws.Add(std::move(bz));
        }
    }
    auto out = MakeRef<TRefList>();
    const auto results = ws.W.ColorLayerWeld(BaseCol);
    ConvertResults(ws, results, [&](TRefPtr<TShape> s, const TFlatBezierShape* r) {
        // The converted shape starts with its source's colour; the colour of the welded layer
        // replaces it.
        s->SetCol(r->Color);
        AddOwned(*out, std::move(s));
    });
    return out;
}

TBezierCurvePtr TShapeBooleans::ClipOutline(TShape* Cutter)
{
    if (!Cutter)
        return nullptr;
    // Flattening first lets a group serve as cutter: its parts are welded into one outline before
    // one is chosen.
    auto pieces = MakeRef<TRefList>();
    Cutter->FlattenTo(*pieces);
    TRefPtr<TRefList> welded = Weld(pieces.Get());
    // Takes the first solid outline and ignores the rest. It is cloned because the welded shapes
    // are released with their list on return.
    for (int32_t i = 0; welded && i < welded->Count(); ++i)
        if (TBezierCurve* g = ShapeAt(*welded, i)->GetBzrGeo(); g && g->IsSolid())
            return g->Clone();
    return nullptr;
}

bool TShapeBooleans::Clip(TBezierCurve* Clip, uint8_t Op, const TReleaseList* Flat, TReleaseList* Dst)
{
    if (!Flat || Flat->Count() == 0 || !Clip)
        return false;
    bool any = false;
    // ClipShape stands before the test of any so that every shape is processed, even after one has
    // succeeded. The result is true when at least one was handled.
    for (int32_t i = 0; i < Flat->Count(); ++i)
        any = ClipShape(Clip, Op, ShapeAt(*Flat, i), Dst) || any;
    return any;
}

bool TShapeBooleans::ClipShape(TBezierCurve* Clip, uint8_t Op, TShape* Shape, TReleaseList* Dst)
{
    // The shape's bounds need no area: an open line may lie straight across.
    if (!Dst || !Shape || !BoundsNotEmpty(Shape->JobBounds()) || !Clip || !Clip->IsSolid() ||
        !BoundsValid(Clip->JobBounds()))
        return false;
    // Away from the clip, no welding is needed: an intersection drops the shape and any other
    // operation keeps it unchanged. Both count as handled. This comes before the welding check, so
    // a shape that cannot be welded is still kept when the clip does not reach it.
    if (!BoundsOverlapTol(Shape->JobBounds(), Clip->JobBounds(), ClipOverlapTolMM)) {
        if (Op != woIntersect)
            AddBorrowed(*Dst, Shape);
        return true;
    }
    if (!Shape->SupportsWelding())
        return false;
    return ClipFlatShape(Clip, Op, Shape, Dst);
}

void TShapeBooleans::ClipList(TShapeDocEditor& Ed, TRefList* List, TBezierCurvePtr& Clip, uint8_t Op, bool AllSelected)
{
    // There is no shape behind the curve, so the shared routine has nothing to leave out or
    // release apart from the curve.
    TShape* noClipShape = nullptr;
    ClipListByShape(Ed, List, noClipShape, Clip, Op, AllSelected, false);
}

void TShapeBooleans::ClipListByShape(TShapeDocEditor& Ed, TRefList* List, TShape*& ClipShape, TBezierCurvePtr& Clip,
                                     uint8_t Op, bool AllSelected, bool KeepClipShape)
{
    // Runs also when the welder raises: the clip curve always goes, the clip shape's share unless kept.
    struct TCleanUp {
        // References to the caller's variables, so the caller sees both as null afterwards. The
        // guard is set up before the first early return and so covers that path too. On entry the
        // caller hands over one share of the clip shape, unless KeepClipShape is set.
        TShape*& Shape;
        TBezierCurvePtr& Curve;
        bool Keep;
        ~TCleanUp()
        {
            // The caller's pointer is cleared before the release, so it never points to a shape
            // that has just gone.
            if (!Keep && Shape)
                std::exchange(Shape, nullptr)->Release();
            Curve.reset();
        }
    } cleanUp{ClipShape, Clip, KeepClipShape};

    if (!List || !Clip || Op == woWeldAll || !BoundsValid(Clip->JobBounds()))
        return;
    const TBounds2D clipBounds = Clip->JobBounds();
    Ed.BeginCanHit();
    std::vector<TShape*> leaving;
    auto flat = MakeRef<TRefList>();
    for (int32_t i = 0; i < List->Count(); ++i) {
        TShape* s = ShapeAt(*List, i);
        if (!Ed.CanHit(s) || !(AllSelected || s->Selected))
            continue;
        // The clip shape is never clipped by its own outline. It leaves the list unless it is to
        // be kept, and a shape that does not touch the clip stays where it is.
        if (s == ClipShape) {
            if (!KeepClipShape)
                leaving.push_back(s);
        } else if (Touches(s->JobBounds(), clipBounds, ClipOverlapTolMM)) {
            // The parts go to the clipping while the original is noted for removal, so a group is
            // replaced by its clipped parts rather than rebuilt as a group.
            s->FlattenTo(*flat);
            leaving.push_back(s);
        }
    }
    // The sources leave the list only once the results exist, so a raising welder loses nothing.
    auto results = MakeRef<TRefList>();
    // The class name is needed because the parameter Clip hides the function. The answer is not
    // used: a touching shape leaves the list even when an intersection leaves nothing of it.
    TShapeBooleans::Clip(Clip.get(), Op, flat.Get(), results.Get());
    const std::unordered_set<const TReleaseObj*> gone(leaving.begin(), leaving.end());
    // The extracted entries bring the list's shares with them, and those must be released here.
    for (TReleaseObj* s : List->ExtractIf([&](TReleaseObj* e) { return gone.count(e) > 0; }))
        s->Release();
    // The results move with their shares to the end of the list, not to the places of their
    // sources.
    List->InsertAll(List->Count(), results->ExtractAll());
}

TShape* TShapeBooleans::TopShapeAsClip(TShapeDocEditor& Ed, const TReleaseList* List, bool AllSelected,
                                       TBezierCurvePtr& Clip)
{
    // Cleared first, so that a curve from an earlier call cannot pass for the result when no
    // outline is found.
    Clip.reset();
    const std::vector<TShape*> vis = Ed.ExtractVisShapeRefs(List, AllSelected);
    if (vis.empty())
        return nullptr;
    // The last visible shape is taken as the topmost one.
    TShape* clip = vis.back();
    auto flat = MakeRef<TRefList>();
    clip->FlattenTo(*flat);
    const TRefPtr<TRefList> welded = Weld(flat.Get());
    // Stops at the first closed outline and clones its curve, since the welded shapes end with
    // this function.
    if (welded)
        for (int32_t i = 0; i < welded->Count() && !Clip; ++i)
            if (TBezierCurve* g = ShapeAt(*welded, i)->GetBzrGeo(); g && g->IsClosed())
                if (TBezierCurve* bz = ShapeAt(*welded, i)->GetBzr())
                    Clip = bz->Clone();
    // Returned without an added share, and also when no outline was found, so the caller must test
    // Clip and not just the shape.
    return clip;
}

bool TShapeBooleans::Slice(const TPointF& P1, const TPointF& P2, TShape* Shape, TReleaseList* Dest)
{
    if (PtDistSqr(P1, P2) < 1 || !Dest || !Shape || !BoundsValid(Shape->JobBounds()))
        return false;
    // Tested on the whole shape before flattening, so a group that the line misses stays one group
    // in the destination.
    if (!TFlatWelder::SliceIntersectionTest(P1, P2, Shape->JobBounds())) {
        AddBorrowed(*Dest, Shape);
        return true;
    }
    auto flat = MakeRef<TRefList>();
    Shape->FlattenTo(*flat);
    bool any = false;
    // Each part is cut by itself, and one that the line misses is passed on whole by
    // SliceFlatShape. The call comes before the test of any so that no part is skipped.
    for (int32_t i = 0; i < flat->Count(); ++i)
        any = SliceFlatShape(P1, P2, ShapeAt(*flat, i), Dest) || any;
    return any;
}

// --- The flat welder's shapes --------------------------------------------------------------------------

std::unique_ptr<TFlatBezierShape> TShapeBooleans::CurveToWelderShape(TBezierCurve* Curve)
{
    if (!Curve || Curve->ContourCount() == 0)
        return nullptr;
    // Without a matrix the points are in job space, which WelderShapeToShape relies on when it
    // maps results back into the source's frame.
    const auto pd = GetCurvePathData(Curve, nullptr);
    auto bz = pd ? PathDataToBzShape(pd.get(), Curve) : nullptr;
    if (!bz)
        return nullptr;
    // Openness and fill rule are taken from the curve itself, not from the path built from it.
    bz->IsOpen = !Curve->IsSolid();
    bz->FillWinding = Curve->IsWindingFill();
    return bz;
}

std::unique_ptr<TFlatBezierShape> TShapeBooleans::ShapeToWelderShape(TShape* Shape)
{
    if (!Shape || !Shape->GetBzrGeo())
        return nullptr;
    auto bz = CurveToWelderShape(Shape->GetBzrGeo());
    // Replaces the curve as source by the shape, the key under which TWeldSession looks up the
    // results.
    if (bz)
        bz->SrcRef = Shape;
    return bz;
}

TBezierCurvePtr TShapeBooleans::WelderShapeToCurve(const TFlatBezierShape* W, bool FromCurve)
{
    if (!W || W->Segs().empty())
        return nullptr;
    auto c = TBezierNodeCurve::New();
    c->SetIsSolid(!W->IsOpen);
    c->SetIsForceClose(false);
    if (FromCurve)
        c->SetColor(0xFF000000u);
    const bool closed = !W->IsOpen;
    c->BeginUpdate();
    bool first = true;
    for (const auto& seg : W->Segs()) {
        if (!seg)
            continue;
        // A new contour starts at a marked segment, and at the very first one even if it is
        // unmarked. When closed, the previous contour has to be closed before MoveTo begins the
        // next.
        if (first || seg->IsFirst) {
            if (closed && !first)
                c->CloseCurrent(true);
            c->MoveTo(seg->Pta);
        }
        // Only the first segment of a contour uses its start point Pta; later ones continue from
        // where the previous one ended.
        if (seg->IsLine)
            c->Lineto(seg->Ptd);
        else
            c->BezierTo(seg->Ptb, seg->Ptc, seg->Ptd);
        first = false;
    }
    // The loop closes a contour only when another begins, so the last one is closed here. With two
    // triangles, the first is closed inside the loop and the second at this line.
    if (closed && c->PtCount() > 2)
        c->CloseCurrent(true);
    c->EndUpdate();
    return TBezierCurvePtr(c.release());
}

TRefPtr<TShape> TShapeBooleans::WelderShapeToShape(const TFlatBezierShape* W, TShape* Source, bool FromCurve)
{
    if (!W || W->Segs().empty())
        return nullptr;
    TBezierCurvePtr curve = WelderShapeToCurve(W, FromCurve);
    if (!curve)
        return nullptr;
    TRefPtr<TShape> result;
    if (Source) {
        // The clone supplies the attributes and its geometry is replaced below. A kind that cannot
        // be flat-cloned gives no result.
        result = Source->FlatClone();
        if (!result)
            return nullptr;
        // Job points back into the source's own space, so the result keeps its transformation.
        curve->TransformPurePts(PosVecToMatrixObj(PosVecInverse(Source->JTM())));
        // Must match the inverse used above. With a frame that only moves by 100 mm, a job point
        // at 120 is stored as 20, and this frame brings it back to 120.
        curve->SetJTM(Source->JTM());
        // The release hands the curve over to the result.
        result->SetBzrGeo(curve.release());
        result->Zorder = Source->Zorder;
    } else {
        result = MakeRef<TBezierShape>(std::move(curve));
        result->SetCol(0xFF000000u);
    }
    // The identity frame moves nothing, but the virtual call lets the kind's own Transform run on
    // the new curve before the bounds are rebuilt.
    result->Transform(IdentityPosVector);
    result->RecalcBounds();
    return result;
}


// --- Geometry welder -----------------------------------------------------------------------------------

TRefPtr<TBezierShape> TShapeBooleans::SelfWeld(const std::vector<TShape*>& Leaves, bool Alternate,
                                               std::vector<TShape*>* Unused)
{
    auto geos = MakeRef<TCompoundGeo>();
    TBounds2D frame = InvalidBounds;
    for (TShape* leaf : Leaves) {
        TBezierCurve* bz = leaf->GetBzr();
        // Only solid curves can be welded. The null matrix keeps the path in job space, so the
        // outlines of all leaves share one coordinate system.
        std::unique_ptr<TGPGraphicsPath> path = bz && bz->IsSolid() ? leaf->BuildJobGraphicsPath(nullptr) : nullptr;
        std::unique_ptr<TGeoCurve> q;
        if (path) {
            TGeoCurve g;
            g.BeginUpdate(SelfWeldPointTol);
            g.RawAddPath(path.get());
            g.EndUpdate();
            g.SetClosed(true);
            q = g.BuildQuadGeo(SelfWeldQuadTol, nullptr);
            // Brings every outline to the same direction before welding, so that outlines drawn in
            // opposite directions are treated alike.
            FixOutlineWinding(q);
        }
        // A leaf without a usable outline is reported by bare pointer, with no share added. Unused
        // is only appended to, so earlier entries remain.
        if (!q) {
            if (Unused)
                Unused->push_back(leaf);
            continue;
        }
        frame = BoundsUnion(frame, q->JobBounds());
        geos->AddCurve(std::move(q));
    }
    if (geos->GeoCount() == 0)
        return nullptr;
    TGeoWelder welder;
    // The welder gets the union of all outline bounds, which is why every leaf is converted before
    // any welding starts.
    welder.SetCommandFrame(frame);
    auto welded = MakeRef<TCompoundGeo>();
    for (int32_t i = 0; i < geos->GeoCount(); ++i) {
        TGeoCurve* g = geos->GetGeoCurve(i);
        // First pass: each outline is welded alone to resolve its own overlaps, by the alternate
        // or the simple method. Outlines that give nothing are dropped.
        if (auto r = Alternate ? welder.AltWeldGeo(g) : welder.SimpleWeldGeo(g))
            welded->AddCurve(std::move(r));
    }
    // Second pass: a single outline has nothing to unite with and is just cloned, while several
    // are merged into one. With none left, united stays null and so does the result.
    std::unique_ptr<TGeoCurve> united;
    if (welded->GeoCount() == 1)
        united = TGeoCurve::Clone(welded->GetGeoCurve(0));
    else if (welded->GeoCount() > 1)
        united = welder.SimpleWeldGeos(welded.Get(), 0);
    std::unique_ptr<TGPGraphicsPath> path = united ? united->BuildPath(SelfWeldPathTol, nullptr) : nullptr;
    return path ? PathDataToBezierShape(path.get()) : nullptr;
}

std::unique_ptr<TGeoCurve> TShapeBooleans::SelfWeldPath(const TGPGraphicsPath* Path, bool Winding)
{
    // A null path yields no outline and so a null result. The direction of the outline is not
    // adjusted here.
    const auto quad = PathToOutline(Path, true);
    return quad ? GeoSelfWeld(quad.get(), Winding) : nullptr;
}

std::unique_ptr<TGeoCurve> TShapeBooleans::PathToOutline(const TGPGraphicsPath* Path, bool AsQuad)
{
    if (!Path)
        return nullptr;
    auto g = std::make_unique<TGeoCurve>();
    g->BeginUpdate(PathPointTol);
    g->RawAddPath(Path);
    g->EndUpdate();
    g->SetClosed(true);
    // The quadratic form is a new curve and the raw one is dropped; otherwise the raw closed
    // outline is returned.
    if (AsQuad)
        return g->BuildQuadGeo(PathQuadTol, nullptr);
    return g;
}

void TShapeBooleans::FixOutlineWinding(std::unique_ptr<TGeoCurve>& G)
{
    // The sign is taken from the total, so holes keep their direction relative to the outline: 100
    // with a hole of -20 gives 80 and stays, while -100 with 20 gives -80 and is reversed as a
    // whole.
    if (G && G->JobAreaTotal() < 0)
        G = G->ReverseClone();
}

void TShapeBooleans::FlipPathY(TGPGraphicsPath* Path, float MediaHeight)
{
    if (!Path)
        return;
    // Maps y to MediaHeight - y and leaves x alone: at height 200, 30 becomes 170. Applying it
    // twice restores the path.
    Path->Transform(TMatrixObj::Create(1.0f, -1.0f, 0.0f, MediaHeight));
}

// --- Contour manager -----------------------------------------------------------------------------------

std::unique_ptr<TGeoCurve> TShapeBooleans::SelfWeldOutline(TGeoCurve* G, bool Winding)
{
    return GeoSelfWeld(G, Winding);
}

std::unique_ptr<TGeoCurve> TShapeBooleans::UniteOutlines(TCompoundGeo* G) { return CompoundGeoWeld(G); }

std::unique_ptr<TGeoCurve> TShapeBooleans::OffsetOutlines(TCompoundGeo* G, float OffsetMM, bool Holes,
                                                          bool SharpCorners, bool Lines)
{
    return CompoundGeoOffsetWeld(G, OffsetMM, Holes, SharpCorners, Lines);
}

std::unique_ptr<TGeoCurve> TShapeBooleans::CuttingContour(TCompoundGeo* Base, float OffsetMM, bool Holes,
                                                          bool SharpCorners)
{
    std::unique_ptr<TGeoCurve> g = OffsetOutlines(Base, OffsetMM, Holes, SharpCorners, false);
    // Holes are removed after the offset, so the removal also sees those that the offset itself
    // produced. If it returns nothing, the offset outline is kept as it is.
    if (g && !Holes) {
        TGeoContourManager m;
        if (std::unique_ptr<TGeoCurve> outer = m.RemoveInnerHoles(g.get()))
            g = std::move(outer);
    }
    return g;
}
