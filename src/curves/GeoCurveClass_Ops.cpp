// Operations on a finished geometry curve: copies, changes in place, derived geometry, queries and
// output paths. Per-contour work is delegated to TGeoContour.
#include "curves/GeoCurveClass.h"
#include "curves/QRUtils.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include <cmath>

namespace {
// Lets callers pass a null matrix: the contour calls below then still receive a matrix object.
IMatrix OpsOrIdentity(const IMatrix& TM) { return TM ? TM : TMatrixObj::Create(); }

// Copies colour, fill data and group (the properties every derived copy carries).
void CarryOwnerProps(const TGeoCurve& src, TGeoCurve& dst)
{
    dst.SetColorNo(src.ColorNo());
    dst.SetFillData(src.FillData());
    dst.SetGroupNo(src.GroupNo());
}

// Copies the filled and closed flags, then the owner properties.
void CarryShapeAndOwnerProps(const TGeoCurve& src, TGeoCurve& dst)
{
    dst.SetFilled(src.Filled());
    dst.SetClosed(src.Closed());
    CarryOwnerProps(src, dst);
}
} // namespace

// --- Copies --------------------------------------------------------------------------------------

std::unique_ptr<TGeoCurve> TGeoCurve::Clone(const TGeoCurve* aCurve)
{
    // A null source gives a null result here, whereas CreateTransformedCopy answers it with an
    // empty curve.
    if (!aCurve)
        return nullptr;
    auto c = std::make_unique<TGeoCurve>(&aCurve->FTM);
    CarryShapeAndOwnerProps(*aCurve, *c);
    c->FTempFlag = aCurve->FTempFlag;
    c->TakeNodes(aCurve->FNodes);
    return c;
}

std::unique_ptr<TGeoCurve> TGeoCurve::JobClone() const
{
    // The job transform is baked into the nodes, so the copy is created without FTM; passing it as
    // well would apply it twice. Colour, fill data, group and FTempFlag are not carried over.
    auto c = std::make_unique<TGeoCurve>();
    c->FFilled = FFilled;
    c->FClosed = FClosed;
    TCurvePtArray nodes = FNodes;
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes[i].Pt = JobPt(int32_t(i));
    c->TakeNodes(std::move(nodes));
    return c;
}

std::unique_ptr<TGeoCurve> TGeoCurve::CreateTransformedCopy(const TGeoCurve* aSrcCurve, const IMatrix& TM)
{
    auto c = std::make_unique<TGeoCurve>();
    if (!aSrcCurve)
        return c;
    CarryShapeAndOwnerProps(*aSrcCurve, *c);
    c->FTempFlag = aSrcCurve->FTempFlag;
    TCurvePtArray nodes = aSrcCurve->FNodes;
    if (TM) {
        // The matrix acts on the raw nodes; the source's own FTM is neither applied nor passed to
        // the copy. Entries 0 to 3 are the linear part and 4 and 5 the offset: with m[0] = 2, m[2]
        // = 0 and m[4] = 10, an x of 3 becomes 16. A null TM leaves the nodes as they are.
        const TMatrixArray m = TM->GetMatrixArray();
        for (TCurvePt& n : nodes)
            n.Pt = TPointF(float(double(m[0]) * n.Pt.X + double(m[2]) * n.Pt.Y + m[4]),
                           float(double(m[1]) * n.Pt.X + double(m[3]) * n.Pt.Y + m[5]));
    }
    c->TakeNodes(std::move(nodes));
    return c;
}

std::unique_ptr<TGeoCurve> TGeoCurve::ReverseClone() const
{
    auto c = std::make_unique<TGeoCurve>(&FTM);
    CarryShapeAndOwnerProps(*this, *c);
    c->BeginUpdate(1e-4f);
    // Contours keep their order; only the direction within each is reversed. The pieces are taken
    // last to first and each has its ends swapped, so a-b, b-c becomes c-b, b-a. Everything stays
    // in raw coordinates, which is why the copy is built with the same FTM.
    for (const auto& k : FContourList) {
        const TQRSplineList L = k->GetRawQRSplineList();
        for (auto it = L.rbegin(); it != L.rend(); ++it) {
            const TQRSpline& q = **it;
            if (q.IsLine()) {
                // Both ends are sent because the first piece has to supply the contour's starting
                // point; for later pieces the shared point is simply sent again.
                c->RawLineto(q.Ptc());
                c->RawLineto(q.Pta());
            } else
                c->RawCurveto(q.Ptc(), q.Ptb(), q.Pta(), q.w());
        }
        // Each contour has to be finished before the next one's pieces arrive, or they would run
        // on from it.
        c->CloseCurrentContour(k->IsClosed());
    }
    c->EndUpdate();
    return c;
}

