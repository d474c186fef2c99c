#include "text/FontGlyphExtractor.h"
#include "foundation/ui/PlatformExtensions.h"
#include <hb-ot.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <algorithm>
#include <vector>

namespace {

struct TGlyphFace {
    QString Name;
    bool Bold = false;
    bool Italic = false;
    float Ascent = 0;
    float Descent = 0;
    float Em = 0;
};

TPureGlyphBox* NewGlyphBox(const TGlyphFace& f, char16_t ch, uint16_t gid, float adv,
                           std::unique_ptr<TPathData> outline)
{
    auto* box = new TPureGlyphBox();
    box->SetFontName(f.Name);
    box->SetFontBold(f.Bold);
    box->SetFontItalic(f.Italic);
    box->SetChar(ch);
    box->SetGID(gid);
    box->SetPureAdvance(adv);
    box->SetPureAscent(f.Ascent);
    box->SetPureDescent(f.Descent);
    if (outline && outline->Count() > 0)
        box->SetPureBounds(RectFToBounds(outline->GetBounds()));
    else
        outline.reset();
    box->SetPurePath(std::move(outline));
    return box;
}

// --- Shaping ---------------------------------------------------------------------------------------

char32_t CodePointAt(const QString& s, qsizetype i, qsizetype& len)
{
    const char16_t c = s[i].unicode();
    len = 1;
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
        len = 2;
        return QChar::surrogateToUcs4(c, s[i + 1].unicode());
    }
    return c;
}

// Scripts whose text is set one character to one glyph on the unshaped road; common and
// inherited characters take the script of their run.
bool IsPlainScript(hb_script_t s)
{
    switch (s) {
    case HB_SCRIPT_COMMON:
    case HB_SCRIPT_INHERITED:
    case HB_SCRIPT_UNKNOWN:
    case HB_SCRIPT_LATIN:
    case HB_SCRIPT_GREEK:
    case HB_SCRIPT_CYRILLIC:
    case HB_SCRIPT_ARMENIAN:
    case HB_SCRIPT_GEORGIAN:
    case HB_SCRIPT_HAN:
    case HB_SCRIPT_HIRAGANA:
    case HB_SCRIPT_KATAKANA:
    case HB_SCRIPT_BOPOMOFO:
    case HB_SCRIPT_HANGUL: return true;
    default: return false;
    }
}

