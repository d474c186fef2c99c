/*
 * Stores a path as one flat list of flagged points and reads it as contours, which are index
 * ranges into that list. Drawing calls append points in pure space; EndUpdate then rebuilds the
 * contours from the first and last flags, so contour queries belong after a BeginUpdate, draw,
 * EndUpdate cycle. The frame FJTM maps pure points to job space as they are read. Clones share the
 * point list until one of them asks for write access. Bounds are cached per space in both curve
 * and contours, and hit tests use the pure ones to reject far points early.
 */
#include "curves/BezierCurve.h"
#include "curves/BezUtils.h"
#include "curves/BezierFatLine.h"
#include "curves/GLGeneral.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include <cmath>
#include <cstring>
#include <typeinfo>
#include <utility>

namespace {
// The limit is a squared distance, so points up to about 0.01 apart count as one: (0, 0) and
// (0.006, 0.006) give 0.000072 and coincide, (0, 0) and (0.01, 0.01) give 0.0002 and do not.
inline bool Coincide(const TPointF& a, const TPointF& b) { return PtDistSqr(a, b) <= 0.0001f; }
inline int Sign(float v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
} // namespace

// ---- TBezierCurvePoint --------------------------------------------------------------------------------

int32_t TBezierCurvePoint::Compare(const TBezierCurvePoint& P) const
{
    // Flags order before position. Their plain difference is returned, so callers can use the sign
    // but not expect exactly -1 or 1.
    if (Flag != P.Flag)
        return Flag - P.Flag;
    const int sx = Sign(float(double(PurePt.X) - P.PurePt.X));
    if (sx != 0)
        return sx;
    return Sign(float(double(PurePt.Y) - P.PurePt.Y));
}

// The reference cast throws std::bad_cast when Data is of another type.
int32_t TBezierCurvePoint::CompareData(const TULData& Data) const { return Compare(dynamic_cast<const TBezierCurvePoint&>(Data)); }

// ---- TBezierContour ---------------------------------------------------------------------------

TBezierContour::TBezierContour(TBezierCurve* aOwner, int32_t aStart, int32_t aEnd)
    : FStartIndex(aStart), FEndIndex(aEnd), FOwner(aOwner), FIPos(aStart)
{
}

const TBezierCurvePoint* TBezierContour::GetPurePt(int32_t index) const
{
    // as_const picks the reading overload; the other goes through OwnPoints and would copy a
    // shared point list just for a look.
    return FOwner ? std::as_const(*FOwner).GetPurePt(index) : nullptr;
}

bool TBezierContour::GetJobPt(int32_t index, TPointF& JPt, int32_t& Flags) const
{
    const TBezierCurvePoint* p = GetPurePt(index);
    if (!p)
        return false;
    JPt = PosVecToPt(FOwner->FJTM, p->PurePt);
    Flags = p->Flag;
    return true;
}

bool TBezierContour::IsClosed() const
{
    // The closed state lives on the contour's last point, so it travels with the points when they
    // are copied or saved.
    const TBezierCurvePoint* p = GetPurePt(FEndIndex);
    return p && (p->Flag & bzClosed) != 0;
}

void TBezierContour::SetIsClosed(bool value)
{
    // Asking for the writable point detaches a shared list first, so clones keep their own closed
    // state.
    if (TBezierCurvePoint* p = FOwner ? FOwner->GetPurePt(FEndIndex) : nullptr) {
        if (value)
            p->Flag |= bzClosed;
        else
            p->Flag &= ~bzClosed;
    }
    InvalidateBounds(true, true);
}

bool TBezierContour::IsLoop() const
{
    // A purely geometric test, independent of bzClosed: a contour may end on its start without
    // being flagged closed.
    const TBezierCurvePoint* a = GetPurePt(FStartIndex);
    const TBezierCurvePoint* b = GetPurePt(FEndIndex);
    return a && b && Coincide(a->PurePt, b->PurePt);
}

void TBezierContour::InvalidateBounds(bool pure, bool job)
{
    if (pure)
        FPureBoundsValid = false;
    if (job)
        FJobBoundsValid = false;
}

bool TBezierContour::NextPt(const TBezierCurvePoint*& P)
{
    // FIPos is a cursor kept in the contour itself, so two interleaved walks over one contour
    // would disturb each other.
    P = nullptr;
    if (FIPos < FStartIndex || FIPos > FEndIndex)
        return false;
    P = GetPurePt(FIPos);
    ++FIPos;
    return P != nullptr;
}

int32_t TBezierContour::NextLoopIndex(int32_t index) const
{
    if (index < FStartIndex || index > FEndIndex)
        return -1;
    if (index < FEndIndex)
        return index + 1;
    // A closed range wraps: in 2..5, index 5 gives 2, while in an open one it gives -1. A
    // single-point contour gives -1 even when closed, so a point is not its own neighbour.
    return IsClosed() && FEndIndex > FStartIndex ? FStartIndex : -1;
}

int32_t TBezierContour::PrevLoopIndex(int32_t index) const
{
    if (index < FStartIndex || index > FEndIndex)
        return -1;
    if (index > FStartIndex)
        return index - 1;
    return IsClosed() && FEndIndex > FStartIndex ? FEndIndex : -1;
}

bool TBezierContour::NextLoopPt(int32_t index, const TBezierCurvePoint*& P) const
{
    const int32_t i = NextLoopIndex(index);
    P = i < 0 ? nullptr : GetPurePt(i);
    return P != nullptr;
}

bool TBezierContour::PrevLoopPt(int32_t index, const TBezierCurvePoint*& P) const
{
    const int32_t i = PrevLoopIndex(index);
    P = i < 0 ? nullptr : GetPurePt(i);
    return P != nullptr;
}

void TBezierContour::AutoClose()
{
    if (!FOwner || !GetPurePt(FStartIndex) || !GetPurePt(FEndIndex))
        return;
    // Copied by value because the writable GetPurePt below may replace a shared list, and a
    // pointer taken before would still look into the old one.
    const TPointF a = GetPurePt(FStartIndex)->PurePt;
    TBezierCurvePoint* b = FOwner->GetPurePt(FEndIndex);
    if (Coincide(a, b->PurePt))
        b->Flag |= bzClosed;
    else
        b->Flag &= ~bzClosed;
}

bool TBezierContour::IteratePts(bool UseJobSpace, const TBezierAddCubicSegProc& OnAddBzrSeg,
                                const TBezierAddLineSegProc& OnAddLineSeg, const TBezierStartContourProc& OnStartCurr,
                                const TBezierCloseContourProc& OnCloseCurr, bool AutoClose)
{
    // Both segment callbacks are required, the start and close ones are optional.
    if (!FOwner || !OnAddBzrSeg || !OnAddLineSeg)
        return false;
    auto map = [this, UseJobSpace](const TBezierCurvePoint& p) {
        return UseJobSpace ? PosVecToPt(FOwner->FJTM, p.PurePt) : p.PurePt;
    };
    return ForEachSegment(
        map, OnAddBzrSeg, OnAddLineSeg,
        [&] {
            if (OnStartCurr)
                OnStartCurr();
        },
        [&] {
            if (OnCloseCurr)
                OnCloseCurr();
        },
        AutoClose);
}

TBounds2D TBezierContour::CalcBounds(bool job, bool& ok)
{
    // Job bounds are built from mapped points, not by mapping the pure box, which under a rotation
    // can come out larger than the curve.
    TBounds2D b = InvalidBounds;
    ok = IteratePts(
        job,
        [&](const TPointF& c0, const TPointF& c1, const TPointF& c2, const TPointF& c3) {
            TCubicBezier z;
            z.Pts[0] = c0;
            z.Pts[1] = c1;
            z.Pts[2] = c2;
            z.Pts[3] = c3;
            // A new record has zero coefficients, so they are derived from the points before the
            // extent is asked for.
            BzrCalcCoeffs(z);
            b = BzrBounds(z, b);
        },
        [&](const TPointF& p1, const TPointF& p2) { b = BoundsAddPt(BoundsAddPt(b, p1), p2); }, nullptr, nullptr,
        false);
    return b;
}

TBounds2D TBezierContour::PureBounds()
{
    // After a failed walk the flag stays false, so the next call computes again.
    if (!FPureBoundsValid) {
        bool ok;
        FPureBounds = CalcBounds(false, ok);
        FPureBoundsValid = ok;
    }
    return FPureBounds;
}

TBounds2D TBezierContour::JobBounds()
{
    if (!FJobBoundsValid) {
        bool ok;
        FJobBounds = CalcBounds(true, ok);
        FJobBoundsValid = ok;
    }
    return FJobBounds;
}

// Gives -1 when the point is out of reach or the contour has fewer than two points, 0 for a miss,
// 1 for inside a solid contour and 2 for on the outline. The walk ends at the first segment that
// is hit; otherwise w is carried from segment to segment and its oddness decides inside.
int32_t TBezierContour::HitTest(const TPointF& PurePt, float Tol)
{
    // The reach is five times Tol, so 0.5 gives 2.5. PureHitTest uses the same factor; a smaller
    // one there would reject points that this test accepts.
    const float r = 5 * Tol;
    if (!PtInBoundsTol(PurePt, PureBounds(), r) || FStartIndex >= FEndIndex || !FOwner)
        return -1;
    const bool closeAll = FOwner->FIsForceClose || FOwner->FIsSolid;
    // An earlier test may have returned midway and left the cursor inside the contour.
    Rewind();
    const TBezierCurvePoint* p = nullptr;
    if (!NextPt(p))
        return 0;
    const TPointF first = p->PurePt;
    TPointF prev = p->PurePt;
    int32_t w = 0;
    TBezierFatLine fl;
    while (NextPt(p)) {
        if (p->Flag & bzFirstPt) {
            prev = p->PurePt;
            continue;
        }
        const TBezierCurvePoint* last = p;
        // Type 2 opens a cubic that starts at prev: its second control point and end node are read
        // in the same step, so the loop does not see them as nodes. A triple that is cut short
        // ends the walk.
        if (p->NodeType() == 2) {
            const TBezierCurvePoint *c = nullptr, *e = nullptr;
            if (!NextPt(c) || !NextPt(e))
                break;
            if (fl.HitTest(prev, p->PurePt, c->PurePt, e->PurePt, PurePt, false, w, r))
                return 2;
            last = e;
        } else if (fl.HitTest(prev, prev, p->PurePt, p->PurePt, PurePt, true, w, r))
            return 2;
        prev = last->PurePt;
        const int32_t F = last->Flag;
        // The closing line is tested when the end node is flagged closed, or when a force-closed
        // or solid curve has run out of points. Without it an open solid contour would lack one
        // edge, and the crossing count could come out with the wrong parity.
        if ((F & bzClosed) || (closeAll && ((F & bzLastPt) || FIPos > FEndIndex))) {
            if (fl.HitTest(prev, prev, first, first, PurePt, true, w, r))
                return 2;
            break;
        }
    }
    if (FOwner->FIsSolid && (w & 1))
        return 1;
    return 0;
}

// Recomputes the marks from geometry in three steps: end marks and node types first, then
// smoothness, which reads the neighbours' types, and last the handles of a loop's final cubic.
void TBezierContour::AutoCalcNodeTangentFlags()
{
    if (FStartIndex >= FEndIndex || !FOwner)
        return;
    for (int32_t i = FStartIndex; i <= FEndIndex; ++i) {
        TBezierCurvePoint* p = FOwner->GetPurePt(i);
        if (!p)
            continue;
        p->Flag &= ~(bzFirstPt | bzLastPt);
        if (i == FStartIndex)
            p->Flag |= bzFirstPt;
        if (i == FEndIndex)
            p->Flag |= bzLastPt;
        // Type 0 stays possible only at the start point; later ones become 1, the type that Lineto
        // writes.
        if (i > FStartIndex && p->NodeType() == 0)
            p->SetNodeType(1);
    }
    const TPosVector& J = FOwner->FJTM;
    for (int32_t i = FStartIndex; i <= FEndIndex; ++i) {
        TBezierCurvePoint* p = FOwner->GetPurePt(i);
        if (!p)
            continue;
        p->Flag &= ~bzLoopHandle;
        if (p->NodeType() > 1)
            continue;
        p->Flag &= ~(bzSmooth | bzSymmetric);
        const TBezierCurvePoint *pv = nullptr, *nx = nullptr;
        // The ends of an open contour lack a neighbour and stay unmarked.
        if (!PrevLoopPt(i, pv) || !NextLoopPt(i, nx))
            continue;
        const TPointF node = PosVecToPt(J, p->PurePt), a0 = PosVecToPt(J, pv->PurePt), b0 = PosVecToPt(J, nx->PurePt);
        const float a = PtDistSqr(node, a0), b = PtDistSqr(node, b0);
        double best = 0.01;
        float t, x, y;
        // A neighbour closer than 0.1 gives no usable direction; otherwise the node has to lie
        // near the straight line between its neighbours. With control points at (-3, 0) and (3, 0)
        // around (0, 0) both squared distances are 9, which gives bzSymmetric; moving the second
        // to (5, 0) gives 9 and 25, hence bzSmooth. Lengths are taken in job space because an
        // uneven frame changes their ratio.
        if (a >= 0.01f && b >= 0.01f && SegNearestUpdate(a0, b0, node, best, t, x, y)) {
            if (pv->IsNodeBzCpt() && nx->IsNodeBzCpt())
                p->Flag |= IsSameSingle(a, b) ? bzSymmetric : bzSmooth;
            else
                p->Flag |= bzSmooth;
        }
    }
    if (IsClosed() && IsLoop()) {
        // Looks at no more than the last three points. When they have types 2, 3, 1, the end node
        // is passed over and both control points are marked; when the last segment is a line, the
        // node before the end stops the walk.
        for (int32_t i = FEndIndex; i >= FEndIndex - 2 && i > FStartIndex; --i) {
            TBezierCurvePoint* p = FOwner->GetPurePt(i);
            if (!p)
                break;
            const int32_t nt = p->NodeType();
            if (nt == 5 || (i < FEndIndex && nt <= 1))
                break;
            if (nt == 2 || nt == 3)
                p->Flag |= bzLoopHandle;
        }
    }
}

// ---- TBezierCurve -----------------------------------------------------------------------------

void TBezierCurveFree::operator()(TBezierCurve* c) const { TBezierCurve::Free(c); }

TBezierCurve::TBezierCurve() = default;
TBezierCurve::~TBezierCurve() = default;

TBezierCurve* TBezierCurve::Borrow(TBezierCurve* c)
{
    if (c)
        ++c->FRefCount;
    return c;
}

void TBezierCurve::Free(TBezierCurve* c)
{
    if (!c)
        return;
    // The count holds the extra owners: at 0 one owner is left, and its Free takes the count to -1
    // and deletes the curve. So each Borrow needs its own Free.
    if (--c->FRefCount < 0)
        delete c;
}

void TBezierCurve::BeginUpdate()
{
    // Only the outermost call resets the state. With FFirstIndex at -1, a following Lineto starts
    // a new contour even if the curve already has points.
    if (FUpdateCount == 0) {
        FFirstIndex = -1;
        FPureBoundsValid = false;
        FJobBoundsValid = false;
    }
    ++FUpdateCount;
}

void TBezierCurve::EndUpdate()
{
    // Inner calls of a nested update just count down; the rebuild waits for the outermost. An
    // unmatched call is clamped to zero and still rebuilds.
    if (--FUpdateCount <= 0) {
        FUpdateCount = 0;
        RebuildContours();
    }
}

std::unique_ptr<TBezierContour> TBezierCurve::CreateContour(int32_t aStart, int32_t aEnd)
{
    return std::make_unique<TBezierContour>(this, aStart, aEnd);
}

void TBezierCurve::AddContour(int32_t a, int32_t b)
{
    // RebuildContours relies on this refusal, since it passes -1 as the start when no contour is
    // open.
    if (a < 0 || b < a)
        return;
    FContours.push_back(CreateContour(a, b));
}

void TBezierCurve::RebuildContours()
{
    // The contour objects are destroyed here, so a pointer obtained from GetContour must not be
    // kept across an EndUpdate.
    FContours.clear();
    FPureBoundsValid = false;
    FJobBoundsValid = false;
    FFirstIndex = -1;
    const int32_t n = PtCount();
    if (n == 0)
        return;
    int32_t start = 0;
    // Point 0 starts a contour whatever its flags. With the marks first, none, last, first, last
    // on points 0 to 4, i = 2 adds 0..2, i = 3 has its range from -1 refused and sets start to 3,
    // and i = 4 adds 3..4. Points between a last mark and the next first mark join no contour, and
    // a list of one point gives none.
    for (int32_t i = 1; i < n; ++i) {
        const int32_t F = (*FPoints)[size_t(i)].Flag;
        if ((F & bzLastPt) || i == n - 1) {
            AddContour(start, i);
            start = -1;
        }
        if (F & bzFirstPt) {
            AddContour(start, i - 1);
            start = i;
        }
    }
}

void TBezierCurve::AddPurePt(const TPointF& Pt, int32_t Flag)
{
    // The contours are left as they are: a new point belongs to none of them until the next
    // rebuild.
    OwnPoints().emplace_back(Pt, Flag);
    FPureBoundsValid = false;
    FJobBoundsValid = false;
}

void TBezierCurve::AddJobPt(const TPointF& Pt, int32_t Flag) { AddPurePt(PosVecToPt(InvJTM(), Pt), Flag); }

TPointF TBezierCurve::ToPure(const TPointF& Pt, bool JobSpace) const
{
    return JobSpace ? PosVecToPt(InvJTM(), Pt) : Pt;
}

bool TBezierCurve::CoincidesWithLast(const TPointF& p) const
{
    return PtCount() > 0 && Coincide(p, FPoints->back().PurePt);
}

void TBezierCurve::MoveTo(const TPointF& Pt, bool JobSpace)
{
    // Ends the previous contour by its flag, so that the rebuild separates the two.
    if (PtCount() > 0)
        OwnPoints().back().Flag |= bzLastPt;
    AddPurePt(ToPure(Pt, JobSpace), bzFirstPt);
    FFirstIndex = PtCount() - 1;
}

void TBezierCurve::Lineto(const TPointF& Pt, bool JobSpace)
{
    if (FFirstIndex < 0) {
        MoveTo(Pt, JobSpace);
        return;
    }
    const TPointF p = ToPure(Pt, JobSpace);
    // Skips a point that would make a segment of practically no length.
    if (CoincidesWithLast(p))
        return;
    AddPurePt(p, 1);
}

void TBezierCurve::Lineto(const TPointF& Pt1, const TPointF& Pt2, bool JobSpace)
{
    // Taken before any point is added: either may be a point of this curve, which then moves.
    const TPointF a = Pt1, b = Pt2;
    // A line that does not begin where the path ends opens a new contour instead of being joined
    // to it.
    if (!CoincidesWithLast(ToPure(a, JobSpace)))
        MoveTo(a, JobSpace);
    Lineto(b, JobSpace);
}

void TBezierCurve::CloseCurrent(bool AutoClose)
{
    if (PtCount() == 0)
        return;
    TBezierCurvePoint* last = &OwnPoints().back();
    // Without AutoClose just the flag is set. With it, an end away from the start gets a closing
    // node: (0, 0), (1, 0), (1, 1) receives a fourth point (0, 0) of type 1 flagged closed, while
    // a path already back at (0, 0) is only flagged. A lone start point is left alone.
    if (!AutoClose)
        last->Flag |= bzClosed;
    else if (FFirstIndex >= 0 && FFirstIndex < PtCount() - 1) {
        const TPointF f = (*FPoints)[size_t(FFirstIndex)].PurePt;
        if (Coincide(last->PurePt, f))
            last->Flag |= bzClosed;
        else
            AddPurePt(f, 1 | bzClosed);
    }
    // No contour is open any more, so the next Lineto acts as a MoveTo.
    FFirstIndex = -1;
}

void TBezierCurve::ClearAll()
{
    FContours.clear();
    FPoints.reset();
    // nothing is left to bound or to close
    FPureBoundsValid = false;
    FJobBoundsValid = false;
    FFirstIndex = -1;
}

void TBezierCurve::SetJTM(const TPosVector& Value)
{
    FJTM = Value;
    FJTMSet = true;
    // Points are stored in pure space, so a new frame leaves the pure bounds valid.
    FJobBoundsValid = false;
    for (auto& c : FContours)
        c->InvalidateBounds(false, true);
}

TBezierCurvePoint* TBezierCurve::GetPurePt(int32_t index)
{
    // Detaches a shared list even if the caller only reads, so use the const overload for reading.
    return index >= 0 && index < PtCount() ? &OwnPoints()[size_t(index)] : nullptr;
}

const TBezierCurvePoint* TBezierCurve::GetPurePt(int32_t index) const
{
    return index >= 0 && index < PtCount() ? &(*FPoints)[size_t(index)] : nullptr;
}

TBezierCurvePointList& TBezierCurve::OwnPoints()
{
    // Copy on write: a list held by another curve too is duplicated before it is handed out for
    // changes. Pointers and references taken earlier then still refer to the other curve's list,
    // so fetch them again after this call.
    if (!FPoints)
        FPoints = std::make_shared<TBezierCurvePointList>();
    else if (FPoints.use_count() > 1)
        FPoints = std::make_shared<TBezierCurvePointList>(*FPoints);
    return *FPoints;
}

const TBezierCurvePointList& TBezierCurve::NoPoints()
{
    static const TBezierCurvePointList none;
    return none;
}

bool TBezierCurve::GetJobPt(int32_t index, TPointF& JPt, int32_t& Flags) const
{
    const TBezierCurvePoint* p = GetPurePt(index);
    if (!p)
        return false;
    JPt = PosVecToPt(FJTM, p->PurePt);
    Flags = p->Flag;
    return true;
}

TBezierContour* TBezierCurve::GetContour(int32_t index) const
{
    return index >= 0 && index < ContourCount() ? FContours[size_t(index)].get() : nullptr;
}

void TBezierCurve::InvalidateBounds()
{
    FPureBoundsValid = false;
    FJobBoundsValid = false;
    for (auto& c : FContours)
        c->InvalidateBounds(true, true);
}

bool TBezierCurve::IsValid() const { return ContourCount() > 0 && PtCount() > 1; }

bool TBezierCurve::IsClosed() const
{
    // Fewer than three points count as open even when closing is forced.
    if (PtCount() < 3)
        return false;
    if (FIsForceClose)
        return true;
    for (const auto& c : FContours)
        if (c->IsClosed() || c->IsLoop())
            return true;
    return false;
}

void TBezierCurve::SaveToStream(TStream* MS) const
{
    // An empty curve writes nothing, not even a zero count, so the caller has to know that no
    // record follows.
    if (!MS || PtCount() == 0)
        return;
    // The record is a count, six frame floats, two flag bytes and 12 bytes per point, so three
    // points take 4 + 24 + 2 + 36 = 66 bytes. LoadFromStream reads in this order; change both
    // together.
    MS->WriteI32(PtCount());
    for (float v :
         {FJTM.OriginPt.X, FJTM.OriginPt.Y, FJTM.WidthVec.X, FJTM.WidthVec.Y, FJTM.HeightVec.X, FJTM.HeightVec.Y})
        MS->WriteF32(v);
    MS->WriteU8(FIsForceClose ? 1 : 0);
    MS->WriteU8(FIsSolid ? 1 : 0);
    for (const auto& p : Points()) {
        MS->WriteF32(p.PurePt.X);
        MS->WriteF32(p.PurePt.Y);
        MS->WriteI32(p.Flag);
    }
}

bool TBezierCurve::LoadFromStream(TStream* MS)
{
    if (!MS)
        return false;
    // The whole record is read and checked before the curve changes: a damaged one leaves it as it
    // was. Values that are not finite are refused here, before any engine converts them.
    int32_t n = 0;
    float f[6];
    uint8_t fc = 0, solid = 0;
    // A failure from here on leaves the curve alone, but the stream stays where reading stopped.
    if (!MS->TryReadI32(n))
        return false;
    for (float& v : f)
        if (!MS->TryReadF32(v) || !std::isfinite(v))
            return false;
    if (!MS->TryReadU8(fc) || !MS->TryReadU8(solid))
        return false;
    // Outside input: the count must be sane and fit the bytes left (64-bit product).
    if (n < 0 || int64_t(n) * 12 > MS->Remaining())
        return false;
    std::vector<std::pair<TPointF, int32_t>> pts;
    pts.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        float x, y;
        int32_t flag;
        if (!MS->TryReadF32(x) || !MS->TryReadF32(y) || !MS->TryReadI32(flag))
            return false;
        if (!std::isfinite(x) || !std::isfinite(y))
            return false;
        pts.emplace_back(TPointF(x, y), flag);
    }
    // Finite points through a finite frame can still leave the float range.
    const TPosVector jtm{{f[0], f[1]}, {f[2], f[3]}, {f[4], f[5]}};
    for (const auto& pf : pts) {
        const TPointF j = PosVecToPt(jtm, pf.first);
        if (!std::isfinite(j.X) || !std::isfinite(j.Y))
            return false;
    }
    // From here the curve changes. The frame and both flags are replaced, while the points are
    // appended to those already present.
    SetJTM(jtm);
    FIsForceClose = fc != 0;
    FIsSolid = solid != 0;
    OwnPoints().reserve(size_t(PtCount()) + pts.size());
    for (const auto& [pt, flag] : pts)
        AddPurePt(pt, flag);
    FPureBoundsValid = false;
    FJobBoundsValid = false;
    RebuildContours();
    return true;
}

