// The geometry curve's meeting points with the rational-quadratic weld engine: pieces as weld
// segments, evaluation, lengths and parameters, reference parameters, crossing ranges, segment
// builders and offset outlines.
#include "curves/GeoCurveClass.h"
#include "curves/QR_Optimize.h"
#include "curves/QRUtils.h"
#include "foundation/geometry/PtMath.h"
#include "weld/qrseg/QRSegClass.h"
#include "weld/qrseg/QRSegUtils.h"
#include "weld/common/WeldReach.h"
#include <algorithm>
#include <cmath>

using qrseg::TQRSegment;
using qrseg::TSegList;

namespace {
using ptmath::Dist;
} // namespace

// --- Pieces as segments ----------------------------------------------------------------------------

std::unique_ptr<TQRSegment> TGeoContour::GetRawSegment(int32_t i) const
{
    // A curve piece is numbered by its control node, a straight piece by its end node. So the node
    // that ends a curve has no piece of its own, and a walk over the node numbers meets a piece
    // once.
    if (IsControl(i)) {
        TPointF a, b, c;
        float w;
        if (!GetRawQR(i, a, b, c, w))
            return nullptr;
        return TQRSegment::CreateQSpline(a, b, c, 0, w);
    }
    // No previous node means nothing leads here. A control node before this one means the stretch
    // up to it belongs to the curve numbered by that control. Both give null, which callers take
    // as "no piece at this number".
    const int32_t p = GetPrevI(i);
    if (p < 0 || IsControl(p))
        return nullptr;
    return TQRSegment::CreateLine(GetNode(p)->Pt, GetNode(i)->Pt, 0);
}

// Numbers pieces as GetRawSegment does, but takes the positions through the owner's job mapping,
// so one T-value names the same place on the raw and on the job contour.
std::unique_ptr<TQRSegment> TGeoContour::GetJobSegment(int32_t i) const
{
    if (IsControl(i)) {
        TPointF a, b, c;
        float w;
        if (!GetJobQR(i, a, b, c, w))
            return nullptr;
        return TQRSegment::CreateQSpline(a, b, c, 0, w);
    }
    const int32_t p = GetPrevI(i);
    if (p < 0 || IsControl(p))
        return nullptr;
    return TQRSegment::CreateLine(FOwner->JobPt(p), FOwner->JobPt(i), 0);
}

// Looks at the first two numbers only, since the first node may have no piece leading to it. Gives
// -1 when neither names a piece.
int32_t TGeoContour::GetStartingTIndex() const
{
    if (GetRawSegment(FStartIndex))
        return FStartIndex;
    if (GetRawSegment(FStartIndex + 1))
        return FStartIndex + 1;
    return -1;
}

// When the contour ends in a curve, the last node names no piece, and the control node just before
// it does.
int32_t TGeoContour::GetEndingTIndex() const
{
    if (GetRawSegment(FEndIndex))
        return FEndIndex;
    if (GetRawSegment(FEndIndex - 1))
        return FEndIndex - 1;
    return -1;
}

namespace {
// The piece index and parameter of a T-value: n clamped to the range, t the unclamped fraction.
void PieceOf(const TGeoContour& k, float TVal, int32_t& i, float& t)
{
    // With nodes 3 to 6, a T-value of 4.25 gives piece 4 at 0.25, and 9.5 gives piece 6 at 0.5.
    // Truncation goes towards zero, so -0.5 leaves a fraction of -0.5, which the clamp raises to
    // 0.
    const int32_t n = int32_t(std::trunc(TVal));
    i = std::max(std::min(n, k.EndIndex()), k.StartIndex());
    t = std::clamp(float(double(TVal) - n), 0.0f, 1.0f);
}
} // namespace

void TGeoContour::RawEvaluate(float TVal, TPointF& pt, TPointF& Gr) const
{
    int32_t i;
    float t;
    PieceOf(*this, TVal, i, t);
    const auto s = GetRawSegment(i);
    // A T-value whose whole part falls on a node without a piece, such as the end node of a curve,
    // yields a zero point and a zero gradient.
    if (!s) {
        pt = Gr = TPointF(0, 0);
        return;
    }
    pt = s->Eval(t);
    Gr = s->EvalGrad(t);
}

