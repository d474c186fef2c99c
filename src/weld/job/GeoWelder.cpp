// Geometry welder: the job-space front end of the plain-quadratic weld engine.
#include "weld/job/GeoWelder.h"
#include "weld/job/OffsetTolerance.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "curves/QRUtils.h"
#include "weld/common/CoveredRings.h"
#include "weld/common/WeldReach.h"
#include "weld/job/clipper_curve_utils.h"
#include "weld/qseg/StemFreeRings.h"
#include <algorithm>
#include <clipper.hpp>
#include <cmath>

using namespace curveclass;

namespace {
constexpr float kGridTol = 1.0f / 16777216.0f;

struct QuadPiece {
    TPointF A, B, C;
};

// A conic piece as plain quadratics whose middles lie within Tol of the conic (a plain piece as it is).
void SplitToPlainQuads(const TPointF& A, const TPointF& B, const TPointF& C, float w, float Tol, int depth,
                       std::vector<QuadPiece>& out)
{
    if (std::fabs(double(w) - 1.0) < 1e-6 || depth >= 12) {
        out.push_back({A, B, C});
        return;
    }
    const TPointF mc = QREval(A, B, C, 0.5f, w);
    const TPointF mp{float(0.25 * A.X + 0.5 * B.X + 0.25 * C.X), float(0.25 * A.Y + 0.5 * B.Y + 0.25 * C.Y)};
    if (PtDistSqr(mc, mp) <= double(Tol) * Tol) {
        out.push_back({A, B, C});
        return;
    }
    TPointF L1, M, R1;
    float w2;
    QRSplitHalf(A, B, C, w, L1, M, R1, w2);
    SplitToPlainQuads(A, L1, M, w2, Tol, depth + 1, out);
    SplitToPlainQuads(M, R1, C, w2, Tol, depth + 1, out);
}

void AddPieceList(TCurveList* L, const TQRSplineList& TL, bool Reverse, float Tol)
{
    auto addOne = [&](const TQRSpline* q, bool rev) {
        const TPointF a = rev ? q->Ptc() : q->Pta(), c = rev ? q->Pta() : q->Ptc();
        if (q->IsLine()) {
            L->AddLine(a, c, 0);
            return;
        }
        std::vector<QuadPiece> parts;
        SplitToPlainQuads(a, q->Ptb(), c, q->w(), Tol, 0, parts);
        for (const QuadPiece& p : parts)
            L->AddQSpline(p.A, p.B, p.C, kGridTol);
    };
    if (!Reverse) {
        for (const auto& q : TL)
            addOne(q.get(), false);
    } else {
        for (auto it = TL.rbegin(); it != TL.rend(); ++it)
            addOne(it->get(), true);
    }
}

// The zero-count contours of Src copied into Dst, forward or reversed, each closed.
void CopyZeroCountContours(TCurveList* Src, TCurveList* Dst, bool Reverse)
{
    // room for the copies, growing as push_back would (a union copies shape after shape)
    const size_t need = Dst->Flist.size() + Src->Flist.size();
    if (Dst->Flist.capacity() < need)
        Dst->Flist.reserve(std::max(need, 2 * Dst->Flist.capacity()));
    for (auto& c : Src->FContourlist) {
        if (c->GetCount() == 0 || c->GetFinalWindingCount() != 0)
            continue;
        TQSegment* first = c->GetItem(0);
        TQSegment* s = first;
        int32_t steps = 0;
        do {
            if (Reverse)
                Dst->AddSegment(s->ReverseCopy().release());
            else
                Dst->AddSegment(s->ShiftedCopy(0, 0).release());
            s = Reverse ? s->FPrev : s->FNext;
        } while (s && s != first && ++steps < c->GetCount());
        Dst->CloseCurrentContour();
    }
}

// Orientation of A, B, C (exact: grid points are integers below 2^25, so the products and their
// difference are exact in double).
int Orient(const TPointF& A, const TPointF& B, const TPointF& C)
{
    const double t = (double(B.X) - A.X) * (double(C.Y) - A.Y) - (double(B.Y) - A.Y) * (double(C.X) - A.X);
    return t > 0 ? 1 : (t < 0 ? -1 : 0);
}

bool OnGrid(const TPointF& P)
{
    return P.X == std::nearbyint(P.X) && P.Y == std::nearbyint(P.Y) && P.X >= 0 && P.Y >= 0 && P.X <= 33554432.0f &&
           P.Y <= 33554432.0f;
}

// Margins of the ring test (grid units): pieces at least four snap distances long, boxes of pieces
// that do not meet kept two snap distances apart on every side, pieces that meet at least 30
// degrees apart, so nothing of the ring lies within snapping reach of a piece it does not touch.
constexpr double kMinSimplePiece = 4.0 * SnapDist;
constexpr float kPieceGap = 2.0f * SnapDist;
constexpr double kCos30 = 0.8660254037844386;

// The rays from a joint J along the piece that ends there (towards its control point and start)
// or the one that starts there (control point and end): the piece lies in the cone they span.
struct Cone {
    TPointF R[2];
    int n = 0;
};

Cone ArrivalCone(const TQSegment* s)
{
    Cone c;
    if (!s->FIsLine)
        c.R[c.n++] = s->FCurvePt;
    c.R[c.n++] = s->FStartPt;
    return c;
}

Cone DepartureCone(const TQSegment* s)
{
    Cone c;
    if (!s->FIsLine)
        c.R[c.n++] = s->FCurvePt;
    c.R[c.n++] = s->FEndPt;
    return c;
}

bool RayInCone(const TPointF& J, const Cone& c, const TPointF& P)
{
    if (c.n < 2)
        return false;
    const int o = Orient(J, c.R[0], c.R[1]);
    return o != 0 && Orient(J, c.R[0], P) == o && Orient(J, P, c.R[1]) == o;
}

// Two pieces meeting at J keep apart: every ray of one at least 30 degrees from every ray of the
// other, and no ray inside the other's cone (so neither cone overlaps the other).
bool ConesApart(const TPointF& J, const Cone& a, const Cone& b)
{
    for (int i = 0; i < a.n; ++i)
        for (int k = 0; k < b.n; ++k) {
            const double ux = double(a.R[i].X) - J.X, uy = double(a.R[i].Y) - J.Y;
            const double vx = double(b.R[k].X) - J.X, vy = double(b.R[k].Y) - J.Y;
            const double lu = std::sqrt(ux * ux + uy * uy), lv = std::sqrt(vx * vx + vy * vy);
            if (lu == 0 || lv == 0 || ux * vx + uy * vy > kCos30 * lu * lv)
                return false;
        }
    for (int i = 0; i < a.n; ++i)
        if (RayInCone(J, b, a.R[i]))
            return false;
    for (int k = 0; k < b.n; ++k)
        if (RayInCone(J, a, b.R[k]))
            return false;
    return true;
}

TBounds2D GrownHull(const TQSegment* s)
{
    TBounds2D b{{std::min(s->FStartPt.X, s->FEndPt.X), std::min(s->FStartPt.Y, s->FEndPt.Y)},
                {std::max(s->FStartPt.X, s->FEndPt.X), std::max(s->FStartPt.Y, s->FEndPt.Y)}};
    if (!s->FIsLine) {
        b.Min.X = std::min(b.Min.X, s->FCurvePt.X);
        b.Min.Y = std::min(b.Min.Y, s->FCurvePt.Y);
        b.Max.X = std::max(b.Max.X, s->FCurvePt.X);
        b.Max.Y = std::max(b.Max.Y, s->FCurvePt.Y);
    }
    b.Min.X -= kPieceGap;
    b.Min.Y -= kPieceGap;
    b.Max.X += kPieceGap;
    b.Max.Y += kPieceGap;
    return b;
}

bool SimpleSingleRing(const TCurveList& L)
{
    if (L.FContourlist.size() != 1 || L.Flist.size() < 3)
        return false;
    const TCurveContour& c = *L.FContourlist.front();
    if (size_t(c.GetCount()) != L.Flist.size())
        return false;
    std::vector<const TQSegment*> ring;
    ring.reserve(L.Flist.size());
    TQSegment* first = c.GetItem(0);
    TQSegment* s = first;
    do {
        if (s->FIsDegen || !s->FNext || s->FNext->FPrev != s || s->FEndPt != s->FNext->FStartPt ||
            !OnGrid(s->FStartPt) || (!s->FIsLine && !OnGrid(s->FCurvePt)))
            return false;
        if (PtDistSqr(s->FStartPt, s->FEndPt) < kMinSimplePiece * kMinSimplePiece)
            return false;
        if (!s->FIsLine && Orient(s->FStartPt, s->FCurvePt, s->FEndPt) == 0)
            return false;
        ring.push_back(s);
        s = s->FNext;
    } while (s != first && ring.size() < L.Flist.size());
    const size_t m = ring.size();
    if (s != first || m != L.Flist.size())
        return false;
    for (size_t k = 0; k < m; ++k)
        if (!ConesApart(ring[k]->FEndPt, ArrivalCone(ring[k]), DepartureCone(ring[(k + 1) % m])))
            return false;
    // pieces that do not meet: grown hull boxes apart (a sweep over the left edges)
    struct Box {
        TBounds2D B;
        size_t k;
    };
    std::vector<Box> boxes(m);
    for (size_t k = 0; k < m; ++k)
        boxes[k] = {GrownHull(ring[k]), k};
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
        return a.B.Min.X < b.B.Min.X || (a.B.Min.X == b.B.Min.X && a.k < b.k);
    });
    for (size_t i = 0; i < m; ++i)
        for (size_t j = i + 1; j < m && boxes[j].B.Min.X <= boxes[i].B.Max.X; ++j) {
            const size_t d = (boxes[i].k + m - boxes[j].k) % m;
            if (d == 1 || d == m - 1)
                continue;
            if (boxes[j].B.Min.Y <= boxes[i].B.Max.Y && boxes[i].B.Min.Y <= boxes[j].B.Max.Y)
                return false;
        }
    return true;
}