TBezierCurvePtr TBezierCurve::LoadBezierFromStream(TStream* MS)
{
    TBezierCurvePtr c = NewBezierCurve();
    try {
        if (c->LoadFromStream(MS))
            return c;
    } catch (const Exception&) {
    }
    return nullptr;
}

bool TBezierCurve::IteratePts(bool UseJobSpace, const TBezierAddCubicSegProc& OnAddBzrSeg,
                              const TBezierAddLineSegProc& OnAddLineSeg, const TBezierStartContourProc& OnStartCurr,
                              const TBezierCloseContourProc& OnCloseCurr)
{
    // Solid curves are closed for the callbacks as well, since a filled shape needs a complete
    // outline.
    const bool autoClose = FIsForceClose || FIsSolid;
    for (auto& c : FContours)
        c->IteratePts(UseJobSpace, OnAddBzrSeg, OnAddLineSeg, OnStartCurr, OnCloseCurr, autoClose);
    return true;
}

TBounds2D TBezierCurve::PureBounds()
{
    if (!FPureBoundsValid) {
        TBounds2D b = InvalidBounds;
        for (auto& c : FContours)
            b = BoundsUnion(b, c->PureBounds());
        FPureBounds = b;
        FPureBoundsValid = true;
    }
    return FPureBounds;
}

