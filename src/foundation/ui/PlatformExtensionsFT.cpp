/*
 * Implements the font and shell services on FreeType, fontconfig and Qt. UpdateCurrentFont opens
 * one face and keeps it current; the em-unit operations then read that face in design units and
 * divide by its em square, giving zero, null or false while no scalable face is open. Faces come
 * from OpenFace, which tries fonts registered from memory before it asks fontconfig. A face from
 * memory reads the registered bytes in place, so it must be closed before those bytes go, and the
 * FreeType library goes last. Kerning pairs and fallback families are worked out on first need and
 * kept. The shell functions check a target first and open only what the check produced.
 */
#include "foundation/ui/PlatformExtensionsFT.h"
#include "foundation/base/LogClass.h"
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TAGS_H

// One font registered from memory. Its address serves as the handle given to the caller, so an
// entry must stay at the same address until RemoveMemFont or the destructor drops it.
struct TPlatformExtensionsFT::TMemFont {
    // FreeType does not copy this buffer: a face opened from it reads the bytes for as long as it
    // is open, so they may not change or be freed before FT_Done_Face.
    QByteArray Data;
    QString Family;
    bool Bold = false;
    bool Italic = false;
    // Stays -1 when there was no GUI application or Qt refused the data; only ids from 0 up are
    // handed back to QFontDatabase for removal.
    int QtFontId = -1;
};

namespace {

// With no scaling FreeType reports metrics and outlines in design units, so no pixel size has to
// be set on a face before loading, and dividing by the em square is enough to get em units.
constexpr FT_Int32 UnscaledLoad = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM;

// Collects the contours that FT_Outline_Decompose reports through the four callbacks below. Last
// is kept because FreeType passes only the new points, while the conversion of a quadratic piece
// also needs its start.
struct TOutlineSink {
    TPathData Path; // design units, y up
    TPointF Last;
    bool Open = false;
};

TPointF Pt(const FT_Vector* v) { return TPointF(float(v->x), float(v->y)); }

// FreeType reports no end of a contour, so the start of the next one closes the one before; the
// last contour is left for GetPureGlyphPath to close. Returning 0 lets the decomposition go on,
// any other value would stop it.
int MoveToCb(const FT_Vector* to, void* user)
{
    auto* s = static_cast<TOutlineSink*>(user);
    if (s->Open)
        s->Path.ClosePath();
    s->Path.MoveTo(Pt(to));
    s->Last = Pt(to);
    s->Open = true;
    return 0;
}

int LineToCb(const FT_Vector* to, void* user)
{
    auto* s = static_cast<TOutlineSink*>(user);
    s->Path.LineTo(Pt(to));
    s->Last = Pt(to);
    return 0;
}

int ConicToCb(const FT_Vector* control, const FT_Vector* to, void* user)
{
    // A quadratic piece as the cubic that traces it exactly.
    auto* s = static_cast<TOutlineSink*>(user);
    const double x0 = s->Last.X, y0 = s->Last.Y;
    const double qx = double(control->x), qy = double(control->y);
    const double x3 = double(to->x), y3 = double(to->y);
    // Each cubic control point lies two thirds of the way from an end point to the quadratic one.
    // From (0,0) over (30,60) to (60,0) the controls become (20,40) and (40,40).
    const TPointF c1(float(x0 + 2.0 / 3.0 * (qx - x0)), float(y0 + 2.0 / 3.0 * (qy - y0)));
    const TPointF c2(float(x3 + 2.0 / 3.0 * (qx - x3)), float(y3 + 2.0 / 3.0 * (qy - y3)));
    s->Path.CurveTo(c1, c2, Pt(to));
    s->Last = Pt(to);
    return 0;
}

int CubicToCb(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* s = static_cast<TOutlineSink*>(user);
    s->Path.CurveTo(Pt(c1), Pt(c2), Pt(to));
    s->Last = Pt(to);
    return 0;
}

// Ascent (Windows ascent), descent (typographic, negative below the baseline), Windows descent
// (positive) and typographic ascent, in design units.
struct TFaceMetrics {
    double Ascent = 0, TypoDescent = 0, WinDescent = 0, TypoAscent = 0;
};

// Prefers the OS/2 table; FreeType marks a missing one with version 0xFFFF, and then the face's
// general ascender and descender serve. That descender is negative below the baseline, so -400
// gives a WinDescent of 400 and a TypoDescent of -400, the same signs as in the first branch.
TFaceMetrics ReadFaceMetrics(FT_Face face)
{
    TFaceMetrics m;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
        m.Ascent = os2->usWinAscent;
        m.WinDescent = os2->usWinDescent;
        m.TypoDescent = os2->sTypoDescender;
        m.TypoAscent = os2->sTypoAscender;
    } else {
        m.Ascent = face->ascender;
        m.WinDescent = -double(face->descender);
        m.TypoDescent = face->descender;
        m.TypoAscent = face->ascender;
    }
    return m;
}

// A font without a Unicode character map (a symbol font) answers through its symbol map.
void SelectCharmap(FT_Face face)
{
    // FreeType selects a Unicode map by itself when it opens a face, so a null charmap here means
    // that it found none.
    if (face && !face->charmap)
        FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
}

