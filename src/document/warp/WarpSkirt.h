#pragma once
// Skirt warp: the top and bottom edges become circular arcs and every column stretches linearly
// between them, x unchanged (the tube command arches both edges up by 30 pure units).
#include "document/warp/WarpShape.h"

// 12 bytes.
struct TWarpedSkirtRec {
    float InsetA = 0;  // sagitta of the top edge (negative bulges upwards)
    float InsetB = 0;  // sagitta of the bottom edge
    float BottomB = 0; // y of the bottom edge's ends
};

class TWarpShapeSkirt : public TWarpShape {
public:
    TWarpShapeSkirt();
    static TWarpShape* NewInstance() { return new TWarpShapeSkirt(); }

    void CopyFrom(const TWarpShape* GS) override;
    TWarpShapeClass GetGeoClass() const override { return &NewInstance; }
    void ResetPreset(int32_t presetNo) override;
    bool LoadFromStream(TStream* MS) override;
    std::unique_ptr<TMemoryStream> SaveToStream() const override;
    TPointF PureWarpFunc(float u, float v) const override;
    void RecalcJtmFromSrc(const TBounds2D& aSrcBounds) override;
    int32_t GetNodeAt(const TPointF& JobPt, float Tol) override;
    bool DoMouseMove(const TPointF& JobPt, float Tol, TShiftState Shift) override;
    void Cex_DrawLayers(TGLCanvasEx* Cex, const IMatrix& VM) override;

    const TWarpedSkirtRec& WarpData() const { return FWD; }
    void SetWarpData(const TWarpedSkirtRec& v) { FWD = v; }
    // Pure position of handle 1..5.
    TPointF HandlePt(int32_t n) const;

private:
    TWarpedSkirtRec FWD;
};