TBounds2D TBezierCurve::JobBounds()
{
    if (!FJobBoundsValid) {
        TBounds2D b = InvalidBounds;
        for (auto& c : FContours)
            b = BoundsUnion(b, c->JobBounds());
        FJobBounds = b;
        FJobBoundsValid = true;
    }
    return FJobBounds;
}

int32_t TBezierCurve::PureHitTest(const TPointF& PurePt, float Tol)
{
    if (FContours.empty() || !PtInBoundsTol(PurePt, PureBounds(), 5 * Tol))
        return -1;
    int32_t r = 0;
    // Starting from 0, the maximum lets an outline hit (2) win over inside (1) and turns a
    // contour's own -1 into a plain miss.
    for (auto& c : FContours)
        r = std::max(r, c->HitTest(PurePt, Tol));
    return r;
}

int32_t TBezierCurve::JobHitTest(const TPointF& JobPt, float JobTol)
{
    IMatrix M = PosVecToMatrixObj(FJTM);
    // PureHitTest measures in pure units, so the tolerance is converted along with the point.
    const float tol = JobTol * M->GetInvScale();
    return PureHitTest(M->InvtoPt(JobPt), tol);
}

void TBezierCurve::TransformPurePts(const IMatrix& TM)
{
    if (!TM)
        return;
    for (auto& p : OwnPoints())
        p.PurePt = TM->toPt(p.PurePt);
    InvalidateBounds();
}

