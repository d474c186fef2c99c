#pragma once
// Dimension arrows recorded into a display list: a line between two points with arrowheads, end
// bars and a label centred on the line (the line is broken around it when it fits, otherwise the
// label moves beside the line). Also the small arrowhead builder of the pen tools.
#include "foundation/geometry/Geometry2D.h"
#include <QString>
#include <cstdint>

class TGLCanvasEx;

enum TArrowStyle : uint8_t { asNone, asTrig, asVShape };

// Arrowhead length and half width in pixels.
inline constexpr float ArrowHeadLen = 8;
inline constexpr float ArrowHeadHalfW = 4;

// The pieces of one dimension arrow in pixels.
struct TArrowGeometry {
    TPointF P1, P2;  // the ends at pixel centres
    TPointF D, N, M; // unit direction, its normal (-D.y, D.x), midpoint
    float Len = 0;
    bool Fits = true;     // the label fits on the line
    bool IsShort = false; // no room for a line between the heads
    bool HasGap = false;
    TPointF S, E;               // the line's ends
    TPointF G1, G2;             // the gap around the label
    TPointF Head1[2], Head2[2]; // corners of the heads whose tips are P1 and P2
    TPointF Bar1[2], Bar2[2];
    TPointF TextPos;
};

class TGLArrowMaker {
public:
    TGLArrowMaker();
    void ResetDefaults();

    // Records the arrow into cex: the geometry in UnderColor, again in LineColor, then the label.
    void AddArrowLine(TGLCanvasEx* cex, const TPointF& StartPt, const TPointF& EndPt, const QString& ws,
                      float aTextSize, bool TopText);
    // The geometry for a label of TW x TH pixels (0 x 0 without one).
    TArrowGeometry CalcGeometry(const TPointF& StartPt, const TPointF& EndPt, float TW, float TH, bool TopText) const;
    // The reading angle of text along a line of angle Alpha: never upside down.
    static float CalcTextAlpha(float Alpha);

    float SideBarHeight() const { return FSideBarHeight; }
    void SetSideBarHeight(float v) { FSideBarHeight = v; }
    TArrowStyle ArrowStyle() const { return FArrowStyle; }
    void SetArrowStyle(TArrowStyle v) { FArrowStyle = v; }
    uint32_t UnderColor() const { return FUnderColor; }
    void SetUnderColor(uint32_t v) { FUnderColor = v; }
    uint32_t TextBGCol() const { return FTextBGCol; }
    void SetTextBGCol(uint32_t v) { FTextBGCol = v; }
    uint32_t LineColor() const { return FLineColor; }
    void SetLineColor(uint32_t v) { FLineColor = v; }
    uint32_t TextColor() const { return FTextColor; }
    void SetTextColor(uint32_t v) { FTextColor = v; }
    bool DidTextFit() const { return FDidTextFit; }

private:
    void RecordPass(TGLCanvasEx* cex, const TArrowGeometry& g, uint32_t Col) const;

    float FSideBarHeight = 14;
    TArrowStyle FArrowStyle = asTrig;
    uint32_t FUnderColor = 0x80FFFFFF;
    uint32_t FTextBGCol = 0xC0FFFFFF;
    uint32_t FLineColor = 0x80000000;
    uint32_t FTextColor = 0xFF404040;
    bool FDidTextFit = true;
};

// A closed triangle (four points) pointing along Angle with its centroid on Pt.
TPoint2DArray MakeArrowHead(const TPointF& Pt, float Angle, float Len, float HalfWidth);
