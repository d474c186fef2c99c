// The geometry curve model: node record, weight codec, hashes, stored record, update protocol,
// primitive builders, commit and caches.
#include "curves/GeoCurveClass.h"
#include "curves/QRUtils.h"
#include "foundation/geometry/PtMath.h"
#include "platform/Stream.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Keeps a curve as a flat node array in pure coordinates plus a frame that maps it to job
// coordinates, and converts both to and from a stored record. Builder calls between BeginUpdate
// and EndUpdate gather nodes in FAppendList; the outermost EndUpdate moves them to FNodes, cuts
// contours at the start marks, refreshes the tangent flags and, unless told not to, the bounds.
// Nodes from a record skip that path: they are checked, taken over as they are and cut into
// contours. Bounds and node hash are caches, so moving nodes must drop both, while a new frame
// drops just the job-side bounds.
const char* const kGeoCurveClassUnit = "QVSrc\\Legacy\\GeoCurveClass";
using ptmath::Dist2;

// The 12 stored bytes of a node, little-endian.
void NodeBytes(const TCurvePt& n, uint8_t (&b)[12])
{
    uint32_t x, y;
    // The bit patterns are copied and then shifted out low byte first, so the bytes do not depend
    // on the host's byte order. 0.0 and -0.0 give different bytes and so different hashes.
    std::memcpy(&x, &n.Pt.X, 4);
    std::memcpy(&y, &n.Pt.Y, 4);
    for (int k = 0; k < 4; ++k) {
        b[k] = uint8_t(x >> (8 * k));
        b[4 + k] = uint8_t(y >> (8 * k));
    }
    b[8] = n.ct;
    b[9] = uint8_t(n.w & 0xFF);
    b[10] = uint8_t(n.w >> 8);
    b[11] = n.Flag;
}
} // namespace

// --- Weight codec --------------------------------------------------------------------------------

uint16_t EncodeNodeWeight(float w)
{
    // Two linear ranges share the word: weight 1 becomes 0.25, or 16383.75, and stores 16384;
    // weight 6 becomes 0.75, or 49151.25, and stores 49151.
    double v = w;
    if (v <= 2)
        v = v * 0.25;
    else
        v = (v - 2) * 0.0625 + 0.5;
    if (v > 1)
        v = 1;
    const float vs = float(v);
    const double word = std::nearbyint(double(vs) * 65535.0); // halves to even
    // Written as a negated test so that NaN, which fails every comparison, stores 0 along with
    // negative weights.
    if (!(word > 0))
        return 0;
    return uint16_t(word);
}

float DecodeNodeWeight(uint16_t word)
{
    const float x = float(word * (1.0 / 65535));
    // Weight 2 encodes as 32767.5, which rounds to the even 32768. That is just over one half, so
    // it decodes through the upper range as about 2.0001 rather than exactly 2.
    if (x <= 0.5f)
        return float(4.0 * x);
    return float((double(x) - 0.5) * 16 + 2);
}

// --- Hashes --------------------------------------------------------------------------------------

void InitHash(uint32_t& h) { h = 0; }
void InitFNVHash(uint32_t& h) { h = 2166136261u; }

void HashAddInt(uint32_t& h, int32_t v)
{
    // Taking the low byte first gives the same hash as HashAddBuffer over the value's four
    // little-endian bytes.
    const uint32_t u = uint32_t(v);
    for (int k = 0; k < 4; ++k)
        h = (h ^ ((u >> (8 * k)) & 0xFF)) * 16777619u;
}

void HashAddBuffer(uint32_t& h, const void* data, int32_t len)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (int32_t k = 0; k < len; ++k)
        h = (h ^ p[k]) * 16777619u;
}

// --- Stored record -------------------------------------------------------------------------------

bool CheckCurveNodes(const TCurvePtArray& cpa)
{
    // The five kind bits add up to 31, so a larger ct holds an unknown bit. An empty array passes.
    for (const TCurvePt& n : cpa) {
        if (n.ct > 31)
            return false;
        // Non-finite positions make the adaptive subdivisions and length walks run away.
        if (!std::isfinite(n.Pt.X) || !std::isfinite(n.Pt.Y))
            return false;
        // A contour has to begin on the curve: a ct of 5 (control and start) is refused, while 6
        // (tangent and start) is accepted.
        if ((n.ct & ctControl) && (n.ct & (ctStart | ctLooped)))
            return false;
    }
    return true;
}

bool CheckCurveFrame(const TPosVector& pv)
{
    for (const TPointF& p : {pv.OriginPt, pv.WidthVec, pv.HeightVec})
        if (!std::isfinite(p.X) || !std::isfinite(p.Y))
            return false;
    return true;
}