void TGeoContour::JobEvaluate(float TVal, TPointF& pt, TPointF& Gr) const
{
    int32_t i;
    float t;
    PieceOf(*this, TVal, i, t);
    const auto s = GetJobSegment(i);
    if (!s) {
        pt = Gr = TPointF(0, 0);
        return;
    }
    pt = s->Eval(t);
    Gr = s->EvalGrad(t);
}

float TGeoContour::JobEvaluateCurvature(float TVal) const
{
    int32_t i;
    float t;
    PieceOf(*this, TVal, i, t);
    const auto s = GetJobSegment(i);
    return s ? s->EvalCurvature(t) : 0.0f;
}

namespace {
// The squares are summed in double and then compared as a float, so a gradient within rounding of
// zero counts as zero too.
bool ZeroGrad(const TPointF& g) { return IsZeroUlps(float(double(g.X) * g.X + double(g.Y) * g.Y)); }
} // namespace

// Collects the pieces in drawing order. It starts at the second node because a straight piece
// looks back to the node before it; the way from the last node to the first is added separately at
// the end.
TQRSegmentList TGeoContour::GetJobQRSegmentList() const
{
    TQRSegmentList L;
    for (int32_t i = FStartIndex + 1; i <= FEndIndex; ++i) {
        if (IsControl(i)) {
            TPointF a, b, c;
            float w;
            if (!GetJobQR(i, a, b, c, w))
                continue;
            auto s = TQRSegment::CreateQSpline(a, b, c, 0, w);
            // A curve whose control point falls on one of its ends has no direction there. It is
            // replaced by the straight line between its ends, so that users of the list find a
            // usable direction at both ends.
            if (ZeroGrad(s->EvalGrad(0)) || ZeroGrad(s->EvalGrad(1)))
                s = TQRSegment::CreateLine(a, c, 0);
            L.push_back(std::move(s));
        } else if (!IsControl(i - 1))
            L.push_back(TQRSegment::CreateLine(FOwner->JobPt(i - 1), FOwner->JobPt(i), 0));
    }
    // The closing line is left out when both end points coincide exactly, which avoids a piece of
    // no length.
    if (IsClosedLine()) {
        const TPointF a = FOwner->JobPt(FEndIndex), b = FOwner->JobPt(FStartIndex);
        if (PtDistSqr(a, b) != 0)
            L.push_back(TQRSegment::CreateLine(a, b, 0));
    }
    return L;
}

// Works like GetJobQRSegmentList on the raw points, except that curves without a direction at an
// end stay curves here.
TQRSegmentList TGeoContour::GetRawQRSegmentList() const
{
    TQRSegmentList L;
    for (int32_t i = FStartIndex + 1; i <= FEndIndex; ++i) {
        if (IsControl(i)) {
            TPointF a, b, c;
            float w;
            if (GetRawQR(i, a, b, c, w))
                L.push_back(TQRSegment::CreateQSpline(a, b, c, 0, w));
        } else if (!IsControl(i - 1))
            L.push_back(TQRSegment::CreateLine(GetNode(i - 1)->Pt, GetNode(i)->Pt, 0));
    }
    if (IsClosedLine()) {
        const TPointF a = GetNode(FEndIndex)->Pt, b = GetNode(FStartIndex)->Pt;
        if (PtDistSqr(a, b) != 0)
            L.push_back(TQRSegment::CreateLine(a, b, 0));
    }
    return L;
}

// --- Lengths and parameters ------------------------------------------------------------------------

float TGeoContour::CalcLengthTo(float Tval) const
{
    double sum = 0;
    for (int32_t i = FStartIndex; i <= FEndIndex; ++i) {
        const auto s = GetJobSegment(i);
        if (!s)
            continue;
        // T1 tells how far Tval lies past the start of piece i. For Tval 4.25, piece 3 gets 1.25
        // and counts whole, while piece 4 gets 0.25 and counts up to that parameter, which ends
        // the sum.
        const double T1 = double(Tval) - i;
        if (T1 >= 1)
            sum += s->GetLength();
        else if (T1 > 0) {
            sum += s->CalcLength(0, float(T1));
            break;
        }
    }
    return float(sum);
}