// Whether two straight pieces of the single ring L that do not meet at a joint cross properly, each
// one's ends strictly on either side of the other (exact on the grid). Curves and pieces off the
// grid are not looked at, and the search gives up (false) after a bounded number of box pairs, so
// false does not say the ring is simple.
bool RingLinesCross(const TCurveList& L)
{
    if (L.FContourlist.size() != 1)
        return false;
    const TCurveContour& c = *L.FContourlist.front();
    const int32_t m = c.GetCount();
    if (m < 4)
        return false;
    // A ring of straight pieces that turns one way at every joint (never back on itself) and whose
    // x direction changes sign at most twice turns round once: it is convex, nothing crosses.
    {
        const TQSegment* first = c.GetItem(0);
        const TQSegment* s = first;
        int32_t k = 0, turn = 0, flips = 0, firstSx = 0, lastSx = 0;
        bool convex = true;
        do {
            const TQSegment* n = s->FNext;
            if (!s->FIsLine || !n) {
                convex = false;
                break;
            }
            const int o = Orient(s->FStartPt, s->FEndPt, n->FEndPt);
            if (o == 0) {
                const double dot = (double(s->FEndPt.X) - s->FStartPt.X) * (double(n->FEndPt.X) - n->FStartPt.X) +
                                   (double(s->FEndPt.Y) - s->FStartPt.Y) * (double(n->FEndPt.Y) - n->FStartPt.Y);
                if (dot <= 0) {
                    convex = false;
                    break;
                }
            } else if (turn == 0) {
                turn = o;
            } else if (o != turn) {
                convex = false;
                break;
            }
            const int sx = s->FEndPt.X > s->FStartPt.X ? 1 : (s->FEndPt.X < s->FStartPt.X ? -1 : 0);
            if (sx != 0) {
                if (firstSx == 0)
                    firstSx = sx;
                else if (sx != lastSx)
                    ++flips;
                lastSx = sx;
            }
            s = n;
        } while (s != first && ++k < m);
        if (convex && s == first && firstSx != lastSx)
            ++flips;
        if (convex && s == first && flips <= 2)
            return false;
    }
    struct Box {
        float X0, X1, Y0, Y1;
        int32_t K;
        const TQSegment* S;
    };
    std::vector<Box> boxes;
    boxes.reserve(size_t(m));
    const TQSegment* first = c.GetItem(0);
    const TQSegment* s = first;
    int32_t k = 0;
    do {
        if (s->FIsLine && !s->FIsDegen && OnGrid(s->FStartPt) && OnGrid(s->FEndPt))
            boxes.push_back({std::min(s->FStartPt.X, s->FEndPt.X), std::max(s->FStartPt.X, s->FEndPt.X),
                             std::min(s->FStartPt.Y, s->FEndPt.Y), std::max(s->FStartPt.Y, s->FEndPt.Y), k, s});
        s = s->FNext;
    } while (s && s != first && ++k < m);
    std::sort(boxes.begin(), boxes.end(),
              [](const Box& a, const Box& b) { return a.X0 < b.X0 || (a.X0 == b.X0 && a.K < b.K); });
    size_t budget = 64 * size_t(m) + 1024;
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size() && boxes[j].X0 <= boxes[i].X1; ++j) {
            if (--budget == 0)
                return false;
            const Box& a = boxes[i];
            const Box& b = boxes[j];
            const int32_t d = (a.K - b.K + m) % m;
            if (d == 1 || d == m - 1 || b.Y0 > a.Y1 || a.Y0 > b.Y1)
                continue;
            const TPointF &p0 = a.S->FStartPt, &p1 = a.S->FEndPt, &q0 = b.S->FStartPt, &q1 = b.S->FEndPt;
            if (Orient(p0, p1, q0) * Orient(p0, p1, q1) < 0 && Orient(q0, q1, p0) * Orient(q0, q1, p1) < 0)
                return true;
        }
    return false;
}

