/*
 * Edits the polylines that are cut: it moves their start points, joins, shifts and lengthens them,
 * allows for the blade offset and splits them into bands; a list type owns many of them and can
 * fill itself from plotter text. A closed contour repeats its start as its last point; closedness
 * is not stored but measured from the two ends, so index n - 2 is the point before the start.
 * Bounds are measured on demand and cached in the contour and again in the list. Splitting works
 * through bit 0 of the points' flags: InsertSplitPts sets the marks, the unmark and jiggle methods
 * clear or move them, and BuildSplitContourList cuts at those left.
 */
#include "cutting/SimpleContour.h"
#include "foundation/geometry/PtMath.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kTenDeg = 0.17453292519943295;
constexpr double kFiveDeg = 0.08726646259971647;
constexpr double kSlack = 1e-6; // radians

using ptmath::f32::Dist;
} // namespace

void TSimpleContour::Clear()
{
    FList.clear();
    FValidBounds = false;
}

// Drops a point exactly equal to the last one, so repeated points do not pile up; a point that
// differs in the last float digit is kept. Methods that build a contour through here rely on this
// to lose zero-length edges.
void TSimpleContour::AddPt(float x, float y)
{
    if (!FList.empty() && FList.back().x == x && FList.back().y == y)
        return;
    FList.emplace_back(x, y);
    FValidBounds = false;
}

// Gives null for an index outside the list. The pointer leads into the vector and holds only until
// points are added or removed.
TSimplePt* TSimpleContour::GetPts(int32_t index)
{
    return index >= 0 && index < Count() ? &FList[size_t(index)] : nullptr;
}

const TSimplePt* TSimpleContour::GetPts(int32_t index) const
{
    return index >= 0 && index < Count() ? &FList[size_t(index)] : nullptr;
}

// Returns null for an empty contour, so callers must test the result. The points pass through
// AddPt with their coordinates only: split marks are not copied and exact repeats collapse, which
// leaves the copied bounds correct.
std::unique_ptr<TSimpleContour> TSimpleContour::Clone() const
{
    if (FList.empty())
        return nullptr;
    auto c = std::make_unique<TSimpleContour>();
    c->FBlockNo = FBlockNo;
    c->FFlag = FFlag;
    c->FToolNo = FToolNo;
    c->FDashArray = FDashArray;
    for (const auto& p : FList)
        c->AddPt(p.x, p.y);
    c->FValidBounds = FValidBounds;
    c->FCachedBounds = FCachedBounds;
    c->FCachedFeedLen = FCachedFeedLen;
    return c;
}

// The limit is on the squared distance: ends closer than about 0.032 count as one point. The two
// ends may therefore differ slightly on a closed contour.
bool TSimpleContour::IsClosed() const { return FList.size() >= 2 && PtDistSqr(FirstPt(), LastPt()) < 0.001; }

// Measured on the first call after a change and then served from the cache. An empty contour
// yields InvalidBounds.
TBounds2D TSimpleContour::Bounds()
{
    if (!FValidBounds) {
        ++BoundsMeasured();
        TBounds2D b = InvalidBounds;
        for (const auto& p : FList)
            b = BoundsAddPt(b, p.Pt());
        FCachedBounds = b;
        FValidBounds = true;
    }
    return FCachedBounds;
}

// One counter per thread, handed out by reference so that a caller can read it or set it back.
uint64_t& TSimpleContour::BoundsMeasured()
{
    static thread_local uint64_t count = 0;
    return count;
}

// The order of the points does not affect the bounds, so the cached ones stay valid.
void TSimpleContour::ReverseDirection() { std::reverse(FList.begin(), FList.end()); }

// Makes point index the start. With A B C D A and index 2 the closing A is taken off, the rest is
// rotated to C D A B, and C is added again to close it. Index 0 and indexes outside the list
// change nothing.
void TSimpleContour::CycleStartPt(int32_t index)
{
    const int32_t n = Count();
    if (index <= 0 || index > n - 1 || n < 2)
        return;
    // First and last are the same place on a closed contour, so their flags are united on the
    // first before the last is removed; otherwise a mark on the closing point would be lost.
    FList.front().Flag |= FList.back().Flag;
    FList.back().Flag = 0;
    if (IsClosed())
        FList.pop_back();
    // Once the closing point is gone, index n - 1 equals the new size; rotating by that amount
    // leaves the order alone, which is right because that point was the start itself.
    std::rotate(FList.begin(), FList.begin() + std::min<size_t>(size_t(index), FList.size()), FList.end());
    FList.emplace_back(FList.front().x, FList.front().y);
}

