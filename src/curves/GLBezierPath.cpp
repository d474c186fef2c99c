/*
 * Turns an editable curve into a drawing path, a shape path or a flat segment list, and turns
 * segment lists and path data back into curves. Both builders let the contour walk its own
 * segments and receive them through callbacks, with the points already mapped by TJobPointMap. The
 * segment builder keeps the sub-path start between callbacks, so one instance can serve only one
 * walk at a time. Warping chains the steps: curve to segments, segments through the point
 * function, then back to a node curve with a new frame and the source's flags.
 */
#include "curves/GLBezierPath.h"
#include <cmath>

std::unique_ptr<TGLPath> TBezierPathBuilder::BuildPath(TBezierCurve* Bezier, const IMatrix& TM)
{
    if (!Bezier || Bezier->ContourCount() == 0)
        return nullptr;
    auto path = std::make_unique<TGLPath>();
    // A point gives at most one entry; each figure adds its close.
    path->ReserveEntries(size_t(Bezier->PtCount()) + size_t(Bezier->ContourCount()));
    for (int32_t i = 0; i < Bezier->ContourCount(); ++i)
        AddContourToPath(path.get(), Bezier->GetContour(i), TM);
    return path;
}

std::unique_ptr<TGLPath> TBezierPathBuilder::BuildContourPath(TBezierContour* Contour, const IMatrix& TM)
{
    if (!Contour)
        return nullptr;
    FAutoClose = Contour->Owner() && Contour->Owner()->IsForceClose();
    auto path = std::make_unique<TGLPath>();
    AddContourToPath(path.get(), Contour, TM);
    return path;
}

void TBezierPathBuilder::AddContourToPath(TGLPath* Path, TBezierContour* Contour, const IMatrix& TM)
{
    if (!Path || !Contour)
        return;
    // Read again for each contour, because the flag belongs to the contour's owner and not to the
    // builder.
    FAutoClose = Contour->Owner() && Contour->Owner()->IsForceClose();
    Contour->ForEachSegment(
        TJobPointMap(Contour, TM),
        [Path](const TPointF& c0, const TPointF& c1, const TPointF& c2, const TPointF& c3) {
            Path->AddBezier(c0, c1, c2, c3);
        },
        [Path](const TPointF& p1, const TPointF& p2) { Path->AddLine(p1, p2); }, [Path] { Path->StartPath(); },
        [Path] { Path->ClosePath(); }, FAutoClose);
}

std::unique_ptr<TBezierSegList> TBezierSegsBuilder::BuildSegs(TBezierCurve* Bezier, const IMatrix& TM)
{
    if (!Bezier || Bezier->ContourCount() == 0)
        return nullptr;
    auto segs = std::make_unique<TBezierSegList>();
    for (int32_t i = 0; i < Bezier->ContourCount(); ++i)
        AddContourToSegs(segs.get(), Bezier->GetContour(i), TM);
    return segs;
}

std::unique_ptr<TBezierSegList> TBezierSegsBuilder::BuildContourSegs(TBezierContour* Contour, const IMatrix& TM)
{
    if (!Contour)
        return nullptr;
    auto segs = std::make_unique<TBezierSegList>();
    AddContourToSegs(segs.get(), Contour, TM);
    return segs;
}

void TBezierSegsBuilder::Append(const TBezierSeg& seg, const TPointF& c0)
{
    TBezierSeg s = seg;
    // The first segment after a start or a close carries the sub-path mark, and its start point is
    // kept for the closing line.
    if (FSegs->empty() || !FHaveFirst) {
        s.FIsFirst = true;
        FStartPt = c0;
    }
    FSegs->push_back(s);
    FHaveFirst = true;
}

void TBezierSegsBuilder::AddContourToSegs(TBezierSegList* Segs, TBezierContour* Contour, const IMatrix& TM)
{
    // The callbacks write through this pointer, so it must be set before the walk; the list still
    // belongs to the caller.
    FSegs = Segs;
    if (!Segs || !Contour)
        return;
    FAutoClose = Contour->Owner() && Contour->Owner()->IsForceClose();
    Contour->ForEachSegment(
        TJobPointMap(Contour, TM),
        [this](const TPointF& c0, const TPointF& c1, const TPointF& c2, const TPointF& c3) {
            TBezierSeg s;
            s.Create(c0, c1, c2, c3);
            Append(s, c0);
        },
        [this](const TPointF& p1, const TPointF& p2) {
            TBezierSeg s;
            s.CreateLine(p1, p2);
            Append(s, p1);
        },
        [this] { FHaveFirst = false; },
        [this] {
            // A close with no segment since the last start adds nothing; without this test the
            // line would run from the end of an earlier sub-path.
            if (FHaveFirst && !FSegs->empty()) {
                const TPointF end = FSegs->back().PtD();
                // Three lines (0,0) to (1,0) to (1,1) to (0,1) get a fourth from (0,1) to (0,0).
                // If the end already meets the start, no zero-length line is added.
                if (PtDistSqr(end, FStartPt) > 0) {
                    TBezierSeg s;
                    s.CreateLine(end, FStartPt);
                    FSegs->push_back(s);
                }
            }
            // A segment that follows a close without a new start still opens its own sub-path.
            FHaveFirst = false;
        },
        FAutoClose);
}