bool IsSymbolCharmap(FT_Face face) { return face->charmap && face->charmap->encoding == FT_ENCODING_MS_SYMBOL; }

// The glyph of a character; a symbol font's characters up to U+00FF are also looked up at
// U+F000 and above, where such fonts keep them.
FT_UInt CharIndex(FT_Face face, FT_ULong c)
{
    FT_UInt gid = FT_Get_Char_Index(face, c);
    // For example, 'A' (0x41) missing from a symbol map is tried again as 0xF041. Fonts with a
    // Unicode map skip the second lookup, since a hit in the private use area would be an
    // unrelated glyph.
    if (gid == 0 && c <= 0xFF && IsSymbolCharmap(face))
        gid = FT_Get_Char_Index(face, 0xF000 + c);
    return gid;
}

// A query for a scalable face of the family in that style, with the system's substitutions.
FcPattern* StylePattern(const QString& family, bool bold, bool italic)
{
    // The caller owns the pattern and must destroy it. The configuration's substitutions run
    // before the defaults are filled in, the order fontconfig expects ahead of a match or sort.
    FcPattern* pat = FcPatternCreate();
    const QByteArray fam = family.toUtf8();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam.constData()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    return pat;
}

// The face's own family name from its name table (English first), as the font is chosen by; a
// condensed or light face carries it beside the typographic family FreeType reports.
QString LegacyFamilyName(FT_Face face)
{
    // The record with the highest rank wins: 3 for Microsoft US English, 2 for Microsoft in
    // another language, 1 for Macintosh Roman English. Other records keep rank 0 and can't be
    // taken; among equals the first one stays.
    QString best;
    int bestRank = 0;
    for (FT_UInt i = 0, n = FT_Get_Sfnt_Name_Count(face); i < n; ++i) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != TT_NAME_ID_FONT_FAMILY || name.string_len == 0)
            continue;
        QString text;
        int rank = 0;
        if (name.platform_id == TT_PLATFORM_MICROSOFT &&
            (name.encoding_id == TT_MS_ID_UNICODE_CS || name.encoding_id == TT_MS_ID_SYMBOL_CS)) {
            // Microsoft names are big-endian 16-bit units, so the bytes 0x00 0x41 give 'A'. The
            // string has no terminator, hence the walk by length, and an odd last byte is left
            // out.
            for (FT_UInt k = 0; k + 1 < name.string_len; k += 2)
                text += QChar(char16_t((name.string[k] << 8) | name.string[k + 1]));
            rank = name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 3 : 2;
        } else if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN &&
                   name.language_id == TT_MAC_LANGID_ENGLISH) {
            text = QString::fromLatin1(reinterpret_cast<const char*>(name.string), qsizetype(name.string_len));
            rank = 1;
        }
        if (rank > bestRank && !text.trimmed().isEmpty()) {
            best = text.trimmed();
            bestRank = rank;
        }
    }
    if (best.isEmpty() && face->family_name)
        best = QString::fromUtf8(face->family_name);
    return best;
}

// Big-endian, so the bytes 0x01 0x02 give 258. The casts to uint8_t keep a byte of 0x80 or more
// from being sign-extended into the high half. There is no bounds check here: callers make sure
// that the bytes exist.
uint16_t ReadU16(const QByteArray& d, qsizetype at) { return uint16_t((uint8_t(d[at]) << 8) | uint8_t(d[at + 1])); }

uint32_t ReadU32(const QByteArray& d, qsizetype at) { return (uint32_t(ReadU16(d, at)) << 16) | ReadU16(d, at + 2); }

// Reads the pair list shared by both kinds of kern table, with at on the pair count. The sizes are
// checked before the first pair is read, so false means that nothing was appended.
bool ReadFormat0(const QByteArray& d, qsizetype at, qsizetype end, std::vector<TGlyphKernPair>& out)
{
    if (at + 8 > end)
        return false;
    const uint16_t nPairs = ReadU16(d, at);
    // Steps over the count and the three binary search fields after it, which a reading from start
    // to end doesn't need.
    at += 8;
    if (qsizetype(nPairs) * 6 > end - at)
        return false;
    for (uint16_t i = 0; i < nPairs; ++i, at += 6)
        out.push_back(TGlyphKernPair{ReadU16(d, at), ReadU16(d, at + 2), int16_t(ReadU16(d, at + 4))});
    return true;
}

// Function-local, so it exists from the first call on, even when that call comes from the
// initialization of another static object.
TUrlOpener& UrlOpener()
{
    static TUrlOpener opener;
    return opener;
}

std::unique_ptr<TPlatformExtensions>& GlobalExtensions()
{
    static std::unique_ptr<TPlatformExtensions> ext;
    return ext;
}

} // namespace

// ---- TPlatformExtensionsFT -------------------------------------------------------------------

TPlatformExtensionsFT::TPlatformExtensionsFT()
{
    FcInit();
    // With no library, OpenFace returns null and AddMemFontStream returns false, so the object
    // still answers calls, only without fonts.
    if (FT_Init_FreeType(&FLib) != 0)
        FLib = nullptr;
}