bool IsNeutralScript(hb_script_t s)
{
    return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

bool IsRightToLeft(char32_t cp)
{
    switch (QChar::direction(cp)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI: return true;
    default: return false;
    }
}

// A combining mark: set on its letter (composed or placed by the font) only by the shaper.
bool IsCombiningMark(char32_t cp)
{
    switch (QChar::category(cp)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing: return true;
    default: return false;
    }
}

bool HasCombiningMark(const QString& Text, qsizetype From, qsizetype To)
{
    qsizetype len = 1;
    for (qsizetype i = From; i < To; i += len)
        if (IsCombiningMark(CodePointAt(Text, i, len)))
            return true;
    return false;
}

// True when a character is right to left, of a script with joining, reordering or conjuncts, or a
// combining mark.
bool TextNeedsShaping(const QString& Text)
{
    hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
    qsizetype len = 1;
    for (qsizetype i = 0; i < Text.size(); i += len) {
        const char32_t cp = CodePointAt(Text, i, len);
        if (IsRightToLeft(cp) || !IsPlainScript(hb_unicode_script(uf, cp)) || IsCombiningMark(cp))
            return true;
    }
    return false;
}

// The current font's tables for HarfBuzz.
hb_blob_t* ReferenceFontTable(hb_face_t*, hb_tag_t tag, void* user)
{
    auto* table = new QByteArray(static_cast<TPlatformExtensions*>(user)->GetFontTable(tag));
    if (table->isEmpty()) {
        delete table;
        return nullptr;
    }
    return hb_blob_create(table->constData(), unsigned(table->size()), HB_MEMORY_MODE_READONLY, table,
                          [](void* p) { delete static_cast<QByteArray*>(p); });
}

class TShaper {
public:
    TShaper(TPlatformExtensions& pe, float em)
    {
        hb_face_t* face = hb_face_create_for_tables(ReferenceFontTable, &pe, nullptr);
        hb_face_set_upem(face, unsigned(em));
        FFont = hb_font_create(face);
        hb_face_destroy(face);
        FBuf = hb_buffer_create();
    }
    ~TShaper()
    {
        hb_buffer_destroy(FBuf);
        hb_font_destroy(FFont);
    }
    TShaper(const TShaper&) = delete;
    TShaper& operator=(const TShaper&) = delete;

    // Glyphs of Line[From, To) in visual order; the whole line is the context for joining.
    hb_buffer_t* Shape(const QString& Line, qsizetype From, qsizetype To, hb_script_t script, bool rtl)
    {
        hb_buffer_clear_contents(FBuf);
        hb_buffer_add_utf16(FBuf, reinterpret_cast<const uint16_t*>(Line.utf16()), int(Line.size()), unsigned(From),
                            int(To - From));
        hb_buffer_set_direction(FBuf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(FBuf, script);
        hb_buffer_guess_segment_properties(FBuf);
        hb_shape(FFont, FBuf, nullptr, 0);
        return FBuf;
    }

private:
    hb_font_t* FFont = nullptr;
    hb_buffer_t* FBuf = nullptr;
};

// The glyph and advance (em units) of a character past U+FFFF in the current face, which the
// per-unit lookup cannot name: its own font's map read through the shaper.
uint16_t SupplementaryGlyph(TPlatformExtensions& pe, const TGlyphFace& f, const QString& Text, qsizetype At,
                            float& Adv)
{
    Adv = 0;
    TShaper shaper(pe, f.Em);
    hb_buffer_t* buf = shaper.Shape(Text, At, At + 2, HB_SCRIPT_INVALID, false);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    if (count == 0 || info[0].codepoint == 0 || info[0].codepoint >= 65535)
        return 0;
    Adv = float(double(pos[0].x_advance) / f.Em);
    return uint16_t(info[0].codepoint);
}

// One box per character of Text[From, To) the font can draw, kerned by character pairs when asked.
void AddUnshapedBoxes(TPlatformExtensions& pe, const TGlyphFace& f, const QString& Text, qsizetype From, qsizetype To,
                      bool WantKerning, TReleaseList& list)
{
    const int32_t first = list.Count();
    qsizetype len = 1;
    for (qsizetype i = From; i < To; i += len) {
        CodePointAt(Text, i, len);
        const char16_t ch = Text[i].unicode();
        float adv = 0;
        const uint16_t gid = len == 2 ? SupplementaryGlyph(pe, f, Text, i, adv) : pe.GetCharGlyph(ch, adv);
        std::unique_ptr<TPathData> outline;
        if (ch == 13)
            adv = 0; // a line break, whatever glyph the font has for it
        else if (gid == 0 || adv == 0)
            continue;
        else if (adv > 0)
            outline = pe.GetPureGlyphPath(gid);
        list.Add(NewGlyphBox(f, ch, gid, adv, std::move(outline)));
    }
    if (WantKerning)
        for (int32_t i = first; i + 1 < list.Count(); ++i) {
            auto* a = list.ItemAs<TPureGlyphBox>(i);
            auto* b = list.ItemAs<TPureGlyphBox>(i + 1);
            a->SetPureKern(pe.GetPureKernByChar(a->Char(), b->Char()));
        }
}

// A run of one direction and script, [From, To) of the line.
struct TShapeRun {
    qsizetype From = 0;
    qsizetype To = 0;
    hb_script_t Script = HB_SCRIPT_COMMON;
    bool Rtl = false;
};

// The runs of Line in visual order: bidirectional runs (Unicode algorithm, paragraph direction
// from the first strong character), each split where the script changes.
std::vector<TShapeRun> VisualRuns(const QString& Line)
{
    std::vector<TShapeRun> out;
    UErrorCode err = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_open();
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(Line.utf16()), int32_t(Line.size()), UBIDI_DEFAULT_LTR, nullptr,
                  &err);
    const int32_t n = U_SUCCESS(err) ? ubidi_countRuns(bidi, &err) : 0;
    if (U_FAILURE(err)) {
        ubidi_close(bidi);
        out.push_back(TShapeRun{0, Line.size(), HB_SCRIPT_COMMON, false});
        return out;
    }
    hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
    for (int32_t r = 0; r < n; ++r) {
        int32_t start = 0, length = 0;
        const bool rtl = ubidi_getVisualRun(bidi, r, &start, &length) == UBIDI_RTL;
        std::vector<TShapeRun> pieces;
        qsizetype len = 1;
        for (qsizetype i = start; i < start + length; i += len) {
            const hb_script_t s = hb_unicode_script(uf, CodePointAt(Line, i, len));
            if (pieces.empty())
                pieces.push_back(TShapeRun{i, i, s, rtl});
            else if (!IsNeutralScript(s) && s != pieces.back().Script) {
                if (IsNeutralScript(pieces.back().Script))
                    pieces.back().Script = s; // leading neutrals join the first script
                else
                    pieces.push_back(TShapeRun{i, i, s, rtl});
            }
            pieces.back().To = i + len;
        }
        if (rtl)
            out.insert(out.end(), pieces.rbegin(), pieces.rend());
        else
            out.insert(out.end(), pieces.begin(), pieces.end());
    }
    ubidi_close(bidi);
    return out;
}

// --- Fallback faces --------------------------------------------------------------------------------

// A part of the text set in one face: the chosen one (empty family) or one that has letters the
// chosen one lacks.
struct TFaceRun {
    qsizetype From = 0;
    qsizetype To = 0;
    QString Family;
};

// Marks and format characters stay in the face of the letter they belong to.
bool FollowsItsBase(char32_t cp)
{
    switch (QChar::category(cp)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format: return true;
    default: return false;
    }
}

// The combining marks after a letter at Cluster: true when the chosen face (current in pe) draws
// them, as they are or composed with the letter into one character it has.
bool FaceDrawsMarks(TPlatformExtensions& pe, const QString& Text, qsizetype Cluster, qsizetype End, char32_t& Missing)
{
    qsizetype len = 1;
    Missing = 0;
    for (qsizetype k = Cluster; k < End; k += len) {
        const char32_t m = CodePointAt(Text, k, len);
        if (!pe.CurrentFontHasChar(m) && IsCombiningMark(m)) {
            Missing = m;
            break;
        }
    }
    if (Missing == 0)
        return true;
    const QString composed = Text.mid(Cluster, End - Cluster).normalized(QString::NormalizationForm_C);
    qsizetype n = 1;
    const char32_t c = composed.isEmpty() ? 0 : CodePointAt(composed, 0, n);
    return n == composed.size() && c != 0 && pe.CurrentFontHasChar(c);
}

// Text[From, To) split where the face changes: a character the chosen face (current in pe) lacks
// goes to the first installed family that has it; without one it stays in the chosen face. Marks and
// format characters go with their letter; a letter the chosen face has goes, with its marks, to a
// family that has a mark the chosen face can neither draw nor compose with it.
std::vector<TFaceRun> FaceRuns(TPlatformExtensions& pe, const TGlyphFace& f, const QString& Text, qsizetype From,
                               qsizetype To)
{
    std::vector<TFaceRun> out;
    qsizetype len = 1;
    for (qsizetype i = From; i < To; i += len) {
        const char32_t cp = CodePointAt(Text, i, len);
        if (!out.empty() && FollowsItsBase(cp)) {
            out.back().To = i + len;
            continue;
        }
        qsizetype end = i + len, l = 1;
        while (end < To && FollowsItsBase(CodePointAt(Text, end, l)))
            end += l;
        QString family;
        char32_t missing = 0;
        if (cp != 13 && !pe.CurrentFontHasChar(cp))
            family = pe.FallbackFamily(cp, f.Name, f.Bold, f.Italic);
        else if (end > i + len && !FaceDrawsMarks(pe, Text, i, end, missing))
            family = pe.FallbackFamily(missing, f.Name, f.Bold, f.Italic);
        if (out.empty() || out.back().Family != family)
            out.push_back(TFaceRun{i, i, family});
        out.back().To = end;
        len = end - i;
    }
    return out;
}

// Makes the run's face current with its metrics in Face; false when the face has none. A fallback
// family is taken in the chosen style when that face has the run's first character (First), else in
// the nearest style that has it: bold kept before italic (no installed italic face may have the script).
bool UseFace(TPlatformExtensions& pe, const TGlyphFace& Chosen, const QString& Family, char32_t First,
             TGlyphFace& Face)
{
    Face = Chosen;
    if (Family.isEmpty()) {
        pe.UpdateCurrentFont(Chosen.Name, Chosen.Bold, Chosen.Italic);
        return true;
    }
    Face.Name = Family;
    const bool styles[4][2] = {{Chosen.Bold, Chosen.Italic}, {Chosen.Bold, false}, {false, Chosen.Italic}, {false, false}};
    for (const auto& st : styles) {
        pe.UpdateCurrentFont(Family, st[0], st[1]);
        if (pe.CurrentFontHasChar(First)) {
            Face.Bold = st[0];
            Face.Italic = st[1];
            break;
        }
    }
    if (!pe.CurrentFontHasChar(First))
        pe.UpdateCurrentFont(Family, Chosen.Bold, Chosen.Italic);
    return pe.GetFontMetrics(Face.Ascent, Face.Descent, Face.Em);
}

char32_t FirstOf(const QString& Text, qsizetype From)
{
    qsizetype len = 1;
    return CodePointAt(Text, From, len);
}

// Unshaped boxes of Text[From, To), each part in its face; the chosen face is current after.
void AddUnshapedRuns(TPlatformExtensions& pe, const TGlyphFace& f, const QString& Text, qsizetype From, qsizetype To,
                     bool WantKerning, TReleaseList& list)
{
    const std::vector<TFaceRun> runs = FaceRuns(pe, f, Text, From, To);
    for (const TFaceRun& r : runs) {
        TGlyphFace face;
        if (UseFace(pe, f, r.Family, FirstOf(Text, r.From), face))
            AddUnshapedBoxes(pe, face, Text, r.From, r.To, WantKerning, list);
    }
    if (std::any_of(runs.begin(), runs.end(), [](const TFaceRun& r) { return !r.Family.isEmpty(); }))
        pe.UpdateCurrentFont(f.Name, f.Bold, f.Italic);
}

// One box per glyph the shaper gives (visual order, its advance, its offset moved into the
// outline); missing glyphs and empty ones without advance are left out.
void AddShapedBoxes(TPlatformExtensions& pe, const TGlyphFace& f, TShaper& shaper, const QString& Line,
                    const TShapeRun& run, TReleaseList& list)
{
    hb_buffer_t* buf = shaper.Shape(Line, run.From, run.To, run.Script, run.Rtl);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    for (unsigned g = 0; g < count; ++g) {
        const hb_codepoint_t gid = info[g].codepoint;
        if (gid == 0 || gid >= 65535)
            continue;
        const float adv = float(double(pos[g].x_advance) / f.Em);
        std::unique_ptr<TPathData> outline = pe.GetPureGlyphPath(uint16_t(gid));
        if (outline && (pos[g].x_offset != 0 || pos[g].y_offset != 0)) {
            const float dx = float(double(pos[g].x_offset) / f.Em), dy = float(-double(pos[g].y_offset) / f.Em);
            for (TPathPoint& p : outline->Entries())
                p.Point = TPointF(p.Point.X + dx, p.Point.Y + dy);
        }
        if (adv <= 0 && (!outline || outline->Count() == 0))
            continue;
        list.Add(NewGlyphBox(f, Line[qsizetype(info[g].cluster)].unicode(), uint16_t(gid), adv, std::move(outline)));
    }
}

void AddShapedLine(TPlatformExtensions& pe, const TGlyphFace& f, TShaper& shaper, const QString& Line, bool WantKerning,
                   TReleaseList& list)
{
    for (const TShapeRun& run : VisualRuns(Line)) {
        if (!run.Rtl && IsPlainScript(run.Script) && !HasCombiningMark(Line, run.From, run.To)) {
            AddUnshapedRuns(pe, f, Line, run.From, run.To, WantKerning, list);
            continue;
        }
        std::vector<TFaceRun> parts = FaceRuns(pe, f, Line, run.From, run.To);
        if (run.Rtl)
            std::reverse(parts.begin(), parts.end());
        for (const TFaceRun& part : parts) {
            const TShapeRun piece{part.From, part.To, run.Script, run.Rtl};
            if (part.Family.isEmpty()) {
                AddShapedBoxes(pe, f, shaper, Line, piece, list);
                continue;
            }
            // The shaper reads the current face's tables: its own for the fallback face, and the
            // chosen face current again before the chosen face's shaper runs.
            TGlyphFace face;
            if (UseFace(pe, f, part.Family, FirstOf(Line, part.From), face)) {
                TShaper own(pe, face.Em);
                AddShapedBoxes(pe, face, own, Line, piece, list);
            }
            pe.UpdateCurrentFont(f.Name, f.Bold, f.Italic);
        }
    }
}

} // namespace

