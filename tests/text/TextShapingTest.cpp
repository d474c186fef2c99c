// Shaped glyph boxes for text on an arc and on a path, on faces of Debian's font packages
// (fonts-dejavu-core, fonts-liberation2, fonts-freefont-ttf): Hebrew, Arabic and Devanagari come in
// the order and with the glyphs HarfBuzz gives on the font file itself, placed round the circle
// glyph by glyph; mixed runs follow the bidirectional order; Latin keeps one glyph per character
// with the font's kerning pairs, exactly as before.
#include "TextTestUtil.h"
#include "support/Installed.h"
#include "support/Near.h"
#include "foundation/ui/PlatformExtensionsFT.h"
#include "text/FontGlyphExtractor.h"
#include "text/TextComposeClass.h"
#include "text/TextPackerClass.h"
#include <gtest/gtest.h>
#include <hb.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using corvane::test::Near;

namespace {
constexpr double kShapingPi = 3.14159265358979323846;

struct TFaceRow {
    const char* Family;
    const char* File;    // the file the family must come from
    const char* Package; // the package that installs it
};

// A glyph as HarfBuzz shapes it from the font file: index, advance and offset in ems (y up).
struct TRefGlyph {
    uint16_t Gid = 0;
    double Adv = 0, Dx = 0, Dy = 0;
};

// The file fontconfig gives for the family, or empty when it is not the expected one (not installed;
// the tests' font configuration reads only the folders of the packages set-up installs).
QString FaceFile(const TFaceRow& row)
{
    auto* ft = dynamic_cast<TPlatformExtensionsFT*>(&PlatformExtensions());
    if (!ft)
        return {};
    ft->UpdateCurrentFont(QString::fromUtf8(row.Family), false, false);
    const QString file = ft->CurrFontSource();
    return file.endsWith(QLatin1Char('/') + QString::fromUtf8(row.File)) ? file : QString();
}

// The whole text as one HarfBuzz buffer (direction and script guessed), glyphs in visual order;
// missing glyphs and inkless glyphs without advance left out.
std::vector<TRefGlyph> HarfBuzzGlyphs(const QString& file, const QString& text)
{
    hb_blob_t* blob = hb_blob_create_from_file(file.toUtf8().constData());
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    const double em = hb_face_get_upem(face);
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(text.utf16()), int(text.size()), 0, int(text.size()));
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    std::vector<TRefGlyph> out;
    for (unsigned i = 0; i < n; ++i) {
        hb_glyph_extents_t ext{};
        hb_font_get_glyph_extents(font, info[i].codepoint, &ext);
        if (info[i].codepoint == 0 || (pos[i].x_advance == 0 && ext.width == 0 && ext.height == 0))
            continue;
        out.push_back(
            TRefGlyph{uint16_t(info[i].codepoint), pos[i].x_advance / em, pos[i].x_offset / em, pos[i].y_offset / em});
    }
    hb_buffer_destroy(buf);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return out;
}

// The reference glyphs on an arc: one line centred at the top of a circle of radius r, each glyph
// upright to the circle with the middle of its advance on it at its arc length.
TPathData ReferenceArc(const QString& family, const std::vector<TRefGlyph>& glyphs, double size, double r)
{
    TPlatformExtensions& pe = PlatformExtensions();
    pe.UpdateCurrentFont(family, false, false);
    double width = 0;
    for (const TRefGlyph& g : glyphs)
        width += g.Adv * size;
    double pen = 0;
    TPathData out;
    for (const TRefGlyph& g : glyphs) {
        const double w = g.Adv * size;
        const double m = -kShapingPi / 2 - width / (2 * r) + (pen + w / 2) / r;
        const double t = m + kShapingPi / 2, c = std::cos(t), s = std::sin(t);
        if (std::unique_ptr<TPathData> outline = pe.GetPureGlyphPath(g.Gid))
            for (const TPathPoint& p : outline->Entries()) {
                const double lx = (p.Point.X + g.Dx) * size - w / 2, ly = (p.Point.Y - g.Dy) * size;
                out.Entries().push_back(TPathPoint{p.Kind, TPointF(float(r * std::cos(m) + lx * c - ly * s),
                                                                   float(r * std::sin(m) + lx * s + ly * c))});
            }
        pen += w;
    }
    return out;
}