// Appends to Dst the ring the alternate weld makes of a simple ring L (SimpleSingleRing): the
// weld copies the pieces (nearly straight curves become lines), orders them by left edge (stably),
// runs the ring from the first of them, counter-clockwise (reversed when its area is negative),
// and its ring list starts one piece later. False, and Dst untouched, where the weld would drop
// the ring for want of area, or would look for crossings between two neighbours (its quick test
// cannot part them; a joint it records moves the ring's start).
bool AppendSimpleRingAsWelded(const TCurveList& L, TCurveList* Dst)
{
    // A copy of a line is the same line; curves are copied as the weld copies them.
    const TCurveList* W = &L;
    std::unique_ptr<TCurveList> C;
    if (!std::all_of(L.Flist.begin(), L.Flist.end(), [](const TQSegment* q) { return q->FIsLine; })) {
        C = L.CopyCurvelist();
        if (!C || C->Flist.size() != L.Flist.size())
            return false;
        W = C.get();
    }
    for (const TQSegment* q : W->Flist)
        if (q->PossiblyIntersectNeighbor(q->FNext))
            return false;
    size_t k0 = 0;
    for (size_t i = 1; i < W->Flist.size(); ++i)
        if (W->Flist[i]->FBounds.Min.X < W->Flist[k0]->FBounds.Min.X)
            k0 = i;
    TQSegment* s0 = W->Flist[k0];
    double a = 0;
    TQSegment* s = s0;
    do {
        a += s->SignedArea();
        s = s->FNext;
    } while (s != s0);
    const float area = float(double(float(a)));
    if (std::fabs(area) < 1)
        return false;
    if (area >= 0) {
        s = s0->FNext;
        for (;;) {
            Dst->AddSegment(s->ShiftedCopy(0, 0).release());
            if (s == s0)
                break;
            s = s->FNext;
        }
    } else {
        TQSegment* last = s0->FPrev;
        s = last->FPrev;
        for (;;) {
            Dst->AddSegment(s->ReverseCopy()->ShiftedCopy(0, 0).release());
            if (s == last)
                break;
            s = s->FPrev;
        }
    }
    Dst->CloseCurrentContour();
    return true;
}

