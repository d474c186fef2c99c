#pragma once
// Cone warp: flat artwork bent into the unrolled side of a truncated cone (a cup), at true size in
// millimetres. The sector's middle, band coordinates (0.5, 0.5), lies at (0, 0).
#include "document/warp/WarpShape.h"

// The user's input (20 bytes).
struct TWarpCone2DRec {
    float TopDiameterMM = 0;
    float BottomDiameterMM = 0;
    float HeightMM = 0;
    float ArtworkWidthMM = 0;
    float ArtworkTopMM = 0;
};

// Derived by RecalcState (29 bytes, packed).
struct TWarpConeRec {
    float Radius = 0;        // inner radius of the sector
    float RHeight = 0;       // band width
    float Alpha = 0;         // opening angle, radians
    TRectF JPos{0, 0, 0, 0}; // the artwork's place in band coordinates (0..1 each)
    bool Flipped = false;    // the top rim is the larger one
};

class TWarpShapeCone2D : public TWarpShape {
public:
    TWarpShapeCone2D();
    static TWarpShape* NewInstance() { return new TWarpShapeCone2D(); }

    void CopyFrom(const TWarpShape* GS) override;
    TWarpShapeClass GetGeoClass() const override { return &NewInstance; }
    bool LoadFromStream(TStream* MS) override;
    std::unique_ptr<TMemoryStream> SaveToStream() const override;
    TPointF PureWarpFunc(float u, float v) const override;
    void RecalcJtmFromSrc(const TBounds2D& aSrcBounds) override;

    void RecalcState();
    TPointF InterpolateArc(float u, float v) const;
    TPointF InterpolateTexture(float tx, float ty) const;

    const TWarpCone2DRec& WarpData() const { return FWD; }
    void SetWarpData(const TWarpCone2DRec& v) { FWD = v; }
    const TWarpConeRec& ConeData() const { return FCD; }
    float Radius() const { return FCD.Radius; }
    float RHeight() const { return FCD.RHeight; }
    float Alpha() const { return FCD.Alpha; }
    const TRectF& JPos() const { return FCD.JPos; }
    bool Flipped() const { return FCD.Flipped; }

private:
    TWarpCone2DRec FWD;
    TWarpConeRec FCD;
};
