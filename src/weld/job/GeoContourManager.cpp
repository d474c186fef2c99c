// Contour manager: Clipper-based self-weld, weld, closed offsets and outer contours.
#include "weld/job/GeoContourManager.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "weld/group/GeoGroupUtils.h"
#include "foundation/geometry/MatrixClass.h"
#include "foundation/geometry/PosVector.h"
#include "weld/job/GeoWelder.h"
#include "weld/qrseg/QRSegClass.h"
#include "weld/qrseg/QRSegUtils.h"
#include "weld/job/clipper_curve_utils.h"
#include <cmath>

using namespace ClipperLib;

namespace {
// Sets the engine's raw-offset flag for a scope and restores the previous value on every path.
struct RawOffsetGuard {
    // The flag is shared by the whole engine, so its old value is kept rather than assumed to be
    // false; nested guards then unwind correctly.
    bool saved;
    RawOffsetGuard() : saved(curveclass::RawOffsetOnly()) { curveclass::RawOffsetOnly() = true; }
    ~RawOffsetGuard() { curveclass::RawOffsetOnly() = saved; }
};

// The end cap from P1 (end of one side) to P2 (start of the other), on the grid of scale u.
void OpenLineCap(qrseg::TSegRun& out, const TPointF& P1, const TPointF& P2, bool RoundEnds, double u)
{
    using qrseg::TQRSegment;
    auto line = [&](const TPointF& a, const TPointF& b) {
        auto s = TQRSegment::CreateLine(a, b, 1);
        if (!s->IsDegen())
            out.Add(s.release());
    };
    // For ends this close a straight join is enough, and a shaped cap would have almost no width
    // to build on.
    if (PtDistSqr(P1, P2) < u) {
        line(P1, P2);
        return;
    }
    // h is half the way from P1 to P2, and n is h turned by a quarter, pointing out of the line
    // with the same length. For P1 (0,0) and P2 (0,12), h is (0,6) and n is (6,0).
    const double hx = (double(P2.X) - P1.X) / 2, hy = (double(P2.Y) - P1.Y) / 2;
    const double nx = hy, ny = -hx;
    auto P = [](double x, double y) { return TPointF{float(x), float(y)}; };
    if (!RoundEnds) {
        // The flat cap stands out by two thirds of the half width: with the points above, its
        // corners are (4,0) and (4,12).
        const TPointF a = P(P1.X + nx * 2 / 3, P1.Y + ny * 2 / 3), b = P(P2.X + nx * 2 / 3, P2.Y + ny * 2 / 3);
        line(P1, a);
        line(a, b);
        line(b, P2);
        return;
    }
    // The half circle is built from four pieces of 45 degrees, and tan(22.5°), about 0.414, times
    // the radius is the distance from an arc end to its control point. X is the tip of the cap. M1
    // and M2 fall on the circle as well, since (1 + 0.414) / 2 is 0.707, the sine and cosine of 45
    // degrees.
    const double c = std::tan(3.14159265358979323846 / 8);
    const TPointF X = P(P1.X + hx + nx, P1.Y + hy + ny);
    const TPointF A1 = P(P1.X + c * nx, P1.Y + c * ny), A2 = P(P2.X + c * nx, P2.Y + c * ny);
    const TPointF B1 = P(X.X - c * hx, X.Y - c * hy), B2 = P(X.X + c * hx, X.Y + c * hy);
    const TPointF M1 = P((double(A1.X) + B1.X) / 2, (double(A1.Y) + B1.Y) / 2);
    const TPointF M2 = P((double(B2.X) + A2.X) / 2, (double(B2.Y) + A2.Y) / 2);
    for (auto [a, b, e] :
         {std::tuple{P1, A1, M1}, std::tuple{M1, B1, X}, std::tuple{X, B2, M2}, std::tuple{M2, A2, P2}}) {
        // A piece that is kept passes to the run by release; a degenerate one is freed here with
        // its pointer.
        auto s = TQRSegment::CreateQSpline(a, b, e, 1, 1);
        if (!s->IsDegen())
            out.Add(s.release());
    }
}

// The run owns its segments through raw pointers, so a dropped one is deleted here, and the kept
// list replaces the old one before anybody can follow a dead pointer.
void DropDegens(qrseg::TSegRun& r)
{
    qrseg::TSegPtrs kept;
    for (qrseg::TQRSegment* s : r.Items) {
        if (s->IsDegen())
            delete s;
        else
            kept.push_back(s);
    }
    r.Items.swap(kept);
}

// The closed outline of an open run at distance d (grid units) with tolerance e; nil when e >= d.
std::unique_ptr<qrseg::TSegList> OpenLineOutline(qrseg::TSegWelder& welder, const qrseg::TSegPtrs& segs, float d,
                                                 float e, bool RoundEnds, double u)
{
    d = std::fabs(d);
    if (e >= d)
        return nullptr;
    // The two sides of the line, at distance d to either side, both running in the direction of
    // the line.
    qrseg::TSegRunPtr side1 = welder.OffsetSegLine(segs, d, e, false);
    qrseg::TSegRunPtr side2raw = welder.OffsetSegLine(segs, -d, e, false);
    if (!side1)
        side1 = std::make_unique<qrseg::TSegRun>();
    qrseg::TSegRunPtr side2;
    if (side2raw) {
        DropDegens(*side2raw);
        // Reversed so that it runs back from the line's end to its start; the two sides then
        // follow each other round the outline.
        side2 = qrseg::TSegWelder::ReverseSegs(&side2raw->Items);
    }
    if (!side2)
        side2 = std::make_unique<qrseg::TSegRun>();
    DropDegens(*side1);
    DropDegens(*side2);
    // From here on side1 must hold at least one segment, as its front and back are read, so a lone
    // second side takes its place.
    if (side1->Items.empty()) {
        if (side2->Items.empty())
            return nullptr;
        std::swap(side1, side2);
    }
    if (!side2->Items.empty()) {
        // All four ends are read before any cap is added, because the first cap changes what side1
        // ends with. The order round the outline is side 1, cap at the line's end, side 2, cap at
        // its start.
        const TPointF e1 = side1->Items.back()->Endpt(), s2 = side2->Items.front()->StartPt();
        const TPointF e2 = side2->Items.back()->Endpt(), s1 = side1->Items.front()->StartPt();
        OpenLineCap(*side1, e1, s2, RoundEnds, u);
        OpenLineCap(*side2, e2, s1, RoundEnds, u);
        // Release hands the segments over, so side1 becomes their only owner.
        for (qrseg::TQRSegment* s : side2->Release())
            side1->Add(s);
    } else {
        const TPointF a = side1->Items.back()->Endpt(), b = side1->Items.front()->StartPt();
        if (PtDistSqr(a, b) > e)
            side1->Add(qrseg::TQRSegment::CreateLine(a, b, 1).release());
    }
    // The outline is always given out with positive area, whichever way the source line ran.
    if (qrseg::TSegWelder::CalcSeglineArea(side1->Items) < 0)
        side1 = qrseg::TSegWelder::ReverseSegs(&side1->Items);
    auto L = std::make_unique<qrseg::TSegList>();
    for (qrseg::TQRSegment* s : side1->Release()) {
        if (s->IsDegen()) {
            delete s;
            continue;
        }
        // The segment must enter the new list without links to its neighbours in the old run.
        s->FNext = s->FPrev = nullptr;
        L->AddSegment(s);
    }
    L->CloseCurrentContour();
    L->RebuildContourlist();
    return L;
}

bool ContourClosedInFact(TGeoContour* GC)
{
    // A contour without points counts as closed, so it cannot mark a whole curve as open.
    if (GC->IsLooped() || GC->EndIndex() < GC->StartIndex())
        return true;
    TGeoCurve* o = GC->Owner();
    // The limit is a squared distance: ends up to 0.1 apart in job space count as meeting.
    return PtDistSqr(o->JobPt(GC->StartIndex()), o->JobPt(GC->EndIndex())) <= 0.01f;
}
} // namespace