// A union's list holds self-welded rings, none crossing itself. Where all of them turn the same
// way, a ring lying inside others (with room to spare) adds nothing to the union's outline, and
// goes before the weld. Rebuilds the contour list when it drops any.
void DropRingsInsideOthers(TCurveList& L)
{
    std::vector<std::span<TQSegment* const>> rings;
    rings.reserve(L.FContourlist.size());
    for (const auto& c : L.FContourlist)
        rings.emplace_back(c->FList.data(), c->FList.size());
    const int turn = CommonTurn(rings, [](std::span<TQSegment* const> ring) {
        const double a = PlainRingArea<TQSegment>(ring);
        return a > 0 ? 1 : (a < 0 ? -1 : 0);
    });
    if (turn == 0)
        return;
    const std::vector<char> inside = RingsInsideOthers<TQSegment>(rings, 16 * SnapDist, SnapDist, turn);
    if (std::find(inside.begin(), inside.end(), 1) == inside.end())
        return;
    L.ReIndex();
    std::vector<char> drop(L.Flist.size(), 0);
    for (size_t i = 0; i < rings.size(); ++i)
        if (inside[i])
            for (const TQSegment* s : rings[i])
                drop[size_t(s->FIndexNo)] = 1;
    TSegVec kept, gone;
    kept.reserve(L.Flist.size());
    for (size_t i = 0; i < L.Flist.size(); ++i)
        (drop[i] ? gone : kept).push_back(L.Flist[i]);
    FreeSegs(gone);
    L.Flist = std::move(kept);
    L.RebuildContourlist();
}

bool HasExtent(const TBounds2D& B)
{
    return B.Min.X <= B.Max.X && B.Min.Y <= B.Max.Y && (B.Max.X > B.Min.X || B.Max.Y > B.Min.Y);
}

// The alternate weld of L, empty pieces dropped.
inline std::unique_ptr<TCurveList> AltWeld(TCurveList* L, const std::shared_ptr<TStemFreeRings>& StemFree = nullptr)
{
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.FStemFreeRings = StemFree;
    w.PrepareSource(L);
    return w.AlternateWeld(L);
}

// Copies every contour of From to the end of To, each closed.
void AppendContourCopies(TCurveList& From, TCurveList& To)
{
    for (auto& c : From.FContourlist) {
        To.AddContourCopy(c.get());
        To.CloseCurrentContour();
    }
}

// Clears the pieces' flags and rebuilds the contour list.
void ClearFlagsAndRebuild(TCurveList& L)
{
    for (TQSegment* s : L.Flist)
        s->FFlag = 0;
    L.RebuildContourlist();
}

// A new curve holding G, in ColorFrom's colour; nil for nil G.
std::unique_ptr<TGeoCurve> GeoInColorOf(std::unique_ptr<TGeoCurve> G, const TGeoCurve* ColorFrom)
{
    if (!G)
        return nullptr;
    auto result = std::make_unique<TGeoCurve>(nullptr);
    result->BeginUpdate(1e-4f);
    result->SetColorNo(ColorFrom->ColorNo());
    result->AppendJobCurve(G.get(), nullptr);
    result->EndUpdate();
    return result;
}
} // namespace

// --- Frame -----------------------------------------------------------------------------------------

void TGeoWelder::SetSrcBounds(const TBounds2D& B)
{
    FSrcBounds = B;
    const double ext = std::max(double(B.Max.X) - B.Min.X, double(B.Max.Y) - B.Min.Y);
    FBigScale = ext;
    if (ext != 0)
        FBigScale = 16777216.0 / ext;
}

void TGeoWelder::SetInflatedSrcBounds(const TBounds2D& B)
{
    const float m = BoundsWidth(B) + BoundsHeight(B);
    SetSrcBounds(MakeBoundsXY(B.Min.X - m, B.Min.Y - m, B.Max.X + m, B.Max.Y + m));
}

bool TGeoWelder::ChooseFrame(const TBounds2D& B)
{
    if (FBigScale != 1.0)
        return FBigScale != 0;
    if (!HasExtent(B) || !WithinWeldReach(B))
        return false; // no frame: a source without extent or out of reach is refused
    SetInflatedSrcBounds(B);
    if (FBigScale == 0) {
        FBigScale = 1.0;
        return false;
    }
    return true;
}

bool TGeoWelder::SetCommandFrame(const TBounds2D& UnionBounds)
{
    FBigScale = 1.0;
    return ChooseFrame(UnionBounds);
}

TPointF TGeoWelder::UnFlattenPt(const TPointF& Pt) const
{
    return {float(FSrcBounds.Min.X + double(Pt.X) / FBigScale), float(FSrcBounds.Min.Y + double(Pt.Y) / FBigScale)};
}