TRefPtr<TTextComposeArc> ArcOf(const QString& family, const QString& text)
{
    TRefPtr<TTextComposeArc> a = MakeRef<TTextComposeArc>();
    a->SetFontName(family);
    a->SetFontSize(10);
    a->SetRadius(60);
    a->SetText(text);
    return a;
}

std::vector<uint16_t> Gids(const TReleaseList* boxes)
{
    std::vector<uint16_t> out;
    for (int32_t i = 0; boxes && i < boxes->Count(); ++i)
        out.push_back(boxes->ItemAs<TPureGlyphBox>(i)->GID());
    return out;
}

QString Chars(const TReleaseList* boxes)
{
    QString out;
    for (int32_t i = 0; boxes && i < boxes->Count(); ++i)
        out += QChar(boxes->ItemAs<TPureGlyphBox>(i)->Char());
    return out;
}

// One box per UTF-16 unit with a glyph and an advance, kerned by the font's character pairs: the
// road of text that needs no shaping, written out here as the control.
std::unique_ptr<TReleaseList> OneGlyphPerUnit(const QString& text, const QString& family)
{
    TPlatformExtensions& pe = PlatformExtensions();
    pe.UpdateCurrentFont(family, false, false);
    float a = 0, d = 0, em = 0;
    pe.GetFontMetrics(a, d, em);
    auto list = std::make_unique<TReleaseList>();
    for (const QChar qc : text) {
        float adv = 0;
        const uint16_t gid = pe.GetCharGlyph(qc.unicode(), adv);
        if (gid == 0 || adv == 0)
            continue;
        auto* box = new TPureGlyphBox();
        box->SetFontName(family);
        box->SetChar(qc.unicode());
        box->SetGID(gid);
        box->SetPureAdvance(adv);
        box->SetPureAscent(a);
        box->SetPureDescent(d);
        std::unique_ptr<TPathData> outline = pe.GetPureGlyphPath(gid);
        if (outline && outline->Count() > 0)
            box->SetPureBounds(RectFToBounds(outline->GetBounds()));
        else
            outline.reset();
        box->SetPurePath(std::move(outline));
        list->Add(box);
    }
    for (int32_t i = 0; i + 1 < list->Count(); ++i)
        list->ItemAs<TPureGlyphBox>(i)->SetPureKern(
            pe.GetPureKernByChar(list->ItemAs<TPureGlyphBox>(i)->Char(), list->ItemAs<TPureGlyphBox>(i + 1)->Char()));
    return list;
}

bool SameBytes(const TPathData& a, const TPathData& b)
{
    if (a.Count() != b.Count())
        return false;
    for (size_t i = 0; i < a.Entries().size(); ++i) {
        const TPathPoint &p = a.Entries()[i], &q = b.Entries()[i];
        if (p.Kind != q.Kind || std::memcmp(&p.Point, &q.Point, sizeof(TPointF)) != 0)
            return false;
    }
    return true;
}

const TFaceRow kDejaVu{"DejaVu Sans", "DejaVuSans.ttf", "fonts-dejavu-core"};
const TFaceRow kFreeSans{"FreeSans", "FreeSans.ttf", "fonts-freefont-ttf"};
const TFaceRow kFreeSerif{"FreeSerif", "FreeSerif.ttf", "fonts-freefont-ttf"};
const TFaceRow kLiberation{"Liberation Sans", "LiberationSans-Regular.ttf", "fonts-liberation2"};

// "Family (package)", for the message of a face that is not there.
QString MissingFace(const TFaceRow& row)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(row.Family), QString::fromUtf8(row.Package));
}