void TBezierCurve::Normalize()
{
    const TPosVector& J = FJTM;
    const bool identity = J.OriginPt.X == 0 && J.OriginPt.Y == 0 && J.WidthVec.X == 1 && J.WidthVec.Y == 0 &&
                          J.HeightVec.X == 0 && J.HeightVec.Y == 1;
    if (identity)
        return;
    // Moves the frame into the points: with an origin of (10, 0) and unit axes, pure (1, 2)
    // becomes (11, 2). The points must be mapped before FJTM is reset, or their job positions
    // would be lost.
    TransformPurePts(PosVecToMatrixObj(FJTM));
    FJTM = IdentityPosVector;
    FJTMSet = false;
    InvalidateBounds();
}

TBezierCurvePointList TBezierCurve::ClonePts() const
{
    return Points();
}

void TBezierCurve::CopyInto(TBezierCurve& dst) const
{
    dst.FJTM = FJTM;
    dst.FJTMSet = FJTMSet;
    dst.BeginUpdate();
    dst.FContours.clear();
    // Shares the list instead of copying it; OwnPoints separates the curves at the first change.
    // The contours cannot be shared because they point to their owner, so EndUpdate builds new
    // ones for dst.
    dst.FPoints = FPoints;
    dst.EndUpdate();
    dst.FIsForceClose = FIsForceClose;
    dst.FIsSolid = FIsSolid;
    // Copied after EndUpdate, whose rebuild clears the bounds flags and FFirstIndex. The latter
    // lets the copy go on drawing the contour that was open.
    dst.FPureBoundsValid = FPureBoundsValid;
    dst.FJobBoundsValid = FJobBoundsValid;
    dst.FPureBounds = FPureBounds;
    dst.FJobBounds = FJobBounds;
    dst.FIsWinding = FIsWinding;
    dst.FFirstIndex = FFirstIndex;
}