// Gives what atan2 gives, but answers edges along an axis without calling it; only the others are
// counted as measured. The sign of a zero ey is carried over, since atan2 returns minus zero or
// minus half a turn for it. NaN has to be excluded by name because it also passes the test for not
// being zero.
double EdgeDirection(float ex, float ey)
{
    static const double kHalfTurn = std::atan2(0.0, -1.0), kQuarterTurn = std::atan2(1.0, 0.0);
    if (ey == 0 && ex != 0 && !std::isnan(ex)) // along X
        return std::copysign(ex > 0 ? 0.0 : kHalfTurn, double(ey));
    if (ex == 0 && ey != 0 && !std::isnan(ey)) // along Y
        return ey > 0 ? kQuarterTurn : -kQuarterTurn;
    ++TSimpleContour::DirectionsMeasured();
    return std::atan2(double(ey), double(ex));
}

uint64_t& TSimpleContour::DirectionsMeasured()
{
    static thread_local uint64_t count = 0;
    return count;
}

// Returns the index of the end point of the chosen edge, or -1 for an open contour or one without
// a usable edge. It favours level edges and, among those, ones with a low crosswise coordinate.
// The choice depends on the order of the edges, as each is compared only with the best so far.
int32_t TSimpleContour::GetBestHorizontalStartIndex(bool isXHorizontal) const
{
    const int32_t n = Count();
    if (n < 2 || !IsClosed())
        return -1;
    const double h = isXHorizontal ? 0.0 : std::atan2(1.0, 0.0); // the direction of the horizontal
    auto across = [&](const TPointF& p) { return isXHorizontal ? double(p.Y) : double(p.X); };
    // The walk starts from the point before the closing one, so index 0 stands for the edge that
    // leads into the start.
    TPointF prev = PtAt(n - 2);
    int32_t best = -1;
    double a = 2147483648.0;
    double bestSum = 0;
    // An edge is taken for its angle g (from the horizontal, 0 to 90 degrees) only below a + 10
    // degrees or below 5 degrees. Where its slope shows it steeper than the least such bound by a
    // millionth of a radian (far more than the measured angle errs by: an atan2 and a float), it is
    // not taken and its angle is not measured. The slope's bound is the tangent of that angle,
    // worked out again only when a changes.
    static const double kTanFive = std::tan(kFiveDeg + kSlack);
    double tanTurn = 0; // for a + 10 degrees
    auto slopeBound = [](double angle) {
        return angle + kSlack < M_PI / 2 ? std::tan(angle + kSlack) : std::numeric_limits<double>::infinity();
    };
    for (int32_t i = 0; i < n; ++i) {
        const TPointF cur = PtAt(i);
        // A repeated point makes an edge without a direction.
        if (cur == prev)
            continue;
        // The sum is twice the crosswise coordinate of the edge's middle, so a difference of 20 in
        // sums means 10 in position.
        const double sum = across(prev) + across(cur);
        const float ex = cur.X - prev.X, ey = cur.Y - prev.Y;
        if (best >= 0) {
            const bool byTurn = a > kTenDeg || sum < bestSum - 20, byFlat = sum < bestSum;
            // Neither rule can take the edge (once a start within ten degrees of the horizontal is
            // taken, one that does not lie lower), or it is surely too steep for those that can.
            const double bound = std::max(byTurn ? tanTurn : 0.0, byFlat ? kTanFive : 0.0);
            const double rise = std::fabs(double(isXHorizontal ? ey : ex));
            const double run = std::fabs(double(isXHorizontal ? ex : ey));
            // With an infinite bound and a run of 0 the product is NaN and the comparison false,
            // so an upright edge is then measured rather than skipped.
            if ((!byTurn && !byFlat) || rise > bound * run) {
                prev = cur;
                continue;
            }
        }
        double g = std::fabs(TurnBetweenDirections(h, EdgeDirection(ex, ey)));
        // Folds the angle so that the running direction does not matter: an edge at 175 degrees is
        // as level as one at 5.
        if (g > M_PI / 2)
            g = std::fabs(g - M_PI);
        bool take = best < 0;
        // While the best edge is steeper than 10 degrees, a later one may even be up to 10 degrees
        // steeper: after 30 degrees, 35 is taken. Once the best is at 8 degrees, an edge at 15
        // must also have its middle more than 10 lower.
        if (!take && g < a + kTenDeg && (a > kTenDeg || sum < bestSum - 20))
            take = true;
        // Among nearly level edges any lower position wins, however small the difference.
        if (!take && g < kFiveDeg && sum < bestSum)
            take = true;
        if (take) {
            best = i;
            a = g;
            bestSum = sum;
            tanTurn = slopeBound(a + kTenDeg);
        }
        prev = cur;
    }
    return best;
}

// Puts the start in the middle of the chosen edge instead of on a corner. For the square (0,0)
// (10,0) (10,10) (0,10) with X horizontal, the edge ending at index 1 is chosen, (5,0) is inserted
// there and becomes both start and end.
void TSimpleContour::AutoCycelToBestHorizontalStartPos(bool isXHorizontal)
{
    if (!IsClosed())
        return;
    int32_t i = GetBestHorizontalStartIndex(isXHorizontal);
    if (i < 0)
        return;
    // Index 0 means the closing edge. It is addressed by its other end, the last point, so that i
    // - 1 exists and the new point goes between the two.
    if (i == 0)
        i = Count() - 1;
    if (i <= 0)
        return;
    const TSimplePt& a = FList[size_t(i - 1)];
    const TSimplePt& b = FList[size_t(i)];
    TSimplePt mid(float((double(a.x) + b.x) / 2), float((double(a.y) + b.y) / 2));
    FList.insert(FList.begin() + i, mid);
    CycleStartPt(i);
}