// Hebrew, with points; Arabic; Devanagari with a conjunct, a reordered vowel sign and a half form.
const QString kShalom = QString::fromUtf16(u"\u05E9\u05DC\u05D5\u05DD");
const QString kShalomPointed = QString::fromUtf16(u"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD");
const QString kSalaam = QString::fromUtf16(u"\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645");
const QString kNamaste = QString::fromUtf16(u"\u0928\u092E\u0938\u094D\u0924\u0947");
const QString kHindi = QString::fromUtf16(u"\u0939\u093F\u0928\u094D\u0926\u0940");
const QString kKshatriya = QString::fromUtf16(u"\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F");
} // namespace

TEST(ShapedArcText, GlyphOrderAndOutlinesMatchHarfBuzzOnEachFace)
{
    struct TRow {
        TFaceRow Face;
        QString Text;
    };
    const TRow rows[] = {
        {kDejaVu, kShalom},           {kFreeSans, kShalom}, {kFreeSerif, kShalom},    {kDejaVu, kShalomPointed},
        {kFreeSerif, kShalomPointed}, {kDejaVu, kSalaam},   {kFreeSerif, kSalaam},    {kFreeSans, kNamaste},
        {kFreeSerif, kNamaste},       {kFreeSans, kHindi},  {kFreeSerif, kKshatriya},
    };
    QStringList missing;
    // Row by row, so that every row reports.
    const auto check = [&missing](const TRow& row) {
        const QString family = QString::fromUtf8(row.Face.Family);
        SCOPED_TRACE(family.toStdString() + " " + row.Text.toStdString());
        const QString file = FaceFile(row.Face);
        if (file.isEmpty()) {
            missing << MissingFace(row.Face);
            return;
        }
        const std::vector<TRefGlyph> ref = HarfBuzzGlyphs(file, row.Text);
        ASSERT_FALSE(ref.empty());
        TRefPtr<TTextComposeArc> arc = ArcOf(family, row.Text);
        ASSERT_TRUE(arc->ValidatePureTextPath());
        // The glyph order and the glyphs.
        std::vector<uint16_t> want;
        for (const TRefGlyph& g : ref)
            want.push_back(g.Gid);
        EXPECT_EQ(Gids(arc->Glyphs()), want);
        // Every placed outline point within a hundredth of a millimetre of the reference.
        const TPathData expected = ReferenceArc(family, ref, 10, 60);
        const TPathData& got = *arc->PureTextPath();
        ASSERT_EQ(got.Count(), expected.Count());
        for (int32_t i = 0; i < got.Count(); ++i) {
            ASSERT_EQ(got.Entries()[size_t(i)].Kind, expected.Entries()[size_t(i)].Kind) << "entry " << i;
            ASSERT_TRUE(Near(got.Entries()[size_t(i)].Point, expected.Entries()[size_t(i)].Point, 0.01))
                << "entry " << i;
        }
    };
    for (const TRow& row : rows)
        check(row);
    if (!missing.isEmpty())
        CORVANE_NOT_INSTALLED("not installed: " << missing.join(", ").toStdString());
}

TEST(ShapedArcText, TextOnAPathTakesTheSameShapedGlyphs)
{
    const QString file = FaceFile(kDejaVu);
    ASSERT_FALSE(file.isEmpty());
    const std::vector<TRefGlyph> ref = HarfBuzzGlyphs(file, kSalaam);
    std::vector<uint16_t> want;
    for (const TRefGlyph& g : ref)
        want.push_back(g.Gid);
    TRefPtr<TTextComposePath> p = MakeRef<TTextComposePath>();
    p->SetFontName(QString::fromUtf8(kDejaVu.Family));
    p->SetFontSize(10);
    p->SetText(kSalaam);
    p->SetBaseGeo(texttest::Circle(50));
    ASSERT_TRUE(p->ValidatePureTextPath());
    EXPECT_EQ(Gids(p->Glyphs()), want);
    EXPECT_GT(texttest::Figures(p->PureTextPath()), 0);
}