TGeoContourManager::TGeoContourManager() = default;
TGeoContourManager::~TGeoContourManager() = default;

void TGeoContourManager::SetRawGeo(TRefPtr<TCompoundGeo> Value)
{
    // Setting the same object again keeps the unique list; a different one empties it, and
    // BuildUniqueGeoList has to run again before any offsets can be made.
    if (Value.Get() == FRawGeo.Get())
        return;
    FUniqueGeoList.clear();
    FRawGeo = std::move(Value);
}

void TGeoContourManager::SetIntScale(double v)
{
    // The lower limit keeps the inverse finite: a scale of 0 is stored as 0.1, with an inverse of
    // about 10. Both fields must change together, since tolerances use the inverse and the Clipper
    // helper gets the scale.
    FIntScale = float(std::max(0.1, v));
    FInvIntScale = 1.0 / FIntScale;
}

// Each operation takes a fresh helper with the manager's current settings, so no paths are carried
// over from an earlier weld.
std::unique_ptr<TClipperMan> TGeoContourManager::NewClipperMan() const
{
    auto cm = std::make_unique<TClipperMan>();
    cm->SetIntScale(FIntScale);
    cm->SetFlatTolMM(FFlatTolMM);
    cm->SetMinFlatDist(FMinFlatDist);
    cm->SetStrictSimple(FStrictSimple);
    return cm;
}

