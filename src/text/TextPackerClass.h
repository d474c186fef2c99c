#pragma once
// Text packers: glyph boxes split into lines at carriage returns, each line laid out left to
// right, then stacked in rows, bent around a circle or run along a curve. Results go into the
// proxies: cell origin (baseline start), cell width, row ascent and descent, and for arc and path
// a rotation. Coordinates are those of the outlines: x right, y down, in font-size units; angles
// in radians in the same frame (increasing clockwise on screen, -pi/2 points up).
#include "foundation/base/ReleaseObjClass.h"
#include "text/ProxyCharClass.h"
#include <memory>

class TGeoCurve;
class TPureGlyphBox;

// A new proxy for the box, or null for null or a zero-advance box that is neither a carriage return
// nor inked (a shaped mark keeps its zero-width cell).
TProxyChar* CreateProxyChar(float FontSize, TPureGlyphBox* Box);
// A new list of lines (empty for null boxes), owned by the caller; every line after the first
// begins with its carriage return.
std::unique_ptr<TReleaseList> BuildProxyLines(float FontSize, const TReleaseList* Boxes, int32_t Align);

class TTextPacker : public TRefObj {
public:
    TTextPacker() = default;

    // Borrowed: the caller that built the lines frees them.
    TReleaseList* ProxyLines() const { return FProxyLines; }
    void SetProxyLines(TReleaseList* v) { FProxyLines = v; }
    bool OriginPack() const { return FOriginPack; }
    void SetOriginPack(bool v) { FOriginPack = v; }
    int32_t LineCount() const { return FProxyLines ? FProxyLines->Count() : 0; }
    // Null out of range.
    TProxyLine* GetLines(int32_t Index) const;

    virtual void Repack();

protected:
    ~TTextPacker() override = default;
    // Running advance of every proxy and the line's width.
    static void LayoutLine(TProxyLine* Line);
    TReleaseList* FProxyLines = nullptr;
    bool FOriginPack = true;
};

class TArcTextPacker : public TTextPacker {
public:
    TArcTextPacker() = default;
    void Repack() override;

    float FStartAngle = 0;
    float FRadius = 0;
    int32_t FPathStyle = 0; // 0 split, 1 above, 2 below
    float FBaseShift = 0;
    float FLineSpace = 1;

protected:
    ~TArcTextPacker() override = default;

private:
    // Reading clockwise round the outside of the circle at radius + Off.
    void PlaceLineAbove(TProxyLine* Line, float Off);
    // Reading counter-clockwise, upright at the bottom.
    void PlaceLineBelow(TProxyLine* Line, float Off);
};

class TPathTextPacker : public TTextPacker {
public:
    TPathTextPacker() = default;
    void Repack() override;

    TGeoCurve* FSrcPath = nullptr; // borrowed
    float FStartLength = 0;        // fraction of the contour length
    bool FFlipped = false;
    int32_t FAlignmode = 0;

protected:
    ~TPathTextPacker() override = default;

private:
    void PlaceLine(TProxyLine* Line, float Off);
};