// The inverse of CalcLengthTo: walks the pieces, using up the target length, until it falls inside
// one. With straight pieces 1 and 2 of lengths 10 and 20, a target of 15 leaves 5 for piece 2 and
// gives 2.25.
float TGeoContour::CalcTValFromLen(float TargetLength) const
{
    float result = float(FStartIndex);
    double acc = 0;
    for (int32_t i = FStartIndex; i <= FEndIndex; ++i) {
        const auto s = GetJobSegment(i);
        if (!s)
            continue;
        const double len = s->GetLength();
        if (double(TargetLength) > acc + len) {
            acc += len;
            // Stands as the answer if no later piece takes up the rest, so a target beyond the
            // total length ends just short of the end of the last piece. In the example above, 40
            // gives 2.999.
            result = float(i + 0.999);
            continue;
        }
        const float rem = float(double(TargetLength) - acc);
        float t;
        // On a line the parameter grows evenly with length, so a division is enough. On a curve it
        // does not, and the length object has to find the parameter.
        if (s->IsLine())
            t = SafeDivS(rem, float(Dist(s->Endpt(), s->StartPt())));
        else {
            TQRLengthObj L(s->StartPt(), s->CurvePt(), s->Endpt(), s->Weight());
            t = L.GetTVal(rem, 0, 1, 1e-8f);
        }
        // The parameter is kept below 1 because i + 1 would name the next number, which may be
        // another piece or none.
        t = IsZeroUlps(t) ? 0.0f : std::min(t, 0.999f);
        return float(i + double(t));
    }
    return result;
}

// Finds where the reference line meets the contour, as a T-value. Of the pieces hit, the one with
// the smallest d2 wins, and on a tie the earlier piece stays.
float TGeoContour::GetTReferenceVal(const TPointF& RefPt0, const TPointF& RefPt1)
{
    float best = 2147483648.0f;
    float result = -1;
    for (int32_t i = FStartIndex; i <= FEndIndex; ++i) {
        const auto s = GetJobSegment(i);
        if (!s)
            continue;
        TPointF P;
        float d2 = 0;
        float t = s->IntersectRayOnce(RefPt0, RefPt1, P, d2);
        if (t >= 0) {
            // Keeps a hit at the very end of a piece from being read as the start of the next
            // number.
            t = std::min(t, 0.9999f);
            if (best > d2) {
                best = d2;
                result = float(i + double(t));
            }
        }
    }
    // If the line misses every piece, the point of the contour nearest to RefPt0 is used. The
    // result is -1 only when that search fails as well.
    if (result < 0) {
        float T, D = 2147483648.0f, Rx, Ry;
        if (NearestPt(RefPt0, T, D, Rx, Ry))
            result = T;
    }
    return result;
}

// An open contour takes its first piece as reference. A closed one takes the place where a
// vertical line through the middle of its bounds meets it, or its first piece if none is found.
float TGeoContour::GetAutoRefTVal(const IMatrix& TM)
{
    float result = float(GetStartingTIndex());
    if (IsClosed()) {
        const TBounds2D B = RawBounds();
        const float cx = float((double(B.Min.X) + B.Max.X) / 2), h = float(double(B.Max.Y) - B.Min.Y);
        // The line reaches one full height beyond the bounds on both sides: for Y from 10 to 30 it
        // runs from -10 to 50.
        TPointF P0(cx, float(double(B.Min.Y) - h)), P1(cx, float(double(B.Max.Y) + h));
        // The line comes from raw bounds while GetTReferenceVal measures job pieces, so a given
        // matrix has to be applied to both ends first.
        if (TM) {
            P0 = TM->toPt(P0);
            P1 = TM->toPt(P1);
        }
        const float r = GetTReferenceVal(P0, P1);
        // Both ways of a hollow contour cross there alike: text reads the way the line was drawn.
        if (r >= 0)
            result = OutwardTVal(r);
    }
    return result;
}