void TGeoWelder::RemoveTinyQRSplines(TQRSplineList& TL, float Tol)
{
    if (TL.size() < 2)
        return;
    const float tol2 = Tol * Tol;
    for (size_t i = TL.size() - 1; i-- > 0;) {
        TQRSpline* p = TL[i].get();
        TQRSpline* q = TL[i + 1].get();
        if (PtDistSqr(q->Pta(), q->Ptc()) < tol2) {
            TL[i] = std::make_unique<TQRSpline>(p->Pta(), p->Ptb(), q->Ptc(), p->w());
            TL.erase(TL.begin() + std::ptrdiff_t(i + 1));
        }
    }
    if (TL.size() >= 2 && std::sqrt(double(PtDistSqr(TL[0]->Pta(), TL[0]->Ptc()))) < Tol) {
        TQRSpline* f = TL[0].get();
        TQRSpline* s = TL[1].get();
        TL[1] = std::make_unique<TQRSpline>(f->Pta(), s->Ptb(), s->Ptc(), s->w());
        TL.erase(TL.begin());
    }
}

// --- Conversions -------------------------------------------------------------------------------------

void TGeoWelder::AddContours(TCurveList* L, TGeoCurve* Geo, bool Reverse, bool RemoveTiny)
{
    for (int32_t i = 0; i < Geo->ContourCount(); ++i) {
        TGeoContour* GC = Geo->GetContour(i);
        if (!GC->IsClosed())
            continue;
        TQRSplineList TL = GC->GetJobQRSplineList();
        const float tol = SmallOffsetTolerance(GC->JobBoundsCP());
        if (RemoveTiny)
            RemoveTinyQRSplines(TL, tol * 0.1f);
        AddPieceList(L, TL, Reverse, tol);
        L->CloseCurrentContour();
    }
}

std::unique_ptr<TCurveList> TGeoWelder::ConvertGeoToBigCurveList(TGeoCurve* Geo, bool Reverse)
{
    if (!Geo)
        return nullptr;
    auto L = std::make_unique<TCurveList>();
    L->FIsThinLine = Geo->IsThinLine();
    AddContours(L.get(), Geo, Reverse, true);
    EndCurvelist(L.get());
    return L;
}

std::unique_ptr<TCurveList> TGeoWelder::ConvertGeosToBigCurveList(const std::vector<TGeoCurve*>& TL, bool Reverse)
{
    if (TL.empty())
        return nullptr;
    auto L = std::make_unique<TCurveList>();
    for (TGeoCurve* g : TL)
        if (g)
            AddContours(L.get(), g, Reverse, false);
    EndCurvelist(L.get());
    return L;
}

std::unique_ptr<TCurveList> TGeoWelder::ConvertGeosToBigCurveList(TCompoundGeo* Geos, bool Reverse)
{
    if (!Geos || Geos->GeoCount() == 0)
        return nullptr;
    std::vector<TGeoCurve*> v;
    for (const auto& g : Geos->List())
        v.push_back(g.get());
    return ConvertGeosToBigCurveList(v, Reverse);
}

std::unique_ptr<TCurveList> TGeoWelder::BeginCurveList() { return std::make_unique<TCurveList>(); }

void TGeoWelder::AddtoCurvelist(TCurveList* DstCurves, TGeoCurve* Geo, bool Reverse)
{
    if (DstCurves && Geo)
        AddContours(DstCurves, Geo, Reverse, false);
}

void TGeoWelder::EndCurvelist(TCurveList* DstCurves)
{
    DstCurves->RebuildContourlist();
    DstCurves->ReIndex();
    DstCurves->Flatten(FSrcBounds);
}

// Appends the closed ring c, in job units, to G (which is between BeginUpdate and EndUpdate).
void TGeoWelder::AppendBigContour(TGeoCurve& G, TCurveContour& c) const
{
    TQSegment* first = c.GetItem(0);
    TQSegment* s = first;
    int32_t steps = 0;
    do {
        if (!s->FIsDegen) {
            if (s->FIsLine) {
                G.RawLineto(UnFlattenPt(s->FStartPt));
                G.RawLineto(UnFlattenPt(s->FEndPt));
            } else {
                G.RawCurveto(UnFlattenPt(s->FStartPt), UnFlattenPt(s->FCurvePt), UnFlattenPt(s->FEndPt), 1.0f);
            }
        }
        s = s->FNext;
    } while (s && s != first && ++steps < c.GetCount());
    G.CloseCurrentContour(true);
}

std::unique_ptr<TGeoCurve> TGeoWelder::ConvertBigCurvesToGeo(TCurveList* BigCurves, int32_t wc)
{
    if (!BigCurves || BigCurves->FContourlist.empty())
        return nullptr;
    auto G = std::make_unique<TGeoCurve>(nullptr);
    G->BeginUpdate(1e-4f);
    for (auto& c : BigCurves->FContourlist) {
        if (c->GetCount() < 1 || c->GetFinalWindingCount() != wc)
            continue;
        AppendBigContour(*G, *c);
    }
    G->EndUpdate();
    G->SetClosed(true);
    G->SetFilled(true);
    return G;
}