std::unique_ptr<TGeoCurve> TGeoCurve::BuildQuadGeo(float JobTol, const IMatrix& TM) const
{
    const IMatrix M = OpsOrIdentity(TM);
    auto c = std::make_unique<TGeoCurve>();
    CarryShapeAndOwnerProps(*this, *c);
    c->BeginUpdate(1e-4f);
    // All contours write into the one target inside a single update, so their order is kept.
    // Unlike BuildFlatGeo and BuildWarpedGeo, this copy does not take over FTempFlag.
    for (const auto& k : FContourList)
        k->FlattenQuads(c.get(), JobTol, M);
    c->EndUpdate();
    return c;
}

std::unique_ptr<TGeoCurve> TGeoCurve::BuildFlatGeo(float AngleTol, const IMatrix& TM) const
{
    const IMatrix M = OpsOrIdentity(TM);
    auto c = std::make_unique<TGeoCurve>();
    CarryShapeAndOwnerProps(*this, *c);
    c->FTempFlag = FTempFlag;
    c->BeginUpdate(1e-4f);
    // Works like BuildQuadGeo, but the contours are flattened under AngleTol rather than a job
    // distance.
    for (const auto& k : FContourList)
        k->Flatten(c.get(), AngleTol, M);
    c->EndUpdate();
    return c;
}

std::unique_ptr<TGeoCurve> TGeoCurve::BuildWarpedGeo(float JobTol, const TWarpPointFunc& aWarpFunc,
                                                     const IMatrix& TM) const
{
    const IMatrix M = OpsOrIdentity(TM);
    auto c = std::make_unique<TGeoCurve>();
    // Filled is carried too: a warped open outline must stay unfilled.
    CarryShapeAndOwnerProps(*this, *c);
    c->FTempFlag = FTempFlag;
    c->BeginUpdate(1e-4f);
    // The warp function and the matrix are both handed to the contour, which writes its warped
    // pieces straight into the target.
    for (const auto& k : FContourList)
        k->Warp(c.get(), JobTol, aWarpFunc, M);
    c->EndUpdate();
    return c;
}

namespace {
// Closes the target's update also when a step raises.
struct TUpdateCloser {
    // Not owned; null makes the destructor do nothing.
    TGeoCurve* c;
    ~TUpdateCloser()
    {
        if (c)
            c->EndUpdate();
    }
};
} // namespace

std::unique_ptr<TGeoCurve> TGeoCurve::ReduceContourNodes(float MaxRelErr, bool DoFast) const
{
    auto c = std::make_unique<TGeoCurve>();
    c->SetJTM(FTM);
    c->FClosed = FClosed;
    c->FFilled = FFilled;
    c->BeginUpdate(1e-4f);
    // Declared after c so that, when a step raises, it is destroyed first and the curve still
    // exists for EndUpdate. On a normal return the pointer also stays valid, since moving the
    // unique_ptr does not move the curve.
    TUpdateCloser closer{c.get()};
    for (const auto& k : FContourList) {
        // The error is relative to each contour's own size: a raw box of 30 by 40 has a diagonal
        // of 50, so MaxRelErr 0.01 allows 0.5. A small contour therefore keeps its shape beside a
        // large one.
        const float tol = float(double(MaxRelErr) * BoundsDiagonal(k->RawBounds()));
        const TQRSplineList L = k->GetRawReducedQRSplineList(tol, DoFast);
        c->RawAppendQRSplineList(L, true, k->IsClosed());
    }
    return c;
}

std::unique_ptr<TGeoCurve> TGeoCurve::ReduceJobNodes(float MaxErr) const
{
    auto c = std::make_unique<TGeoCurve>();
    c->SetJTM(FTM);
    c->FClosed = FClosed;
    c->FFilled = FFilled;
    // MaxErr is an absolute job distance here, the same for each contour, while the update works
    // on raw nodes and so needs the converted tolerance.
    c->BeginUpdate(PureTol(MaxErr));
    TUpdateCloser closer{c.get()};
    for (const auto& k : FContourList) {
        const TQRSplineList L = k->GetJobReducedQRSplineList(MaxErr);
        c->JobAppendQRSplineList(L, true, k->IsClosed());
    }
    return c;
}

// --- Changes in place ----------------------------------------------------------------------------

void TGeoCurve::TransformPts(const TPosVector& pv)
{
    // Only the raw nodes move and FTM stays, so in job space pv takes effect before FTM.
    for (TCurvePt& n : FNodes)
        n.Pt = PosVecToPt(pv, n.Pt);
    InvalidatePts();
}

