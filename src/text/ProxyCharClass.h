#pragma once
// Proxy characters and lines: the layout of each glyph box of a text (width, heights, cell origin,
// rotation) in the units of the font size, which the packers fill and the compose shapes read.
// Index ranges are inclusive; an empty range (Pos2 below Pos1) does nothing.
#include "foundation/base/ReleaseObjClass.h"
#include <cstdint>
#include <memory>

class TPureGlyphBox;

class TProxyChar : public TRefObj {
public:
    TProxyChar() = default;

    // The glyph box it stands for; not owned.
    TPureGlyphBox* Owner() const { return FOwner; }
    void SetOwner(TPureGlyphBox* v) { FOwner = v; }
    bool IsSOL() const { return FIsSol; }
    void SetIsSOL(bool v) { FIsSol = v; }
    bool IsWS() const { return FISWS; }
    void SetIsWS(bool v) { FISWS = v; }
    float BlackWidth() const { return FWidth; }
    void SetBlackWidth(float v) { FWidth = v; }
    float MidKern() const { return FMidKern; }
    void SetMidKern(float v) { FMidKern = v; }
    float EndKern() const { return FEndKern; }
    void SetEndKern(float v) { FEndKern = v; }
    float Ascent() const { return FAscent; }
    void SetAscent(float v) { FAscent = v; }
    float Descent() const { return FDescent; }
    void SetDescent(float v) { FDescent = v; }
    bool NewLine() const { return FNewLine; }
    void SetNewLine(bool v) { FNewLine = v; }
    float PathAngle() const { return FPathAngle; }
    void SetPathAngle(float v) { FPathAngle = v; }
    float PathUvalue() const { return FPathUValue; }
    void SetPathUvalue(float v) { FPathUValue = v; }
    float CellPosX() const { return FcellPosX; }
    void SetCellPosX(float v) { FcellPosX = v; }
    float CellPosY() const { return FCellPosY; }
    void SetCellPosY(float v) { FCellPosY = v; }
    float CellWidth() const { return FCellwidth; }
    void SetCellWidth(float v) { FCellwidth = v; }
    float CellAscent() const { return FCellAscent; }
    void SetCellAscent(float v) { FCellAscent = v; }
    float CellDescent() const { return FCellDescent; }
    void SetCellDescent(float v) { FCellDescent = v; }
    float BaseShift() const { return FBaseShift; }
    void SetBaseShift(float v) { FBaseShift = v; }
    uint16_t CharCode() const { return FCharCode; }
    void SetCharCode(uint16_t v) { FCharCode = v; }
    char16_t Char() const { return FChar; }
    void SetChar(char16_t v) { FChar = v; }
    bool IsBelow() const { return FIsBelow; }
    void SetIsBelow(bool v) { FIsBelow = v; }

protected:
    ~TProxyChar() override = default;

private:
    TPureGlyphBox* FOwner = nullptr;
    bool FIsSol = false;
    bool FISWS = false;
    float FWidth = 0;
    float FMidKern = 0;
    float FEndKern = 0;
    float FAscent = 0;
    float FDescent = 0;
    bool FNewLine = false;
    float FPathAngle = 0;
    float FPathUValue = 0;
    float FcellPosX = 0;
    float FCellPosY = 0;
    float FCellwidth = 0;
    float FCellAscent = 0;
    float FCellDescent = 0;
    float FBaseShift = 0;
    uint16_t FCharCode = 0;
    char16_t FChar = 0;
    bool FIsBelow = false;
};

class TProxyLine : public TRefObj {
public:
    TProxyLine() : FProxyList(std::make_unique<TReleaseList>()) {}

    int32_t Count() const { return FProxyList->Count(); }
    TReleaseList* ProxyList() const { return FProxyList.get(); }
    int32_t Align() const { return FAlign; }
    void SetAlign(int32_t v) { FAlign = v; }
    float LineSpace() const { return FLineSpace; }
    void SetLineSpace(float v) { FLineSpace = v; }
    float ExtraLS() const { return FExtraLS; }
    void SetExtraLS(float v) { FExtraLS = v; }
    float Indent() const { return FIndent; }
    void SetIndent(float v) { FIndent = v; }
    float LineWidth() const { return FLineWidth; }
    void SetLineWidth(float v) { FLineWidth = v; }

    // Null out of range.
    TProxyChar* GetProxy(int32_t Index) const;
    void MeasureRangeHeight(int32_t Pos1, int32_t Pos2, float& MaxA, float& MaxD) const;
    void JustifyRangeHeight(int32_t Pos1, int32_t Pos2, float MaxA, float MaxD, float YPos);
    void JustifyRangeWidth(int32_t Pos1, int32_t Pos2, float XPos);
    float MeasureRangeWidth(int32_t Pos1, int32_t Pos2) const;
    void AdjustRangePos(int32_t Pos1, int32_t Pos2, float Dx, float Dy);
    // -1 when the range holds only blanks.
    int32_t FirstBlackChar(int32_t Pos1, int32_t Pos2) const;
    int32_t LastBlackChar(int32_t Pos1, int32_t Pos2) const;
    // The last blank of the run of blanks starting at Pos or Pos + 1; -1 when there is none.
    int32_t GetLastWhitChar(int32_t Pos) const;
    void Clear() { FProxyList->FreeRefs(); }

protected:
    ~TProxyLine() override = default;

private:
    // The range clipped to the line; false when empty.
    bool Clip(int32_t& Pos1, int32_t& Pos2) const;

    std::unique_ptr<TReleaseList> FProxyList;
    int32_t FAlign = 0; // 0 and 1 left, 2 centred, 3 right
    float FLineSpace = 1;
    float FLineWidth = 0;
    float FExtraLS = 0;
    float FIndent = 0;
};
