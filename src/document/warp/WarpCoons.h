#pragma once
// Coons patch warp: the four edges of the pure square become cubics (each shaped by two inner
// handles) and the inside follows the bilinearly blended patch. Serves the mesh, globe and flag
// commands. Handles 0..11 are the edge points, 12 the centre cross that moves the envelope.
#include "document/warp/WarpShape.h"

// Twelve points in handle order (P00 P01 P02 P03 P10 P13 P20 P23 P30 P31 P32 P33), then the flags
// (101 bytes, packed).
struct TWarpedCoonRec {
    std::array<TPointF, 12> Pts{};
    int32_t ShowCP = 0;  // non-zero: inner points are control points; 0: the edges pass through them
    bool IsFlag = false; // the left and right edges stay straight
    // Handle 1..11, point 0 for any other index.
    const TPointF& GetPt(int32_t index) const { return (index >= 1 && index <= 11) ? Pts[size_t(index)] : Pts[0]; }
};

// Power-form coefficients of the patch (monomials 1, u, u2, u3, v, uv, u2v, u3v, v2, uv2, v3, uv3
// for x, then for y), then Valid (193 bytes). Stored and copied; evaluation does not read it.
struct TCachedCoon {
    std::array<double, 24> C{};
    bool Valid = false;
};

class TWarpShapeCoon : public TWarpShape {
public:
    TWarpShapeCoon();
    static TWarpShape* NewInstance() { return new TWarpShapeCoon(); }

    void CopyFrom(const TWarpShape* GS) override;
    TWarpShapeClass GetGeoClass() const override { return &NewInstance; }
    // 1 (and 7 up) the plain square, 2..6 the built-in shapes, 7 the flag; <= 0 changes nothing.
    void ResetPreset(int32_t presetNo) override;
    bool LoadFromStream(TStream* MS) override;
    std::unique_ptr<TMemoryStream> SaveToStream() const override;
    TPointF PureWarpFunc(float u, float v) const override;
    void RecalcJtmFromSrc(const TBounds2D& aSrcBounds) override;
    int32_t GetNodeAt(const TPointF& JobPt, float Tol) override;
    bool DoMouseMove(const TPointF& JobPt, float Tol, TShiftState Shift) override;
    void Cex_DrawLayers(TGLCanvasEx* Cex, const IMatrix& VM) override;

    const TWarpedCoonRec& WarpData() const { return FWD; }
    void SetWarpData(const TWarpedCoonRec& v) { FWD = v; }
    const TCachedCoon& Coefs() const { return FCoefs; }
    // Recomputes the cache (and, in flag mode, puts the side points on the thirds).
    void RecalcCoefs();

private:
    TWarpedCoonRec FWD;
    TCachedCoon FCoefs;
};
