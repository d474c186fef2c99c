#pragma once
// Circle warp: the artwork bent along a ring segment around the pure origin; its width follows
// an arc of radius Radius and half-angle MaxAlpha, its height runs towards the centre.
#include "document/warp/WarpShape.h"

// 24 bytes.
struct TWarpedCircleRec {
    float YDist = 0.75f;          // stored and copied only
    float Radius = 200;           // outer radius (the artwork's top edge)
    float YFac = 0.25f;           // radius lost per pure unit of v
    float StartAlpha = 4.712389f; // angle of the artwork's middle
    float MaxAlpha = 0.5235988f;  // half the arc's angle; negative for a reversed arc
    int32_t FlipY = 0;            // non-zero: v measured from the inner edge
};

class TWarpShapeCircle : public TWarpShape {
public:
    TWarpShapeCircle();
    static TWarpShape* NewInstance() { return new TWarpShapeCircle(); }

    void CopyFrom(const TWarpShape* GS) override;
    TWarpShapeClass GetGeoClass() const override { return &NewInstance; }
    bool LoadFromStream(TStream* MS) override;
    std::unique_ptr<TMemoryStream> SaveToStream() const override;
    TPointF PureWarpFunc(float u, float v) const override;
    void RecalcJtmFromSrc(const TBounds2D& aSrcBounds) override;
    int32_t GetNodeAt(const TPointF& JobPt, float Tol) override;
    bool DoMouseMove(const TPointF& JobPt, float Tol, TShiftState Shift) override;
    void Cex_DrawLayers(TGLCanvasEx* Cex, const IMatrix& VM) override;

    const TWarpedCircleRec& WarpData() const { return FWD; }
    void SetWarpData(const TWarpedCircleRec& v) { FWD = v; }
    // Job position of the start-angle (4) or end-angle (5) handle for a pixel of Tol job units.
    TPointF AngleHandleJobPt(int32_t n, float Tol) const;

private:
    float InnerRadius() const;
    TWarpedCircleRec FWD;
};