bool TGeoWelder::IsSingleSimpleRing(const TCurveList& L) { return SimpleSingleRing(L); }

bool& TGeoWelder::SkipSimpleAltWeld()
{
    static bool on = true;
    return on;
}

bool& TGeoWelder::DropCoveredRings()
{
    static bool on = true;
    return on;
}

bool& TGeoWelder::OffsetCrossingRingsByClipper()
{
    static bool on = true;
    return on;
}

// --- Shared steps ----------------------------------------------------------------------------------------

void TGeoWelder::SelfAltWeldInPlace(std::unique_ptr<TCurveList>& L, const std::shared_ptr<TStemFreeRings>& StemFree)
{
    if (!L)
        return;
    try {
        if (auto r = AltWeld(L.get(), StemFree))
            L = std::move(r);
    } catch (...) {
        // the unwelded list stays
    }
}

std::unique_ptr<TCurveList> TGeoWelder::WeldTwoLists(TCurveList* a, TCurveList* b, bool Reverse)
{
    auto L = std::make_unique<TCurveList>();
    if (a)
        CopyZeroCountContours(a, L.get(), false);
    if (b)
        CopyZeroCountContours(b, L.get(), Reverse);
    L->RebuildContourlist();
    L->ReIndex();
    return MultiWeld(L.get());
}

std::unique_ptr<TCurveList> TGeoWelder::MultiWeld(TCurveList* aSrcCurves)
{
    if (!aSrcCurves)
        return nullptr;
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.PrepareSource(aSrcCurves);
    return w.MultiWeld(aSrcCurves);
}

// --- Operations ----------------------------------------------------------------------------------------------

std::unique_ptr<TGeoCurve> TGeoWelder::AltWeldGeo(TGeoCurve* Geo)
{
    if (!Geo || !ChooseFrame(Geo->JobBoundsCP()))
        return nullptr;
    auto L = ConvertGeoToBigCurveList(Geo, false);
    std::unique_ptr<TGeoCurve> r;
    try {
        auto welded = AltWeld(L.get());
        r = ConvertBigCurvesToGeo(welded.get(), 0);
    } catch (...) {
        r = ConvertBigCurvesToGeo(L.get(), 0);
    }
    if (r)
        r->SetColorNo(Geo->ColorNo());
    return r;
}

std::unique_ptr<TGeoCurve> TGeoWelder::AltWeldGeos(TCompoundGeo* Geos)
{
    if (!Geos || Geos->GeoCount() == 0 || !ChooseFrame(Geos->Bounds()))
        return nullptr;
    auto L = ConvertGeosToBigCurveList(Geos, false);
    auto welded = AltWeld(L.get());
    auto r = ConvertBigCurvesToGeo(welded.get(), 0);
    if (r)
        r->SetColorNo(Geos->GetGeoCurve(0)->ColorNo());
    return r;
}

std::unique_ptr<TGeoCurve> TGeoWelder::SimpleWeldGeo(TGeoCurve* Geo)
{
    if (!Geo || !ChooseFrame(Geo->JobBoundsCP()))
        return nullptr;
    auto L = ConvertGeoToBigCurveList(Geo, false);
    auto welded = MultiWeld(L.get());
    auto r = ConvertBigCurvesToGeo(welded.get(), 0);
    if (r)
        r->SetColorNo(Geo->ColorNo());
    return r;
}

std::unique_ptr<TGeoCurve> TGeoWelder::SimpleWeldGeos(TCompoundGeo* Geos, int32_t wc)
{
    if (!Geos || Geos->GeoCount() == 0 || !ChooseFrame(Geos->Bounds()))
        return nullptr;
    auto acc = std::make_unique<TCurveList>();
    // the union's stem cut passes over the rings the even-odd welds left as they found them
    auto stemFree = std::make_shared<TStemFreeRings>(SnapDist / 4);
    for (const auto& g : Geos->List()) {
        auto L = ConvertGeoToBigCurveList(g.get(), false);
        // a ring that cannot cross or touch itself goes in as the alternate weld would hand it back
        if (L && SkipSimpleAltWeld() && SimpleSingleRing(*L) && AppendSimpleRingAsWelded(*L, acc.get()))
            continue;
        SelfAltWeldInPlace(L, stemFree);
        if (L)
            CopyZeroCountContours(L.get(), acc.get(), false);
    }
    acc->RebuildContourlist();
    if (wc == 0 && DropCoveredRings())
        DropRingsInsideOthers(*acc);
    acc->ReIndex();
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.FStemFreeRings = std::move(stemFree);
    w.PrepareSource(acc.get());
    auto welded = w.MultiWeld(std::move(acc));
    auto r = ConvertBigCurvesToGeo(welded.get(), wc);
    if (r)
        r->SetColorNo(Geos->GetGeoCurve(0)->ColorNo());
    return r;
}