namespace {
// Finds the lowest and highest position at which the contour meets a horizontal or vertical level.
// The two lambdas swap the axes, so one body serves both directions.
bool CrossingRange(TGeoContour& k, float level, bool horizontal, float& lo, float& hi)
{
    // The range starts inside out, so the first position found sets both limits. If nothing is
    // found it stays that way.
    lo = 2147483648.0f;
    hi = -2147483648.0f;
    const TBounds2D B = k.JobBounds();
    const TPointF P0 = horizontal ? TPointF(B.Min.X, level) : TPointF(level, B.Min.Y);
    const TPointF P1 = horizontal ? TPointF(B.Max.X, level) : TPointF(level, B.Max.Y);
    auto across = [&](const TPointF& p) { return horizontal ? p.Y : p.X; };
    auto along = [&](const TPointF& p) { return horizontal ? p.X : p.Y; };
    auto widen = [&](float v) {
        lo = MinS(lo, v);
        hi = MaxS(hi, v);
    };
    for (int32_t i = k.StartIndex(); i <= k.EndIndex(); ++i) {
        const auto s = k.GetJobSegment(i);
        if (!s)
            continue;
        // Piece ends within 0.01 of the level count as meeting it. This also covers pieces lying
        // along the level, for which an intersection need not give a point.
        if (std::fabs(double(across(s->StartPt())) - level) < 0.01)
            widen(along(s->StartPt()));
        if (std::fabs(double(across(s->Endpt())) - level) < 0.01)
            widen(along(s->Endpt()));
        double T1, T2;
        // A curve can cross the level twice, hence two parameters; a negative one marks no
        // crossing.
        if (s->IntersectRay(P0, P1, T1, T2)) {
            if (T1 >= 0)
                widen(along(s->Eval(float(T1))));
            if (T2 >= 0)
                widen(along(s->Eval(float(T2))));
        }
    }
    // The literal rounds to 2147483648 as a float, the very value lo started with, so the test is
    // true only once something has been found.
    return lo < 2147483647.0f;
}
} // namespace

bool TGeoContour::GetHCrossingRange(float, float, float yval, float& minx, float& maxx)
{
    return CrossingRange(*this, yval, true, minx, maxx);
}

bool TGeoContour::GetVCrossingRange(float, float, float Xval, float& miny, float& maxy)
{
    return CrossingRange(*this, Xval, false, miny, maxy);
}

// --- Segment lists and outlines --------------------------------------------------------------------

void TGeoContour::AddToSegList(TSegList* aSegList) const
{
    TQRSegmentList L = GetJobQRSegmentList();
    // Ownership passes to the segment list through release. Closing the contour afterwards keeps
    // the segments of a contour added later from joining this one.
    for (auto& s : L)
        aSegList->AddSegment(s.release());
    aSegList->CloseCurrentContour();
}

std::unique_ptr<TSegList> TGeoContour::GetJobSegList() const
{
    auto S = std::make_unique<TSegList>();
    AddToSegList(S.get());
    S->CloseCurrentContour();
    // Outline and Outline2 read ContourList, so it is rebuilt here once the segments are in.
    S->RebuildContourlist();
    return S;
}

// Offsets the contour in the flattened frame of B and maps the result back. The returned curve is
// empty, not null, when the contour is out of reach or the welder gives nothing.
std::unique_ptr<TGeoCurve> TGeoContour::Outline(float Offset, qrseg::TOutlineStyle OffsetStyle)
{
    const TBounds2D cp = JobBoundsCP();
    if (!WithinWeldReach(cp))
        return std::make_unique<TGeoCurve>(&FOwner->JTM()); // no outline of what no design reaches
    // The frame leaves room for the offset: a box of 100 by 40 with Offset 2 is inflated by 100 +
    // 20 = 120.
    const double grow = std::max(std::fabs(double(BoundsWidth(cp))), std::fabs(double(BoundsHeight(cp)))) +
                        10 * std::fabs(double(Offset));
    const TBounds2D B = BoundsInflate(cp, float(grow));
    // The smallest distance grows with the offset: Offset 2 asks for at least 0.005, unless the
    // owner's own minimum is larger.
    const double md = std::max(double(FOwner->MinDist()), std::fabs(double(Offset)) / 400);
    std::unique_ptr<TSegList> O;
    {
        qrseg::TSegWelder welder;
        welder.SetOffsetStyle(OffsetStyle);
        std::unique_ptr<TSegList> S = GetJobSegList();
        // Flatten changes the scale of the segments and returns the factor, so every distance
        // handed to the welder is multiplied by h. UnFlatten must later get the same B.
        const double h = S->Flatten(B);
        // A closed contour moves by the whole Offset. An open one is offset by half on either
        // side, so Offset 2 gives +1 and -1, a band 2 wide.
        if (IsClosed()) {
            if (!S->ContourList().empty())
                O = welder.OffsetContour(S->ContourList().front().get(), float(Offset * h), float(md * h), true);
        } else
            O = welder.OffsetOpenSegs(S->List(), float(Offset * h / 2), float(-Offset * h / 2), float(md * h), true);
    }
    auto r = std::make_unique<TGeoCurve>(&FOwner->JTM());
    if (!O)
        return r;
    O->UnFlatten(B);
    r->BeginUpdate(1e-4f);
    r->JobAddSeglist(O.get(), false);
    r->EndUpdate();
    return r;
}