// Despite the name no point is removed. A start lying within 0.01 of the middle between its
// neighbours is moved along that line to 0.5 from the point before it: between (0,0) and (10,0) it
// goes from (5,0) to (0.5,0). First and last are set alike to keep the contour closed.
void TSimpleContour::RemoveFirstColinearStartPt()
{
    const int32_t n = Count();
    if (n <= 2 || !IsClosed())
        return;
    const TPointF A = PtAt(n - 2), S = PtAt(0), B = PtAt(1);
    const TPointF M(float((double(A.X) + B.X) / 2), float((double(A.Y) + B.Y) / 2));
    if (PtDistSqr(S, M) > 0.0001)
        return;
    const double len = Dist(A, B);
    // Under a length of 1, a step of 0.5 would go past the middle.
    if (len < 1.0 || len == 0)
        return;
    const float nx = float(A.X + 0.5 * (double(B.X) - A.X) / len);
    const float ny = float(A.Y + 0.5 * (double(B.Y) - A.Y) / len);
    FList.front().x = nx;
    FList.front().y = ny;
    FList.back().x = nx;
    FList.back().y = ny;
}

// The limit is a squared distance. Of a close run the point nearest the end survives: x = 0, 1,
// 1.01, 5 with limit 0.001 becomes 0, 1.01, 5. The first point is kept without being compared with
// its neighbour.
void TSimpleContour::RemoveDuplicatePts(float minDistMM2)
{
    const int32_t n = Count();
    if (n < 2)
        return;
    // Walks back from the last point (the first and last always stay), gathering the points kept
    // at the back (never over a point not yet read), then moves them to the front once: linear
    // time and no memory of its own.
    size_t out = size_t(n) - 1;
    TPointF ref = LastPt();
    for (int32_t i = n - 2; i >= 1; --i) {
        const TPointF p = PtAt(i);
        if (PtDistSqr(p, ref) > minDistMM2) {
            ref = p;
            FList[--out] = FList[size_t(i)];
        }
    }
    FList[--out] = FList.front();
    if (out > 0)
        FList.erase(FList.begin(), FList.begin() + std::ptrdiff_t(out));
}

// Both must be open, with the same tool, block and dash array, and this contour's end must meet
// the other's start. No reversed fit is tried; a caller wanting that has to turn one of them round
// first.
bool TSimpleContour::CanAppend(const TSimpleContour* sc2, float Tol) const
{
    if (!sc2 || FToolNo != sc2->FToolNo || FBlockNo != sc2->FBlockNo)
        return false;
    if (Count() < 2 || sc2->Count() < 2 || IsClosed() || sc2->IsClosed())
        return false;
    if (FDashArray != sc2->FDashArray)
        return false;
    return PtDistSqr(LastPt(), sc2->FirstPt()) <= double(Tol) * Tol;
}

// As a clone, the other contour stays untouched and an identical joining point is added once.
// Otherwise its points move over with their flags, the joining point may occur twice, and sc2 is
// left empty but still belongs to the caller.
void TSimpleContour::AppendContour(TSimpleContour* sc2, bool AsClone)
{
    if (!sc2)
        return;
    if (AsClone) {
        for (const auto& p : sc2->FList)
            AddPt(p.x, p.y);
        return;
    }
    FList.insert(FList.end(), sc2->FList.begin(), sc2->FList.end());
    sc2->FList.clear();
    sc2->FValidBounds = false;
    FValidBounds = false;
}

void TSimpleContour::Offset(float Dx, float Dy)
{
    for (auto& p : FList) {
        p.x += Dx;
        p.y += Dy;
    }
    FValidBounds = false;
}

void TSimpleContour::Transform(const IMatrix& TM)
{
    if (!TM)
        return;
    for (auto& p : FList) {
        const TPointF q = TM->toPt(p.Pt());
        p.x = q.X;
        p.y = q.Y;
    }
    FValidBounds = false;
}

void TSimpleContour::SetFlags(int32_t value)
{
    for (auto& p : FList)
        p.Flag = value;
}

// Top means the smallest y. The first of several equal points wins, and an empty contour gives -1,
// which CycleStartPt ignores.
int32_t TSimpleContour::GetTopIndex() const
{
    int32_t best = -1;
    for (int32_t i = 0; i < Count(); ++i)
        if (best < 0 || FList[size_t(i)].y < FList[size_t(best)].y)
            best = i;
    return best;
}

void TSimpleContour::SetTopmostStartPtIfClosed()
{
    if (IsClosed())
        CycleStartPt(GetTopIndex());
}