std::unique_ptr<TReleaseList> ExtractGlyphBoxes(const QString& Text, const QString& FontName, bool Bold, bool Italic,
                                                bool WantKerning)
{
    if (Text.isEmpty() || FontName.isEmpty())
        return nullptr;
    TPlatformExtensions& pe = PlatformExtensions();
    pe.UpdateCurrentFont(FontName, Bold, Italic);
    TGlyphFace f{FontName, Bold, Italic};
    if (!pe.GetFontMetrics(f.Ascent, f.Descent, f.Em))
        return nullptr;
    auto list = std::make_unique<TReleaseList>();
    if (!TextNeedsShaping(Text) || pe.GetFontTable(HB_TAG('c', 'm', 'a', 'p')).isEmpty()) {
        AddUnshapedRuns(pe, f, Text, 0, Text.size(), WantKerning, *list);
    } else {
        // Each line on its own, after the carriage return that starts it.
        TShaper shaper(pe, f.Em);
        qsizetype start = 0;
        while (start <= Text.size()) {
            qsizetype end = Text.indexOf(QChar(13), start);
            if (end < 0)
                end = Text.size();
            AddShapedLine(pe, f, shaper, Text.mid(start, end - start), WantKerning, *list);
            if (end < Text.size())
                AddUnshapedBoxes(pe, f, Text, end, end + 1, false, *list);
            start = end + 1;
        }
    }
    if (list->Count() == 0)
        return nullptr;
    return list;
}