TBezierCurvePtr TBezierCurve::Clone() const
{
    TBezierCurvePtr c = NewBezierCurve();
    CopyInto(*c);
    return c;
}

void TBezierCurve::CloneTo(TBezierCurve* Dst) const
{
    if (!Dst || Dst == this)
        return;
    CopyInto(*Dst);
    Dst->FColor = FColor;
}

bool TBezierCurve::EqualTo(const TBezierCurve* Bz2, bool IncludeJobSpace) const
{
    if (!Bz2 || typeid(*this) != typeid(*Bz2) || PtCount() != Bz2->PtCount())
        return false;
    if (std::memcmp(&FPureBounds, &Bz2->FPureBounds, sizeof(TBounds2D)) != 0)
        return false;
    if (FIsForceClose != Bz2->FIsForceClose || FIsSolid != Bz2->FIsSolid || FIsWinding != Bz2->FIsWinding)
        return false;
    if (IncludeJobSpace && std::memcmp(&FJTM, &Bz2->FJTM, sizeof(TPosVector)) != 0)
        return false;
    // Curves that still share one list need no point by point comparison.
    if (SharesPointsWith(*Bz2))
        return true;
    const TBezierCurvePointList &A = Points(), &B = Bz2->Points();
    for (size_t i = 0; i < A.size(); ++i) {
        const TBezierCurvePoint &a = A[i], &b = B[i];
        if (a.Flag != b.Flag || !(a.PurePt.X == b.PurePt.X) || !(a.PurePt.Y == b.PurePt.Y))
            return false;
    }
    return true;
}

