// Contour trees over rational quadratic pieces and the extraction of outer contours.
#include "weld/group/GeoTreeMaker.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "curves/QRUtils.h"
#include <algorithm>
#include <cmath>

// Works out which contours of a curve lie inside which others, and copies out those that lie in
// none. Each contour is wrapped with its quadratic pieces, bounds and area. The tree builder
// recomputes the areas, sorts by them and asks larger wrappers whether they contain smaller ones,
// which comes down to point tests against the pieces. GroupNo and TempFlag mean nothing until the
// tree is built. The wrappers only point at their contours, so the source curve has to outlive
// them.
TQRGeoContour::TQRGeoContour(TGeoContour* AContour) : FGC(AContour)
{
    if (!AContour)
        return;
    JobArea = AContour->JobArea();
    Bounds = AContour->JobBounds();
    // Job pieces, so that they agree with the job bounds and job-space test points.
    FSegs = AContour->GetJobQRSplineList();
}

TQRGeoContour::~TQRGeoContour() = default;

bool TQRGeoContour::IsClosedEnough() const
{
    // 0.0121 is 0.11 squared, so the two ends must lie less than 0.11 apart; a single piece never
    // counts as closed.
    return FSegs.size() >= 2 && PtDistSqr(FSegs.front()->Pta(), FSegs.back()->Ptc()) < 0.0121f;
}

int32_t TQRGeoContour::HitTest(const TPointF& P, float t, float b) const
{
    if (FSegs.empty() || !PtInBoundsTol(P, Bounds, std::max(t, t * b)))
        return 0;
    if (b > 0) {
        const float r = b * t;
        for (const auto& q : FSegs) {
            if (q->IsLine()) {
                if (PtSegDistSqr(q->Pta(), q->Ptc(), P) <= r * r)
                    return 3;
                continue;
            }
            TBounds2D cb = BoundsAddPt(BoundsAddPt(TBounds2D{q->Pta(), q->Pta()}, q->Ptb()), q->Ptc());
            if (!PtInBoundsTol(P, cb, r))
                continue;
            TQRSpline plain(q->Pta(), q->Ptb(), q->Ptc(), 1.0f);
            if (plain.HitTest(P, r) & 1)
                return 3;
        }
    }
    // An open contour has no inside, so past the border test each point is outside it.
    if (!IsClosedEnough())
        return 1;
    const double d[4] = {std::fabs(double(P.X) - Bounds.Min.X), std::fabs(double(P.X) - Bounds.Max.X),
                         std::fabs(double(P.Y) - Bounds.Min.Y), std::fabs(double(P.Y) - Bounds.Max.Y)};
    // Index of the nearest side of the bounds, 0 and 1 for X, 2 and 3 for Y. All pieces must be
    // counted in the same direction, since parity only means something along one ray.
    int dir = 0;
    for (int k = 1; k < 4; ++k)
        if (d[k] < d[dir])
            dir = k;
    uint8_t count = 0;
    for (const auto& q : FSegs) {
        if (q->IsLine()) {
            // With weight 0 the middle point has no pull, which leaves the straight line between
            // the ends.
            const TPointF m{float((double(q->Pta().X) + q->Ptc().X) / 2), float((double(q->Pta().Y) + q->Ptc().Y) / 2)};
            count = uint8_t(count + QRRayCrossingCount(q->Pta(), m, q->Ptc(), P, 0, t * 0.1f, dir));
        } else {
            count = uint8_t(count + QRRayCrossingCount(q->Pta(), q->Ptb(), q->Ptc(), P, q->w(), t * 0.1f, dir));
        }
    }
    // Odd means inside. The 8-bit count may wrap, as 256 is even and leaves the parity alone.
    return (count & 1) ? 2 : 1;
}

int32_t TQRGeoContour::Contains(const TQRGeoContour* I, float t) const
{
    if (!I || I == this || JobArea == 0)
        return 0;
    if (!BoundsOverlapTol(Bounds, I->Bounds, 0))
        return 0;
    const bool F = BoundsInsideTol(I->Bounds, Bounds, t);
    // The tolerance grows with the contour: a diagonal of 200 gives 0.2, and the factor 5 below
    // makes that a border band of 1.
    const float tol = std::max(t, float(0.001 * BoundsDiagonal(Bounds)));
    for (const auto& q : I->FSegs) {
        // The first start point clear of the border normally settles it; points on the border say
        // nothing and the next piece is tried.
        switch (HitTest(q->Pta(), tol, 5)) {
        case 2:
            if (F)
                return 2;
            break;
        case 3: break;
        default: return 0;
        }
    }
    return 3;
}

void BuildQRContourTree(const std::vector<TQRGeoContour*>& L)
{
    for (size_t i = 0; i < L.size(); ++i) {
        TQRGeoContour* c = L[i];
        c->GroupNo = -1;
        c->TempFlag = 0;
        c->IndexNo = int32_t(i);
        // Stays 0 for an open contour, which Contains then rejects as a parent.
        double a = 0;
        if (c->IsClosedEnough())
            for (const auto& q : c->Segs())
                a +=
                    q->IsLine() ? PtSignedArea(q->Pta(), q->Ptc()) : QRSignedArea(q->Pta(), q->Ptb(), q->Ptc(), q->w());
        c->JobArea = float(std::fabs(a));
    }
    std::vector<TQRGeoContour*> sorted(L);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](TQRGeoContour* a, TQRGeoContour* b) { return a->JobArea > b->JobArea; });
    // Walking back from i meets the next larger contour first, so the parent is the tightest one.
    // For nested areas 100, 25 and 4, the smallest gets 25 as its parent, not 100.
    for (size_t i = 0; i < sorted.size(); ++i)
        for (size_t k = i; k-- > 0;)
            if (sorted[k]->Contains(sorted[i], 0) == 2) {
                sorted[i]->GroupNo = sorted[k]->IndexNo;
                break;
            }
    // Parents come before their children in this order, so one pass finds the parent's depth
    // already set.
    for (TQRGeoContour* c : sorted)
        if (c->GroupNo >= 0)
            c->TempFlag = L[size_t(c->GroupNo)]->TempFlag + 1;
}

TRefPtr<TCompoundGeo> ExtractOuterContours(TGeoCurve* Curve, TRefPtr<TCompoundGeo> Geo)
{
    if (!Curve || Curve->ContourCount() == 0)
        return Geo;
    if (!Geo)
        Geo = MakeRef<TCompoundGeo>();
    if (Curve->ContourCount() == 1) {
        Geo->AddCurve(Curve->Clone());
        return Geo;
    }
    std::vector<std::unique_ptr<TQRGeoContour>> own;
    std::vector<TQRGeoContour*> L;
    for (int32_t i = 0; i < Curve->ContourCount(); ++i) {
        own.push_back(std::make_unique<TQRGeoContour>(Curve->GetContour(i)));
        L.push_back(own.back().get());
    }
    BuildQRContourTree(L);
    for (TQRGeoContour* c : L) {
        // An open contour inside a closed one has a parent too and is left out here.
        if (c->GroupNo >= 0)
            continue;
        auto g = std::make_unique<TGeoCurve>(&Curve->JTM());
        g->BeginUpdate(1e-4f);
        g->RawAddContour(c->GC(), nullptr);
        g->EndUpdate();
        g->SetClosed(Curve->Closed());
        g->SetFilled(Curve->Filled());
        g->SetColorNo(Curve->ColorNo());
        Geo->AddCurve(std::move(g));
    }
    return Geo;
}