void TSimpleContour::SetStartAtSplitPtIfClosed()
{
    if (!IsClosed())
        return;
    for (int32_t i = 0; i < Count(); ++i)
        if (FList[size_t(i)].Flag & 1) {
            CycleStartPt(i);
            // The scan has to end here, because CycleStartPt has reordered the list it runs over.
            return;
        }
}

// On a closed contour the neighbours are taken across the seam, skipping the repeated point: index
// 0 looks back to n - 2 and index n - 1 looks ahead to 1. The ends of an open contour have no turn
// and give 0.
float TSimpleContour::GetPtAngle(int32_t index) const
{
    const int32_t n = Count();
    if (n < 3 || index < 0 || index >= n)
        return 0;
    int32_t ia = index - 1, ic = index + 1;
    if (IsClosed()) {
        if (ia < 0)
            ia = n - 2;
        if (ic > n - 1)
            ic = 1;
    } else if (ia < 0 || ic > n - 1) {
        return 0;
    }
    const TPointF A = PtAt(ia), B = PtAt(index), C = PtAt(ic);
    return AngleBetweenXY(B.X - A.X, B.Y - A.Y, C.X - B.X, C.Y - B.Y);
}

TPointF TSimpleContour::EntryVec() const
{
    if (Count() < 2)
        return TPointF(0, 0);
    const TPointF a = PtAt(0), b = PtAt(1);
    const double len = Dist(a, b);
    if (len == 0)
        return TPointF(0, 0);
    return TPointF(float((double(b.X) - a.X) / len), float((double(b.Y) - a.Y) / len));
}

// Adds up the movement in y only, back and forth: y = 0, 5, 2 gives 8. A cached 0 stands for not
// measured yet.
float TSimpleContour::FeedLen()
{
    if (FCachedFeedLen == 0) {
        double s = 0;
        for (size_t i = 1; i < FList.size(); ++i)
            s += std::fabs(double(FList[i].y) - FList[i - 1].y);
        FCachedFeedLen = float(s);
    }
    return FCachedFeedLen;
}

std::vector<TPointF> TSimpleContour::BuildPoint2DList() const
{
    std::vector<TPointF> r;
    r.reserve(FList.size());
    for (const auto& p : FList)
        r.push_back(p.Pt());
    return r;
}

void TSimpleContour::AddPoint2DPoints(const std::vector<TPointF>& TL)
{
    for (const auto& p : TL)
        AddPt(p);
}

// Moves each point on by BladeOffset in the direction of the edge arriving there. With a positive
// offset, a turn of 30 degrees or more also gets an arc around the corner, from the arriving to
// the leaving direction. A negative offset shifts points backwards and makes no arcs, as its limit
// is a full turn.
std::unique_ptr<TSimpleContour> TSimpleContour::AddBladeComp(const TPointF& ExitVector, float BladeOffset,
                                                             float AlphaSteps) const
{
    if (FList.empty())
        return nullptr;
    if (BladeOffset == 0 || Count() < 2)
        return Clone();
    double limit = 2 * M_PI, factor = 0;
    if (BladeOffset > 0) {
        limit = 0.5235987901687622;
        factor = AlphaSteps != 0 ? 1.0 / (AlphaSteps * M_PI / 180.0) : 0;
    }
    auto c = std::make_unique<TSimpleContour>();
    c->FBlockNo = FBlockNo;
    c->FFlag = FFlag;
    c->FToolNo = FToolNo;
    const int32_t n = Count();
    for (int32_t i = 0; i < n; ++i) {
        const TPointF B = PtAt(i);
        TPointF A, C;
        if (i == 0)
            A = TPointF(2 * B.X - PtAt(1).X, 2 * B.Y - PtAt(1).Y);
        else
            A = PtAt(i - 1);
        if (i == n - 1)
            C = TPointF(B.X + ExitVector.X, B.Y + ExitVector.Y);
        else
            C = PtAt(i + 1);
        const double t = AngleBetweenXY(B.X - A.X, B.Y - A.Y, C.X - B.X, C.Y - B.Y);
        const double lenIn = Dist(A, B);
        double vx = 0, vy = 0;
        if (lenIn > 0) {
            vx = (double(B.X) - A.X) * BladeOffset / lenIn;
            vy = (double(B.Y) - A.Y) * BladeOffset / lenIn;
        }
        if (std::fabs(t) < limit) {
            c->AddPt(float(B.X + vx), float(B.Y + vy));
            continue;
        }
        // At most one step per tenth of a degree, however fine the asked step (and none for a turn
        // that is not a number).
        const double want = std::fabs(t) * factor;
        // With AlphaSteps 10, a turn of 95 degrees wants 9.5 and gets 10 steps of 9.5 degrees,
        // hence 11 points. AlphaSteps 0 gives a single step from the arriving to the leaving
        // direction.
        const int32_t steps = want >= 0 ? int32_t(std::min(want, 1800.0)) + 1 : 1;
        for (int32_t k = 0; k <= steps; ++k) {
            const double r = t * k / steps;
            const double cs = std::cos(r), sn = std::sin(r);
            c->AddPt(float(B.X + vx * cs - vy * sn), float(B.Y + vx * sn + vy * cs));
        }
    }
    return c;
}

