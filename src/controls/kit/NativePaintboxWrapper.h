#pragma once
// The mapping between a paint box in logical units and the native (device) pixels the drawing
// view renders into: positions, the canvas matrix that aligns native drawing with the physical
// pixel grid, and the scene's dirty rectangles as a short list of native repaint rectangles.
#include "platform/Types.h"
#include <QTransform>
#include <vector>

using TRepaintRectArray = std::vector<TRect>;

// A rectangle while dirty areas are merged.
struct TRectObj {
    TRect R;
    explicit TRectObj(const TRect& aRect) : R(aRect) {}
    // Edges count: touching rectangles overlap.
    bool Overlaps(const TRect& R1) const;
    // The bounding box of both (not the common part).
    TRect Intersect(const TRect& R1) const;
};

class TNativePaintboxWrapper {
public:
    float Scale() const { return FScale; }
    int32_t NativeWidth() const { return FNativeWidth; }
    int32_t NativeHeight() const { return FNativeHeight; }
    TRect NativeRect() const { return {0, 0, FNativeWidth, FNativeHeight}; }
    const TRectF& ClientBounds() const { return FClientBounds; }

    // Stores the bounds; true when the scale or the native size changed.
    bool ValidateScaleAndSize(float aScale, const TRectF& aAbsRect);
    TPointF GetNativePos(float x, float y) const;
    void ConvertToNativePos(float& x, float& y) const;
    TRectF GetInvalidateRect(const TRect& aNativeRect) const;
    // Native pixels onto logical units at the paint box's place.
    QTransform GetNativeMatrix() const;
    // The scene's dirty rectangles (logical, form coordinates) as merged native rectangles; empty
    // for null or none.
    TRepaintRectArray GetNativeRepaintAreas(const std::vector<TRectF>* aSceneUpdateRects) const;

private:
    TPoint NativeOrigin() const;

    float FScale = 1;
    int32_t FNativeHeight = 0;
    int32_t FNativeWidth = 0;
    TRectF FClientBounds;
};

// The local logical position (one axis) at the centre of the device pixel a pointer at local v is on,
// counted from the device pixel NativeZero where the paint box paints native pixel 0; Origin is the
// paint box's logical place in its window and Scale the screen scale. GetNativePos of it gives the
// native pixel painted under the pointer. The window reports a device pixel's corner in logical
// units, a little short of it or a fraction into it, where truncating gave the native pixel before.
float PointerPixelCentre(float Origin, float v, float Scale, int32_t NativeZero);
