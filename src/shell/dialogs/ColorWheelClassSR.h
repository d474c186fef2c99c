#pragma once
// The HSV colour wheel of the tool box: a hue ring around a saturation/value disc (or square), drawn
// into a cached bitmap and driven by pointer drags that the owner forwards. Every coordinate is a
// device pixel of the wheel's bitmap, origin at its top-left corner; the size is given in logical
// units and the canvas scale maps one onto the other. Colours are 32-bit ARGB, always opaque.
#include "platform/Types.h"
#include <QImage>
#include <cstdint>
#include <memory>

class QPainter;

enum class TColorWheelSRNode : int32_t {
    None = 0,   // nothing grabbed
    SVNode = 1, // the saturation/value marker
    HueNode = 2 // the marker on the hue ring
};

class TColorWheelDrawerSR {
public:
    TColorWheelDrawerSR(int32_t aPureSize, float aScale);

    // False when both are unchanged; else drops the bitmap and recomputes the geometry.
    bool UpdateScale(float aScale, int32_t aPureSize);
    // Paints the wheel into a canvas in logical units; the scale comes from its device.
    void RenderToCanvas(uint32_t BGCol, QPainter& Canvas);
    // The same into a canvas that already draws in device pixels (a native paint-box matrix).
    void RenderToNativeCanvas(uint32_t BGCol, QPainter& Canvas, float Scale);
    // A new picture of the wheel; null for a zero size or disc radius.
    std::unique_ptr<QImage> RenderBitmap(uint32_t BGCol, uint32_t Col) const;

    uint32_t GetCurrColor() const;
    void SetNewColor(uint32_t Col);
    float CurrHue() const { return FCurrHue; }
    float CurrSat() const { return FCurrSat; }
    float CurrVal() const { return FCurrVal; }
    void SetCurrHue(float v);
    void SetCurrSat(float v);
    void SetCurrVal(float v);

    static uint32_t HSVToRGB(float H, float S, float V);
    static void RGBToHSV(uint32_t Col, float& H, float& S, float& V);

    TColorWheelSRNode NodeHitTest(float x, float y) const;
    TColorWheelSRNode MouseDown(float x, float y);
    bool MouseMove(float x, float y, bool ShiftDown);
    bool MouseUp(float x, float y, bool ShiftDown);
    TColorWheelSRNode CurrMouseNode() const { return FCurrMouseNode; }
    void Invalidate(bool NeedNewBitmap);

    TPointF GetCurrScreenHuePoint() const;
    TPointF GetCurrScreenSVPoint() const;
    float GetHueFromScreen(float x, float y) const;
    // Saturation (X) and value (Y) at a device pixel.
    TPointF GetSVPointFromScreen(float x, float y) const;
    // Disc (-1..1) to square (saturation, value) and back.
    static TPointF GridMapXY(TPointF P);
    static TPointF UnGridMap(TPointF P);

    bool IsSquare() const { return FIsSquare; }
    void SetIsSquare(bool v);
    bool FixedHueColors() const { return FFixedHueColors; }
    bool PaintPending() const { return FPaintPending; }
    void SetPaintPending() { FPaintPending = true; }
    bool HasCachedBitmap() const { return FCachedBM != nullptr; }

    int32_t PureSize() const { return FPureSize; }
    float Scale() const { return FScale; }
    int32_t Size() const { return FSize; }
    int32_t HueRad1() const { return FHueRad1; }
    int32_t HueRad2() const { return FHueRad2; }
    int32_t SolidRad() const { return FSolidRad; }
    int32_t SquareRad() const { return FSquareRad; }

private:
    void CalcGeometry();
    TPointF SVCentre() const;
    TPointF HueCentre() const;

    std::unique_ptr<QImage> FCachedBM;
    uint32_t FCachedBG = 0; // the background the cached bitmap was drawn on
    int32_t FPureSize = 0;
    float FScale = 1;
    int32_t FSize = 0;
    int32_t FHueRad2 = 0, FHueRad1 = 0, FSolidRad = 0, FSquareRad = 0;
    float FCurrHue = 0, FCurrSat = 1, FCurrVal = 1;
    TPointF FFirstPt, FMouseOffset;
    TColorWheelSRNode FCurrMouseNode = TColorWheelSRNode::None;
    bool FDidChange = false;
    bool FPaintPending = false;
    bool FFixedHueColors = true;
    bool FIsSquare = false;
};