// Runs a closed contour on past its end over its own first edges. On a square of side 10, an
// overcut of 12 adds the second corner and then a point 2 along the next edge. An open contour
// comes back as a plain copy, and an overcut longer than the contour ends after one extra round.
std::unique_ptr<TSimpleContour> TSimpleContour::AddOverCut(float OverCutValue) const
{
    if (FList.empty())
        return nullptr;
    auto c = Clone();
    if (!IsClosed() || OverCutValue == 0)
        return c;
    double rest = OverCutValue;
    for (int32_t i = 1; i < Count(); ++i) {
        const TPointF a = PtAt(i - 1), b = PtAt(i);
        const double len = Dist(a, b);
        // A corner within 0.1 of the wanted end is used as it is, which avoids a tiny last edge.
        if (std::fabs(len - rest) <= 0.1) {
            c->AddPt(b);
            break;
        }
        if (len >= rest) {
            const double f = rest / len;
            c->AddPt(float(a.X + (double(b.X) - a.X) * f), float(a.Y + (double(b.Y) - a.Y) * f));
            break;
        }
        c->AddPt(b);
        rest -= len;
    }
    return c;
}

// ---------------------------------------------------------------------------------------------

int32_t TSimpleContourList::MaxTool() const
{
    int32_t m = 0;
    for (const auto& c : FList)
        m = std::max(m, c->ToolNo());
    return m;
}

void TSimpleContourList::Clear()
{
    FList.clear();
    FValidBounds = false;
}

// Takes ownership; a null is ignored, so the list gets no empty slots by this way.
void TSimpleContourList::AddContour(std::unique_ptr<TSimpleContour> c)
{
    if (!c)
        return;
    FList.push_back(std::move(c));
    FValidBounds = false;
}

void TSimpleContourList::AddContours(TSimpleContourVec&& TL)
{
    for (auto& c : TL)
        AddContour(std::move(c));
    TL.clear();
}

// Hands the contour back to the caller; if the result is dropped, the contour is destroyed.
std::unique_ptr<TSimpleContour> TSimpleContourList::DeleteContour(int32_t index)
{
    if (index < 0 || index >= ContourCount())
        return nullptr;
    auto c = std::move(FList[size_t(index)]);
    FList.erase(FList.begin() + index);
    FValidBounds = false;
    return c;
}

TSimpleContour* TSimpleContourList::GetContour(int32_t index) const
{
    return index >= 0 && index < ContourCount() ? FList[size_t(index)].get() : nullptr;
}

std::unique_ptr<TSimpleContourList> TSimpleContourList::Clone() const
{
    auto r = std::make_unique<TSimpleContourList>();
    // Empty contours give no clone and are left out. They add nothing to the bounds, so the cached
    // ones still fit.
    for (const auto& c : FList)
        if (auto k = c->Clone())
            r->FList.push_back(std::move(k));
    r->FBounds = FBounds;
    r->FValidBounds = FValidBounds;
    return r;
}

// Sets the flag of each contour, not the flags of its points, so split marks are not touched.
void TSimpleContourList::SetFlags(int32_t avalue)
{
    for (auto& c : FList)
        c->SetFlag(avalue);
}

// Clears both levels: with only the list's cache cleared, the new union would be built from the
// contours' old bounds.
void TSimpleContourList::InvalidateBounds()
{
    FValidBounds = false;
    for (auto& c : FList)
        c->InvalidateBounds();
}

TBounds2D TSimpleContourList::Bounds()
{
    if (!FValidBounds) {
        TBounds2D b = InvalidBounds;
        for (auto& c : FList)
            if (c->Count() > 0)
                b = BoundsUnion(b, c->Bounds());
        FBounds = b;
        FValidBounds = true;
    }
    return FBounds;
}

void TSimpleContourList::OffsetPltData(float Dx, float Dy)
{
    if (IsZeroUlps(Dx) && IsZeroUlps(Dy))
        return;
    for (auto& c : FList)
        c->Offset(Dx, Dy);
    FValidBounds = false;
}

void TSimpleContourList::Transform(const IMatrix& TM)
{
    if (!TM)
        return;
    for (auto& c : FList)
        c->Transform(TM);
    FValidBounds = false;
}

bool TSimpleContourList::LoadFromPltFile(const QStringList& SL)
{
    // The list's text: every line followed by a line break.
    QByteArray text;
    for (const QString& line : SL)
        text += line.toLatin1() + "\r\n";
    // The loader acts on a command only when a separator follows it, so the line break added above
    // also completes the last one.
    return LoadFromPltFileNew(text, 40);
}

namespace {
// Plain decimal integer with an optional minus sign; false for anything else.
bool ParsePlotterInt(const QByteArray& s, int32_t& v)
{
    if (s.isEmpty())
        return false;
    bool ok = false;
    const int r = s.toInt(&ok, 10);
    // Text such as 12.5 or a number too large for an int fails here, and the caller then skips the
    // whole command.
    if (!ok)
        return false;
    v = int32_t(r);
    return true;
}
} // namespace