// Builds the outline between two offsets of the contour, working in a flattened frame as Outline
// does.
std::unique_ptr<TGeoCurve> TGeoContour::Outline2(float Offset1, float Offset2, qrseg::TOutlineStyle OffsetStyle)
{
    const TBounds2D jb = JobBounds();
    if (!WithinWeldReach(JobBoundsCP()))
        return std::make_unique<TGeoCurve>(&FOwner->JTM()); // no outline of what no design reaches
    const double off = std::max(std::fabs(double(Offset1)), std::fabs(double(Offset2)));
    const double grow = std::max(std::fabs(double(BoundsWidth(jb))), std::fabs(double(BoundsHeight(jb)))) + 10 * off;
    const TBounds2D B = BoundsInflate(jb, float(grow));
    const double md = std::max(double(FOwner->MinDist()), off / 400);
    auto r = std::make_unique<TGeoCurve>(&FOwner->JTM());
    r->BeginUpdate(1e-4f);
    // Ends the update on every way out, exceptions included. It holds a plain pointer because on
    // return r may already have been moved from when this destructor runs; the curve itself then
    // lives on in the result.
    struct TEnd {
        TGeoCurve* c;
        ~TEnd() { c->EndUpdate(); }
    } end{r.get()};
    qrseg::TSegWelder welder;
    welder.SetOffsetStyle(OffsetStyle);
    std::unique_ptr<TSegList> S = GetJobSegList();
    const double h = S->Flatten(B);
    auto add = [&](std::unique_ptr<TSegList> O, bool reverse) {
        if (!O)
            return;
        O->UnFlatten(B);
        r->JobAddSeglist(O.get(), reverse);
    };
    // A closed contour gives two rings, the second added in reverse to set its direction against
    // the first. An open one gives a single band between the two offsets, which are used in full
    // and not halved as in Outline.
    if (IsClosed()) {
        if (!S->ContourList().empty()) {
            qrseg::TSegContour* c = S->ContourList().front().get();
            add(welder.OffsetContour(c, float(Offset1 * h), float(md * h), true), false);
            add(welder.OffsetContour(c, float(Offset2 * h), float(md * h), true), true);
        }
    } else
        add(welder.OffsetOpenSegs(S->List(), float(Offset1 * h), float(Offset2 * h), float(md * h), true), false);
    return r;
}

// --- Segment builders ------------------------------------------------------------------------------

void TGeoCurve::RawAddSeg(const TQRSegment* Seg)
{
    if (!Seg || Seg->IsDegen())
        return;
    if (Seg->IsLine()) {
        // Both ends are given, so a segment need not begin where the one before it stopped.
        RawLineto(Seg->StartPt());
        RawLineto(Seg->Endpt());
    } else
        RawCurveto(Seg->StartPt(), Seg->CurvePt(), Seg->Endpt(), Seg->Weight());
}

void TGeoCurve::JobAddSeg(const TQRSegment* Seg)
{
    if (!Seg || Seg->IsDegen())
        return;
    if (Seg->IsLine()) {
        JobLineto(Seg->StartPt());
        JobLineto(Seg->Endpt());
    } else
        JobCurveto(Seg->StartPt(), Seg->CurvePt(), Seg->Endpt(), Seg->Weight());
}

namespace {
// Serves lists of plain and of owning pointers alike; the two callables decide whether raw or job
// points are written. Entries must not be null.
template <class List, class Line, class Curve>
void AppendSegs(TGeoCurve& g, const List& TL, bool AsNewContour, bool DoClose, Line line, Curve curve)
{
    // Ends whatever contour was being drawn, without closing it, so the new pieces do not run on
    // from it.
    if (AsNewContour)
        g.CloseCurrentContour(false);
    for (const auto& s : TL) {
        // With a weight near 0 the control point hardly pulls, and the curve lies practically on
        // its chord, so it is written as a line.
        if (s->IsLine() || double(s->Weight()) < 0.01) {
            line(s->StartPt());
            line(s->Endpt());
        } else
            curve(s->StartPt(), s->CurvePt(), s->Endpt(), s->Weight());
    }
    // DoClose matters only for a new contour; otherwise the contour is left open for further
    // pieces.
    if (AsNewContour)
        g.CloseCurrentContour(DoClose);
}
} // namespace

