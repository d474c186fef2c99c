#pragma once
// An ordered, owning list of geometry curves that travels as one counted object: the geometry of a
// group or a selection. It caches the union of the curves' job bounds and carries a state number.
#include "curves/GeoCurveClass.h"
#include "foundation/base/ReleaseObjClass.h"
#include <memory>
#include <vector>

// Increments the process-wide state counter and returns the new value (the first is 1).
uint32_t NextGeoStateID();

class TCompoundGeo : public TRefObj {
public:
    TCompoundGeo();

    int32_t GeoCount() const { return int32_t(Flist.size()); }
    const std::vector<std::unique_ptr<TGeoCurve>>& List() const { return Flist; }
    uint32_t GeoStateID() const { return FGeoStateID; }
    void SetGeoStateID(uint32_t v) { FGeoStateID = v; }

    // Takes ownership; null is ignored.
    void AddCurve(std::unique_ptr<TGeoCurve> aGeo);
    void Clear();
    // Null when index is outside the list.
    TGeoCurve* GetGeoCurve(int32_t index) const;
    TBounds2D Bounds();
    void InvalidateBounds() { FBoundsValid = false; }
    TBounds2D CalcTransformedJobBounds(const TPosVector& pv) const;
    TCurveHitTestResult HitTest(const TPointF& aPt, float Tol, float BorderRadius);
    void ReverseZOrder();
    // Every curve's frame followed by pv; the nodes stay. The cached bounds are dropped.
    void Transform(const TPosVector& pv);

    static TRefPtr<TCompoundGeo> Clone(const TCompoundGeo* src);
    static TRefPtr<TCompoundGeo> CloneAsQuads(const TCompoundGeo* src, bool AreaCorrect, float aQuadTol);
    TRefPtr<TCompoundGeo> Clone() const { return Clone(this); }
    TRefPtr<TCompoundGeo> CloneAsQuads(bool AreaCorrect, float aQuadTol) const
    {
        return CloneAsQuads(this, AreaCorrect, aQuadTol);
    }
    TRefPtr<TCompoundGeo> CloneTM(const IMatrix& TM, bool JobSpace) const;
    // Merges every curve into the first.
    void CombineAll();

protected:
    ~TCompoundGeo() override;

private:
    std::vector<std::unique_ptr<TGeoCurve>> Flist;
    TBounds2D FBounds = InvalidBounds;
    bool FBoundsValid = false;
    uint32_t FGeoStateID = 0;
};