// The order matters: the current face may read the bytes of a memory font, so it is closed before
// FMemFonts is cleared, and FT_Done_FreeType comes after both. Qt's font database is touched only
// while a GUI application exists.
TPlatformExtensionsFT::~TPlatformExtensionsFT()
{
    ResetCurrentFont();
    FBM.reset();
    for (auto& m : FMemFonts)
        if (m->QtFontId >= 0 && qGuiApp)
            QFontDatabase::removeApplicationFont(m->QtFontId);
    FMemFonts.clear();
    for (FcFontSet* set : std::as_const(FSortedFonts))
        if (set)
            FcFontSetDestroy(set);
    if (FLib)
        FT_Done_FreeType(FLib);
}

// Closes the current face and forgets all that was derived from it, the kerning pairs included.
// Clearing the name matters too: after RemoveMemFont the same name must not pass for already set
// up in UpdateCurrentFont. FBM stays, as UpdateCurrentFont overwrites it.
void TPlatformExtensionsFT::ResetCurrentFont()
{
    if (FWinBM)
        FT_Done_Face(FWinBM);
    FWinBM = nullptr;
    FKPA.clear();
    FKPALoaded = false;
    FCurrAscent = FCurrDescent = FCurrEMSize = 0;
    FCurrFontName.clear();
    FCurrFontIsBold = FCurrFontIsItalic = false;
    FCurrSource.clear();
    FCurrMemFont = nullptr;
}

// Returns a face that the caller must close, or null. source is written only on success and tells
// the origin: a file path, or "memory:" and the family. memFont, when given, receives the entry
// whose bytes the face reads, so that the current face can be closed before that entry is removed.
FT_Face TPlatformExtensionsFT::OpenFace(const QString& family, bool bold, bool italic, QString& source,
                                        const TMemFont** memFont)
{
    if (memFont)
        *memFont = nullptr;
    if (!FLib || family.isEmpty())
        return nullptr;
    // Memory fonts first: the best style match of the family.
    const TMemFont* best = nullptr;
    for (const auto& m : FMemFonts) {
        if (m->Family.compare(family, Qt::CaseInsensitive) != 0)
            continue;
        // The first font of the family is taken whatever its style, and an exact style match
        // replaces it. If only a regular face is registered, a request for bold still gets that
        // one rather than an installed font.
        if (!best || (m->Bold == bold && m->Italic == italic))
            best = m.get();
    }
    FT_Face face = nullptr;
    if (best) {
        if (FT_New_Memory_Face(FLib, reinterpret_cast<const FT_Byte*>(best->Data.constData()),
                               FT_Long(best->Data.size()), 0, &face) == 0) {
            SelectCharmap(face);
            source = QStringLiteral("memory:") + best->Family;
            if (memFont)
                *memFont = best;
            return face;
        }
        face = nullptr;
    }
    FcPattern* pat = StylePattern(family, bold, italic);
    FcResult result = FcResultNoMatch;
    // fontconfig answers with the nearest font it has, so an unknown family normally yields a
    // substitute and not null.
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (!match)
        return nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        // A collection file holds several faces, and the index says which one matched; it stays 0
        // when the pattern carries none.
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        if (FT_New_Face(FLib, reinterpret_cast<const char*>(file), index, &face) != 0)
            face = nullptr;
        else {
            SelectCharmap(face);
            source = QString::fromUtf8(reinterpret_cast<const char*>(file));
        }
    }
    // The file string belongs to the match, so the pattern may be destroyed only after the face is
    // open and the path copied.
    FcPatternDestroy(match);
    return face;
}

void TPlatformExtensionsFT::UpdateCurrentFont(const QString& aFontName, bool IsBold, bool IsItalic)
{
    // Setting the same font again costs nothing and keeps the loaded kerning pairs.
    if (aFontName == FCurrFontName && IsBold == FCurrFontIsBold && IsItalic == FCurrFontIsItalic)
        return;
    ResetCurrentFont();
    if (aFontName.isEmpty())
        return;
    if (!FBM)
        FBM = std::make_unique<QFont>();
    QString source;
    FWinBM = OpenFace(aFontName, IsBold, IsItalic, source, &FCurrMemFont);
    if (FWinBM) {
        FCurrSource = source;
        // A bitmap-only face leaves the em square at 0, which the em-unit operations treat like no
        // font at all and which keeps them from dividing by zero.
        const double E = FT_IS_SCALABLE(FWinBM) ? double(FWinBM->units_per_EM) : 0.0;
        if (E > 0) {
            const TFaceMetrics m = ReadFaceMetrics(FWinBM);
            FCurrAscent = float(m.Ascent / E);
            // The typographic descender is negative below the baseline and the result is wanted
            // positive: -512 in an em of 2048 gives 0.25.
            FCurrDescent = float(std::fabs(m.TypoDescent / E));
            FCurrEMSize = float(E);
        }
    }
    // The request is recorded even when no face could be opened, so repeating it returns at the
    // top without another search.
    FCurrFontName = aFontName;
    FCurrFontIsBold = IsBold;
    FCurrFontIsItalic = IsItalic;
    *FBM = QFont(aFontName);
    FBM->setBold(IsBold);
    FBM->setItalic(IsItalic);
    // GetPureCharPairList divides by this same 200 to get back to em units; the two numbers must
    // change together.
    FBM->setPixelSize(200);
}