// Expands to two arguments, the line and the curve callable, which capture this and so work only
// inside member functions.
#define CV_RAW_FNS                                                                                                     \
    [this](const TPointF& p) { RawLineto(p); },                                                                        \
        [this](const TPointF& a, const TPointF& b, const TPointF& c, float w) { RawCurveto(a, b, c, w); }
#define CV_JOB_FNS                                                                                                     \
    [this](const TPointF& p) { JobLineto(p); },                                                                        \
        [this](const TPointF& a, const TPointF& b, const TPointF& c, float w) { JobCurveto(a, b, c, w); }

void TGeoCurve::RawAppendQRSegList(const std::vector<TQRSegment*>& TL, bool AsNewContour, bool DoClose)
{
    AppendSegs(*this, TL, AsNewContour, DoClose, CV_RAW_FNS);
}

void TGeoCurve::JobAppendQRSegList(const std::vector<TQRSegment*>& TL, bool AsNewContour, bool DoClose)
{
    AppendSegs(*this, TL, AsNewContour, DoClose, CV_JOB_FNS);
}

void TGeoCurve::RawAppendQRSegList(const TQRSegmentList& TL, bool AsNewContour, bool DoClose)
{
    AppendSegs(*this, TL, AsNewContour, DoClose, CV_RAW_FNS);
}

void TGeoCurve::JobAppendQRSegList(const TQRSegmentList& TL, bool AsNewContour, bool DoClose)
{
    AppendSegs(*this, TL, AsNewContour, DoClose, CV_JOB_FNS);
}

#undef CV_RAW_FNS
#undef CV_JOB_FNS

namespace {
// Writes every contour of the list as a closed contour of g, through the given add function.
template <class AddFn>
void AddSegContours(TGeoCurve& g, TSegList* SegList, bool Reverse, AddFn add)
{
    for (const auto& c : SegList->ContourList()) {
        const int32_t n = c->Count();
        if (Reverse) {
            // Reversing takes both steps, the order of the pieces and the direction of each: A to
            // B, B to C becomes C to B, B to A. The copy lives for one turn of the loop, so add
            // must not keep the pointer.
            for (int32_t i = n - 1; i >= 0; --i) {
                const std::unique_ptr<TQRSegment> r = c->GetItem(i)->ReverseCopy();
                add(r.get());
            }
        } else
            for (int32_t i = 0; i < n; ++i)
                add(c->GetItem(i));
        g.CloseCurrentContour(true);
    }
}
} // namespace

void TGeoCurve::RawAddSeglist(TSegList* SegList, bool Reverse)
{
    AddSegContours(*this, SegList, Reverse, [this](const TQRSegment* s) { RawAddSeg(s); });
}

void TGeoCurve::JobAddSeglist(TSegList* SegList, bool Reverse)
{
    AddSegContours(*this, SegList, Reverse, [this](const TQRSegment* s) { JobAddSeg(s); });
}

// --- Whole-curve crossing ranges ---------------------------------------------------------------------

bool TGeoCurve::GetHCrossingRange(float x1, float x2, float yVal, float& MinX, float& MaxX)
{
    // Merges the ranges of the contours. Those that do not meet the level are skipped, and if none
    // does, MinX stays above MaxX and the result is false.
    MinX = 2147483648.0f;
    MaxX = -2147483648.0f;
    bool any = false;
    for (const auto& k : FContourList) {
        float a, b;
        if (k->GetHCrossingRange(x1, x2, yVal, a, b)) {
            MinX = MinS(MinX, a);
            MaxX = MaxS(MaxX, b);
            any = true;
        }
    }
    return any;
}

bool TGeoCurve::GetVCrossingRange(float y1, float y2, float xVal, float& Miny, float& Maxy)
{
    Miny = 2147483648.0f;
    Maxy = -2147483648.0f;
    bool any = false;
    for (const auto& k : FContourList) {
        float a, b;
        if (k->GetVCrossingRange(y1, y2, xVal, a, b)) {
            Miny = MinS(Miny, a);
            Maxy = MaxS(Maxy, b);
            any = true;
        }
    }
    return any;
}