std::unique_ptr<TGeoCurve> TGeoContourManager::Geo_SelfWeldQuick(TGeoCurve* SrcGeo, PolyFillType pft,
                                                                 bool SkipSinglePaths)
{
    if (!SrcGeo)
        return nullptr;
    const TBounds2D jb = SrcGeo->JobBounds();
    // Only a curve that is tiny in both directions is dropped; a sliver of 0.1 by 5 goes on.
    if (BoundsWidth(jb) < 0.2f && BoundsHeight(jb) < 0.2f)
        return nullptr;
    // If a single contour is really open, the whole curve comes back as an unwelded job copy,
    // because a union would close it.
    if (!SrcGeo->Closed()) {
        for (int32_t i = 0; i < SrcGeo->ContourCount(); ++i)
            if (!ContourClosedInFact(SrcGeo->GetContour(i)))
                return SrcGeo->JobClone();
    }
    if (SkipSinglePaths && SrcGeo->ContourCount() == 1) {
        std::unique_ptr<TGeoCurve> copy = SrcGeo->JobClone();
        try {
            const float area = SrcGeo->Closed() ? copy->GetContour(0)->JobArea() : SrcGeo->GetContour(0)->JobArea();
            copy->SetClosed(true);
            // The shortcut gives out positive orientation, so a contour with area -50 is turned
            // round.
            if (area < 0)
                copy->GetContour(0)->ReverseDirection();
        } catch (...) {
            // A failure on a closed source just yields no result, while one on an open source
            // reaches the caller.
            if (SrcGeo->Closed())
                return nullptr;
            throw;
        }
        return copy;
    }
    // The copy is taken as closed; the source itself is never changed.
    std::unique_ptr<TGeoCurve> job = SrcGeo->JobClone();
    job->SetClosed(true);
    auto cm = NewClipperMan();
    // Filled while flattening and used again to turn the integer paths back into curves, so both
    // calls must get the same list.
    TMiniSegList segs;
    Paths paths = cm->FlattenGeoPaths(job.get(), segs);
    Paths welded = cm->WeldPaths(paths, pft);
    auto r = cm->UnflattenGeoPaths(welded, segs);
    if (r) {
        r->SetColorNo(SrcGeo->ColorNo());
        r->SetFilled(SrcGeo->Filled());
        r->SetClosed(true);
    }
    return r;
}

std::unique_ptr<TGeoCurve> TGeoContourManager::WeldGeos(TCompoundGeo* cg, bool WantHoles)
{
    if (!cg)
        return nullptr;
    auto cm = NewClipperMan();
    TMiniSegList segs;
    cm->BeginClipper();
    for (const auto& g : cg->List())
        cm->AddToClipper(cm->FlattenGeoPaths(g.get(), segs, {0, 0}));
    // Under the non-zero rule, overlapping curves of the same orientation merge, where even-odd
    // would cut a hole into the overlap. All curves share one run and one segment list.
    Paths sol = cm->EndClipper(pftNonZero);
    return WantHoles ? cm->UnflattenGeoPaths(sol, segs) : cm->UnflattenGeoPathsNoHoles(sol, segs);
}