TEST(ShapedArcText, MixedRunsFollowTheBidirectionalOrder)
{
    const QString family = QString::fromUtf8(kDejaVu.Family);
    const QString hebrewReversed = QString::fromUtf16(u"\u05DD\u05D5\u05DC\u05E9");
    struct TRow {
        QString Text;
        QString Visual; // the characters of the boxes from left to right
    };
    const TRow rows[] = {
        // A Hebrew word in Latin text: the paragraph reads left to right, the word right to left.
        {"abc " + kShalom + " def", "abc " + hebrewReversed + " def"},
        // Latin in a Hebrew text: the paragraph reads right to left, the Latin word left to right.
        {kShalom + " abc", "abc " + hebrewReversed},
        // Digits in Hebrew keep their order.
        {kShalom + " 123", "123 " + hebrewReversed},
        // Each line on its own after its carriage return.
        {"ab\r" + kShalom, "ab\r" + hebrewReversed},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Text.toStdString());
        auto boxes = ExtractGlyphBoxes(row.Text, family, false, false, true);
        ASSERT_TRUE(boxes);
        EXPECT_EQ(Chars(boxes.get()).toStdString(), row.Visual.toStdString());
    }
    // The Latin part keeps its kerning pairs and its glyphs, one per character.
    auto mixed = ExtractGlyphBoxes("AV " + kShalom, family, false, false, true);
    auto plain = OneGlyphPerUnit("AV", family);
    ASSERT_TRUE(mixed);
    ASSERT_GE(mixed->Count(), 2);
    EXPECT_EQ(mixed->ItemAs<TPureGlyphBox>(0)->GID(), plain->ItemAs<TPureGlyphBox>(0)->GID());
    EXPECT_LT(mixed->ItemAs<TPureGlyphBox>(0)->PureKern(), 0.0f);
    EXPECT_EQ(mixed->ItemAs<TPureGlyphBox>(0)->PureKern(), plain->ItemAs<TPureGlyphBox>(0)->PureKern());
    // A carriage return stays a zero-width box that starts the next line.
    auto twoLines = ExtractGlyphBoxes("ab\r" + kShalom, family, false, false, true);
    auto lines = BuildProxyLines(10, twoLines.get(), 2);
    ASSERT_EQ(lines->Count(), 2);
    EXPECT_EQ(lines->ItemAs<TProxyLine>(1)->GetProxy(0)->Char(), u'\r');
    EXPECT_EQ(lines->ItemAs<TProxyLine>(1)->Count(), 5);
}

TEST(ShapedArcText, LatinRowsAreByteIdenticalToOneGlyphPerCharacter)
{
    const TFaceRow faces[] = {kDejaVu, kLiberation, kFreeSerif};
    const QString texts[] = {QStringLiteral("AVATAR Wij"), QStringLiteral("Caf\u00E9 \u00C6ther"),
                             QString::fromUtf16(u"\u041F\u0440\u0438\u0432\u0435\u0442 \u03B1\u03B2\u03B3")};
    QStringList missing;
    for (const TFaceRow& face : faces) {
        const QString family = QString::fromUtf8(face.Family);
        if (FaceFile(face).isEmpty()) {
            missing << MissingFace(face);
            continue;
        }
        for (const QString& text : texts) {
            SCOPED_TRACE(family.toStdString() + " " + text.toStdString());
            TRefPtr<TTextComposeArc> arc = ArcOf(family, text);
            ASSERT_TRUE(arc->ValidatePureTextPath());
            TRefPtr<TTextComposeArc> control = ArcOf(family, text);
            control->SetGlyphs(OneGlyphPerUnit(text, family));
            ASSERT_TRUE(control->ValidatePureTextPath());
            ASSERT_EQ(Gids(arc->Glyphs()), Gids(control->Glyphs()));
            for (int32_t i = 0; i < arc->Glyphs()->Count(); ++i) {
                const TPureGlyphBox* a = arc->Glyphs()->ItemAs<TPureGlyphBox>(i);
                const TPureGlyphBox* b = control->Glyphs()->ItemAs<TPureGlyphBox>(i);
                EXPECT_EQ(a->PureAdvance(), b->PureAdvance());
                EXPECT_EQ(a->PureKern(), b->PureKern());
                EXPECT_EQ(a->PureBounds(), b->PureBounds());
            }
            EXPECT_TRUE(SameBytes(*arc->PureTextPath(), *control->PureTextPath()));
        }
    }
    if (!missing.isEmpty())
        CORVANE_NOT_INSTALLED("not installed: " << missing.join(", ").toStdString());
}

