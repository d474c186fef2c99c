#pragma once
// Glyph boxes: a text turned into one box per character the font can draw, with the glyph's
// outline and metrics at unit size (one em = 1, y down, baseline at y = 0, so ascenders are
// negative). A carriage return stays as a zero-width box because it marks a line break.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/base/ReleaseObjClass.h"
#include "platform/PathData.h"
#include <QString>
#include <memory>

class TPureGlyphBox : public TRefObj {
public:
    TPureGlyphBox() = default;

    float PureDescent() const { return FPureDescent; }
    void SetPureDescent(float v) { FPureDescent = v; }
    bool FontItalic() const { return FFontItalic; }
    void SetFontItalic(bool v) { FFontItalic = v; }
    char16_t Char() const { return FChar; }
    void SetChar(char16_t v) { FChar = v; }
    bool FontBold() const { return FFontBold; }
    void SetFontBold(bool v) { FFontBold = v; }
    const TBounds2D& PureBounds() const { return FPureBounds; }
    void SetPureBounds(const TBounds2D& v) { FPureBounds = v; }
    const QString& FontName() const { return FFontname; }
    void SetFontName(const QString& v) { FFontname = v; }
    float PureAdvance() const { return FPureWidth; }
    void SetPureAdvance(float v) { FPureWidth = v; }
    float PureAscent() const { return FPureAscent; }
    void SetPureAscent(float v) { FPureAscent = v; }
    uint16_t GID() const { return FGID; }
    void SetGID(uint16_t v) { FGID = v; }
    // The outline in em units; null for a character without ink.
    const TPathData* PurePath() const { return FPurePath.get(); }
    void SetPurePath(std::unique_ptr<TPathData> v)
    {
        if (v.get() != FPurePath.get())
            FPurePath = std::move(v);
        else
            (void)v.release();
    }
    float PureKern() const { return FPureKern; }
    void SetPureKern(float v) { FPureKern = v; }

protected:
    ~TPureGlyphBox() override = default;

private:
    float FPureDescent = 0;
    bool FFontItalic = false;
    char16_t FChar = 0;
    bool FFontBold = false;
    TBounds2D FPureBounds = InvalidBounds;
    QString FFontname;
    float FPureWidth = 0;
    float FPureAscent = 0;
    uint16_t FGID = 0;
    std::unique_ptr<TPathData> FPurePath;
    float FPureKern = 0;
};

// A new list of glyph boxes owned by the caller, or null for an empty text or font name, a font
// without metrics, or a text of which no character stays. Kerning (only of characters below 256)
// is looked up between neighbouring boxes when asked.
std::unique_ptr<TReleaseList> ExtractGlyphBoxes(const QString& Text, const QString& FontName, bool Bold, bool Italic,
                                                bool WantKerning);
