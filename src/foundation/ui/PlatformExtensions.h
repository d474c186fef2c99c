#pragma once
// Font and shell services of the platform behind one abstract class: installed font families,
// glyph indices, advances, outlines and kerning of the current font in em units (design units
// divided by the em square), memory fonts, opening a URL or file, the running programs.
#include "platform/PathData.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QFont;
class QUrl;

// One kerning pair of the current font: characters, amount in design units, glyph indices
// (65535 when the font has no glyph).
struct TVirtKP {
    char16_t wFirst = 0;
    char16_t wSecond = 0;
    int32_t iKernAmount = 0;
    uint16_t Gid1 = 65535;
    uint16_t Gid2 = 65535;
};
using TVirtKPArray = std::vector<TVirtKP>;

// The handle of a font registered from memory.
struct TMemFontRef {
    union {
        void* MacFontRef;
        void* WinFontRef;
    };
    TMemFontRef() : WinFontRef(nullptr) {}
};

class TPlatformExtensions {
public:
    virtual ~TPlatformExtensions() = default;

    // Appends the installed outline font families (each once; not cleared, not sorted).
    virtual void GetSystemFonts(QStringList& FontList) = 0;
    // Ascent, descent and typographic ascent of Font at its size, independent of the current font.
    virtual void GetTextMetrics(const QFont& Font, float& Ascent, float& Descent, float& CapHeight) = 0;
    // Appends the file name of every running program.
    virtual void GetRunningAplications(QStringList& Applist) = 0;
    // Opens an http/https URL or an existing local file of the program's own kinds with its
    // program; anything else is refused and logged.
    virtual void ShellOpen(const QString& Url) = 0;
    // Sets up the font for the em-unit operations below; an empty name leaves none set up.
    virtual void UpdateCurrentFont(const QString& aFontName, bool IsBold, bool IsItalic) = 0;
    // Ascent and descent (positive) in em units, and the em square in design units.
    virtual bool GetFontMetrics(float& PureAscent, float& PureDescent, float& PureEMSize) = 0;
    // The glyph index of a character (0 when missing) and its advance in em units.
    virtual uint16_t GetCharGlyph(char16_t aChar, float& aPureAdvance) = 0;
    // The glyph's outline in em units, origin on the baseline, y down; null for an empty glyph.
    virtual std::unique_ptr<TPathData> GetPureGlyphPath(uint16_t aGID) = 0;
    // True when the current font draws the character (a code point, not a UTF-16 unit).
    virtual bool CurrentFontHasChar(char32_t aChar)
    {
        float adv = 0;
        return aChar <= 0xFFFF && GetCharGlyph(char16_t(aChar), adv) != 0;
    }
    // An installed outline family with a face, other than the current one, that draws the character,
    // as the system ranks substitutes for Family in that style (Family itself in another style
    // counts); empty when there is none.
    virtual QString FallbackFamily(char32_t aChar, const QString& Family, bool IsBold, bool IsItalic)
    {
        (void)aChar, (void)Family, (void)IsBold, (void)IsItalic;
        return {};
    }
    // Kerning of two characters up to U+00FF from the font's kerning pairs, in em units.
    virtual float GetPureKernByChar(char16_t aChar1, char16_t aChar2) = 0;
    // A copy of the current font's table of that tag (big-endian four letters); empty when there is
    // no such table or no current font. A shaper reads the font through it.
    virtual QByteArray GetFontTable(uint32_t Tag)
    {
        (void)Tag;
        return {};
    }
    // Width of the two characters as text, in em units.
    virtual float GetPureCharPairList(char16_t Char1, char16_t Char2) = 0;
    virtual float MeasurePureText(const QString& Text) = 0;
    virtual bool AddMemFontStream(const void* FontData, uint32_t DataLen, TMemFontRef& aFontRef) = 0;
    virtual void RemoveMemFont(TMemFontRef aFontRef) = 0;

    const QString& CurrFontName() const { return FCurrFontName; }
    bool CurrFontIsBold() const { return FCurrFontIsBold; }
    bool CurrFontIsItalic() const { return FCurrFontIsItalic; }

protected:
    QString FCurrFontName;
    bool FCurrFontIsBold = false;
    bool FCurrFontIsItalic = false;
};

// The program-wide instance (FreeType and fontconfig unless another was set); null restores that.
TPlatformExtensions& PlatformExtensions();
void SetPlatformExtensions(std::unique_ptr<TPlatformExtensions> ext);

// What ShellOpen may open: an http/https URL with a host, or an existing local file (plain path
// or file: URL) whose extension is one of the program's own kinds. Target is what is opened.
bool IsShellOpenAllowed(const QString& Url, QUrl& Target);
// The extensions (lower case, no dot) of files the program opens with other programs.
const QStringList& ShellOpenFileKinds();
// Opens a checked URL (QDesktopServices unless tests set another).
using TUrlOpener = std::function<bool(const QUrl&)>;
void SetShellUrlOpener(TUrlOpener opener);
bool OpenCheckedUrl(const QUrl& url);
