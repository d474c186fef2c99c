#pragma once
// Warps: envelopes that bend artwork by mapping the pure square (0, 0)-(200, 200) somewhere else.
// Source job points reach pure space through SrcJTM; warped pure points reach the page through
// JobJTM. Every kind starts its stream with the 88-byte record below. Streams are outside input:
// short reads, unknown ids and non-finite numbers load nothing.
#include "foundation/base/MouseData.h"
#include "foundation/geometry/PosVector.h"
#include "foundation/base/ReleaseObjClass.h"
#include <array>
#include <memory>

class TBezierCurve;
class TGLCanvasEx;
class TMemoryStream;
class TStream;
class QPainter;

// Stored head of every warp (88 bytes, little-endian, packed).
struct TWarpShapeRec {
    int32_t WarpID = 0;
    TBounds2D SrcBounds = InvalidBounds;
    TPosVector SrcJTM = IdentityPosVector;
    TPosVector JobJTM = IdentityPosVector;
    int32_t WarpType = 0;
    std::array<uint8_t, 16> Reserverd{};
};
inline constexpr int64_t WarpShapeRecSize = 88;

void WriteWarpShapeRec(TStream& s, const TWarpShapeRec& r);
// False on a short read or a non-finite number; r is then unchanged.
bool ReadWarpShapeRec(TStream& s, TWarpShapeRec& r);

// Record helpers shared by the kinds: every float finite, the read complete.
bool ReadFloats(TStream& s, float* v, int n);
void WriteFloats(TStream& s, const float* v, int n);

class TWarpShape;
// The class reference of a kind: makes a new instance whose one share the caller holds.
using TWarpShapeClass = TWarpShape* (*)();

enum TWarpKindID : int32_t { wkCone = 1, wkCoons = 2, wkSkirt = 3, wkCircle = 4, wkPerspective = 5 };

class TWarpShape : public TRefObj {
public:
    // A copy of the same kind (a new share for the caller).
    virtual TRefPtr<TWarpShape> Clone() const;
    // Copies the stored record of GS (nothing for null); kinds add their own records.
    virtual void CopyFrom(const TWarpShape* GS);
    virtual TWarpShapeClass GetGeoClass() const = 0;
    virtual void ResetPreset(int32_t presetNo);
    virtual bool LoadFromStream(TStream* MS);
    // The record and the kind's payload; null for the base.
    virtual std::unique_ptr<TMemoryStream> SaveToStream() const;
    virtual TPointF XWarpPtFunc(const TPointF& Pt) const { return PureWarpPtFunc(Pt); }
    virtual TPointF PureWarpFunc(float u, float v) const;
    virtual TBounds2D GetPureWarpClipBounds() const;
    virtual void Cex_DrawMesh(TGLCanvasEx* Cex, const TPosVector& F) const;
    virtual bool ValidateGeo();
    virtual void InvalidateGeo();
    virtual void RecalcJtmFromSrc(const TBounds2D& aSrcBounds);
    virtual void RebuildGeo();
    virtual void Transform(const IMatrix& TM);
    virtual int32_t GetNodeAt(const TPointF& JobPt, float Tol);
    virtual bool DoMouseDown(const TPointF& JobPt, float Tol, TShiftState Shift);
    virtual bool DoMouseMove(const TPointF& JobPt, float Tol, TShiftState Shift);
    virtual bool DoMouseUp(const TPointF& JobPt, float Tol, TShiftState Shift);
    virtual void Cex_DrawLayers(TGLCanvasEx* Cex, const IMatrix& VM);
    // The layers drawn straight onto a painter (VM null: identity).
    void RenderTo(QPainter* ACanvas, const IMatrix& VM);

    // A stored warp re-created through the registry; null when it does not load.
    static TRefPtr<TWarpShape> LoadWarpFromStream(TStream* MS);

    TPointF PureWarpPtFunc(const TPointF& Pt) const { return PureWarpFunc(Pt.X, Pt.Y); }
    // Source job point to warped pure space.
    TPointF JobWarpPtFunc(const TPointF& Pt) const;
    // Source job point to warped job space.
    TPointF JobWarpDestPtFunc(const TPointF& Pt) const;

    const TWarpShapeRec& WarpShapeData() const { return FWarpShapeData; }
    int32_t WarpID() const { return FWarpShapeData.WarpID; }
    const TBounds2D& SrcBounds() const { return FWarpShapeData.SrcBounds; }
    const TPosVector& SrcJTM() const { return FWarpShapeData.SrcJTM; }
    const TPosVector& JobJTM() const { return FWarpShapeData.JobJTM; }
    void SetJobJTM(const TPosVector& Value);
    // Moves JobJTM's origin only; the cached outline's frame is left alone.
    void SetJtmOrigin(const TPointF& Pt) { FWarpShapeData.JobJTM.OriginPt = Pt; }
    int32_t WarpType() const { return FWarpShapeData.WarpType; }
    void SetWarpType(int32_t v) { FWarpShapeData.WarpType = v; }
    TBezierCurve* WarpGeo() const { return FWarpGeo; }
    // Takes Value over (the current curve is freed when it differs).
    void SetWarpGeo(TBezierCurve* Value);
    bool GeoValid() const { return FWarpGeo != nullptr; }
    TBounds2D PureBounds() const;
    TBounds2D JobBounds();
    int32_t HotNode() const { return FHotNode; }
    void SetHotNode(int32_t v) { FHotNode = v; }
    int32_t ActiveNode() const { return FActiveNode; }

    // Handle markers in screen space (VM null: JobPt is a screen point already).
    static void DrawHandleMarker(TGLCanvasEx* Cex, const IMatrix& VM, const TPointF& JobPt, bool IsCircular,
                                 bool IsHot);
    static void DrawMoveCross(TGLCanvasEx* Cex, const IMatrix& VM, const TPointF& JobPt, bool IsHot);

protected:
    TWarpShape();
    ~TWarpShape() override;
    // The record read at the head of a kind's stream; false unless its id is WarpID.
    bool LoadRecord(TStream* MS, int32_t WarpID);
    std::unique_ptr<TMemoryStream> SaveRecord() const;
    // Squared-distance hit rule of the handles: strictly nearer than the best so far.
    static bool HitBetter(const TPointF& JobPt, const TPointF& HandlePt, float& Best);

    TWarpShapeRec FWarpShapeData;
    TBezierCurve* FWarpGeo = nullptr;
    int32_t FHotNode = -1;
    int32_t FActiveNode = -1;
    TPointF FFirstJpt{0, 0};
};

// Process-wide registry of warp kinds by id; ids 1 to 5 are there from the first use.
class TWarpShapeRegistry {
public:
    // An id registered already keeps its first class.
    void RegisterWarpClass(int32_t AWarpID, TWarpShapeClass AWarpClass);
    bool GetRegisteredWarpClass(int32_t AWarpID, TWarpShapeClass& AWarpClass) const;
    // Back to the five built-in kinds (tests).
    void Reset();

private:
    struct TRegisteredWarpShape {
        int32_t WarpID;
        TWarpShapeClass WarpClass;
    };
    std::vector<TRegisteredWarpShape> FList;
};
TWarpShapeRegistry& WarpShapeRegistry();