bool TPlatformExtensionsFT::GetFontMetrics(float& PureAscent, float& PureDescent, float& PureEMSize)
{
    if (!FWinBM || FCurrEMSize == 0) {
        PureAscent = PureDescent = PureEMSize = 0;
        return false;
    }
    PureAscent = FCurrAscent;
    PureDescent = FCurrDescent;
    PureEMSize = FCurrEMSize;
    return true;
}

uint16_t TPlatformExtensionsFT::GetCharGlyph(char16_t aChar, float& aPureAdvance)
{
    aPureAdvance = 0;
    if (!FWinBM || FCurrEMSize == 0)
        return 0;
    const FT_UInt gid = CharIndex(FWinBM, FT_ULong(aChar));
    // 65535 stands for "no glyph" in the kerning pairs and in GetPureGlyphPath, so it can't be
    // returned as a real index.
    if (gid == 0 || gid >= 65535)
        return 0;
    // If the glyph can't be loaded, the index is still returned, with an advance of 0. Otherwise
    // an advance of 1024 in an em of 2048 gives 0.5.
    if (FT_Load_Glyph(FWinBM, gid, UnscaledLoad) == 0)
        aPureAdvance = float(double(FWinBM->glyph->metrics.horiAdvance) / FCurrEMSize);
    return uint16_t(gid);
}

// Unlike the inherited version this one takes code points above U+FFFF as well, as the lookup
// doesn't pass through a 16-bit character.
bool TPlatformExtensionsFT::CurrentFontHasChar(char32_t aChar)
{
    return FWinBM && FCurrEMSize != 0 && CharIndex(FWinBM, FT_ULong(aChar)) != 0;
}