// Letters the chosen font lacks are set in an installed font that has them, shaped there as that
// font's own file gives them; the letters the chosen font has stay in it.
TEST(ShapedArcText, LettersTheFontLacksComeFromAnInstalledFontThatHasThem)
{
    const QString chosen = QString::fromUtf8(kLiberation.Family);
    if (FaceFile(kLiberation).isEmpty())
        CORVANE_NOT_INSTALLED("not installed: fonts-liberation2");
    auto* ft = dynamic_cast<TPlatformExtensionsFT*>(&PlatformExtensions());
    ASSERT_NE(ft, nullptr);
    struct TRow {
        QString Latin;   // set in the chosen font, before the rest
        QString Foreign; // letters the chosen font does not have
    };
    const TRow rows[] = {
        {QStringLiteral("Hi "), kSalaam},  // right to left, joined
        {QStringLiteral("Om "), kNamaste}, // conjuncts and reordered vowel signs
        {QStringLiteral("Ka "), QString::fromUtf16(u"\u10E5\u10D0\u10E0\u10D7\u10E3\u10DA\u10D8")}, // Georgian, unshaped
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Foreign.toStdString());
        auto boxes = ExtractGlyphBoxes(row.Latin + row.Foreign, chosen, false, false, true);
        ASSERT_TRUE(boxes);
        // The chosen font is current again for whoever asks next.
        EXPECT_EQ(PlatformExtensions().CurrFontName(), chosen);
        // The Latin letters and the blank in the chosen font, first.
        ASSERT_GT(boxes->Count(), int32_t(row.Latin.size()));
        for (int32_t i = 0; i < int32_t(row.Latin.size()); ++i) {
            EXPECT_EQ(boxes->ItemAs<TPureGlyphBox>(i)->Char(), row.Latin[i].unicode());
            EXPECT_EQ(boxes->ItemAs<TPureGlyphBox>(i)->FontName(), chosen);
        }
        // The rest: every box from one other family, whose file shapes the words to the same glyphs.
        const QString fallback = boxes->ItemAs<TPureGlyphBox>(int32_t(row.Latin.size()))->FontName();
        ASSERT_NE(fallback.toStdString(), chosen.toStdString());
        ft->UpdateCurrentFont(fallback, false, false);
        const QString file = ft->CurrFontSource();
        ASSERT_FALSE(file.isEmpty()) << fallback.toStdString();
        std::vector<uint16_t> want;
        for (const QString& word : row.Foreign.split(QLatin1Char(' ')))
            for (const TRefGlyph& g : HarfBuzzGlyphs(file, word))
                want.push_back(g.Gid);
        std::vector<uint16_t> got;
        for (int32_t i = int32_t(row.Latin.size()); i < boxes->Count(); ++i) {
            const TPureGlyphBox* b = boxes->ItemAs<TPureGlyphBox>(i);
            if (b->FontName() == chosen && b->Char() == u' ')
                continue; // the blank between the words
            EXPECT_EQ(b->FontName(), fallback) << "box " << i;
            got.push_back(b->GID());
        }
        if (row.Foreign.front().direction() == QChar::DirAL) {
            // Right to left: the words come last word first.
            std::vector<uint16_t> reordered;
            const QStringList words = row.Foreign.split(QLatin1Char(' '));
            for (auto w = words.crbegin(); w != words.crend(); ++w)
                for (const TRefGlyph& g : HarfBuzzGlyphs(file, *w))
                    reordered.push_back(g.Gid);
            want = reordered;
        }
        EXPECT_EQ(got, want);
        // And they are drawn on the arc.
        TRefPtr<TTextComposeArc> arc = ArcOf(chosen, row.Latin + row.Foreign);
        ASSERT_TRUE(arc->ValidatePureTextPath());
        TRefPtr<TTextComposeArc> latin = ArcOf(chosen, row.Latin);
        ASSERT_TRUE(latin->ValidatePureTextPath());
        EXPECT_GT(texttest::Figures(arc->PureTextPath()), texttest::Figures(latin->PureTextPath()) + 3);
    }
}