// ---- TBezierNodeCurve -------------------------------------------------------------------------

void TBezierNodeCurve::BezierTo(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Pt3, bool JobSpace)
{
    // Taken before any point is added: any may be a point of this curve, which then moves.
    const TPointF c1 = ToPure(Pt1, JobSpace), c2 = ToPure(Pt2, JobSpace), c3 = ToPure(Pt3, JobSpace);
    // The types 2, 3, 1 form the triple that HitTest reads as one cubic. The points are added even
    // when they coincide, since dropping one would break the triple. The start is the point
    // already at the end of the list.
    AddPurePt(c1, 2);
    AddPurePt(c2, 3);
    AddPurePt(c3, 1);
}

void TBezierNodeCurve::BezierTo(const TPointF& Pt0, const TPointF& Pt1, const TPointF& Pt2, const TPointF& Pt3,
                                bool JobSpace)
{
    const TPointF c0 = Pt0, c1 = Pt1, c2 = Pt2, c3 = Pt3;
    if (!CoincidesWithLast(ToPure(c0, JobSpace)))
        MoveTo(c0, JobSpace);
    BezierTo(c1, c2, c3, JobSpace);
}

TBezierCurvePtr TBezierNodeCurve::Clone() const
{
    // Creates the derived type, so a clone can be drawn on with BezierTo; CloneTo also carries
    // FColor over.
    TBezierCurvePtr c(new TBezierNodeCurve());
    CloneTo(c.get());
    return c;
}