// Walks the installed fonts in the system's order of preference and takes the first outline font
// that has the character, passing over the face in use. The answer is kept for each family, style
// and character, an empty one too, so a character that no font has is searched for only once.
QString TPlatformExtensionsFT::FallbackFamily(char32_t aChar, const QString& Family, bool IsBold, bool IsItalic)
{
    const QString style = QStringLiteral("%1|%2%3").arg(Family).arg(int(IsBold)).arg(int(IsItalic));
    // For example, U+20AC in a bold upright "Serif" gives the key "Serif|10|8364". The part before
    // the last bar names the sorted list, which all characters of that style share.
    const QString key = style + QLatin1Char('|') + QString::number(uint(aChar));
    if (auto it = FFallbacks.constFind(key); it != FFallbacks.constEnd())
        return *it;
    // The installed fonts as the system ranks them for the family and style, sorted once.
    FcFontSet*& set = FSortedFonts[style];
    if (!set) {
        FcPattern* pat = StylePattern(Family, IsBold, IsItalic);
        FcResult result = FcResultNoMatch;
        // Untrimmed on purpose: trimming drops fonts that add no characters to those ranked before
        // them, yet the loop below may pass over just such an earlier font. The set is owned here
        // and freed in the destructor.
        set = FcFontSort(nullptr, pat, FcFalse, nullptr, &result);
        FcPatternDestroy(pat);
    }
    QString found;
    for (int i = 0; set && i < set->nfont && found.isEmpty(); ++i) {
        FcPattern* f = set->fonts[i];
        FcCharSet* cs = nullptr;
        FcBool outline = FcFalse;
        if (FcPatternGetCharSet(f, FC_CHARSET, 0, &cs) != FcResultMatch || !FcCharSetHasChar(cs, FcChar32(aChar)) ||
            FcPatternGetBool(f, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline)
            continue;
        // The face in use lacks the character whatever its file's set says; another style of its
        // family (an upright face beside an italic one without the script) may have it.
        FcChar8* file = nullptr;
        if (FcPatternGetString(f, FC_FILE, 0, &file) == FcResultMatch && file &&
            QString::fromUtf8(reinterpret_cast<const char*>(file)) == FCurrSource)
            continue;
        // The English name, by which the family opens again.
        FcChar8* name = nullptr;
        if (FcPatternGetString(f, FC_FAMILY, 0, &name) != FcResultMatch || !name)
            continue;
        FcChar8* other = nullptr;
        FcChar8* lang = nullptr;
        // Family names and their languages are parallel lists, so entry k of one belongs to entry
        // k of the other. Without an English entry the first name stands.
        for (int k = 0; FcPatternGetString(f, FC_FAMILY, k, &other) == FcResultMatch; ++k)
            if (other && FcPatternGetString(f, FC_FAMILYLANG, k, &lang) == FcResultMatch && lang &&
                qstrcmp(reinterpret_cast<const char*>(lang), "en") == 0) {
                name = other;
                break;
            }
        const QString candidate = QString::fromUtf8(reinterpret_cast<const char*>(name));
        // While the current font comes from memory, its own family name is no use as a substitute:
        // OpenFace looks at memory fonts first and would open the same face again.
        if (candidate.compare(Family, Qt::CaseInsensitive) != 0 || !FCurrSource.startsWith(QStringLiteral("memory:")))
            found = candidate;
    }
    FFallbacks.insert(key, found);
    return found;
}

std::unique_ptr<TPathData> TPlatformExtensionsFT::GetPureGlyphPath(uint16_t aGID)
{
    // Glyph 0 is the font's mark for a missing character, and it is not given out as an outline.
    if (FCurrEMSize == 0 || !FWinBM || aGID == 0 || aGID == 65535)
        return nullptr;
    if (FT_Load_Glyph(FWinBM, aGID, UnscaledLoad) != 0 || FWinBM->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return nullptr;
    FT_Outline_Funcs funcs{};
    funcs.move_to = MoveToCb;
    funcs.line_to = LineToCb;
    funcs.conic_to = ConicToCb;
    funcs.cubic_to = CubicToCb;
    TOutlineSink sink;
    if (FT_Outline_Decompose(&FWinBM->glyph->outline, &funcs, &sink) != 0)
        return nullptr;
    if (sink.Open)
        sink.Path.ClosePath();
    // A space has no contours, so nothing was collected and the caller gets null instead of an
    // empty path.
    if (sink.Path.Count() < 2)
        return nullptr;
    // Em units, y down from the baseline as on screen.
    const double E = FCurrEMSize;
    auto path = std::make_unique<TPathData>();
    // FreeType's y grows upwards, so it is negated: a point 1024 units above the baseline in an em
    // of 2048 ends up at -0.5.
    for (const TPathPoint& p : sink.Path.Entries())
        path->Entries().push_back(TPathPoint{p.Kind, TPointF(float(p.Point.X / E), float(-p.Point.Y / E))});
    return path;
}

// Collects the horizontal pair lists (format 0) of a kern table in either of its two layouts and
// skips other subtables. Sizes and counts come from the font and are checked against the real data
// before use; on a mismatch the walk stops and the pairs read so far are returned.
std::vector<TGlyphKernPair> TPlatformExtensionsFT::ParseKernTable(const QByteArray& d)
{
    std::vector<TGlyphKernPair> out;
    const qsizetype size = d.size();
    if (size < 4)
        return out;
    if (ReadU16(d, 0) == 0) {
        // Microsoft: version 0, nTables; subtables of version, length, coverage.
        const uint16_t nTables = ReadU16(d, 2);
        qsizetype at = 4;
        for (uint16_t t = 0; t < nTables && at + 6 <= size; ++t) {
            const qsizetype length = ReadU16(d, at + 2);
            const uint16_t coverage = ReadU16(d, at + 4);
            // A length field that is too small (large format-0 tables overflow it) counts as the rest.
            qsizetype end = length >= 6 ? std::min(size, at + length) : size;
            const bool horizontal = (coverage & 0x1) != 0;
            const bool plain = (coverage & 0x6) == 0; // neither minimum values nor cross-stream
            // In this layout the high byte of coverage holds the format and the low bits hold the
            // flags.
            if ((coverage >> 8) == 0 && horizontal && plain) {
                const uint16_t nPairs = at + 8 <= size ? ReadU16(d, at + 6) : 0;
                // The length field has 16 bits. A list of 11000 pairs needs 14 + 66000 = 66014
                // bytes, which is stored as 478, so the end is worked out again from the pair
                // count and held within the table.
                end = std::max(end, std::min(size, at + 14 + qsizetype(nPairs) * 6));
                if (!ReadFormat0(d, at + 6, end, out))
                    break;
                // Subtables whose pairs run past their length read the same bytes again: a table
                // never holds more pairs than it has six-byte runs.
                if (qsizetype(out.size()) >= size / 6) {
                    out.resize(size_t(size / 6));
                    break;
                }
            }
            // The rest of the table was already taken as this one subtable. Going on with a length
            // of 0 would read the same bytes again.
            if (length < 6)
                break;
            at += length;
        }
    } else if (size >= 8 && ReadU32(d, 0) == 0x00010000) {
        // Apple: version 1.0, nTables; subtables of length, coverage, tuple index.
        const uint32_t nTables = ReadU32(d, 4);
        qsizetype at = 8;
        for (uint32_t t = 0; t < nTables && at + 8 <= size; ++t) {
            const qsizetype length = qsizetype(ReadU32(d, at));
            const uint16_t coverage = ReadU16(d, at + 4);
            // The length includes the 8-byte header. Comparing with what is left, rather than
            // adding to the position, avoids an overflow with a huge 32-bit length.
            if (length < 8 || length > size - at)
                break;
            // Here the format is in the low byte, and the top three bits mark vertical,
            // cross-stream and variation kerning. Subtables of these kinds are stepped over; only
            // an unreadable pair list ends the walk.
            if ((coverage & 0xFF) == 0 && (coverage & 0xE000) == 0 && !ReadFormat0(d, at + 8, at + length, out))
                break;
            at += length;
        }
    }
    return out;
}

void TPlatformExtensionsFT::SortKernPairs(TVirtKPArray& pairs)
{
    if (pairs.size() <= 2)
        return;
    // The order must be the one GetPureKernByChar searches by. Being stable, the sort leaves equal
    // pairs in the order of the font's table, and the binary search then finds the first of them.
    std::stable_sort(pairs.begin(), pairs.end(), [](const TVirtKP& a, const TVirtKP& b) {
        return a.wFirst != b.wFirst ? a.wFirst < b.wFirst : a.wSecond < b.wSecond;
    });
}

// Turns the font's glyph pairs into character pairs. The character map leads only from character
// to glyph, so it is walked once to build the reverse list, and each glyph pair is then spread
// over the characters of both glyphs.
TVirtKPArray TPlatformExtensionsFT::Extract_Font_KernPairs()
{
    TVirtKPArray result;
    if (!FWinBM)
        return result;
    ++FKernLoads;
    FT_ULong length = 0;
    // A null buffer makes FreeType report just the table's length; the second call fetches the
    // bytes. An absent or empty table, or one above 64 MB, counts as no kerning.
    if (FT_Load_Sfnt_Table(FWinBM, TTAG_kern, 0, nullptr, &length) != 0 || length == 0 || length > (64u << 20))
        return result;
    QByteArray table(qsizetype(length), Qt::Uninitialized);
    if (FT_Load_Sfnt_Table(FWinBM, TTAG_kern, 0, reinterpret_cast<FT_Byte*>(table.data()), &length) != 0)
        return result;
    const std::vector<TGlyphKernPair> glyphPairs = ParseKernTable(table);
    if (glyphPairs.empty())
        return result;
    // Characters of each glyph (the basic plane: the pairs carry 16-bit characters); a symbol
    // font's U+F020..U+F0FF are the characters up to U+00FF that reach them.
    std::vector<std::vector<char16_t>> chars(size_t(std::max<FT_Long>(FWinBM->num_glyphs, 0)));
    const bool symbol = IsSymbolCharmap(FWinBM);
    FT_UInt gid = 0;
    for (FT_ULong c = FT_Get_First_Char(FWinBM, &gid); gid != 0 && c <= 0xFFFF; c = FT_Get_Next_Char(FWinBM, c, &gid))
        if (gid < chars.size())
            chars[gid].push_back(char16_t(
                symbol && c >= 0xF000 && c <= 0xF0FF && FT_Get_Char_Index(FWinBM, c - 0xF000) == 0 ? c - 0xF000 : c));
    for (const TGlyphKernPair& g : glyphPairs) {
        if (g.Left >= chars.size() || g.Right >= chars.size())
            continue;
        // A glyph may serve several characters: two on the left and three on the right give six
        // entries with the same value. A glyph that no character reaches gives none.
        for (char16_t a : chars[g.Left])
            for (char16_t b : chars[g.Right])
                result.push_back(TVirtKP{a, b, g.Value, g.Left, g.Right});
    }
    SortKernPairs(result);
    return result;
}

// Reads the pairs on the first request after a font change. The flag, not the size of the list,
// tells that this was done, so a font without kerning isn't read again at each call.
bool TPlatformExtensionsFT::EnsureKerningPairs()
{
    if (!FWinBM)
        return false;
    if (!FKPALoaded) {
        FKPA = Extract_Font_KernPairs();
        FKPALoaded = true;
    }
    return !FKPA.empty();
}

TVirtKPArray TPlatformExtensionsFT::GetKPA() { return EnsureKerningPairs() ? FKPA : TVirtKPArray(); }

float TPlatformExtensionsFT::GetPureKernByChar(char16_t aChar1, char16_t aChar2)
{
    if (!FWinBM || !FBM || FCurrEMSize == 0 || !EnsureKerningPairs())
        return 0;
    if (aChar1 > 255 || aChar2 > 255)
        return 0;
    const TVirtKP key{aChar1, aChar2, 0, 0, 0};
    // Finds the first pair not less than the key, which need not be the wanted one, so both
    // characters are compared afterwards.
    const auto it = std::lower_bound(FKPA.begin(), FKPA.end(), key, [](const TVirtKP& a, const TVirtKP& b) {
        return a.wFirst != b.wFirst ? a.wFirst < b.wFirst : a.wSecond < b.wSecond;
    });
    if (it == FKPA.end() || it->wFirst != aChar1 || it->wSecond != aChar2)
        return 0;
    // An amount of -50 in an em of 1000 gives -0.05.
    return float(double(it->iKernAmount) / FCurrEMSize);
}

QByteArray TPlatformExtensionsFT::GetFontTable(uint32_t Tag)
{
    // FreeType takes tag 0 as a request for the whole font file, so it is refused here; fonts that
    // aren't in the sfnt format have no tables to give. A tag is its four letters in order: "GPOS"
    // is 0x47504F53.
    if (!FWinBM || !FT_IS_SFNT(FWinBM) || Tag == 0)
        return {};
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(FWinBM, FT_ULong(Tag), 0, nullptr, &length) != 0 || length == 0 || length > (64u << 20))
        return {};
    QByteArray table(qsizetype(length), Qt::Uninitialized);
    if (FT_Load_Sfnt_Table(FWinBM, FT_ULong(Tag), 0, reinterpret_cast<FT_Byte*>(table.data()), &length) != 0)
        return {};
    return table;
}

float TPlatformExtensionsFT::GetPureCharPairList(char16_t Char1, char16_t Char2)
{
    if (FCurrEMSize == 0 || !FWinBM || !FBM || !qGuiApp)
        return 0;
    const QString text = QString(QChar(Char1)) + QChar(Char2);
    // This width comes from Qt's own text layout and not from the FreeType face, so it needs a GUI
    // application. 120 pixels at the fixed size of 200 give 0.6.
    return float(QFontMetricsF(*FBM).horizontalAdvance(text) / 200.0);
}

float TPlatformExtensionsFT::MeasurePureText(const QString& Text)
{
    if (FCurrEMSize == 0 || !FWinBM || Text.isEmpty())
        return 0;
    double width = 0;
    // Going by code points keeps a surrogate pair as one character. Advances are simply added up,
    // without kerning, and a missing character counts with the advance of glyph 0, whereas
    // GetCharGlyph reports 0 for it.
    for (char32_t c : Text.toUcs4()) {
        const FT_UInt gid = CharIndex(FWinBM, FT_ULong(c));
        if (FT_Load_Glyph(FWinBM, gid, UnscaledLoad) == 0)
            width += double(FWinBM->glyph->metrics.horiAdvance);
    }
    return float(width / FCurrEMSize);
}

// Opens a face of its own and closes it again, so the current font and its kerning stay as they
// are. If no face opens, all three results are 0.
void TPlatformExtensionsFT::GetTextMetrics(const QFont& Font, float& Ascent, float& Descent, float& CapHeight)
{
    Ascent = Descent = CapHeight = 0;
    QString source;
    FT_Face face = OpenFace(Font.family(), Font.bold(), Font.italic(), source, nullptr);
    if (!face)
        return;
    const double E = face->units_per_EM > 0 ? double(face->units_per_EM) : 2048.0;
    const TFaceMetrics m = ReadFaceMetrics(face);
    // QFont reports a negative point size when its size was set in pixels, and then the pixel size
    // is used. The results are in the same unit as the size: at 12, an ascent of 1900 in an em of
    // 2000 gives 11.4.
    const double size = Font.pointSizeF() > 0 ? Font.pointSizeF() : double(Font.pixelSize());
    Ascent = float(size * m.Ascent / E);
    Descent = float(size * m.WinDescent / E);
    CapHeight = float(size * m.TypoAscent / E);
    FT_Done_Face(face);
}

void TPlatformExtensionsFT::GetSystemFonts(QStringList& FontList)
{
    FcPattern* pat = FcPatternCreate();
    FcPatternAddBool(pat, FC_OUTLINE, FcTrue);
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr);
    FcFontSet* set = FcFontList(nullptr, pat, os);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    if (!set)
        return;
    // Each family once; of what the caller put in the list only the last name counts as a repeat.
    QSet<QString> seen;
    if (!FontList.isEmpty())
        seen.insert(FontList.last().toLower());
    auto add = [&](const FcChar8* fam) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(fam));
        // Names are compared in lower case, so two spellings that differ only in case are listed
        // once, as the first one came.
        if (name.isEmpty() || name.startsWith(QLatin1Char('@')) || seen.contains(name.toLower()))
            return;
        seen.insert(name.toLower());
        FontList << name;
    };
    for (int i = 0; i < set->nfont; ++i) {
        // A face carries its typographic family and its own (legacy) family, say "DejaVu Sans" and
        // "DejaVu Sans Condensed"; every English name is listed, else the first name.
        bool any = false;
        FcChar8* fam = nullptr;
        for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &fam) == FcResultMatch; ++k) {
            FcChar8* lang = nullptr;
            if (!fam || FcPatternGetString(set->fonts[i], FC_FAMILYLANG, k, &lang) != FcResultMatch || !lang)
                continue;
            const QByteArray l = QByteArray(reinterpret_cast<const char*>(lang)).toLower();
            // The separator is part of the test so that "en-us" counts as English while another
            // code that merely begins with "en", such as "enm", doesn't.
            if (!(l == "en" || l.startsWith("en-") || l.startsWith("en_")))
                continue;
            add(fam);
            any = true;
        }
        if (!any && FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch && fam)
            add(fam);
    }
    // The name strings belong to the set, so it is freed only after they have been copied into the
    // list.
    FcFontSetDestroy(set);
}

