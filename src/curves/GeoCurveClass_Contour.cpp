// The geometry contour: navigation, pieces, conic views, bounds, lengths, areas and tangent marks.
#include "curves/GeoCurveClass.h"
#include "curves/QR_Optimize.h"
#include "curves/QRUtils.h"
#include "foundation/geometry/PtMath.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {
// Answers questions about one contour, which is an index range into the nodes of its owner curve.
// The range is read as pieces: a control node with its two neighbours is a conic, two adjacent
// non-control nodes are a line, and a closed contour may add a chord from last to first node.
// Cached bounds, lengths and areas are computed on first request from these pieces, in raw and job
// form. They hold until an Invalidate method resets them: the job reset suits a change of frame,
// the full one a change of nodes.
const char* const kGeoCurveClassContourUnit = "QVSrc\\Legacy\\GeoCurveClass";

using ptmath::Dist;
using ptmath::Sub;

// PosVecToPt through the identity frame gives p itself (finite, no negative zero).
inline bool MapsToItself(float v)
{
    // An exponent field of all ones means infinity or NaN, and 0x80000000 is negative zero.
    // Comparing bits is needed because -0 == 0 holds for floats.
    const uint32_t b = std::bit_cast<uint32_t>(v);
    return (b & 0x7F800000u) != 0x7F800000u && b != 0x80000000u;
}
inline bool MapsToItself(const TPointF& p) { return MapsToItself(p.X) && MapsToItself(p.Y); }
} // namespace

TGeoContour::TGeoContour(TGeoCurve* aOwner, int32_t aStartIndex, int32_t aEndIndex)
    : FOwner(aOwner), FStartIndex(aStartIndex), FEndIndex(aEndIndex)
{
    // The loop flag is stored in the start node, so the nodes must already be in the owner when
    // the contour is made. IsClosed asserts that this copy still agrees.
    FIsLooped = (aOwner->FNodes[size_t(aStartIndex)].ct & ctLooped) != 0;
}

// --- Navigation ----------------------------------------------------------------------------------

pCurvept TGeoContour::GetPrevNode(int32_t i) const
{
    // A negative index means there is no neighbour, as before the start of an open contour.
    const int32_t p = GetPrevI(i);
    return p < 0 ? nullptr : GetNode(p);
}

pCurvept TGeoContour::GetNextNode(int32_t i) const
{
    const int32_t n = GetNextI(i);
    return n < 0 ? nullptr : GetNode(n);
}

// Walks forward past nodes marked as tangent to the next one that is not. Gives -1 at the end of
// an open contour or when the walk comes back to i.
int32_t TGeoContour::GetNextPivot(int32_t i) const
{
    if (i < 0)
        return -1;
    int32_t k = GetNextI(i);
    // Without the test against i, a closed contour whose other nodes are all tangent would be
    // circled forever.
    while (k >= 0 && k != i) {
        if (!(GetNode(k)->ct & ctTangent))
            return k;
        k = GetNextI(k);
    }
    return -1;
}

// Mirror image of GetNextPivot, with the same -1 results.
int32_t TGeoContour::GetPrevPivot(int32_t i) const
{
    if (i < 0)
        return -1;
    int32_t k = GetPrevI(i);
    while (k >= 0 && k != i) {
        if (!(GetNode(k)->ct & ctTangent))
            return k;
        k = GetPrevI(k);
    }
    return -1;
}

// Looks up to three nodes to each side. iLt and iRt are set only if the adjacent node is tangent,
// and then iLp and iRp are the nodes beyond it; otherwise the adjacent node itself is iLp or iRp.
void TGeoContour::GetNodeNeighbors(int32_t i, int32_t& iLt, int32_t& iLp, int32_t& iLtp, int32_t& iRt, int32_t& iRp,
                                   int32_t& iRtp) const
{
    // -1 stays in each output whose node does not exist.
    iLt = iLp = iLtp = iRt = iRp = iRtp = -1;
    iLt = GetPrevI(i);
    if (iLt >= 0) {
        if (GetNode(iLt)->ct & ctTangent)
            iLp = GetPrevI(iLt);
        else {
            // The adjacent node is not tangent, so it moves to the iLp slot and the tangent slot
            // becomes empty again.
            iLp = iLt;
            iLt = -1;
        }
        // Behind a control node, iLtp is the node on its far side, which completes that conic.
        if (iLp >= 0 && IsControl(iLp))
            iLtp = GetPrevI(iLp);
    }
    iRt = GetNextI(i);
    if (iRt >= 0) {
        if (GetNode(iRt)->ct & ctTangent)
            iRp = GetNextI(iRt);
        else {
            iRp = iRt;
            iRt = -1;
        }
        if (iRp >= 0 && IsControl(iRp))
            iRtp = GetNextI(iRp);
    }
}

