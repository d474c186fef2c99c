#pragma once
// Font services on FreeType and fontconfig. The current font is an FT face opened unscaled
// (design units); memory fonts are looked up before the installed ones and also registered with
// Qt's font database for text measured through QFont.
#include "foundation/ui/PlatformExtensions.h"
#include <QByteArray>
#include <QHash>

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct _FcFontSet;

// A kerning pair of glyph indices as a 'kern' table stores it.
struct TGlyphKernPair {
    uint16_t Left = 0;
    uint16_t Right = 0;
    int16_t Value = 0;
};

class TPlatformExtensionsFT : public TPlatformExtensions {
public:
    TPlatformExtensionsFT();
    ~TPlatformExtensionsFT() override;
    TPlatformExtensionsFT(const TPlatformExtensionsFT&) = delete;
    TPlatformExtensionsFT& operator=(const TPlatformExtensionsFT&) = delete;

    void GetSystemFonts(QStringList& FontList) override;
    void GetTextMetrics(const QFont& Font, float& Ascent, float& Descent, float& CapHeight) override;
    void GetRunningAplications(QStringList& Applist) override;
    void ShellOpen(const QString& Url) override;
    void UpdateCurrentFont(const QString& aFontName, bool IsBold, bool IsItalic) override;
    bool GetFontMetrics(float& PureAscent, float& PureDescent, float& PureEMSize) override;
    uint16_t GetCharGlyph(char16_t aChar, float& aPureAdvance) override;
    std::unique_ptr<TPathData> GetPureGlyphPath(uint16_t aGID) override;
    bool CurrentFontHasChar(char32_t aChar) override;
    QString FallbackFamily(char32_t aChar, const QString& Family, bool IsBold, bool IsItalic) override;
    float GetPureKernByChar(char16_t aChar1, char16_t aChar2) override;
    QByteArray GetFontTable(uint32_t Tag) override;
    float GetPureCharPairList(char16_t Char1, char16_t Char2) override;
    float MeasurePureText(const QString& Text) override;
    bool AddMemFontStream(const void* FontData, uint32_t DataLen, TMemFontRef& aFontRef) override;
    void RemoveMemFont(TMemFontRef aFontRef) override;

    // The current font's kerning pairs (loaded on first use).
    TVirtKPArray GetKPA();
    bool EnsureKerningPairs();
    // How often kerning pairs were read from a font (tests).
    int32_t KernPairLoads() const { return FKernLoads; }
    // The file (or memory font family) the current font came from; empty when none.
    const QString& CurrFontSource() const { return FCurrSource; }

    // Horizontal format-0 pairs of a 'kern' table (Microsoft or Apple header), in table order;
    // stops at the first subtable that does not fit in the data.
    static std::vector<TGlyphKernPair> ParseKernTable(const QByteArray& table);
    // Sorts by first then second character when there are more than two pairs.
    static void SortKernPairs(TVirtKPArray& pairs);

private:
    struct TMemFont;
    void ResetCurrentFont();
    FT_FaceRec_* OpenFace(const QString& family, bool bold, bool italic, QString& source, const TMemFont** memFont);
    TVirtKPArray Extract_Font_KernPairs();

    FT_LibraryRec_* FLib = nullptr;
    FT_FaceRec_* FWinBM = nullptr; // the current font's face
    std::unique_ptr<QFont> FBM;    // the current family and style at 200 pixels
    TVirtKPArray FKPA;
    bool FKPALoaded = false;
    int32_t FKernLoads = 0;
    float FCurrAscent = 0;
    float FCurrDescent = 0;
    float FCurrEMSize = 0;
    QString FCurrSource;
    const TMemFont* FCurrMemFont = nullptr; // the memory font whose bytes the face reads
    std::vector<std::unique_ptr<TMemFont>> FMemFonts;
    QHash<QString, QString> FFallbacks;          // family, style and character -> fallback family
    QHash<QString, _FcFontSet*> FSortedFonts;        // family and style -> the fonts ranked for it
};