// Rescales the nodes so that the longer side of the job box runs from 0 to 1, and moves the scale
// and offset into the transform, leaving job positions unchanged apart from rounding. For a job
// box from (10, 20) to (30, 25), S is 20; the far corner is stored as (1, 0.25) and maps back to
// (30, 25).
void TGeoCurve::Normalize()
{
    const TBounds2D B = JobBounds();
    const double S = std::max(double(B.Max.X) - B.Min.X, double(B.Max.Y) - B.Min.Y);
    // Without contours the bounds are InvalidBounds (S negative): there is nothing to normalise.
    if (S < 1e-12)
        return;
    for (size_t i = 0; i < FNodes.size(); ++i) {
        // JobPt still needs the old transform, so SetJTM may only follow once all nodes are
        // rewritten. One factor S for both axes keeps the proportions.
        const TPointF j = JobPt(int32_t(i));
        FNodes[i].Pt = TPointF(float((double(j.X) - B.Min.X) / S), float((double(j.Y) - B.Min.Y) / S));
    }
    SetJTM(MakePosVector(float(S), float(S), B.Min.X, B.Min.Y));
    InvalidatePts();
}

void TGeoCurve::UpdateNode(int32_t i, const TCurvePt& cp)
{
    // A negative index writes nothing but still drops the cached bounds. There is no upper check:
    // i must be below the node count.
    if (i >= 0)
        FNodes[size_t(i)] = cp;
    FBoundsValid = false;
}

void TGeoCurve::Split(float SplitVal, float Tol, TGeoCurve* TopCurve, TGeoCurve* BottomCurve, bool Horizontal,
                      bool ConnectContours)
{
    // Either target may be null when only one half is wanted.
    if ((!TopCurve && !BottomCurve) || FNodes.empty())
        return;
    if (TopCurve)
        TopCurve->BeginUpdate(TopCurve->PureTol(Tol));
    if (BottomCurve)
        BottomCurve->BeginUpdate(BottomCurve->PureTol(Tol));
    // Finishes a target on leaving the function, also when a contour's split raises. EndUpdate has
    // to come before Normalize, which reads the bounds and nodes of the completed curve.
    struct TFinish {
        TGeoCurve* c;
        ~TFinish()
        {
            if (!c)
                return;
            c->EndUpdate();
            c->Normalize();
        }
    } top{TopCurve}, bottom{BottomCurve};
    for (const auto& k : FContourList)
        k->Split(TopCurve, BottomCurve, SplitVal, Tol, Horizontal, ConnectContours);
}

// --- Queries -------------------------------------------------------------------------------------

TCurveHitTestResult TGeoCurve::HitTest(const TPointF& aPt, float Tol, float BorderRadius)
{
    // Same margin as in the contour test, so this early exit does not drop a point that a contour
    // would still report. BorderRadius widens it only above 1.
    const float R = float(std::max(double(Tol), double(Tol) * BorderRadius));
    if (!PtInBoundsTol(aPt, JobBounds(), R))
        return chtNone;
    // Contours combine by even-odd parity: a point in an outer contour and also in a hole counts 2
    // and yields chtBounds, while one in the outer contour alone counts 1 and yields chtInside. A
    // border hit on any contour ends the search at once.
    int inside = 0;
    for (const auto& k : FContourList) {
        const TCurveHitTestResult r = k->HitTest(aPt, Tol, BorderRadius);
        if (r == chtBorder)
            return chtBorder;
        if (r == chtInside)
            ++inside;
    }
    return (inside & 1) ? chtInside : chtBounds;
}

bool TGeoCurve::NearestPt(const TPointF& aPt, float& TParam, float& MinDist2, float& Rx, float& Ry)
{
    // The outputs are reset before the box test so that a miss leaves TParam at -1. MinDist2 is
    // not reset, because it carries the caller's search limit.
    TParam = -1;
    Rx = 0;
    Ry = 0;
    if (!PtInBoundsTol(aPt, JobBounds(), float(std::sqrt(double(MinDist2)))))
        return false;
    bool found = false;
    // No early exit: each contour tightens MinDist2, and a later one replaces the result only by
    // being nearer.
    for (const auto& k : FContourList)
        if (k->NearestPt(aPt, TParam, MinDist2, Rx, Ry))
            found = true;
    return found;
}

TCurrentNode TGeoCurve::GetNodeAt(const TPointF& aPt, float Tol)
{
    TCurrentNode r;
    if (!PtInBoundsTol(aPt, JobBoundsCP(), Tol))
        return r;
    // The radius shrinks to the best distance so far: with Tol 5, a node at distance 3 lowers it
    // to 3, and one at 4 is then ignored. Control nodes can be picked as well, since the loop does
    // not look at the node type.
    double rad = Tol;
    for (const auto& k : FContourList) {
        if (!PtInBoundsTol(aPt, k->JobBoundsCP(), float(rad)))
            continue;
        for (int32_t i = k->StartIndex(); i <= k->EndIndex(); ++i) {
            const TPointF p = JobPt(i);
            const double dx = double(p.X) - aPt.X, dy = double(p.Y) - aPt.Y;
            const double d2 = dx * dx + dy * dy;
            if (rad * rad > d2) {
                r.ContourIndex = k->ContourIndex();
                r.NodeIndex = i;
                rad = std::sqrt(d2);
            }
        }
    }
    return r;
}