// Tval packs a node index and a curve parameter: 5.25 means index 5 and parameter 0.25. The
// parameter is handed back in Tval, and the result is node 5 if that is a control node, else the
// node before it.
int32_t TGeoContour::DecodeTValue(float& Tval) const
{
    int32_t i = int32_t(std::trunc(Tval));
    float f = float(double(Tval) - std::trunc(double(Tval)));
    // Truncation goes towards zero, so a negative input has a negative fraction: -0.5 gives index
    // 0 and a parameter of 0.
    if (f < 0)
        f = 0;
    else if (f > 1)
        f = 1;
    Tval = f;
    // Only the index is pulled into the contour; the fraction is kept as it was.
    i = std::clamp(i, FStartIndex, FEndIndex);
    return IsControl(i) ? i : GetPrevI(i);
}

// --- Pieces --------------------------------------------------------------------------------------

bool TGeoContour::GetRawQR(int32_t Index, TPointF& Pa, TPointF& Pb, TPointF& Pc, float& w) const
{
    if (!IsControl(Index)) // the assertion's call only where it fails
        Assert(false, kGeoCurveClassContourUnit, 1470);
    // The neighbour lookup may wrap around, so a closed contour ending in a control node has its
    // last conic end at the start node.
    const int32_t p = GetPrevI(Index), n = GetNextI(Index);
    // A control node without both neighbours has no conic. Callers must skip the piece on false,
    // since the outputs then describe no curve.
    if (p < 0 || n < 0) {
        Pa = Pb;
        Pc = Pb;
        w = 0;
        return false;
    }
    Pa = GetNode(p)->Pt;
    Pb = GetNode(Index)->Pt;
    Pc = GetNode(n)->Pt;
    // Nodes hold the weight in encoded form, so it must be decoded before any conic maths.
    w = DecodeNodeWeight(GetNode(Index)->w);
    return true;
}

bool TGeoContour::GetJobQR(int32_t Index, TPointF& Pa, TPointF& Pb, TPointF& Pc, float& w) const
{
    // The frame is affine, so mapping the three points is enough and the weight carries over.
    const bool r = GetRawQR(Index, Pa, Pb, Pc, w);
    Pa = FOwner->PureToJob(Pa);
    Pb = FOwner->PureToJob(Pb);
    Pc = FOwner->PureToJob(Pc);
    return r;
}

namespace {
// One spline per piece; the closing chord as a line when it has a length.
TQRSplineList SplineList(const TGeoContour& c, bool job)
{
    TQRSplineList L;
    const TGeoCurve* o = c.Owner();
    auto pt = [&](int32_t i) { return job ? o->JobPt(i) : o->GetNode(i)->Pt; };
    auto line = [&](const TPointF& a, const TPointF& b) {
        // A line has weight 0 and its start repeated as control point. The flag is what readers
        // must test, not the points.
        auto q = std::make_unique<TQRSpline>(a, a, b, 0);
        q->SetIsLine(true);
        L.push_back(std::move(q));
    };
    // A piece is emitted at its control node or at the second node of a line. For nodes P0, C1,
    // P2, P3, index 1 gives the conic, index 2 is skipped because C1 precedes it, and index 3
    // gives the line P2 to P3.
    for (int32_t i = c.StartIndex() + 1; i <= c.EndIndex(); ++i) {
        if (o->GetNode(i)->ct & ctControl) {
            TPointF a, b, cc;
            float w;
            if (job ? c.GetJobQR(i, a, b, cc, w) : c.GetRawQR(i, a, b, cc, w))
                L.push_back(std::make_unique<TQRSpline>(a, b, cc, w));
        } else if (!(o->GetNode(i - 1)->ct & ctControl))
            line(pt(i - 1), pt(i));
    }
    if (c.IsClosedLine()) {
        const TPointF a = pt(c.EndIndex()), b = pt(c.StartIndex());
        // A contour whose last node repeats the first needs no chord.
        if (PtDistSqr(a, b) != 0)
            line(a, b);
    }
    return L;
}
} // namespace