// Adds the lines of plotter text to those already in the list. The first number of a pair becomes
// Y and the second X, divided by the units: at 40 units, PU400,800 is the point X 20, Y 10.
// Unknown commands and ones without exactly two integers are passed over. The result tells whether
// the list holds anything at the end, earlier contours included.
bool TSimpleContourList::LoadFromPltFileNew(const QByteArray& src, int32_t PlotterUnits)
{
    if (src.isNull())
        return false;
    if (PlotterUnits == 0)
        PlotterUnits = 40;
    int32_t tool = 0;
    TSimpleContour* cur = nullptr;
    QByteArray token;
    for (const char ch : src) {
        if (ch != '\n' && ch != '\r' && ch != ' ' && ch != ';') {
            token.append(ch);
            continue;
        }
        const QByteArray t = token;
        token.clear();
        if (t == "SP0" || t == "SP1" || t == "SP2") {
            // The new tool applies from the next contour begun; the current one keeps its own.
            tool = t.at(2) - '0';
            continue;
        }
        bool penDown;
        QByteArray rest;
        if (t.startsWith("PU") || t.startsWith("PA")) {
            penDown = false;
            rest = t.mid(2);
        } else if (t.startsWith("PD")) {
            penDown = true;
            rest = t.mid(2);
        } else if (t.startsWith('U')) {
            penDown = false;
            rest = t.mid(1);
        } else if (t.startsWith('D')) {
            penDown = true;
            rest = t.mid(1);
        } else {
            continue;
        }
        const QList<QByteArray> parts = rest.split(',');
        int32_t a = 0, b = 0;
        if (parts.size() != 2 || !ParsePlotterInt(parts[0], a) || !ParsePlotterInt(parts[1], b))
            continue;
        const TPointF p(float(b) / float(PlotterUnits), float(a) / float(PlotterUnits));
        if (!penDown) {
            // Several pen-up moves in a row reuse the contour that has no line yet, so only the
            // last of them sets the starting point.
            if (cur && cur->Count() < 2) {
                cur->Clear();
                cur->SetToolNo(tool);
            } else {
                auto c = std::make_unique<TSimpleContour>();
                c->SetToolNo(tool);
                cur = c.get();
                AddContour(std::move(c));
            }
        } else if (!cur) {
            auto c = std::make_unique<TSimpleContour>();
            c->SetToolNo(tool);
            cur = c.get();
            AddContour(std::move(c));
        }
        cur->AddPt(p);
    }
    std::erase_if(FList, [](const auto& c) { return c->Count() < 2; }); // one pass, however many
    FValidBounds = false;
    return !FList.empty();
}

// --- Splitting into bands ----------------------------------------------------------------------

namespace {
// y compared as integers of 1/400 mm; saturated far out (no band lies there), NaN gives 0.
int64_t SplitY(float y) { return RoundCurrentClamped(double(y) * 400, int64_t(1) << 62); }
} // namespace

// Marks every place where an edge meets the line y = Yval. An end of the edge within Tol is marked
// itself, otherwise a marked point is inserted: from (0,0) to (10,20) with Tol 0.5, the line at 5
// inserts (2.5,5), while the line at 0.1 marks the first end.
void TSimpleContour::InsertSplitPts(float Yval, float Tol)
{
    const int64_t Y = SplitY(Yval);
    bool marked = false;
    // Going backwards keeps the indexes of edges not yet visited valid after an insertion.
    for (int32_t i = Count() - 2; i >= 0; --i) {
        const TSimplePt a = FList[size_t(i)], b = FList[size_t(i + 1)];
        const int64_t y0 = SplitY(a.y), y1 = SplitY(b.y);
        // Edges level within the 1/400 grid, or wholly on one side, are skipped; an edge that only
        // ends on the line counts as meeting it.
        if (y0 == y1 || (y0 < Y && y1 < Y) || (y0 > Y && y1 > Y))
            continue;
        const double dy = double(b.y) - a.y;
        const double t = dy == 0 ? 0 : (double(Yval) - a.y) / dy;
        const TPointF x(float(a.x + (double(b.x) - a.x) * t), float(a.y + dy * t));
        if (t < 0.5 && std::sqrt(PtDistSqr(x, a.Pt())) <= Tol) {
            FList[size_t(i)].Flag |= 1;
        } else if (t >= 0.5 && std::sqrt(PtDistSqr(x, b.Pt())) <= Tol) {
            FList[size_t(i + 1)].Flag |= 1;
        } else {
            TSimplePt p(x.X, x.Y);
            p.Flag = 1;
            FList.insert(FList.begin() + i + 1, p);
        }
        marked = true;
    }
    // The mark of the last point moves to the first, so that the seam of a closed contour is not
    // counted as two cuts.
    if (marked && Count() > 1) {
        FList.front().Flag |= FList.back().Flag;
        FList.back().Flag = 0;
    }
}