// Bold and italic text whose letters no installed face has in that style: the letters come from
// the nearest style that has them (the chosen family's own upright face before another family),
// shaped as that face's file gives them, instead of being left out.
TEST(ShapedArcText, LettersWithoutAFaceInTheChosenStyleComeFromTheNearestStyle)
{
    auto* ft = dynamic_cast<TPlatformExtensionsFT*>(&PlatformExtensions());
    ASSERT_NE(ft, nullptr);
    struct TRow {
        TFaceRow Chosen;
        bool Bold, Italic;
        QString Foreign;
        bool SameFamily; // the chosen family has the letters upright
    };
    const TRow rows[] = {
        {kLiberation, false, true, kSalaam, false}, {kLiberation, true, true, kSalaam, false},
        {kDejaVu, false, true, kSalaam, true},      {kFreeSerif, false, true, kNamaste, true},
        {kFreeSerif, true, true, kKshatriya, true}, {kLiberation, false, true, kNamaste, false},
    };
    QStringList missing;
    for (const TRow& row : rows) {
        const QString chosen = QString::fromUtf8(row.Chosen.Family);
        SCOPED_TRACE(QStringLiteral("%1 %2%3 %4")
                         .arg(chosen)
                         .arg(row.Bold ? "bold" : "")
                         .arg(row.Italic ? "italic" : "")
                         .arg(row.Foreign)
                         .toStdString());
        if (FaceFile(row.Chosen).isEmpty()) {
            missing << MissingFace(row.Chosen);
            continue;
        }
        const QString latin = QStringLiteral("Ab ");
        auto boxes = ExtractGlyphBoxes(latin + row.Foreign, chosen, row.Bold, row.Italic, true);
        ASSERT_TRUE(boxes);
        EXPECT_EQ(PlatformExtensions().CurrFontName(), chosen);
        // Every foreign glyph in one fallback face, which HarfBuzz shapes to the same glyphs.
        std::vector<uint16_t> got;
        const TPureGlyphBox* first = nullptr;
        for (int32_t i = 0; i < boxes->Count(); ++i) {
            const TPureGlyphBox* b = boxes->ItemAs<TPureGlyphBox>(i);
            if (b->Char() < 0x0100)
                continue;
            if (!first)
                first = b;
            EXPECT_EQ(b->FontName().toStdString(), first->FontName().toStdString()) << "box " << i;
            EXPECT_EQ(b->FontBold(), first->FontBold()) << "box " << i;
            EXPECT_EQ(b->FontItalic(), first->FontItalic()) << "box " << i;
            got.push_back(b->GID());
        }
        ASSERT_NE(first, nullptr) << "the letters are left out";
        if (row.SameFamily) {
            EXPECT_EQ(first->FontName().toStdString(), chosen.toStdString());
        }
        ft->UpdateCurrentFont(first->FontName(), first->FontBold(), first->FontItalic());
        const QString file = ft->CurrFontSource();
        ASSERT_FALSE(file.isEmpty());
        std::vector<uint16_t> want;
        QStringList words = row.Foreign.split(QLatin1Char(' '));
        if (row.Foreign.front().direction() == QChar::DirAL)
            std::reverse(words.begin(), words.end());
        for (const QString& word : words)
            for (const TRefGlyph& g : HarfBuzzGlyphs(file, word))
                want.push_back(g.Gid);
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(got, want);
        // The Latin letters keep the chosen style.
        EXPECT_EQ(boxes->ItemAs<TPureGlyphBox>(0)->FontName(), chosen);
        EXPECT_EQ(boxes->ItemAs<TPureGlyphBox>(0)->FontItalic(), row.Italic);
        EXPECT_EQ(boxes->ItemAs<TPureGlyphBox>(0)->FontBold(), row.Bold);
    }
    if (!missing.isEmpty())
        CORVANE_NOT_INSTALLED("not installed: " << missing.join(", ").toStdString());
}