TQRSplineList TGeoContour::GetRawQRSplineList() const { return SplineList(*this, false); }
TQRSplineList TGeoContour::GetJobQRSplineList() const { return SplineList(*this, true); }

TQRSplineList TGeoContour::GetJobReducedQRSplineList(float MaxErr) const
{
    // Reduction runs on job points, so MaxErr is in job units.
    const TQRSplineList L = GetJobQRSplineList();
    TQRReducer R;
    return R.ReduceFastLn(L, MaxErr);
}

TQRSplineList TGeoContour::GetRawReducedQRSplineList(float MaxErr, bool DoFast) const
{
    const TQRSplineList L = GetRawQRSplineList();
    TQRReducer R;
    // DoFast picks the reduction method; both work on raw points with MaxErr in raw units.
    return DoFast ? R.ReduceFast(L, MaxErr) : R.ReduceQuarters(L, MaxErr);
}

// --- Bounds --------------------------------------------------------------------------------------

void TGeoContour::CalcBounds()
{
    // Starting from InvalidBounds lets the first union or point define the box.
    FRawBounds = FRawBoundsCP = FJobBounds = FJobBoundsCP = InvalidBounds;
    // The identity frame maps a finite point to itself but for -0 (to +0): such points' job bounds
    // are their raw ones.
    const TPosVector& tm = FOwner->JTM();
    // A byte comparison can only miss an identity, for example one holding -0. That merely costs
    // the longer route below.
    const bool identity = std::memcmp(&tm, &IdentityPosVector, sizeof(TPosVector)) == 0;
    for (int32_t i = FStartIndex; i <= FEndIndex; ++i) {
        if (IsControl(i)) {
            TPointF a, b, c;
            float w;
            if (!GetRawQR(i, a, b, c, w))
                continue;
            // rb encloses the curve itself, while the CP box also takes in the control point and
            // so may be larger.
            const TBounds2D rb = QRBounds(a, b, c, w);
            FRawBounds = BoundsUnion(FRawBounds, rb);
            // a is left out because, as the preceding node, it is added on its own turn.
            FRawBoundsCP = BoundsAddPt(BoundsAddPt(FRawBoundsCP, b), c);
            if (identity && MapsToItself(a) && MapsToItself(b) && MapsToItself(c)) {
                FJobBounds = BoundsUnion(FJobBounds, rb);
                FJobBoundsCP = BoundsAddPt(BoundsAddPt(FJobBoundsCP, b), c);
                continue;
            }
            a = FOwner->PureToJob(a);
            b = FOwner->PureToJob(b);
            c = FOwner->PureToJob(c);
            FJobBounds = BoundsUnion(FJobBounds, QRBounds(a, b, c, w));
            FJobBoundsCP = BoundsAddPt(BoundsAddPt(FJobBoundsCP, b), c);
        } else {
            const TPointF p = GetNode(i)->Pt;
            const TPointF j = identity && MapsToItself(p) ? p : FOwner->JobPt(i);
            FRawBounds = BoundsAddPt(FRawBounds, p);
            FRawBoundsCP = BoundsAddPt(FRawBoundsCP, p);
            FJobBounds = BoundsAddPt(FJobBounds, j);
            FJobBoundsCP = BoundsAddPt(FJobBoundsCP, j);
        }
    }
    // The loop fills both sets, so both flags may be raised together.
    FBoundsValid = true;
    FJobBoundsValid = true;
}

// Renews just the job boxes, so after a change of frame the raw ones need no second pass.
void TGeoContour::CalcJobBounds()
{
    FJobBounds = FJobBoundsCP = InvalidBounds;
    for (int32_t i = FStartIndex; i <= FEndIndex; ++i) {
        if (IsControl(i)) {
            TPointF a, b, c;
            float w;
            if (!GetJobQR(i, a, b, c, w))
                continue;
            FJobBounds = BoundsUnion(FJobBounds, QRBounds(a, b, c, w));
            FJobBoundsCP = BoundsAddPt(BoundsAddPt(FJobBoundsCP, b), c);
        } else {
            const TPointF j = FOwner->JobPt(i);
            FJobBounds = BoundsAddPt(FJobBounds, j);
            FJobBoundsCP = BoundsAddPt(FJobBoundsCP, j);
        }
    }
    FJobBoundsValid = true;
}