// Searches strictly after index, so -1 starts at the beginning and a returned mark can be passed
// back to find the next.
int32_t TSimpleContour::NextSplitPtFrom(int32_t index) const
{
    for (int32_t i = std::max(index + 1, 0); i < Count(); ++i)
        if (FList[size_t(i)].Flag & 1)
            return i;
    return -1;
}

// This is the largest distance in y from the first point, not the full height: y = 5, 8, 1 gives
// 4, not 7.
float TSimpleContour::MeasureSplitHeight(int32_t index1, int32_t index2) const
{
    if (index1 < 0 || index2 >= Count() || index1 > index2)
        return 0;
    double h = 0;
    const double y0 = FList[size_t(index1)].y;
    for (int32_t i = index1 + 1; i <= index2; ++i)
        h = std::max(h, std::fabs(double(FList[size_t(i)].y) - y0));
    return float(h);
}

TBounds2D TSimpleContour::MeasureSplitBounds(int32_t index1, int32_t index2) const
{
    TBounds2D b = InvalidBounds;
    if (index1 < 0 || index2 >= Count() || index1 > index2)
        return b;
    for (int32_t i = index1; i <= index2; ++i)
        b = BoundsAddPt(b, FList[size_t(i)].Pt());
    return b;
}

// Cuts the index range at the marks: 6 points with marks at 2 and 4 give 0-2, 2-4 and 4-5,
// neighbours sharing the marked point. A closed contour is also divided at its start, marked or
// not; SetStartAtSplitPtIfClosed can put the start on a mark beforehand. The spans point into
// FList and must not be used after it changes.
std::optional<TSimpleSpanVec> TSimpleContour::BuildSplitSpanList()
{
    const int32_t n = Count();
    if (n < 2)
        return std::nullopt;
    std::vector<int32_t> marks;
    for (int32_t i = 0; i < n; ++i)
        if (FList[size_t(i)].Flag & 1)
            marks.push_back(i);
    if (marks.empty())
        return std::nullopt;
    // A single cut does not divide a closed contour, so the mark is taken off and no split
    // reported.
    if (IsClosed() && marks.size() == 1) {
        FList[size_t(marks[0])].Flag &= ~1;
        return std::nullopt;
    }
    TSimpleSpanVec spans;
    auto add = [&](int32_t i1, int32_t i2) {
        auto s = std::make_unique<TSimpleSpan>();
        s->i1 = i1;
        s->i2 = i2;
        s->sp1 = &FList[size_t(i1)];
        s->sp2 = &FList[size_t(i2)];
        s->Zone = -1;
        s->Bounds = MeasureSplitBounds(i1, i2);
        spans.push_back(std::move(s));
    };
    if (marks.front() != 0)
        add(0, marks.front());
    for (size_t k = 1; k < marks.size(); ++k)
        add(marks[k - 1], marks[k]);
    if (marks.back() != n - 1)
        add(marks.back(), n - 1);
    return spans;
}

// Without usable marks the whole contour is returned as one piece. Each piece repeats the marked
// point it shares with its neighbour, and pieces that shrink to a single point are dropped.
TSimpleContourVec TSimpleContour::BuildSplitContourList()
{
    TSimpleContourVec result;
    auto piece = [&](int32_t i1, int32_t i2) {
        auto c = std::make_unique<TSimpleContour>();
        c->SetToolNo(FToolNo);
        for (int32_t i = i1; i <= i2; ++i)
            c->AddPt(FList[size_t(i)].x, FList[size_t(i)].y);
        if (c->Count() >= 2)
            result.push_back(std::move(c));
    };
    auto spans = BuildSplitSpanList();
    if (!spans || spans->empty()) {
        if (Count() > 0)
            piece(0, Count() - 1);
        return result;
    }
    for (const auto& s : *spans)
        piece(s->i1, s->i2);
    return result;
}

// Clears marks where the contour touches a line without crossing it: y = 0, 10, 0 loses the mark
// at 10, while 0, 10, 20 keeps it. A neighbour level with the point fits either side.
void TSimpleContour::UnmarkSplitVertexes()
{
    const int32_t n = Count();
    auto extreme = [&](int32_t ia, int32_t ib, int32_t ic) {
        const int64_t a = SplitY(FList[size_t(ia)].y), b = SplitY(FList[size_t(ib)].y), c = SplitY(FList[size_t(ic)].y);
        return (a >= b && c >= b) || (a <= b && c <= b);
    };
    for (int32_t i = 1; i < n - 1; ++i)
        if ((FList[size_t(i)].Flag & 1) && extreme(i - 1, i, i + 1))
            FList[size_t(i)].Flag &= ~1;
    if (n > 2 && IsClosed()) {
        FList.front().Flag |= FList.back().Flag & 1;
        FList.back().Flag &= ~1;
        if ((FList.front().Flag & 1) && extreme(n - 2, 0, 1))
            FList.front().Flag &= ~1;
    }
}