// Copies the bytes, so the caller may free its buffer at once. A face is opened just long enough
// to learn family and style, by which OpenFace will choose the font; data without a family name or
// a scalable outline is refused. On every failure the handle is null.
bool TPlatformExtensionsFT::AddMemFontStream(const void* FontData, uint32_t DataLen, TMemFontRef& aFontRef)
{
    aFontRef.WinFontRef = nullptr;
    if (!FontData || DataLen <= 3 || !FLib)
        return false;
    try {
        auto m = std::make_unique<TMemFont>();
        m->Data = QByteArray(static_cast<const char*>(FontData), qsizetype(DataLen));
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(FLib, reinterpret_cast<const FT_Byte*>(m->Data.constData()), FT_Long(m->Data.size()), 0,
                               &face) != 0)
            return false;
        m->Family = LegacyFamilyName(face);
        m->Bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        m->Italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        const bool scalable = FT_IS_SCALABLE(face);
        FT_Done_Face(face);
        if (m->Family.isEmpty() || !scalable)
            return false;
        // Qt needs its own registration because GetPureCharPairList measures through QFont. The
        // font counts as added even if Qt refuses it, since the FreeType side works without it.
        if (qGuiApp)
            m->QtFontId = QFontDatabase::addApplicationFontFromData(m->Data);
        // The handle is the address of the entry itself, which moving the unique_ptr into the list
        // doesn't change.
        aFontRef.WinFontRef = m.get();
        FMemFonts.push_back(std::move(m));
        return true;
    } catch (...) {
        aFontRef.WinFontRef = nullptr;
        return false;
    }
}