std::unique_ptr<TGeoCurve> TGeoWelder::SelfWeldGeo(TGeoCurve* Geo)
{
    if (!Geo || !ChooseFrame(Geo->JobBoundsCP()))
        return nullptr;
    auto L = ConvertGeoToBigCurveList(Geo, false);
    std::unique_ptr<TGeoCurve> result;
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.PrepareSource(L.get());
    for (auto& c : L->FContourlist) {
        auto sw = w.SelfWeldContour(c.get());
        auto g = ConvertBigCurvesToGeo(sw.get(), 0);
        if (!g)
            continue;
        if (!result) {
            result = std::make_unique<TGeoCurve>(nullptr);
            result->BeginUpdate(1e-4f);
            result->SetColorNo(Geo->ColorNo());
        }
        result->AppendJobCurve(g.get(), nullptr);
    }
    if (result)
        result->EndUpdate();
    return result;
}

std::unique_ptr<TGeoCurve> TGeoWelder::SelfWeldGeo1(TGeoCurve* Geo)
{
    if (!Geo || !ChooseFrame(Geo->JobBoundsCP()))
        return nullptr;
    auto L = ConvertGeoToBigCurveList(Geo, false);
    auto acc = std::make_unique<TCurveList>();
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.PrepareSource(L.get());
    for (auto& c : L->FContourlist) {
        if (auto sw = w.SelfWeldContour(c.get()))
            AppendContourCopies(*sw, *acc);
    }
    ClearFlagsAndRebuild(*acc);
    // The self-welded rings go to a union: one inside others adds nothing to its outline.
    if (DropCoveredRings())
        DropRingsInsideOthers(*acc);
    acc->ReIndex();
    auto welded = MultiWeld(acc.get());
    return GeoInColorOf(ConvertBigCurvesToGeo(welded.get(), 0), Geo);
}

TRefPtr<TCompoundGeo> TGeoWelder::PunchOutGeos(TGeoCurve* SrcGeo, TCompoundGeo* TargetGeos, bool RevSrc)
{
    if (!SrcGeo || !TargetGeos)
        return {};
    TBounds2D B = SrcGeo->JobBounds();
    if (TargetGeos->GeoCount() > 0)
        B = BoundsUnion(B, TargetGeos->Bounds());
    if (!ChooseFrame(B))
        return {};
    auto result = MakeRef<TCompoundGeo>();
    auto src = ConvertGeoToBigCurveList(SrcGeo, RevSrc);
    for (const auto& t : TargetGeos->List()) {
        auto L = ConvertGeoToBigCurveList(t.get(), false);
        SelfAltWeldInPlace(L);
        auto welded = WeldTwoLists(L.get(), src.get(), false);
        auto g = ConvertBigCurvesToGeo(welded.get(), 0);
        if (!g)
            continue;
        g->SetColorNo(t->ColorNo());
        g->SetFillData(t->FillData());
        result->AddCurve(std::move(g));
    }
    return result;
}

TRefPtr<TCompoundGeo> TGeoWelder::SimplifyGeos(TCompoundGeo* Geos)
{
    if (!Geos || Geos->GeoCount() == 0 || !ChooseFrame(Geos->Bounds()))
        return {};
    std::vector<std::unique_ptr<TCurveList>> lists;
    for (const auto& g : Geos->List()) {
        auto L = ConvertGeoToBigCurveList(g.get(), false);
        SelfAltWeldInPlace(L);
        lists.push_back(std::move(L));
    }
    for (size_t i = lists.size(); i-- > 0;)
        for (size_t j = i; j-- > 0;) {
            auto r = WeldTwoLists(lists[j].get(), lists[i].get(), true);
            if (r)
                lists[j] = std::move(r);
            else
                lists[j] = std::make_unique<TCurveList>();
        }
    auto result = MakeRef<TCompoundGeo>();
    for (size_t i = 0; i < lists.size(); ++i) {
        if (!lists[i] || lists[i]->FContourlist.empty())
            continue;
        auto g = ConvertBigCurvesToGeo(lists[i].get(), 0);
        if (!g)
            continue;
        g->SetColorNo(Geos->GetGeoCurve(int32_t(i))->ColorNo());
        result->AddCurve(std::move(g));
    }
    return result;
}

std::unique_ptr<TGeoCurve> TGeoWelder::OffsetGeo(TGeoCurve* Geo, float Offset, float, TOutlineStyle OStyle)
{
    if (!Geo || !ChooseFrame(Geo->JobBoundsCP()))
        return nullptr;
    return OffsetBigList(Geo, ConvertGeoToBigCurveList(Geo, false), Offset, OStyle);
}

std::unique_ptr<TGeoCurve> TGeoWelder::OffsetBigList(TGeoCurve* Geo, std::unique_ptr<TCurveList> L, float Offset,
                                                     TOutlineStyle OStyle)
{
    const float tol = SmallOffsetTolerance(Geo->JobBoundsCP());
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.FOffsetStyle = OStyle;
    w.PrepareSource(L.get());
    auto acc = std::make_unique<TCurveList>();
    const float d = float(Offset * FBigScale), e = float(tol * FBigScale);
    for (auto& c : L->FContourlist) {
        if (auto r = w.OffsetContour(c.get(), d, e, Geo->IsThinLine()))
            AppendContourCopies(*r, *acc);
    }
    ClearFlagsAndRebuild(*acc);
    acc->ReIndex();
    return GeoInColorOf(ConvertBigCurvesToGeo(acc.get(), 0), Geo);
}