namespace {
// Finite nodes through a finite frame can still leave the float range.
bool CheckCurveJobPoints(const TPosVector& pv, const TCurvePtArray& cpa)
{
    for (const TCurvePt& n : cpa) {
        const TPointF j = PosVecToPt(pv, n.Pt);
        if (!std::isfinite(j.X) || !std::isfinite(j.Y))
            return false;
    }
    return true;
}
} // namespace

void WriteGeoCurveRec(TStream& s, const TGeoCurveRec& GCR, const TCurvePtArray& cpa)
{
    s.WriteU8(GCR.Filled ? 1 : 0);
    s.WriteU8(GCR.Closed ? 1 : 0);
    s.WriteI32(GCR.ColorNo);
    s.WriteI32(GCR.GroupNo);
    s.WriteI32(GCR.Flags);
    WritePosVector(s, GCR.JTM);
    // The count comes from the array being written, not from GCR.NodeCount, so header and nodes
    // agree even when that field is out of date.
    s.WriteI32(int32_t(cpa.size()));
    s.WriteBuffer(GCR.Padding, 32);
    for (const TCurvePt& n : cpa) {
        uint8_t b[12];
        NodeBytes(n, b);
        s.WriteBuffer(b, 12);
    }
}

void ReadGeoCurveRec(TStream& s, TGeoCurveRec& GCR, TCurvePtArray& cpa)
{
    if (s.Remaining() < GeoCurveRecSize)
        throw EReadError(QStringLiteral("Geometry curve record is truncated"));
    // Everything is read into locals and handed over after the last check, so a throw leaves the
    // caller's GCR and cpa unchanged.
    TGeoCurveRec r;
    r.Filled = s.ReadU8() != 0;
    r.Closed = s.ReadU8() != 0;
    r.ColorNo = s.ReadI32();
    r.GroupNo = s.ReadI32();
    r.Flags = s.ReadI32();
    r.JTM = ReadPosVector(s);
    if (!CheckCurveFrame(r.JTM))
        throw EReadError(QStringLiteral("Geometry curve frame is not finite"));
    r.NodeCount = s.ReadI32();
    s.ReadBuffer(r.Padding, 32);
    // The product needs 64 bits: 400,000,000 nodes take 4,800,000,000 bytes, which would wrap in
    // 32. The test also has to come before the array is allocated from the stored count.
    if (r.NodeCount < 0 || int64_t(r.NodeCount) * CurvePtRecSize > s.Remaining())
        throw EReadError(QStringLiteral("Geometry curve node count does not fit the record"));
    TCurvePtArray nodes(size_t(r.NodeCount));
    for (TCurvePt& n : nodes) {
        n.Pt.X = s.ReadF32();
        n.Pt.Y = s.ReadF32();
        n.ct = s.ReadU8();
        n.w = s.ReadU16();
        n.Flag = s.ReadU8();
    }
    if (!CheckCurveNodes(nodes))
        throw EReadError(QStringLiteral("Geometry curve nodes are inconsistent"));
    if (!CheckCurveJobPoints(r.JTM, nodes))
        throw EReadError(QStringLiteral("Geometry curve frame takes a node out of range"));
    GCR = r;
    cpa = std::move(nodes);
}

// --- Construction --------------------------------------------------------------------------------

TGeoCurve::TGeoCurve(const TPosVector* pv)
{
    FTM = pv ? *pv : IdentityPosVector;
    FTMinv = PosVecInverse(FTM);
}

TGeoCurve::~TGeoCurve() = default;

std::unique_ptr<TGeoCurve> TGeoCurve::CreateFromRec(const TGeoCurveRec& GCR, TCurvePtArray cpa)
{
    if (!CheckCurveNodes(cpa))
        throw EReadError(QStringLiteral("Geometry curve nodes are inconsistent"));
    if (!CheckCurveFrame(GCR.JTM))
        throw EReadError(QStringLiteral("Geometry curve frame is not finite"));
    if (!CheckCurveJobPoints(GCR.JTM, cpa))
        throw EReadError(QStringLiteral("Geometry curve frame takes a node out of range"));
    auto c = std::make_unique<TGeoCurve>();
    c->FColorNo = GCR.ColorNo;
    c->FFilled = GCR.Filled;
    c->FClosed = GCR.Closed;
    c->FGroupNo = GCR.GroupNo;
    c->FTempFlag = GCR.Flags;
    c->FNodes = std::move(cpa);
    c->FTM = GCR.JTM;
    c->FTMinv = PosVecInverse(GCR.JTM);
    // The stored kinds already carry the tangent marks.
    c->RebuildContours();
    c->CalcBounds();
    c->FValid = true;
    return c;
}