std::unique_ptr<TGeoCurve> TGeoContourManager::Geo_OffsetWeld(TGeoCurve* SrcGeo, float val, bool AllowHoles)
{
    if (!SrcGeo)
        return nullptr;
    // The flattening tolerance plus two grid steps; with a tolerance of 0.05 and a scale of 100
    // this is 0.07. A smaller offset would be lost in rounding, so the source comes back as a
    // clone.
    const double T = FFlatTolMM + 2 * FInvIntScale;
    if (std::fabs(val) < T)
        return SrcGeo->Clone();
    TMiniSegList segs;
    TGeoWelder welder;
    Clipper main;
    // Clipper calls this for the points it creates at crossings, so they get a Z value as well.
    // Collinear points are preserved because dropping them would also drop the Z values they
    // carry.
    main.ZFillFunction(&TClipperMan::ZFill);
    main.PreserveCollinear(true);
    main.StrictlySimple(true);
    auto cm = NewClipperMan();
    RawOffsetGuard guard;
    // Works in two stages: each contour is offset and united on its own under the fill rule for
    // its orientation, and its paths then join the others in main. The segment list has to span
    // all the contours, since the final result is rebuilt from it.
    for (int32_t i = 0; i < SrcGeo->ContourCount(); ++i) {
        TGeoContour* GC = SrcGeo->GetContour(i);
        welder.SetBigScale(1.0);
        const float A = GC->JobArea();
        const TBounds2D B = GC->JobBounds();
        // Negative area marks a hole.
        if (A < 0 && !AllowHoles)
            continue;
        // The signs decide: an outer contour of area 50 shrinks with -2, and a hole of area -50
        // shrinks with +2.
        const bool shrinking = double(A) * val < 0;
        if (shrinking) {
            // Both sides move in, so a contour vanishes once twice the offset exceeds its smaller
            // extent. A hole of 10 by 4 is gone at an offset of 3, as 6 is more than 4 plus two
            // grid steps.
            const double m = std::min(BoundsWidth(B), BoundsHeight(B)) + 2 * FInvIntScale;
            if (2 * std::fabs(double(val)) > m)
                continue;
        }
        // Only windings of the contour's own sign are kept, so loops that the offset turned inside
        // out disappear.
        const PolyFillType F = A < 0 ? pftNegative : pftPositive;
        auto single = std::make_unique<TGeoCurve>(&SrcGeo->JTM());
        single->BeginUpdate(1e-4f);
        single->RawAddContour(GC, nullptr);
        single->EndUpdate();
        single->SetClosed(true);
        single->SetIsThinLine(SrcGeo->IsThinLine());
        std::unique_ptr<TGeoCurve> off = welder.OffsetGeo(single.get(), val, float(FInvIntScale), FOffsetStyle);
        single.reset();
        if (!off)
            continue;
        try {
            Paths paths = cm->FlattenGeoPaths(off.get(), segs);
            Clipper c;
            c.ZFillFunction(&TClipperMan::ZFill);
            c.PreserveCollinear(true);
            c.StrictlySimple(true);
            // Clipper gives outer paths positive orientation; reversing the solution keeps a hole
            // negative for the final union.
            c.ReverseSolution(A < 0);
            c.AddPaths(paths, ptSubject, true);
            Paths sol;
            if (c.Execute(ctUnion, sol, F, F) && !sol.empty()) {
                for (const Path& p : sol) {
                    if (shrinking && !BoundsInsideTol(cm->RealPathBounds(p), B, float(std::fabs(double(val)) - T)))
                        continue;
                    main.AddPath(p, ptSubject, true);
                }
            }
        } catch (const clipperException&) {
            // this contour's paths are dropped
        }
    }
    Paths result;
    bool ok = false;
    try {
        // Outer paths add 1 and holes take 1 away. Inside a hole the sum is 0, which the positive
        // rule leaves empty.
        ok = main.Execute(ctUnion, result, pftPositive, pftPositive);
    } catch (const clipperException&) {
        ok = false;
    }
    if (!ok)
        return nullptr;
    auto r = cm->UnflattenGeoPaths(result, segs);
    if (r)
        r->SetColorNo(SrcGeo->ColorNo());
    return r;
}

std::unique_ptr<TGeoCurve> TGeoContourManager::RemoveInnerHoles(TGeoCurve* G)
{
    if (!G)
        return nullptr;
    TGeoNodeGrouper gr;
    // Only the nodes in this list are copied, so a contour hanging below one of them is left out,
    // whether it is a hole or an island within a hole.
    TGeoContourNodeList top = gr.BuildNodeTreeFastOnlyClosed(G, false);
    if (top.empty())
        return nullptr;
    auto r = std::make_unique<TGeoCurve>(&G->JTM());
    r->BeginUpdate(1e-4f);
    for (const auto& n : top)
        r->RawAddContour(n->GC(), nullptr);
    r->EndUpdate();
    r->SetColorNo(G->ColorNo());
    r->SetClosed(true);
    r->SetFilled(G->Filled());
    return r;
}