// The handle is only compared with the addresses held and not dereferenced, so null or an unknown
// handle changes nothing.
void TPlatformExtensionsFT::RemoveMemFont(TMemFontRef aFontRef)
{
    if (!aFontRef.WinFontRef)
        return;
    for (auto it = FMemFonts.begin(); it != FMemFonts.end(); ++it) {
        if (it->get() != aFontRef.WinFontRef)
            continue;
        // The current face reads this font's bytes.
        if (FCurrMemFont == it->get())
            ResetCurrentFont();
        if ((*it)->QtFontId >= 0 && qGuiApp)
            QFontDatabase::removeApplicationFont((*it)->QtFontId);
        FMemFonts.erase(it);
        return;
    }
}

// Goes through the numeric entries of /proc, one per process, so a program running three times is
// listed three times.
void TPlatformExtensionsFT::GetRunningAplications(QStringList& Applist)
{
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool isPid = false;
        e.toLongLong(&isPid);
        if (!isPid)
            continue;
        // The link can't be read for kernel threads or, without the rights, for other users'
        // processes. The name in comm is used then, which Linux cuts to 15 characters.
        const QString exe = QFileInfo(proc.filePath(e + QStringLiteral("/exe"))).symLinkTarget();
        if (!exe.isEmpty()) {
            Applist << QFileInfo(exe).fileName();
            continue;
        }
        QFile comm(proc.filePath(e + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly)) {
            const QString name = QString::fromUtf8(comm.readAll()).trimmed();
            if (!name.isEmpty())
                Applist << name;
        }
    }
}