int32_t TGeoCurve::GetTValContourIndex(float TVal) const
{
    // The whole part of a parameter is a node index, and contours own index ranges: with ranges 0
    // to 3 and 4 to 9, 4.7 belongs to the second. The -1 that NearestPt leaves on a miss matches
    // none and gives -1 again.
    const int32_t n = int32_t(std::trunc(TVal));
    for (const auto& k : FContourList)
        if (n >= k->StartIndex() && n <= k->EndIndex())
            return k->ContourIndex();
    return -1;
}

TCurrentNode TGeoCurve::GetCurrentNodeFromTval(float T) const
{
    TCurrentNode r;
    const int32_t ci = GetTValContourIndex(T);
    // A parameter outside all contours returns the default node and never reaches GetContour with
    // a negative index.
    if (ci < 0)
        return r;
    r.ContourIndex = ci;
    r.NodeIndex = GetContour(ci)->DecodeTValue(T);
    r.TValue = T;
    return r;
}

TBounds2D TGeoCurve::CalcTransformedJobBounds(const TPosVector& pv) const
{
    // Both mappings are merged and the bounds computed afresh from the contours, since
    // transforming the finished box could give a looser one, for example under rotation. Without
    // contours the result is InvalidBounds.
    const TPosVector f = PosVecCompose(FTM, pv);
    TBounds2D B = InvalidBounds;
    for (const auto& k : FContourList)
        B = BoundsUnion(B, k->CalcCustomBounds(f));
    return B;
}

namespace {
std::unique_ptr<TQRSpline> MapSpline(const TQRSpline& q, const TPosVector& f)
{
    const TPointF a = PosVecToPt(f, q.Pta()), c = PosVecToPt(f, q.Ptc());
    if (q.IsLine()) {
        // A line gets a fresh midpoint control and weight 0, and the flag is set explicitly so
        // that IsLine still holds for the result. For a conic the weight passes through unchanged,
        // as an affine mapping does not alter it.
        const TPointF m(float((double(a.X) + c.X) / 2), float((double(a.Y) + c.Y) / 2));
        auto r = std::make_unique<TQRSpline>(a, m, c, 0);
        r->SetIsLine(true);
        return r;
    }
    return std::make_unique<TQRSpline>(a, PosVecToPt(f, q.Ptb()), c, q.w());
}
} // namespace

// The two directions form a pair: raw nodes go to job space through FTM and come back through
// FTMinv, so the two transforms must be kept in step.
std::unique_ptr<TQRSpline> TGeoCurve::JobToPure(const TQRSpline& aQR) const { return MapSpline(aQR, FTMinv); }
std::unique_ptr<TQRSpline> TGeoCurve::PureToJob(const TQRSpline& aQR) const { return MapSpline(aQR, FTM); }

// --- Output --------------------------------------------------------------------------------------

std::unique_ptr<TGPGraphicsPath> TGeoCurve::BuildPath(float MaxErr2, const IMatrix& TM) const
{
    auto p = std::make_unique<TGPGraphicsPath>();
    p->FFillWinding = true;
    for (const auto& k : FContourList)
        k->AddToPath(p.get(), k->IsClosed() || FClosed, MaxErr2, TM);
    return p;
}

std::unique_ptr<TGPGraphicsPath> TGeoCurve::BuildClippedPath(float MaxErr2, const TBounds2D& ClipBounds, bool OnlySolid,
                                                             const IMatrix& TM) const
{
    auto p = std::make_unique<TGPGraphicsPath>();
    p->FFillWinding = true;
    for (const auto& k : FContourList)
        if (!OnlySolid || k->IsClosed())
            k->AddToClippedPath(p.get(), FClosed, MaxErr2, ClipBounds, TM);
    return p;
}

std::unique_ptr<TGPGraphicsPath> TGeoCurve::BuildSolidPath(float MaxErr2, bool& AllSolid, const IMatrix& TM) const
{
    AllSolid = true;
    // With FClosed set, BuildPath closes each contour, so none is left out and AllSolid stays
    // true.
    if (FClosed)
        return BuildPath(MaxErr2, TM);
    auto p = std::make_unique<TGPGraphicsPath>();
    p->FFillWinding = true;
    // Open contours are left out and reported through AllSolid: of three contours with one open,
    // the path holds two and AllSolid is false. A curve without contours gives an empty path and
    // true.
    for (const auto& k : FContourList) {
        if (k->IsClosed())
            k->AddToPath(p.get(), true, MaxErr2, TM);
        else
            AllSolid = false;
    }
    return p;
}