void TGeoCurve::GetGeoRecData(TGeoCurveRec& GCR, TCurvePtArray& cpa) const
{
    GCR = TGeoCurveRec();
    GCR.Filled = FFilled;
    GCR.Closed = FClosed;
    GCR.ColorNo = FColorNo;
    GCR.GroupNo = FGroupNo;
    GCR.JTM = FTM;
    GCR.Flags = FTempFlag;
    GCR.NodeCount = NodeCount();
    cpa = FNodes;
}

void TGeoCurve::TakeNodes(TCurvePtArray nodes)
{
    FNodes = std::move(nodes);
    FNodeCRC = 0;
    RebuildContours();
    CalcBounds();
    FValid = true;
}

// --- Frame ---------------------------------------------------------------------------------------

void TGeoCurve::SetJTM(const TPosVector& Value)
{
    // An equal frame returns early and keeps the job caches. Otherwise FTM and FTMinv must change
    // together, since the Job builders map points back through the inverse.
    if (PosVecEqual(Value, FTM))
        return;
    FTM = Value;
    FTMinv = PosVecInverse(Value);
    // The nodes are in pure coordinates and do not move, so the raw bounds and the node hash stay
    // valid.
    FJobBoundsValid = false;
    for (auto& c : FContourList)
        c->InvalidateJobCaches();
}

TPointF TGeoCurve::JobPt(int32_t Index) const { return PosVecToPt(FTM, FNodes[size_t(Index)].Pt); }
TPointF TGeoCurve::PureToJob(const TPointF& aPt) const { return PosVecToPt(FTM, aPt); }
TPointF TGeoCurve::JobToPure(const TPointF& aPt) const { return PosVecToPt(FTMinv, aPt); }
float TGeoCurve::PureTol(float JobTol) const { return float(double(JobTol) * PosVecScale(FTMinv)); }

// --- Update protocol -----------------------------------------------------------------------------

void TGeoCurve::BeginUpdate(float PureMinTol)
{
    // Only the outermost call sets the tolerance and empties the pending list; a nested call just
    // counts, and its PureMinTol is ignored.
    if (FUpdateCount == 0) {
        FAppendList.clear();
        FFirstIndex = -1;
        FMinDist = PureMinTol;
        FMinDist2 = float(double(PureMinTol) * PureMinTol);
    }
    ++FUpdateCount;
}

void TGeoCurve::EndUpdate(bool boundsNow)
{
    if (FUpdateCount <= 0)
        return;
    // The open contour is closed before the count drops, because CloseCurrentContour asserts that
    // an update is running.
    if (FUpdateCount == 1)
        CloseCurrentContour(false);
    --FUpdateCount;
    if (FUpdateCount == 0)
        Commit(boundsNow);
}

void TGeoCurve::Commit(bool boundsNow)
{
    // Pending nodes go after the existing ones, so an update adds contours to the curve; call
    // ClearAll first to replace them.
    if (!FAppendList.empty()) {
        FNodes.insert(FNodes.end(), FAppendList.begin(), FAppendList.end());
        FValid = false;
    }
    FAppendList.clear();
    FAppendList.shrink_to_fit();
    FFirstIndex = -1;
    // An update that added nothing to a valid curve ends here and keeps its contours and caches.
    if (FValid)
        return;
    Rebuild(boundsNow);
}

void TGeoCurve::CheckUpdate() const { CV_ASSERT(FUpdateCount > 0, kGeoCurveClassUnit); }

void TGeoCurve::AppendNode(const TPointF& aPt, uint8_t ct, uint16_t w)
{
    TCurvePt n;
    n.Pt = aPt;
    n.ct = ct;
    n.w = w;
    n.Flag = 0;
    FAppendList.push_back(n);
}

void TGeoCurve::RawLineto(const TPointF& aPt)
{
    CheckUpdate();
    if (FFirstIndex < 0) {
        AppendNode(aPt, ctStart, 0);
        FFirstIndex = int32_t(FAppendList.size()) - 1;
    } else {
        // FLP stays put when a point is dropped, so short steps add up: with a tolerance of 1 and
        // points at x = 0, 0.6 and 1.2, the second is dropped and the third kept. A tolerance of 0
        // drops only points whose squared distance is 0.
        if (Dist2(FLP, aPt) <= FMinDist2)
            return;
        AppendNode(aPt, 0, 0);
    }
    FLP = aPt;
}