std::unique_ptr<TGeoCurve> TGeoWelder::OffsetCrossingRing(TGeoCurve* Geo, TCurveList* L, float Offset, float Tol,
                                                          TOutlineStyle OStyle)
{
    if (!OffsetCrossingRingsByClipper() || Offset <= 0 || !Geo || !L || Geo->IsThinLine() || Geo->ContourCount() != 1 ||
        !Geo->GetContour(0)->IsClosed() || L->FContourlist.size() != 1 || !RingLinesCross(*L) ||
        L->FContourlist.front()->GetTotalArea() <= 0)
        return nullptr;
    const float tol = SmallOffsetTolerance(Geo->JobBoundsCP());
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.FOffsetStyle = OStyle;
    w.PrepareSource(L);
    auto raw = w.RawOffsetRing(L->FContourlist.front().get(), float(Offset * FBigScale), float(tol * FBigScale));
    if (!raw || raw->FContourlist.size() != 1)
        return nullptr;
    // the raw ring in job units, as it stands
    auto rawGeo = std::make_unique<TGeoCurve>(nullptr);
    rawGeo->BeginUpdate(1e-4f);
    AppendBigContour(*rawGeo, *raw->FContourlist.front());
    rawGeo->EndUpdate();
    rawGeo->SetClosed(true);
    // its positive windings, on the weld's grid, flattened within a quarter of the tolerance
    TClipperMan cm;
    cm.SetIntScale(FBigScale);
    cm.SetFlatTolMM(0.25f * std::min(Tol, tol));
    cm.SetStrictSimple(false);
    TMiniSegList segs;
    ClipperLib::Paths sol;
    try {
        ClipperLib::Paths paths = cm.FlattenGeoPaths(rawGeo.get(), segs);
        ClipperLib::Clipper cl;
        cl.ZFillFunction(&TClipperMan::ZFill);
        cl.PreserveCollinear(true);
        cl.AddPaths(paths, ClipperLib::ptSubject, true);
        if (!cl.Execute(ClipperLib::ctUnion, sol, ClipperLib::pftPositive, ClipperLib::pftPositive))
            return nullptr;
    } catch (const ClipperLib::clipperException&) {
        return nullptr;
    }
    // rings below 100 square grid units go, as the self-weld drops them
    sol.erase(std::remove_if(sol.begin(), sol.end(),
                             [](const ClipperLib::Path& p) { return std::fabs(ClipperLib::Area(p)) < 100; }),
              sol.end());
    if (sol.empty())
        return nullptr;
    auto r = cm.UnflattenGeoPaths(sol, segs);
    if (r)
        r->SetColorNo(Geo->ColorNo());
    return r;
}

std::unique_ptr<TGeoCurve> TGeoWelder::OffsetGeos(TCompoundGeo* SrcGeos, float Offset, float Tol, TOutlineStyle OStyle)
{
    if (!SrcGeos || SrcGeos->GeoCount() == 0)
        return nullptr;
    TBounds2D B = SrcGeos->Bounds();
    if (Offset > 0)
        B = BoundsInflate(B, Offset);
    FBigScale = 1.0;
    if (!ChooseFrame(B))
        return nullptr;
    std::unique_ptr<TGeoCurve> r;
    if (std::fabs(Offset) < Tol) {
        r = SimpleWeldGeos(SrcGeos, 0);
    } else {
        auto tmp = MakeRef<TCompoundGeo>();
        for (const auto& g : SrcGeos->List()) {
            std::unique_ptr<TGeoCurve> off;
            try {
                if (!ChooseFrame(g->JobBoundsCP()))
                    continue;
                auto L = ConvertGeoToBigCurveList(g.get(), false);
                try {
                    off = OffsetCrossingRing(g.get(), L.get(), Offset, Tol, OStyle);
                } catch (...) {
                    off.reset();
                }
                if (off) {
                    tmp->AddCurve(std::move(off));
                    continue;
                }
                off = OffsetBigList(g.get(), std::move(L), Offset, OStyle);
            } catch (...) {
                continue;
            }
            if (!off)
                continue;
            if (auto sw = SelfWeldGeo1(off.get()))
                tmp->AddCurve(std::move(sw));
        }
        if (tmp->GeoCount() > 0)
            r = SimpleWeldGeos(tmp.Get(), 0);
    }
    if (r)
        r->SetColorNo(SrcGeos->GetGeoCurve(0)->ColorNo());
    return r;
}

std::unique_ptr<TGeoCurve> TGeoWelder::ReduceGeoNodes(TGeoCurve* Geo, float, float MaxErr)
{
    if (!Geo)
        return nullptr;
    auto r = std::make_unique<TGeoCurve>(nullptr);
    r->SetColorNo(Geo->ColorNo());
    r->SetClosed(Geo->Closed());
    r->BeginUpdate(1e-4f);
    for (int32_t i = 0; i < Geo->ContourCount(); ++i) {
        TGeoContour* GC = Geo->GetContour(i);
        TQRSplineList TL = GC->GetJobReducedQRSplineList(MaxErr);
        for (const auto& q : TL)
            r->RawAddQRSpline(q.get());
        r->CloseCurrentContour(GC->IsClosed());
    }
    r->EndUpdate();
    return r;
}