std::unique_ptr<TGeoCurve> TGeoContourManager::Geo_Offset_OpenLine(TGeoContour* GC, float val, bool RoundEnds)
{
    if (!GC || GC->IsClosed() || std::fabs(val) < FMinFlatDist)
        return nullptr;
    TBounds2D B = GC->JobBoundsCP();
    const float S = std::max(std::fabs(BoundsWidth(B)), std::fabs(BoundsHeight(B)));
    // The box sets the grid, so it needs room for the line and its outline. A line of 40 by 10
    // offset by 2 is given 40 + 20 = 60 more. UnFlatten must get this same box to undo the
    // scaling.
    B = BoundsInflate(B, S + 10 * std::fabs(val));
    // A four-hundredth of the offset, but at least 0.05: an offset of 40 gives 0.1 and one of 10
    // gives 0.05.
    const float r = std::max(0.05f, std::fabs(val) / 400);
    qrseg::TSegWelder welder;
    welder.SetOffsetStyle(qrseg::osRound);
    std::unique_ptr<qrseg::TSegList> segs = GC->GetJobSegList();
    const double u = segs->Flatten(B);
    if (u == 0)
        return nullptr;
    // Distance and tolerance are scaled by u because the segments are now in grid units.
    auto outline = OpenLineOutline(welder, segs->List(), float(val * u), float(r * u), RoundEnds, u);
    if (!outline)
        return nullptr;
    outline->UnFlatten(B);
    auto G = std::make_unique<TGeoCurve>(&GC->Owner()->JTM());
    G->BeginUpdate(1e-4f);
    G->JobAddSeglist(outline.get(), false);
    G->CloseCurrentContour(true);
    G->EndUpdate();
    G->SetClosed(true);
    return G;
}

std::unique_ptr<TGeoCurve> TGeoContourManager::Geo_OffsetWeldOpen(TGeoCurve* SrcGeo, float Offset2)
{
    // An outline has no inward direction, so only positive offsets above the tolerance are taken.
    if (!SrcGeo || Offset2 <= 0 || std::fabs(Offset2) < 2 * FFlatTolMM + 2 * FInvIntScale)
        return nullptr;
    std::unique_ptr<TGeoCurve> result;
    for (int32_t i = 0; i < SrcGeo->ContourCount(); ++i) {
        auto o = Geo_Offset_OpenLine(SrcGeo->GetContour(i), Offset2, FLineCapRound);
        if (!o)
            continue;
        // Through the outline's own frame, so the quadratic copy holds job coordinates.
        auto q = o->BuildQuadGeo(FMinFlatDist, PosVecToMatrixObj(o->JTM()));
        if (!q)
            continue;
        // The first outline becomes the collector and stays in update mode until the loop ends.
        // Outlines are only gathered here, not united.
        if (!result) {
            result = std::move(q);
            result->BeginUpdate(1e-4f);
        } else {
            result->JobAddCurve(q.get(), nullptr);
        }
    }
    if (result) {
        result->EndUpdate();
        result->SetClosed(true);
    }
    return result;
}

// --- Unique geometries --------------------------------------------------------------------------------

bool TGeoContourManager::BuildUniqueGeoList()
{
    if (!FRawGeo)
        return false;
    // Cleared before extraction, so a failure returns false with an empty list rather than old
    // entries.
    FUniqueGeoList.clear();
    TGeoSrcListVec src;
    try {
        std::vector<TGeoCurve*> curves;
        for (const auto& g : FRawGeo->List())
            curves.push_back(g.get());
        src = TGeoGrouper::ExtractGeoSrcList(curves);
    } catch (...) {
        return false;
    }
    // Owns the welded curves that the RefGeo pointers refer to. It is declared before the grouper
    // and therefore outlives it and the group welds below.
    auto welded = MakeRef<TCompoundGeo>();
    for (auto& s : src) {
        std::unique_ptr<TGeoCurve> w = Geo_SelfWeldQuick(s->RefGeo, pftEvenOdd, false);
        // Taken before the curve is moved into the compound; null when the weld gave nothing.
        s->RefGeo = w.get();
        if (w)
            welded->AddCurve(std::move(w));
    }
    TGeoContourGrouper grouper;
    grouper.BuildContourGroups(std::move(src));
    std::vector<std::unique_ptr<TUniqueGeo>> uniques = grouper.ReleaseUniqueGeos();
    for (auto& u : uniques) {
        // Closed contours and open lines of a group are kept apart, because they are offset in
        // different ways.
        u->WeldedGeo = Geo_ContourGroupWeld(u->ContourList);
        u->OpenGeo = Geo_ContourGroupOpenLines(u->ContourList);
        u->ContourList.clear(); // the proxies go with the grouper
        FUniqueGeoList.push_back(std::move(u));
    }
    return !FUniqueGeoList.empty();
}