void TGeoCurve::RawCurveto(const TPointF& aPt1, const TPointF& aPt2, const TPointF& aPt3, float aWeight)
{
    CheckUpdate();
    RawLineto(aPt1);
    // With a zero weight, or a control point within the tolerance of either end, the control node
    // is left out and the piece becomes a straight line.
    if (!IsZeroUlps(aWeight) && Dist2(FLP, aPt2) > FMinDist2 && Dist2(aPt2, aPt3) > FMinDist2)
        AppendNode(aPt2, ctControl, EncodeNodeWeight(aWeight));
    RawLineto(aPt3);
}

void TGeoCurve::RawAddTangent(const TPointF& aPt)
{
    CheckUpdate();
    // Unlike RawLineto this makes no distance test, so a tangent node is stored even on top of the
    // previous point.
    if (FFirstIndex < 0) {
        AppendNode(aPt, ctStart | ctTangent, 0);
        FFirstIndex = int32_t(FAppendList.size()) - 1;
    } else
        AppendNode(aPt, ctTangent, 0);
    FLP = aPt;
}

void TGeoCurve::RawAddCurvePt(const TPointF& aPt, float w)
{
    CheckUpdate();
    // A control point cannot open a contour; an on-curve point must come first.
    CV_ASSERT(FFirstIndex >= 0, kGeoCurveClassUnit);
    // Two control points in a row imply a smooth on-curve node halfway between them: (0, 0) and
    // (4, 2) insert a tangent node at (2, 1). This keeps control nodes added here from being
    // adjacent.
    if (!FAppendList.empty() && (FAppendList.back().ct & ctControl)) {
        // This reference points into FAppendList, which may reallocate on the next append; the
        // midpoint is fully computed before RawAddTangent appends it.
        const TPointF& c = FAppendList.back().Pt;
        RawAddTangent(TPointF(float((double(c.X) + aPt.X) * 0.5), float((double(c.Y) + aPt.Y) * 0.5)));
    }
    AppendNode(aPt, ctControl, EncodeNodeWeight(w));
    FLP = aPt;
}

void TGeoCurve::CloseCurrentContour(bool AutoClose)
{
    CheckUpdate();
    if (FFirstIndex < 0 || FAppendList.empty())
        return;
    FLP = FAppendList.back().Pt;
    TCurvePt& first = FAppendList[size_t(FFirstIndex)];
    first.ct = uint8_t((first.ct & ~ctLooped) | ctStart);
    if (AutoClose) {
        first.ct |= ctLooped;
        const int32_t last = int32_t(FAppendList.size()) - 1;
        // The loop mark already joins the last node to the first, so a last node that repeats the
        // start would add a piece of almost no length. The index test keeps a single-node contour
        // from losing its only node.
        if (last != FFirstIndex && Dist2(FAppendList.back().Pt, first.Pt) <= FMinDist2)
            FAppendList.pop_back();
        FLP = FAppendList[size_t(FFirstIndex)].Pt;
    }
    // With no contour open, the next on-curve point starts a new one, however close it lies to
    // FLP.
    FFirstIndex = -1;
}

void TGeoCurve::JobLineto(const TPointF& aPt) { RawLineto(JobToPure(aPt)); }
void TGeoCurve::JobCurveto(const TPointF& aPt1, const TPointF& aPt2, const TPointF& aPt3, float aWeight)
{
    RawCurveto(JobToPure(aPt1), JobToPure(aPt2), JobToPure(aPt3), aWeight);
}
void TGeoCurve::JobAddTangent(const TPointF& aPt) { RawAddTangent(JobToPure(aPt)); }
void TGeoCurve::JobAddCurvePt(const TPointF& aPt, float w) { RawAddCurvePt(JobToPure(aPt), w); }

void TGeoCurve::ClearAll()
{
    FContourList.clear();
    FNodes.clear();
    // Makes the next Commit rebuild even if no nodes were added. Pending nodes in FAppendList are
    // not touched.
    FValid = false;
}

void TGeoCurve::AppendPendingNodes(const TCurvePtArray& nodes)
{
    CheckUpdate();
    // The nodes keep their own kind bits, so they must carry their own start marks; EndUpdate will
    // not close or mark them.
    FFirstIndex = -1;
    FAppendList.insert(FAppendList.end(), nodes.begin(), nodes.end());
    if (!nodes.empty())
        FLP = nodes.back().Pt;
}

// --- Contours and caches -------------------------------------------------------------------------