std::unique_ptr<TGLPath> BezierCurveToGLPath(TBezierCurve* curve, const IMatrix& TM)
{
    if (!curve)
        return nullptr;
    TBezierPathBuilder b;
    return b.BuildPath(curve, TM);
}

std::unique_ptr<TGPGraphicsPath> BezierCurveToPathData(TBezierCurve* curve, const IMatrix& TM)
{
    std::unique_ptr<TGLPath> p = BezierCurveToGLPath(curve, TM);
    if (!p || !p->PathData())
        return nullptr;
    auto g = std::make_unique<TGPGraphicsPath>();
    g->Assign(*p->PathData());
    return g;
}

std::unique_ptr<TBezierSegList> BezierCurveToSegs(TBezierCurve* curve, const IMatrix& TM)
{
    if (!curve)
        return nullptr;
    TBezierSegsBuilder b;
    return b.BuildSegs(curve, TM);
}

TBezierNodeCurvePtr SegsToCurve(const TBezierSegList* Segs, const IMatrix& TM)
{
    if (!Segs || Segs->empty())
        return nullptr;
    return BezierSegsToCurve(Segs, TM ? MatrixObjToPosVec(TM) : IdentityPosVector);
}

namespace {
// Every point finite, also through the frame: what a stored curve must hold to read back.
bool HasOnlyFinitePoints(const TBezierCurve& c)
{
    const TPosVector& f = c.JTM();
    for (float v : {f.OriginPt.X, f.OriginPt.Y, f.WidthVec.X, f.WidthVec.Y, f.HeightVec.X, f.HeightVec.Y})
        if (!std::isfinite(v))
            return false;
    for (const auto& p : c.Points()) {
        // Finite values can still overflow when combined: an x of 1e30 under a width vector of
        // (1e10, 0) leaves the float range.
        const TPointF j = PosVecToPt(f, p.PurePt);
        if (!std::isfinite(p.PurePt.X) || !std::isfinite(p.PurePt.Y) || !std::isfinite(j.X) || !std::isfinite(j.Y))
            return false;
    }
    return true;
}
} // namespace

// A degenerate warp (or frame) bends points out of the float range: no outline then, rather than
// one that cannot be stored and read back.
TBezierNodeCurvePtr WarpBezierCurve(TBezierCurve* curve, const TPosVector& JTM, const TWarpPointFunc& WarpFunc,
                                    float Tol)
{
    if (!curve)
        return nullptr;
    // The segments come out in job coordinates with the curve's own frame applied, so those are
    // the points WarpFunc receives.
    std::unique_ptr<TBezierSegList> segs = BezierCurveToSegs(curve, nullptr);
    if (!segs)
        return nullptr;
    std::unique_ptr<TBezierSegList> w = WarpBezierSegs(segs.get(), Tol, WarpFunc);
    segs.reset();
    if (!w)
        return nullptr;
    TBezierNodeCurvePtr n = SegsToCurve(w.get(), nullptr);
    if (!n)
        return nullptr;
    // The frame is set without moving the nodes. WarpFunc must therefore return points in the
    // local space of JTM, or the outline lands in the wrong place.
    n->SetJTM(JTM);
    // This has to follow SetJTM, since the test also maps each point through the frame.
    if (!HasOnlyFinitePoints(*n))
        return nullptr;
    n->SetIsWindingFill(curve->IsWindingFill());
    n->SetIsForceClose(curve->IsForceClose());
    n->SetIsSolid(curve->IsSolid());
    n->InvalidateBounds();
    return n;
}

TBezierNodeCurvePtr BuildNodeCurveFromPath(const TPathData* path, const IMatrix& TM)
{
    if (!path)
        return nullptr;
    const IMatrix M = TM ? TM : TMatrixObj::Create();
    TBezierNodeCurvePtr c = TBezierNodeCurve::New();
    // Each entry adds one point at most.
    c->ReservePts(int32_t(path->Entries().size()));
    c->BeginUpdate();
    // Counts the CurveTo points of the cubic in progress; the other entry kinds reset it, so an
    // incomplete cubic cannot shift the node types of the next one.
    int n = 0;
    for (const TPathPoint& e : path->Entries()) {
        const TPointF p = M->toPt(e.Point);
        switch (e.Kind) {
        case TPathPointKind::MoveTo:
            c->MoveTo(p, true);
            n = 0;
            break;
        case TPathPointKind::LineTo:
            c->Lineto(p, true);
            n = 0;
            break;
        case TPathPointKind::CurveTo:
            ++n;
            // Three CurveTo entries make one cubic: the first point gets type 2, the second and
            // third get type 3. Six entries in a row give 2, 3, 3, 2, 3, 3.
            c->AddPurePt(p, n == 1 ? 2 : 3);
            if (n > 2)
                n = 0;
            break;
        case TPathPointKind::Close:
            c->CloseCurrent(true);
            n = 0;
            // These flags belong to the whole curve, so a single closed figure sets them for the
            // open figures as well.
            c->SetIsSolid(true);
            c->SetIsForceClose(true);
            break;
        }
    }
    c->EndUpdate();
    return c;
}