// Removes cuts that are not worth making. Spans lower than minDist are joined to a neighbour, as
// are neighbours in the same zone; with blocksize 100, a span with ends at y 100 and 200 has its
// mean at 150 and lies in zone 2.
void TSimpleContour::UnmarkShallowSplits3(float minDist, float blocksize)
{
    auto spans = BuildSplitSpanList();
    if (!spans || spans->empty())
        return;
    auto& sp = *spans;
    for (auto& s : sp) {
        const double mean = (double(FList[size_t(s->i1)].y) + FList[size_t(s->i2)].y) / 2;
        double zone = blocksize == 0 ? 0 : std::trunc(mean / blocksize);
        // The test is written negated so that NaN enters as well; converting such a value to
        // int32_t would be undefined.
        if (!(std::fabs(zone) < 1e9)) // far out (or NaN): the outermost zone
            zone = zone < 0 ? -1e9 : 1e9;
        s->Zone = int32_t(zone) + 1;
        s->IsSmall = double(s->Bounds.Max.Y) - s->Bounds.Min.Y < minDist;
    }
    auto merge = [&](TSimpleSpan& pred, const TSimpleSpan& s) {
        // A small span has no say about the zone: joined to a larger one it takes that one's zone,
        // and the result is small only if both were.
        if (pred.IsSmall)
            pred.Zone = s.IsSmall ? std::max(pred.Zone, s.Zone) : s.Zone;
        pred.IsSmall = pred.IsSmall && s.IsSmall;
        pred.i2 = s.i2;
        pred.sp2 = s.sp2;
        pred.Bounds = BoundsUnion(pred.Bounds, s.Bounds);
    };
    // Going backwards, the joined span is compared in turn with the one before it, and erasing k
    // leaves the lower indexes valid.
    for (int32_t k = int32_t(sp.size()) - 1; k >= 1; --k) {
        TSimpleSpan& pred = *sp[size_t(k - 1)];
        const TSimpleSpan& s = *sp[size_t(k)];
        if (pred.IsSmall || s.IsSmall || pred.Zone == s.Zone) {
            FList[size_t(s.i1)].Flag &= ~1;
            merge(pred, s);
            sp.erase(sp.begin() + k);
        }
    }
    // On a closed contour the last and first spans meet at the start, a joint the loop above does
    // not compare.
    if (IsClosed() && sp.size() > 1) {
        TSimpleSpan& last = *sp.back();
        TSimpleSpan& first = *sp.front();
        if (last.IsSmall || first.IsSmall || last.Zone == first.Zone) {
            FList.front().Flag &= ~1;
            FList.back().Flag &= ~1;
            sp.erase(sp.begin());
        }
    }
    // With one span left there is nothing to separate, so the marks at its ends go too.
    if (sp.size() == 1) {
        FList[size_t(sp[0]->i1)].Flag &= ~1;
        FList[size_t(sp[0]->i2)].Flag &= ~1;
    }
    if (!FList.empty())
        FList.back().Flag &= ~1;
}

// Looks both ways from index for the sharpest corner whose y stays within maxDist of the starting
// one, and stops at the first point outside. On equal turns the earlier find stays, beginning with
// index itself.
int32_t TSimpleContour::BestJigglePosition(int32_t index, float maxDist) const
{
    const int32_t n = Count();
    if (n < 4 || index < 0 || index >= n)
        return index;
    const bool closed = IsClosed();
    const double y0 = FList[size_t(index)].y;
    int32_t best = index;
    double bestA = std::fabs(GetPtAngle(index));
    for (const int dir : {1, -1}) {
        int32_t i = index;
        // The step count ends the walk on a closed contour started from its last point, an index
        // the wrapping never returns to.
        for (int32_t steps = 0; steps < n; ++steps) {
            i += dir;
            if (closed) {
                if (i > n - 2)
                    i = 0;
                else if (i < 0)
                    i = n - 2;
            } else if (i < 0 || i > n - 1) {
                break;
            }
            if (i == index || std::fabs(double(FList[size_t(i)].y) - y0) > maxDist)
                break;
            const double a = std::fabs(GetPtAngle(i));
            if (a > bestA) {
                best = i;
                bestA = a;
            }
        }
    }
    return best;
}

// Moves each mark to the sharpest corner nearby. All marks are collected and cleared first, so a
// moved one is not picked up again; two that reach the same corner become one. A lone mark on a
// closed contour is not set again.
void TSimpleContour::JiggleSplitPositions(float maxDist)
{
    std::vector<int32_t> marks;
    for (int32_t i = 0; i < Count(); ++i)
        if (FList[size_t(i)].Flag & 1) {
            marks.push_back(i);
            FList[size_t(i)].Flag &= ~1;
        }
    if (!(IsClosed() && marks.size() == 1))
        for (const int32_t m : marks)
            FList[size_t(BestJigglePosition(m, maxDist))].Flag |= 1;
    if (Count() > 1) {
        FList.front().Flag |= FList.back().Flag & 1;
        FList.back().Flag &= ~1;
    }
}