void TGeoCurve::RebuildContours()
{
    FContourList.clear();
    const int32_t n = NodeCount();
    int32_t s = 0;
    auto make = [&](int32_t a, int32_t b) {
        // A lone node gets no contour, though it stays in FNodes and still counts in NodeCount and
        // the hash.
        if (b - a + 1 < 2)
            return;
        auto c = std::make_unique<TGeoContour>(this, a, b);
        c->SetContourIndex(int32_t(FContourList.size()));
        FContourList.push_back(std::move(c));
    };
    // Node 0 opens the first contour whatever its marks. With five nodes and a start mark on node
    // 3, i = 3 makes the range 0 to 2 and i = 4 makes 3 to 4.
    for (int32_t i = 1; i < n; ++i) {
        if (FNodes[size_t(i)].ct & ctStart) {
            make(s, i - 1);
            s = i;
        } else if (i == n - 1)
            make(s, i);
    }
}

namespace {
// Each thread has its own count, so no locking is needed.
thread_local int64_t curveBoundsWorkedOut = 0;
} // namespace

int64_t TGeoCurve::BoundsWorkedOut() { return curveBoundsWorkedOut; }

void TGeoCurve::CalcBounds()
{
    ++curveBoundsWorkedOut;
    FBoundsValid = true;
    FJobBoundsValid = true;
    // The unions begin from InvalidBounds, which is also the result for a curve without contours.
    FRawBounds = InvalidBounds;
    FJobBounds = InvalidBounds;
    FRawBoundsCP = InvalidBounds;
    FJobBoundsCP = InvalidBounds;
    for (auto& c : FContourList) {
        FRawBounds = BoundsUnion(FRawBounds, c->RawBounds());
        FJobBounds = BoundsUnion(FJobBounds, c->JobBounds());
        FRawBoundsCP = BoundsUnion(FRawBoundsCP, c->RawBoundsCP());
        FJobBoundsCP = BoundsUnion(FJobBoundsCP, c->JobBoundsCP());
    }
}

void TGeoCurve::InvalidatePts()
{
    // Meant for moved points: contours keep their node ranges and drop their caches. A change in
    // node count or start marks needs Rebuild, which cuts the contours anew.
    FNodeCRC = 0;
    FBoundsValid = false;
    FJobBoundsValid = false;
    for (auto& c : FContourList)
        c->InvalidateAllCaches();
}

void TGeoCurve::Rebuild() { Rebuild(true); }

void TGeoCurve::Rebuild(bool boundsNow)
{
    FNodeCRC = 0;
    FBoundsValid = false;
    FJobBoundsValid = false;
    // This replaces the contour objects, so pointers obtained from GetContour before a rebuild
    // dangle.
    RebuildContours();
    for (auto& c : FContourList)
        c->UpdateTangentFlags();
    // Every reader of the bounds works them out while they are not valid.
    if (boundsNow)
        CalcBounds();
    FValid = true;
}

TBounds2D TGeoCurve::RawBounds()
{
    if (!FBoundsValid)
        CalcBounds();
    return FRawBounds;
}

TBounds2D TGeoCurve::RawBoundsCP()
{
    if (!FBoundsValid)
        CalcBounds();
    return FRawBoundsCP;
}

TBounds2D TGeoCurve::JobBounds()
{
    if (!FJobBoundsValid)
        CalcBounds();
    return FJobBounds;
}

TBounds2D TGeoCurve::JobBoundsCP()
{
    if (!FJobBoundsValid)
        CalcBounds();
    return FJobBoundsCP;
}

TPointF TGeoCurve::JobCenterPt()
{
    const TBounds2D b = JobBounds();
    return TPointF(float((double(b.Min.X) + b.Max.X) * 0.5), float((double(b.Min.Y) + b.Max.Y) * 0.5));
}

float TGeoCurve::JobAreaTotal()
{
    float sum = 0;
    // The running sum is rounded to float after each contour, so the contour order can affect the
    // last digits.
    for (auto& c : FContourList)
        sum = float(double(sum) + c->JobArea());
    return sum;
}

uint32_t TGeoCurve::GetNodeCRC()
{
    // Zero means not worked out yet. A hash that really came to 0 would just be computed again on
    // each call, with the same result.
    if (FNodeCRC != 0)
        return FNodeCRC;
    uint32_t h;
    InitFNVHash(h);
    for (const TCurvePt& n : FNodes) {
        uint8_t b[12];
        NodeBytes(n, b);
        HashAddBuffer(h, b, 12);
    }
    FNodeCRC = h;
    return h;
}