void TBezierNodeCurve::AppendCallbacks(TBezierAddCubicSegProc& bz, TBezierAddLineSegProc& ln, TBezierStartContourProc& st,
                                       TBezierCloseContourProc& cl)
{
    bz = [this](const TPointF& c0, const TPointF& c1, const TPointF& c2, const TPointF& c3) {
        // With no contour open, the start is added explicitly. The four-point BezierTo would skip
        // its MoveTo if c0 happened to coincide with the last point and so glue the new contour to
        // the previous one.
        if (FirstIndex() < 0) {
            MoveTo(c0);
            BezierTo(c1, c2, c3);
        } else
            BezierTo(c0, c1, c2, c3);
    };
    ln = [this](const TPointF& p1, const TPointF& p2) {
        // Same reason as for cubics; here the two-point Lineto would turn p2 into a start point
        // and lose the line.
        if (FirstIndex() < 0) {
            MoveTo(p1);
            Lineto(p2);
        } else
            Lineto(p1, p2);
    };
    st = [this] {
        if (PtCount() > 0) {
            GetPurePt(PtCount() - 1)->Flag |= bzLastPt;
            ForgetOpenContour();
        }
    };
    cl = [this] {
        if (PtCount() > 0)
            GetPurePt(PtCount() - 1)->Flag |= bzClosed;
    };
}

