#pragma once
// The mask shapes painted over a bitmap before tracing (closed outlines in source pixels, each with
// a byte value: 0 no override, 254 removed, 255 included, 1..253 a locked tolerance), the stack that
// builds them from device-pixel mouse points with undo and redo, and their rendering into byte
// maps by non-zero polygon scan conversion.
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"
#include "foundation/base/ReleaseObjClass.h"
#include <memory>

class TByteMap;
class TRenderCanvas;

class TMaskBlob : public TRefObj {
public:
    // Takes the path over.
    TMaskBlob(std::unique_ptr<TGPGraphicsPath> aPath, uint8_t aVal);
    const TGPGraphicsPath* Path() const { return FPath.get(); }
    const TBounds2D& Bounds() const { return FBounds; }
    uint8_t Value() const { return FValue; }

protected:
    ~TMaskBlob() override = default;

private:
    std::unique_ptr<TGPGraphicsPath> FPath;
    TBounds2D FBounds = InvalidBounds;
    uint8_t FValue;
};

class TMaskBlobStack : public TRefObj {
public:
    TMaskBlobStack() = default;

    TReleaseList& BlobList() { return FBlobList; }
    const TReleaseList& BlobList() const { return FBlobList; }
    const TReleaseList& UndoList() const { return FUndoList; }
    TMaskBlob* CurrBlob() const { return FCurrBlob.Get(); }
    float ScreenRadius = 10;
    const IMatrix& ScreenVM() const { return FScreenVM; }
    void SetScreenVM(IMatrix m) { FScreenVM = std::move(m); }
    uint8_t CurrModeVal = 255;
    bool IsSmooth = false;
    const TPoint2DArray& SketchPts() const { return FSketchPts; }

    void BeginSketch(IMatrix aVM, uint8_t aValue);
    bool AddSketchPt(float sx, float sy, bool ShiftDwn);
    // Commits the shape in progress (nil when none); the list holds it, the result is borrowed.
    TMaskBlob* EndSketch();
    void AbortSketch();
    void DrawSketchLayer(float sx, float sy, TRenderCanvas* aCanvas) const;
    TRectF GetSketchLayerScreenRect(float sx, float sy) const;

    void BeginPoly(IMatrix aVM, uint8_t aValue, bool aIsSmooth);
    bool AddPolyPt(float sx, float sy, bool ShiftDwn);
    TMaskBlob* EndPoly() { return EndSketch(); }
    void AbortPoly() { AbortSketch(); }
    bool HasPolyPts() const { return !FSketchPts.empty(); }
    void DrawPolyLayer(float sx, float sy, TRenderCanvas* aCanvas) const;

    bool Undo();
    bool Redo();
    // Releases every committed and undone shape.
    void ResetAll();

    // Draws the shape's value into the map through VM (source pixels to map pixels).
    static void RenderBlob(const TMaskBlob* Blob, const IMatrix& VM, TByteMap* DstMap);

    // Outlines (source pixels), public for tests.
    static std::unique_ptr<TGPGraphicsPath> BuildStrokeOutline(const TPoint2DArray& Pts, float Width);
    static TPoint2DArray SmoothClosedCurvePts(const TPoint2DArray& Pts);

protected:
    ~TMaskBlobStack() override = default;

private:
    bool TakePoint(float sx, float sy, float minStep, bool ShiftDwn);
    void RebuildSketch();
    void RebuildPoly();

    TReleaseList FBlobList;
    TReleaseList FUndoList;
    TRefPtr<TMaskBlob> FCurrBlob;
    IMatrix FScreenVM;
    TPoint2DArray FSketchPts;
    bool FPolyMode = false;
};
