// Compound geometry: an owning list of geometry curves with cached bounds and a state number.
#include "curves/CompoundGeo.h"
#include <algorithm>
#include <atomic>

// The atomic increment gives concurrent callers different numbers, until the 32-bit counter wraps.
uint32_t NextGeoStateID()
{
    static std::atomic<uint32_t> counter{0};
    return ++counter;
}

TCompoundGeo::TCompoundGeo() : FGeoStateID(NextGeoStateID()) {}

TCompoundGeo::~TCompoundGeo() { Clear(); }

void TCompoundGeo::AddCurve(std::unique_ptr<TGeoCurve> aGeo)
{
    if (!aGeo)
        return;
    Flist.push_back(std::move(aGeo));
    FBoundsValid = false;
}

void TCompoundGeo::Clear()
{
    while (!Flist.empty())
        Flist.pop_back();
    FBoundsValid = false;
}

TGeoCurve* TCompoundGeo::GetGeoCurve(int32_t index) const
{
    if (index < 0 || index >= GeoCount())
        return nullptr;
    return Flist[size_t(index)].get();
}

TBounds2D TCompoundGeo::Bounds()
{
    // The union is rebuilt only after a change to the list or the frames made through this class.
    // Code that alters a curve obtained from GetGeoCurve must call InvalidateBounds itself. An
    // empty list yields InvalidBounds.
    if (!FBoundsValid) {
        FBounds = InvalidBounds;
        for (auto& c : Flist)
            FBounds = BoundsUnion(FBounds, c->JobBounds());
        FBoundsValid = true;
    }
    return FBounds;
}

TBounds2D TCompoundGeo::CalcTransformedJobBounds(const TPosVector& pv) const
{
    TBounds2D B = InvalidBounds;
    for (auto& c : Flist)
        B = BoundsUnion(B, c->CalcTransformedJobBounds(pv));
    return B;
}

TCurveHitTestResult TCompoundGeo::HitTest(const TPointF& aPt, float Tol, float BorderRadius)
{
    TCurveHitTestResult r = chtNone;
    // The highest result wins, so the order of the curves does not matter; an empty list gives
    // chtNone.
    for (auto& c : Flist)
        r = std::max(r, c->HitTest(aPt, Tol, BorderRadius));
    return r;
}

void TCompoundGeo::ReverseZOrder() { std::reverse(Flist.begin(), Flist.end()); }

void TCompoundGeo::Transform(const TPosVector& pv)
{
    for (auto& c : Flist)
        c->SetJTM(PosVecCompose(c->JTM(), pv));
    FBoundsValid = false;
}

// The copy keeps the fresh state number from its constructor, whereas CloneTM passes on the number
// of its source.
TRefPtr<TCompoundGeo> TCompoundGeo::Clone(const TCompoundGeo* src)
{
    if (!src)
        return nullptr;
    auto r = MakeRef<TCompoundGeo>();
    for (auto& c : src->Flist)
        r->AddCurve(c->Clone());
    return r;
}

TRefPtr<TCompoundGeo> TCompoundGeo::CloneAsQuads(const TCompoundGeo* src, bool AreaCorrect, float aQuadTol)
{
    if (!src)
        return nullptr;
    auto r = MakeRef<TCompoundGeo>();
    for (auto& c : src->Flist) {
        std::unique_ptr<TGeoCurve> Q = c->BuildQuadGeo(aQuadTol, PosVecToMatrixObj(c->JTM()));
        // The sign is tested on the finished quads, curve by curve, so one compound can hold both
        // reversed and unreversed results.
        if (AreaCorrect && Q->JobAreaTotal() < 0)
            Q = Q->ReverseClone();
        r->AddCurve(std::move(Q));
    }
    return r;
}

TRefPtr<TCompoundGeo> TCompoundGeo::CloneTM(const IMatrix& TM, bool JobSpace) const
{
    const IMatrix M = TM ? TM : TMatrixObj::Create();
    auto r = MakeRef<TCompoundGeo>();
    const TPosVector F = MatrixObjToPosVec(M);
    for (auto& c : Flist) {
        if (!c)
            continue;
        // Without JobSpace the curve's own frame plays no part in the matrix handed to the copy.
        if (JobSpace)
            r->AddCurve(TGeoCurve::CreateTransformedCopy(c.get(), PosVecToMatrixObj(PosVecCompose(F, c->JTM()))));
        else
            r->AddCurve(TGeoCurve::CreateTransformedCopy(c.get(), M));
    }
    r->SetGeoStateID(FGeoStateID);
    return r;
}

void TCompoundGeo::CombineAll()
{
    if (Flist.size() < 2)
        return;
    TGeoCurve* first = Flist.front().get();
    {
        first->BeginUpdate(1e-4f);
        // The guard's destructor closes the update bracket on the first curve even if adding a
        // curve throws.
        struct TEnd {
            TGeoCurve* c;
            ~TEnd() { c->EndUpdate(); }
        } end{first};
        for (size_t i = 1; i < Flist.size(); ++i)
            first->JobAddCurve(Flist[i].get(), PosVecToMatrixObj(Flist[i]->JTM()));
    }
    // The merged curves are destroyed only now, because the loop above reads them through raw
    // pointers. Removing from the back keeps the first curve, and the pointer to it, valid.
    while (Flist.size() > 1)
        Flist.pop_back();
}