void TPlatformExtensionsFT::ShellOpen(const QString& Url)
{
    QUrl target;
    if (!IsShellOpenAllowed(Url, target)) {
        LogMsg(QStringLiteral("ShellOpen refused: ") + Url);
        return;
    }
    // Opens the target that the check filled in and not the text passed in, so both steps work on
    // the same URL.
    OpenCheckedUrl(target);
}

// ---- shell checks and the global instance -----------------------------------------------------

const QStringList& ShellOpenFileKinds()
{
    // Entries must be in lower case, as IsShellOpenAllowed converts a file's extension before it
    // looks here.
    static const QStringList kinds{QStringLiteral("kvr"), QStringLiteral("cdoc"), QStringLiteral("plt"),
                                   QStringLiteral("svg"), QStringLiteral("pdf"),  QStringLiteral("png"),
                                   QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("bmp"),
                                   QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("txt"),
                                   QStringLiteral("log"), QStringLiteral("rtf")};
    return kinds;
}

// Target is written only when the result is true. Surrounding spaces are ignored; other schemes
// and relative paths are refused.
bool IsShellOpenAllowed(const QString& Url, QUrl& Target)
{
    const QString text = Url.trimmed();
    if (text.isEmpty())
        return false;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (!url.isValid() || url.host().isEmpty())
            return false;
        Target = url;
        return true;
    }
    QString path;
    if (scheme == QLatin1String("file")) {
        if (!url.isValid() || !url.isLocalFile())
            return false;
        path = url.toLocalFile();
    } else if (QDir::isAbsolutePath(text)) {
        path = text;
    } else {
        return false;
    }
    const QFileInfo info(path);
    // Only the part after the last dot counts, so "a.pdf.sh" is judged as "sh" and refused.
    // Directories and paths that don't exist fail isFile.
    if (!info.isFile() || !ShellOpenFileKinds().contains(info.suffix().toLower()))
        return false;
    Target = QUrl::fromLocalFile(info.canonicalFilePath());
    return true;
}

// An empty function brings back QDesktopServices, as OpenCheckedUrl uses the opener only when one
// is set.
void SetShellUrlOpener(TUrlOpener opener) { UrlOpener() = std::move(opener); }

// Does no checking of its own: the URL must already have passed IsShellOpenAllowed.
bool OpenCheckedUrl(const QUrl& url)
{
    if (UrlOpener())
        return UrlOpener()(url);
    return QDesktopServices::openUrl(url);
}

// Creates the default instance on the first call. The reference holds only until
// SetPlatformExtensions replaces or clears the instance, so callers should ask again rather than
// keep it.
TPlatformExtensions& PlatformExtensions()
{
    auto& e = GlobalExtensions();
    if (!e)
        e = std::make_unique<TPlatformExtensionsFT>();
    return *e;
}

// Takes ownership and destroys the previous instance together with its current face and memory
// fonts. After null the next PlatformExtensions call builds a fresh default one, without the fonts
// registered before.
void SetPlatformExtensions(std::unique_ptr<TPlatformExtensions> ext) { GlobalExtensions() = std::move(ext); }