// Unites the closed contours of a group, each moved by its proxy's shift. Open ones are left to
// Geo_ContourGroupOpenLines, and a group without closed contours gives null.
std::unique_ptr<TGeoCurve> TGeoContourManager::Geo_ContourGroupWeld(const std::vector<TContourProxy*>& TL)
{
    auto cm = NewClipperMan();
    TMiniSegList segs;
    Paths paths;
    for (TContourProxy* p : TL) {
        TGeoContour* gc = p->SrcContour->RefContour;
        if (!gc->Owner()->Closed())
            continue;
        paths.push_back(cm->FlattenGeoPath(gc, segs, p->ShiftPos));
    }
    if (paths.empty())
        return nullptr;
    return cm->UnflattenGeoPaths(cm->WeldPaths(paths, pftNonZero), segs);
}

std::unique_ptr<TGeoCurve> TGeoContourManager::Geo_ContourGroupOpenLines(const std::vector<TContourProxy*>& TL)
{
    std::unique_ptr<TGeoCurve> r;
    for (TContourProxy* p : TL) {
        TGeoContour* gc = p->SrcContour->RefContour;
        if (gc->Owner()->Closed())
            continue;
        // Created at the first open contour, so null tells the caller that the group has none.
        if (!r) {
            r = std::make_unique<TGeoCurve>(nullptr);
            r->BeginUpdate(1e-4f);
        }
        r->RawAddContour(gc, TMatrixObj::Create(1.0f, 1.0f, p->ShiftPos.X, p->ShiftPos.Y));
    }
    if (r) {
        r->EndUpdate();
        r->SetClosed(false);
    }
    return r;
}

// Offsets each unique geometry once, however many copies it has; the copies are placed later, when
// the offsets are welded. BuildUniqueGeoList has to run first.
void TGeoContourManager::Rebuild_Offsets(float Offset2, bool WantHoles, bool WantLines)
{
    for (auto& u : FUniqueGeoList) {
        if (!u->WeldedGeo && !u->OpenGeo)
            continue;
        // Replaces the result of an earlier run, and clears it when the group has only open lines.
        u->OffsetGeo = u->WeldedGeo ? Geo_OffsetWeld(u->WeldedGeo.get(), Offset2, WantHoles) : nullptr;
        if (WantLines && u->OpenGeo) {
            auto lines = Geo_OffsetWeldOpen(u->OpenGeo.get(), Offset2);
            if (!lines)
                continue;
            // Without a closed offset the line outlines become the result; otherwise they are
            // added to it, still ununited.
            if (!u->OffsetGeo) {
                u->OffsetGeo = std::move(lines);
            } else {
                u->OffsetGeo->BeginUpdate(1e-4f);
                u->OffsetGeo->JobAddCurve(lines.get(), nullptr);
                u->OffsetGeo->EndUpdate();
            }
        }
    }
}

// Adds each offset once at its own place and once more for every copy, moved by that copy's shift.
// Three entries in CopyList put the same offset in four places.
static void AddUniqueOffsets(TClipperMan& cm, TMiniSegList& segs, const std::vector<std::unique_ptr<TUniqueGeo>>& L)
{
    for (const auto& u : L) {
        if (!u->OffsetGeo)
            continue;
        cm.AddToClipper(cm.FlattenGeoPaths(u->OffsetGeo.get(), segs, {0, 0}));
        for (const auto& c : u->CopyList)
            cm.AddToClipper(cm.FlattenGeoPaths(u->OffsetGeo.get(), segs, c->ShiftPos));
    }
}

std::unique_ptr<TGeoCurve> TGeoContourManager::WeldOffsets(bool WantHoles)
{
    return WeldOffsetsGM2(nullptr, WantHoles);
}

// Unites the offsets of this manager, and of a second one if given, in a single run with this
// manager's settings. Rebuild_Offsets must have run on both, as geometries without an offset are
// skipped.
std::unique_ptr<TGeoCurve> TGeoContourManager::WeldOffsetsGM2(TGeoContourManager* a, bool WantHoles)
{
    auto cm = NewClipperMan();
    TMiniSegList segs;
    cm->BeginClipper();
    AddUniqueOffsets(*cm, segs, FUniqueGeoList);
    // Passing the manager itself adds nothing, so its offsets do not go in twice.
    if (a && a != this)
        AddUniqueOffsets(*cm, segs, a->FUniqueGeoList);
    Paths sol = cm->EndClipper(pftNonZero);
    return WantHoles ? cm->UnflattenGeoPaths(sol, segs) : cm->UnflattenGeoPathsNoHoles(sol, segs);
}