TBounds2D TGeoContour::RawBounds()
{
    // Computes the job boxes along with the raw ones.
    if (!FBoundsValid)
        CalcBounds();
    return FRawBounds;
}

TBounds2D TGeoContour::RawBoundsCP()
{
    if (!FBoundsValid)
        CalcBounds();
    return FRawBoundsCP;
}

TBounds2D TGeoContour::JobBounds()
{
    // Stale job boxes do not imply stale raw ones, so only the job pass runs.
    if (!FJobBoundsValid)
        CalcJobBounds();
    return FJobBounds;
}

TBounds2D TGeoContour::JobBoundsCP()
{
    if (!FJobBoundsValid)
        CalcJobBounds();
    return FJobBoundsCP;
}

// Bounds under a frame given by the caller; nothing is cached. The points are mapped before the
// boxes are built, because mapping a finished box under rotation would give a looser one. Without
// pieces or points the result is InvalidBounds.
TBounds2D TGeoContour::CalcCustomBounds(const TPosVector& pv) const
{
    TBounds2D B = InvalidBounds;
    for (int32_t i = FStartIndex; i <= FEndIndex; ++i) {
        if (IsControl(i)) {
            TPointF a, b, c;
            float w;
            if (GetRawQR(i, a, b, c, w))
                B = BoundsUnion(B, QRBounds(PosVecToPt(pv, a), PosVecToPt(pv, b), PosVecToPt(pv, c), w));
        } else
            B = BoundsAddPt(B, PosVecToPt(pv, GetNode(i)->Pt));
    }
    return B;
}

// --- Lengths and areas ---------------------------------------------------------------------------

void TGeoContour::CalcLengths()
{
    // Totals are kept in double so that many short pieces do not lose precision. The closing chord
    // is not part of them.
    double raw = 0, job = 0;
    for (int32_t i = FStartIndex + 1; i <= FEndIndex; ++i) {
        if (IsControl(i)) {
            TPointF a, b, c;
            float w;
            if (!GetRawQR(i, a, b, c, w))
                continue;
            raw += QRLengthBetween(a, b, c, 0, 1, w);
            job += QRLengthBetween(FOwner->PureToJob(a), FOwner->PureToJob(b), FOwner->PureToJob(c), 0, 1, w);
        } else if (!IsControl(i - 1)) {
            // A line needs two non-control nodes in a row; the node after a control is the end of
            // a conic already counted.
            raw += Dist(GetNode(i - 1)->Pt, GetNode(i)->Pt);
            job += Dist(FOwner->JobPt(i - 1), FOwner->JobPt(i));
        }
    }
    FRawLength = float(raw);
    FJobLength = float(job);
}

// A negative cached length means not computed yet.
float TGeoContour::RawLength()
{
    if (FRawLength < 0)
        CalcLengths();
    // The chord is added on each call and not stored, so the cached value does not depend on
    // whether the contour is closed.
    if (IsClosedLine())
        return float(double(FRawLength) + Dist(GetNode(FEndIndex)->Pt, GetNode(FStartIndex)->Pt));
    return FRawLength;
}

float TGeoContour::JobLength()
{
    // CalcLengths fills both lengths, so this may also renew the raw one.
    if (FJobLength < 0)
        CalcLengths();
    if (IsClosedLine())
        return float(double(FJobLength) + Dist(FOwner->JobPt(FEndIndex), FOwner->JobPt(FStartIndex)));
    return FJobLength;
}