// Characters past U+FFFF (emoji, musical and mathematical letters) are drawn like any other, from
// the chosen font or from one that has them, between the letters around them.
TEST(ShapedArcText, CharactersPastTheBasicPlaneAreDrawn)
{
    auto* ft = dynamic_cast<TPlatformExtensionsFT*>(&PlatformExtensions());
    ASSERT_NE(ft, nullptr);
    struct TRow {
        TFaceRow Chosen;
        QString Char;
    };
    const TRow rows[] = {
        {kDejaVu, QString::fromUtf16(u"\U0001F600")},     // an emoji the chosen font has
        {kFreeSerif, QString::fromUtf16(u"\U0001D11E")},  // a musical symbol
        {kFreeSerif, QString::fromUtf16(u"\U0001D400")},  // a mathematical bold capital
        {kLiberation, QString::fromUtf16(u"\U0001F600")}, // from a font that has it
    };
    QStringList missing;
    for (const TRow& row : rows) {
        const QString chosen = QString::fromUtf8(row.Chosen.Family);
        SCOPED_TRACE((chosen + QLatin1Char(' ') + row.Char).toStdString());
        if (FaceFile(row.Chosen).isEmpty()) {
            missing << MissingFace(row.Chosen);
            continue;
        }
        for (const bool shaped : {false, true}) {
            // The same with a right-to-left word after it, which takes the line to the shaper.
            const QString text = QStringLiteral("A") + row.Char + QStringLiteral("B") + (shaped ? kShalom : QString());
            auto boxes = ExtractGlyphBoxes(text, chosen, false, false, true);
            ASSERT_TRUE(boxes);
            ASSERT_GE(boxes->Count(), 3);
            EXPECT_EQ(boxes->ItemAs<TPureGlyphBox>(0)->Char(), u'A');
            EXPECT_EQ(boxes->ItemAs<TPureGlyphBox>(2)->Char(), u'B');
            const TPureGlyphBox* b = boxes->ItemAs<TPureGlyphBox>(1);
            ft->UpdateCurrentFont(b->FontName(), b->FontBold(), b->FontItalic());
            const std::vector<TRefGlyph> want = HarfBuzzGlyphs(ft->CurrFontSource(), row.Char);
            ASSERT_EQ(want.size(), 1u);
            EXPECT_EQ(b->GID(), want[0].Gid);
            EXPECT_TRUE(Near(b->PureAdvance(), float(want[0].Adv), 1e-5f));
            ASSERT_NE(b->PurePath(), nullptr);
            EXPECT_GT(b->PurePath()->Count(), 2);
        }
    }
    if (!missing.isEmpty())
        CORVANE_NOT_INSTALLED("not installed: " << missing.join(", ").toStdString());
}

// Letters written with combining marks (decomposed accents, Vietnamese tone marks) keep their marks:
// the run goes to the shaper, which composes them or places them as the font's file gives.
TEST(ShapedArcText, CombiningMarksStayOnTheirLetters)
{
    struct TRow {
        TFaceRow Face;
        QString Text;
    };
    const TRow rows[] = {
        {kDejaVu, QString::fromUtf16(u"Cafe\u0301")},
        {kLiberation, QString::fromUtf16(u"Tie\u0302\u0301ng Vie\u0323\u0302t")},
        {kFreeSerif, QString::fromUtf16(u"Vie\u0323\u0302t")},
        {kDejaVu, QString::fromUtf16(u"q\u0303 n\u0331")}, // no composed letter: the mark is placed
    };
    QStringList missing;
    for (const TRow& row : rows) {
        const QString family = QString::fromUtf8(row.Face.Family);
        SCOPED_TRACE((family + QLatin1Char(' ') + row.Text).toStdString());
        const QString file = FaceFile(row.Face);
        if (file.isEmpty()) {
            missing << MissingFace(row.Face);
            continue;
        }
        auto boxes = ExtractGlyphBoxes(row.Text, family, false, false, true);
        ASSERT_TRUE(boxes);
        std::vector<uint16_t> want;
        for (const TRefGlyph& g : HarfBuzzGlyphs(file, row.Text))
            want.push_back(g.Gid);
        EXPECT_EQ(Gids(boxes.get()), want);
        // As many inked glyphs as the composed text gives, or more where a mark stands alone.
        auto composed = ExtractGlyphBoxes(row.Text.normalized(QString::NormalizationForm_C), family, false, false, true);
        ASSERT_TRUE(composed);
        int32_t inked = 0, inkedComposed = 0;
        for (int32_t i = 0; i < boxes->Count(); ++i)
            inked += boxes->ItemAs<TPureGlyphBox>(i)->PurePath() ? 1 : 0;
        for (int32_t i = 0; i < composed->Count(); ++i)
            inkedComposed += composed->ItemAs<TPureGlyphBox>(i)->PurePath() ? 1 : 0;
        EXPECT_GE(inked, inkedComposed);
    }
    if (!missing.isEmpty())
        CORVANE_NOT_INSTALLED("not installed: " << missing.join(", ").toStdString());
}

