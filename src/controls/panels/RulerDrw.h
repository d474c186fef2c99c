#pragma once
// Measuring rulers drawn onto a painter: TBMBox is a box over a rectangle of the canvas (optionally
// turned by 90 or 180 degrees) with clipped integer primitives, TRulerDrw draws baseline, ticks,
// labels, the unit caption and the zero mark for a visible value range. Nothing is cached.
#include "platform/Types.h"
#include <QString>
#include <functional>

class QPainter;

using TCalcRulerStepProc = std::function<void(double JobValue, double& StepSize, int32_t& TickCount)>;
using TFormatRulerTextFunc = std::function<QString(double x)>;

class TBMBox {
public:
    TBMBox(QPainter* aCanvas, const TRect& aBounds, bool aRot90);
    QPainter* Canvas() const { return FCanvas; }
    const TRect& Bounds() const { return FBounds; }
    bool Rot90() const { return FRot90; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }

    // Saves the painter and maps box coordinates onto the canvas; the stroke becomes 1 px black.
    void BeginUpdate();
    // Turns the box by 180 degrees (after BeginUpdate).
    void Rot180();
    void EndUpdate();
    void Clear(uint32_t col);
    void HorzLines(int32_t x1, int32_t y, int32_t x2, uint32_t col);
    void VertLineS(int32_t x, int32_t y1, int32_t y2, uint32_t col);
    // Text at (x, y) in the current text colour and font, clipped to the box.
    void TextoutW(int32_t x, int32_t y, const QString& text);
    int32_t TextwidthW(const QString& text) const;
    int32_t TextHeightW(const QString& text) const;
    void SetTextColor(uint32_t col) { FTextColor = col; }
    void SetFont(float pointSize, bool bold);

private:
    TRect FBounds;
    QPainter* FCanvas;
    bool FRot90;
    int32_t FWidth;
    int32_t FHeight;
    uint32_t FTextColor = 0xFF000000;
    bool FSaved = false;
};

class TRulerDrw {
public:
    TRulerDrw();

    bool Flipped = false;
    QString UnitDesc;
    QString TooBigText;
    QString TooSmallText;
    TCalcRulerStepProc OnCalcRulerStep;
    TFormatRulerTextFunc OnFormatRulerText;
    double MaxSize = 1e8;
    double MinSize = 1e-8;
    bool HideNegVals = false;
    uint32_t Color = 0xFFDCDCDC; // stored only
    uint32_t AlphaLevel = 220;   // stored only
    bool IsNeg = false;          // stored only
    uint32_t ForceBGColor = 0;
    float ScreenScale = 1.0f;

    int32_t RulerWidth() const { return FRulerWidth; }
    int32_t RulerHeight() const { return FRulerHeight; }
    TRect BoundsRect() const;

    void RenderRulerTo(TBMBox* bm, float Minx, float Maxx, float OrgX);
    void RenderThemeRulerTo(bool IsDark, TBMBox* bm, float Minx, float Maxx, float OrgX, float CScale);

    // The built-in step: 2, 5 or 10 times a power of ten, at least JobValue; ten ticks.
    static void NiceRulerStep(double JobValue, double& StepSize, int32_t& TickCount);

private:
    struct TColors {
        uint32_t baseline, tick, zero, zeroNeighbour, text;
    };
    void Render(TBMBox* bm, double Minx, double Maxx, double OrgX, float fontSize, const TColors& c, double stepDiv,
                double px);

    int32_t FRulerWidth = 0;
    int32_t FRulerHeight = 0;
};