void TGeoContour::CalcAreas()
{
    double raw = 0, job = 0;
    // Terms of points the frame maps to themselves are the raw ones (see CalcBounds).
    const bool identity = std::memcmp(&FOwner->JTM(), &IdentityPosVector, sizeof(TPosVector)) == 0;
    // Adds the signed term of one straight edge to both totals. Terms of opposite direction
    // cancel, so the sum over a closed outline is its area, with a sign that gives the direction
    // of travel.
    auto lineTerms = [&](int32_t i, int32_t j) {
        const TPointF p = GetNode(i)->Pt, q = GetNode(j)->Pt;
        const float r = PtSignedArea(p, q);
        raw += r;
        job += identity && MapsToItself(p) && MapsToItself(q) ? r : PtSignedArea(FOwner->JobPt(i), FOwner->JobPt(j));
    };
    for (int32_t i = FStartIndex + 1; i <= FEndIndex; ++i) {
        if (IsControl(i)) {
            TPointF a, b, c;
            float w;
            if (!GetRawQR(i, a, b, c, w))
                continue;
            const float r = QRSignedArea(a, b, c, w);
            raw += r;
            job += identity && MapsToItself(a) && MapsToItself(b) && MapsToItself(c)
                       ? r
                       : QRSignedArea(FOwner->PureToJob(a), FOwner->PureToJob(b), FOwner->PureToJob(c), w);
        } else if (!IsControl(i - 1)) {
            lineTerms(i - 1, i);
        }
    }
    // An outline that ends on a non-control node lacks its last edge; without this term the sum
    // would depend on where the origin lies.
    if (IsClosedLine())
        lineTerms(FEndIndex, FStartIndex);
    FRawArea = float(raw);
    FJobArea = float(job);
}

// Zero doubles as the mark for not computed, so a contour whose area really is zero is summed
// again on each call, with the same result.
float TGeoContour::RawArea()
{
    if (FRawArea == 0)
        CalcAreas();
    return FRawArea;
}

float TGeoContour::JobArea()
{
    if (FJobArea == 0)
        CalcAreas();
    return FJobArea;
}

// Closed either through the owner, whose flag covers all its contours, or through the loop flag of
// this one.
bool TGeoContour::IsClosed() const
{
    Assert(((GetNode(FStartIndex)->ct & ctLooped) != 0) == FIsLooped, kGeoCurveClassContourUnit, 1267);
    return FOwner->FClosed || FIsLooped;
}

// True if a straight chord from last to first node completes the outline. With a control node at
// the end, the last conic runs back to the start by itself.
bool TGeoContour::IsClosedLine() const { return IsClosed() && !IsControl(FEndIndex); }

// --- Maintenance ---------------------------------------------------------------------------------

void TGeoContour::InvalidateJobCaches()
{
    // Raw values do not depend on the frame and are kept.
    FJobBoundsValid = false;
    FJobLength = -1;
    FJobArea = 0;
}

// Resets to the marks the getters test: a false flag, -1 for lengths and 0 for areas.
void TGeoContour::InvalidateAllCaches()
{
    FBoundsValid = false;
    FJobBoundsValid = false;
    FRawLength = -1;
    FJobLength = -1;
    FRawArea = 0;
    FJobArea = 0;
}

void TGeoContour::UpdateTangentFlags()
{
    // Squared cosine of 1 degree. Comparing squares saves the roots for the vector lengths.
    constexpr float kCos1Sqr = 0.9996954f;
    // Old marks have to go first, since the loop below only sets them.
    for (int32_t i = FStartIndex; i <= FEndIndex; ++i)
        GetNode(i)->ct &= uint8_t(~ctTangent);
    for (int32_t i = FStartIndex; i <= FEndIndex; ++i) {
        // Tests start from control nodes, so a joint between two straight lines is never marked.
        if (!IsControl(i))
            continue;
        // Compares the direction into node p with the direction from p to the control node. (0,
        // 0), (1, 0), (2, 0.01) bend by 0.57° and mark the middle node; with 0.02 the bend is
        // 1.15° and it stays a corner.
        const int32_t p = GetPrevI(i), pp = p >= 0 ? GetPrevI(p) : -1;
        if (p >= 0 && pp >= 0 &&
            VecsAlignedCos(Sub(GetNode(p)->Pt, GetNode(pp)->Pt), Sub(GetNode(i)->Pt, GetNode(p)->Pt), kCos1Sqr))
            GetNode(p)->ct |= ctTangent;
        // The same test at the far end of the conic. A node between two conics is therefore tested
        // from both sides.
        const int32_t n = GetNextI(i), nn = n >= 0 ? GetNextI(n) : -1;
        if (n >= 0 && nn >= 0 &&
            VecsAlignedCos(Sub(GetNode(n)->Pt, GetNode(i)->Pt), Sub(GetNode(nn)->Pt, GetNode(n)->Pt), kCos1Sqr))
            GetNode(n)->ct |= ctTangent;
    }
}
