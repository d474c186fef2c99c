#pragma once
// Perspective warp: the pure square mapped projectively onto a convex quadrilateral (straight
// lines stay straight). A non-convex or degenerate quadrilateral makes the warp the identity.
#include "document/warp/WarpShape.h"

// The four corners in warped pure space (32 bytes).
struct TWarped3DRec {
    float X00 = 0, Y00 = 0;     // top left
    float X01 = 200, Y01 = 0;   // top right
    float X10 = 0, Y10 = 200;   // bottom left
    float X11 = 200, Y11 = 200; // bottom right
};

struct TQMap {
    float PDet = 0, QDet = 0, Alpha = 0, Beta = 0, Gamma = 0, Delta = 0, a = 0, b = 0, c00 = 0, c01 = 0, c10 = 0;
};
struct TQRect {
    TPointF Pt00, Pt01, Pt10, Pt11;
};
// Not stored in files.
struct TCachedQMap {
    TQMap QMap;
    TQRect QRect;
    bool Valid = false;
    bool Degen = false;
};

class TWarpShapePerspective : public TWarpShape {
public:
    TWarpShapePerspective();
    static TWarpShape* NewInstance() { return new TWarpShapePerspective(); }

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

    const TWarped3DRec& WarpData() const { return FWD; }
    void SetWarpData(const TWarped3DRec& v);
    const TCachedQMap& Coefs() const;
    bool IsDegen() const { return Coefs().Degen; }

private:
    void CalcMap() const;
    TPointF CornerPt(int32_t handle) const; // handles 2..5
    void MoveCorner(int32_t handle, const TPointF& D);

    TWarped3DRec FWD;
    mutable TCachedQMap FCoefs;
};
