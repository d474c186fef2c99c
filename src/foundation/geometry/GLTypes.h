#pragma once
// Small shared types of the drawing code: dash styles, the fill record of primitives, the polygon
// type, the abstract data-item base, and integer rectangle and point helpers.
#include "platform/Types.h"
#include <cstdint>
#include <memory>
#include <vector>

enum TGLDashStyle : uint8_t { dsSolid, dsDash, dsMedDash, dsLongDash, dsDot };

struct TGLFillRec {
    uint32_t FillCol = 0; // ARGB; 0 means no fill
    uint32_t PenCol = 0;
    float PenWidth = 0;
    TGLDashStyle DashStyle = dsSolid;
};

using TGLPolygon = std::vector<TPointF>;

// Abstract base of small undo-able data items. Neither operation is implemented here: calling them
// on the base raises EAbstractError.
class TULData {
public:
    virtual ~TULData() = default;
    virtual std::unique_ptr<TULData> CloneData() const;
    virtual int32_t CompareData(const TULData& Data) const;
};

// The empty accumulator rectangle that GLRectIsValid rejects until something is added.
inline constexpr TRect GLEmptyAccumRect{2147483647, 2147483647, -2147483647, -2147483647};

TRect GLRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
TRect GLRectRound(float x1, float y1, float x2, float y2);
bool GLRectIsValid(const TRect& R);
bool GLRectIsEmpty(const TRect& R);
TRect GLRectInflate(const TRect& R, int32_t d);
bool GLRectIntersect(TRect& D, const TRect& A, const TRect& B);
bool GLPtInRect(const TPoint& P, const TRect& R);
bool GLRectsOverlap(const TRect& A, const TRect& B);
void GLRectAddXY(int32_t x, int32_t y, TRect& R);
void GLRectAddPt(const TPoint& P, TRect& R);
bool GLRectUnionInto(const TRect& A, TRect& R);
TPoint GLPoint(int32_t x, int32_t y);
TPoint GLPointRoundXY(float x, float y);
TPoint GLPointRound(const TPointF& P);