// A letter the chosen font has, with marks it can neither draw nor compose with it (C059 has no
// combining marks and no Vietnamese letters), is set with its marks from a font that has them; a
// mark it composes into a letter it has stays in it.
TEST(ShapedArcText, MarksTheFontLacksComeWithTheirLetterFromAFontThatHasThem)
{
    const TFaceRow kC059{"C059", "C059-Roman.otf", "fonts-urw-base35"};
    const QString chosen = QString::fromUtf8(kC059.Family);
    const QString chosenFile = FaceFile(kC059);
    if (chosenFile.isEmpty())
        CORVANE_NOT_INSTALLED("not installed: fonts-urw-base35");
    auto* ft = dynamic_cast<TPlatformExtensionsFT*>(&PlatformExtensions());
    ASSERT_NE(ft, nullptr);
    struct TRow {
        QString Before, Cluster, After;
    };
    const TRow rows[] = {
        {QStringLiteral("Ti"), QString::fromUtf16(u"e\u0302\u0301"), QStringLiteral("ng")},
        {QStringLiteral("Vi"), QString::fromUtf16(u"e\u0323\u0302"), QStringLiteral("t")},
        {QStringLiteral("a "), QString::fromUtf16(u"q\u0303"), QStringLiteral(" b")},
        {QStringLiteral("Caf"), QString::fromUtf16(u"e\u0301"), QString()}, // composed: stays in C059
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE((row.Before + row.Cluster + row.After).toStdString());
        auto boxes = ExtractGlyphBoxes(row.Before + row.Cluster + row.After, chosen, false, false, true);
        ASSERT_TRUE(boxes);
        std::vector<uint16_t> inChosen, inOther;
        QString other;
        for (int32_t i = 0; i < boxes->Count(); ++i) {
            const TPureGlyphBox* b = boxes->ItemAs<TPureGlyphBox>(i);
            if (b->FontName() == chosen) {
                inChosen.push_back(b->GID());
            } else {
                other = b->FontName();
                inOther.push_back(b->GID());
            }
        }
        std::vector<uint16_t> want;
        if (row.After.isEmpty()) {
            // The composed letter, in C059.
            for (const TRefGlyph& g : HarfBuzzGlyphs(chosenFile, row.Before + row.Cluster))
                want.push_back(g.Gid);
            EXPECT_TRUE(other.isEmpty()) << other.toStdString();
            EXPECT_EQ(inChosen, want);
            continue;
        }
        // The letters around the cluster in C059.
        for (const QString& part : {row.Before, row.After})
            for (const TRefGlyph& g : HarfBuzzGlyphs(chosenFile, part))
                want.push_back(g.Gid);
        ASSERT_FALSE(other.isEmpty()) << "the cluster stayed in the chosen font";
        EXPECT_EQ(inChosen, want);
        ft->UpdateCurrentFont(other, false, false);
        std::vector<uint16_t> cluster;
        for (const TRefGlyph& g : HarfBuzzGlyphs(ft->CurrFontSource(), row.Cluster))
            cluster.push_back(g.Gid);
        // The letter and its marks as that font's file gives them.
        EXPECT_FALSE(cluster.empty());
        EXPECT_EQ(inOther, cluster) << other.toStdString();
    }
}