void TBezierNodeCurve::AppendBezierCurve(TBezierCurve* aSrc)
{
    if (!aSrc)
        return;
    if (aSrc == this) {
        // The points move as they are added: append from a copy.
        TBezierCurvePtr copy = Clone();
        AppendBezierCurve(copy.get());
        return;
    }
    TBezierAddCubicSegProc bz;
    TBezierAddLineSegProc ln;
    TBezierStartContourProc st;
    TBezierCloseContourProc cl;
    AppendCallbacks(bz, ln, st, cl);
    BeginUpdate();
    // Pure coordinates are taken over as they are; the source's frame is not applied.
    aSrc->IteratePts(false, bz, ln, st, cl);
    EndUpdate();
}

void TBezierNodeCurve::AppendBezierContour(TBezierContour* aSrcContour)
{
    if (!aSrcContour)
        return;
    if (aSrcContour->Owner() == this) {
        // The points move as they are added: append from a copy.
        TBezierCurvePtr copy = Clone();
        // Finds the same contour in the copy by its position. A contour that is not in this
        // curve's list appends nothing.
        for (int32_t i = 0; i < ContourCount(); ++i)
            if (GetContour(i) == aSrcContour) {
                AppendBezierContour(copy->GetContour(i));
                break;
            }
        return;
    }
    TBezierAddCubicSegProc bz;
    TBezierAddLineSegProc ln;
    TBezierStartContourProc st;
    TBezierCloseContourProc cl;
    AppendCallbacks(bz, ln, st, cl);
    BeginUpdate();
    aSrcContour->IteratePts(false, bz, ln, st, cl, false);
    EndUpdate();
}

TBezierNodeCurvePtr BezierSegsToCurve(const TBezierSegList* Segs, const TPosVector& JTM)
{
    // A null list gives a null result, an empty one a curve without points.
    if (!Segs)
        return nullptr;
    TBezierNodeCurvePtr c = TBezierNodeCurve::New();
    c->BeginUpdate();
    for (size_t i = 0; i < Segs->size(); ++i) {
        const TBezierSeg& s = (*Segs)[i];
        const bool first = i == 0 || s.FIsFirst;
        // A flat segment is stored as a line from A to D. Inside a contour, Lineto to A adds
        // nothing when the path already ends there.
        if (s.IsFlat(0.00001f)) {
            if (first)
                c->MoveTo(s.PtA());
            else
                c->Lineto(s.PtA());
            c->Lineto(s.PtD());
        } else if (first) {
            c->MoveTo(s.PtA());
            c->BezierTo(s.PtB(), s.PtC(), s.PtD());
        } else
            c->BezierTo(s.PtA(), s.PtB(), s.PtC(), s.PtD());
    }
    c->SetJTM(JTM);
    c->EndUpdate();
    return c;
}
