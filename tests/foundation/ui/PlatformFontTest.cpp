// Font services against a font file loaded from memory, so that no installed font can be
// substituted; FreeType read directly is the reference for the values.
#include "foundation/ui/PlatformExtensionsFT.h"
#include "support/Installed.h"
#include "foundation/base/LogClass.h"
#include "foundation/QStringPrint.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

namespace {

// Compares the font services with values computed straight from font bytes. The Fonts fixture
// hands one set of DejaVu Sans bytes to TPlatformExtensionsFT and to a FreeType face, makes that
// family current, and the tests then compare glyphs, advances, outlines, kerning and tables in em
// units. Queries answer for the font chosen by the last UpdateCurrentFont, so the order of those
// calls decides what is being tested. The kern table tests build their bytes by hand, while the
// font list and shell tests rely on the machine's fonts, files and processes.
const char* const DejaVuFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// FreeType's own view of the same file.
class Reference {
public:
    // FT_New_Memory_Face reads from the caller's buffer for as long as the face lives, so the
    // bytes are held in FData and the face is opened on that member, not on the argument. If
    // opening fails, Face() stays null.
    explicit Reference(const QByteArray& data) : FData(data)
    {
        FT_Init_FreeType(&FLib);
        FT_New_Memory_Face(FLib, reinterpret_cast<const FT_Byte*>(FData.constData()), FT_Long(FData.size()), 0, &FFace);
    }
    ~Reference()
    {
        // The face goes first: FT_Done_FreeType also destroys the library's faces, so the reverse
        // order would release a face that no longer exists.
        FT_Done_Face(FFace);
        FT_Done_FreeType(FLib);
    }
    // The face stays owned by this object. Its glyph slot is shared, so a later load overwrites
    // the metrics and outline of the one before.
    FT_Face Face() const { return FFace; }

private:
    QByteArray FData;
    FT_Library FLib = nullptr;
    FT_Face FFace = nullptr;
};

// GoogleTest builds a new fixture object per test, so fonts added, removed or selected in one test
// don't reach the next.
class Fonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile f(DejaVuFile);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // FRefFace and FEm unchecked.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "fonts-dejavu-core is needed";
        FData = f.readAll();
        ASSERT_TRUE(FExt.AddMemFontStream(FData.constData(), uint32_t(FData.size()), FRef));
        FRefFace = std::make_unique<Reference>(FData);
        // The name is taken from the file, so the request below matches what the file calls
        // itself.
        FFamily = QString::fromUtf8(FRefFace->Face()->family_name);
        FExt.UpdateCurrentFont(FFamily, false, false);
        // An installed DejaVu Sans would answer to the same name; the prefix shows that the bytes
        // added above were chosen.
        ASSERT_TRUE(FExt.CurrFontSource().startsWith("memory:"));
        FEm = FRefFace->Face()->units_per_EM;
    }
    // FT_LOAD_NO_SCALE leaves the advance in font units, and dividing by the em gives em units:
    // 1024 units in a 2048 em are 0.5. The load replaces the glyph slot, so read a previously
    // loaded outline before calling this.
    float Advance(char16_t c)
    {
        FT_Load_Char(FRefFace->Face(), c, FT_LOAD_NO_SCALE);
        return float(double(FRefFace->Face()->glyph->metrics.horiAdvance) / FEm);
    }

    // Declared before FExt and therefore destroyed after it, so the bytes handed to
    // AddMemFontStream outlive the object that received them.
    QByteArray FData;
    TPlatformExtensionsFT FExt;
    TMemFontRef FRef;
    std::unique_ptr<Reference> FRefFace;
    QString FFamily;
    // Kept as double so that dividing FreeType's integer units by it gives a fraction; integer
    // division would turn 1024 / 2048 into 0.
    double FEm = 0;
};

} // namespace

TEST_F(Fonts, MetricsAreInEmUnits)
{
    float a, d, e;
    ASSERT_TRUE(FExt.GetFontMetrics(a, d, e));
    // The em size comes back in font units, unlike the ascent and descent, which are fractions of
    // it.
    EXPECT_EQ(e, float(FEm));
    // The limits are loose on purpose of scale: they accept an em fraction such as 0.9 and reject
    // an ascent left in font units, which would run to hundreds or more.
    EXPECT_GT(a, 0.5f);
    EXPECT_LT(a, 2.0f);
    EXPECT_GT(d, 0.0f) << "descent is positive";
    EXPECT_LT(d, 1.0f);
}

TEST_F(Fonts, GlyphsAdvancesAndMissingCharacters)
{
    // Starts at a value no advance here can have, so a call that leaves it untouched fails the
    // comparison.
    float adv = -1;
    const uint16_t gA = FExt.GetCharGlyph(u'A', adv);
    EXPECT_EQ(gA, FT_Get_Char_Index(FRefFace->Face(), 'A'));
    EXPECT_FLOAT_EQ(adv, Advance(u'A'));
    // A space has an advance but no outline.
    const uint16_t gSpace = FExt.GetCharGlyph(u' ', adv);
    // Glyph 0 stands for a missing character, so a nonzero index shows that the null path below
    // comes from the empty outline and not from a failed lookup.
    EXPECT_NE(gSpace, 0);
    EXPECT_GT(adv, 0.0f);
    EXPECT_EQ(FExt.GetPureGlyphPath(gSpace), nullptr);
    // A character the font lacks (a noncharacter) gives glyph 0 and advance 0.
    EXPECT_EQ(FExt.GetCharGlyph(char16_t(0xFFFF), adv), 0);
    // The space left a positive value in adv, so zero here proves that the failed lookup writes
    // the output.
    EXPECT_EQ(adv, 0.0f);
    EXPECT_EQ(FExt.GetPureGlyphPath(0), nullptr);
    // A font's glyph count is a 16-bit number, so the highest possible index is 65534 and this one
    // lies past the end of any font.
    EXPECT_EQ(FExt.GetPureGlyphPath(65535), nullptr);
    // A and V form a kerned pair in this font, so equality with the plain sum also shows that
    // measuring leaves kerning out.
    EXPECT_FLOAT_EQ(FExt.MeasurePureText("AV"), Advance(u'A') + Advance(u'V'));
}

TEST_F(Fonts, OutlinesAreClosedFiguresInEmUnitsWithYDown)
{
    float adv;
    const uint16_t gid = FExt.GetCharGlyph(u'O', adv);
    auto path = FExt.GetPureGlyphPath(gid);
    ASSERT_NE(path, nullptr);
    FT_Load_Glyph(FRefFace->Face(), gid, FT_LOAD_NO_SCALE);
    FT_BBox box;
    // The control box spans off-curve control points as well as the curve. Flipping Y swaps its
    // limits: with yMin -28, yMax 1520 and an em of 2048, Y must lie between about -0.742 and
    // 0.014.
    FT_Outline_Get_CBox(&FRefFace->Face()->glyph->outline, &box);
    // Every point lies in the glyph's control box, flipped; 1e-6 em covers float rounding.
    const double eps = 1e-6;
    int moves = 0, closes = 0;
    // Entries are checked whatever their kind, so a Close entry must also carry a point inside the
    // box.
    for (const TPathPoint& p : path->Entries()) {
        EXPECT_GE(p.Point.X, box.xMin / FEm - eps);
        EXPECT_LE(p.Point.X, box.xMax / FEm + eps);
        EXPECT_GE(p.Point.Y, -box.yMax / FEm - eps);
        EXPECT_LE(p.Point.Y, -box.yMin / FEm + eps);
        moves += p.Kind == TPathPointKind::MoveTo;
        closes += p.Kind == TPathPointKind::Close;
    }
    EXPECT_EQ(path->Entries().front().Kind, TPathPointKind::MoveTo);
    EXPECT_EQ(path->Entries().back().Kind, TPathPointKind::Close);
    // One MoveTo per contour, matched by as many Close entries, means that no contour was dropped,
    // split or left open. The slot still holds the glyph loaded above.
    EXPECT_EQ(moves, FRefFace->Face()->glyph->outline.n_contours);
    EXPECT_EQ(closes, moves);
    EXPECT_LT(path->GetBounds().Top, 0.0f) << "above the baseline is negative";
}

TEST_F(Fonts, KerningPairsComeFromTheKernTable)
{
    const TVirtKPArray pairs = FExt.GetKPA();
    // SortKernPairs leaves a list of two in its given order, so the order check below is
    // meaningful only with more than two.
    ASSERT_GT(pairs.size(), 2u);
    for (size_t i = 1; i < pairs.size(); ++i)
        ASSERT_TRUE(pairs[i - 1].wFirst < pairs[i].wFirst ||
                    (pairs[i - 1].wFirst == pairs[i].wFirst && pairs[i - 1].wSecond <= pairs[i].wSecond));
    int checked = 0;
    bool sawHigh = false;
    for (const TVirtKP& kp : pairs) {
        FT_Vector k;
        // The list may hold pairs beyond Latin-1, but lookup by character answers 0 for them. The
        // first such pair is tested for that, and the rest are skipped.
        if (kp.wFirst > 255 || kp.wSecond > 255) {
            if (!sawHigh) {
                EXPECT_EQ(FExt.GetPureKernByChar(kp.wFirst, kp.wSecond), 0.0f) << "only Latin-1 is kerned";
                sawHigh = true;
            }
            continue;
        }
        // FreeType reads the same 'kern' table: same amount for the same glyphs.
        ASSERT_EQ(FT_Get_Kerning(FRefFace->Face(), kp.Gid1, kp.Gid2, FT_KERNING_UNSCALED, &k), 0);
        // Both amounts are in font units, as FT_KERNING_UNSCALED asks for; the lookup below
        // returns the same amount divided by the em.
        EXPECT_EQ(kp.iKernAmount, k.x);
        EXPECT_EQ(kp.Gid1, FT_Get_Char_Index(FRefFace->Face(), kp.wFirst));
        EXPECT_FLOAT_EQ(FExt.GetPureKernByChar(kp.wFirst, kp.wSecond), float(kp.iKernAmount / FEm));
        ++checked;
    }
    // Without this the test would pass if the loop had skipped the whole list.
    EXPECT_GT(checked, 0);
    // Both characters are within Latin-1, so the zero comes from the missing pair and not from the
    // range limit.
    EXPECT_EQ(FExt.GetPureKernByChar(u'\x01', u'\x02'), 0.0f) << "no such pair";
}

TEST_F(Fonts, KerningPairsAreKeptUntilTheFontChanges)
{
    FExt.GetKPA();
    EXPECT_EQ(FExt.KernPairLoads(), 1);
    FExt.UpdateCurrentFont(FFamily, false, false);
    // The lookup shares the list that GetKPA loaded, and would load it again if the repeated
    // UpdateCurrentFont had dropped it.
    FExt.GetPureKernByChar(u'A', u'V');
    EXPECT_EQ(FExt.KernPairLoads(), 1) << "same font and style";
    // The style flag alone must drop the list: the family is unchanged and this test adds no bold
    // file.
    FExt.UpdateCurrentFont(FFamily, true, false);
    FExt.GetPureKernByChar(u'A', u'V');
    EXPECT_EQ(FExt.KernPairLoads(), 2) << "bold drops them";
}

TEST_F(Fonts, NoFontGivesZerosAndNulls)
{
    // An empty family name clears the current font.
    FExt.UpdateCurrentFont(QString(), false, false);
    // Nonzero starting values make the checks below fail if a call returns without writing its
    // outputs.
    float a = 1, d = 1, e = 1, adv = 1;
    EXPECT_FALSE(FExt.GetFontMetrics(a, d, e));
    EXPECT_EQ(a + d + e, 0.0f);
    EXPECT_EQ(FExt.GetCharGlyph(u'A', adv), 0);
    EXPECT_EQ(adv, 0.0f);
    // A nonzero index, so the null path comes from having no font and not from the rule for glyph
    // 0.
    EXPECT_EQ(FExt.GetPureGlyphPath(36), nullptr);
    EXPECT_EQ(FExt.GetPureKernByChar(u'A', u'V'), 0.0f);
    EXPECT_EQ(FExt.MeasurePureText("AV"), 0.0f);
    EXPECT_EQ(FExt.GetPureCharPairList(u'A', u'V'), 0.0f);
    EXPECT_TRUE(FExt.GetKPA().empty());
    EXPECT_TRUE(FExt.GetFontTable(FT_MAKE_TAG('h', 'e', 'a', 'd')).isEmpty());
}

TEST_F(Fonts, FontTablesAreTheFilesOwn)
{
    // The 'head' table: its magic number at byte 12 and the em square at byte 18.
    const QByteArray head = FExt.GetFontTable(FT_MAKE_TAG('h', 'e', 'a', 'd'));
    ASSERT_EQ(head.size(), 54);
    EXPECT_EQ(head.mid(12, 4), QByteArray::fromHex("5F0F3CF5"));
    // Font files are big-endian: bytes 08 00 give 2048. The casts keep a byte of 0x80 or more from
    // being sign-extended where char is signed.
    EXPECT_EQ((uint8_t(head[18]) << 8) | uint8_t(head[19]), int(FEm));
    FT_ULong length = 0;
    // With a null buffer and a length of 0, FreeType loads nothing and just reports the table's
    // size.
    ASSERT_EQ(FT_Load_Sfnt_Table(FRefFace->Face(), FT_MAKE_TAG('G', 'S', 'U', 'B'), 0, nullptr, &length), 0);
    EXPECT_EQ(FExt.GetFontTable(FT_MAKE_TAG('G', 'S', 'U', 'B')).size(), qsizetype(length));
    EXPECT_TRUE(FExt.GetFontTable(FT_MAKE_TAG('z', 'z', 'z', 'z')).isEmpty()) << "no such table";
    // FreeType takes tag 0 to mean the whole font file, so an empty result shows that GetFontTable
    // does not pass that meaning on.
    EXPECT_TRUE(FExt.GetFontTable(0).isEmpty());
}

TEST_F(Fonts, MemoryFontsNeedRealFontData)
{
    TMemFontRef ref;
    // Any non-null pointer will do; it shows that a failed add resets the reference.
    ref.WinFontRef = &ref;
    EXPECT_FALSE(FExt.AddMemFontStream("abc", 3, ref));
    EXPECT_EQ(ref.WinFontRef, nullptr);
    EXPECT_FALSE(FExt.AddMemFontStream(nullptr, 100, ref));
    // Long enough not to be turned down for its size alone, but without a font header.
    const QByteArray junk(200, 'x');
    EXPECT_FALSE(FExt.AddMemFontStream(junk.constData(), uint32_t(junk.size()), ref));
    // The bold file of the family answers the bold style; removing it keeps the regular one.
    QFile boldFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    ASSERT_TRUE(boldFile.open(QIODevice::ReadOnly));
    const QByteArray bold = boldFile.readAll();
    TMemFontRef boldRef;
    ASSERT_TRUE(FExt.AddMemFontStream(bold.constData(), uint32_t(bold.size()), boldRef));
    FExt.UpdateCurrentFont(FFamily, true, false);
    float a, d, e, advBold, advRegular;
    FExt.GetCharGlyph(u'W', advBold);
    FExt.UpdateCurrentFont(FFamily, false, false);
    FExt.GetCharGlyph(u'W', advRegular);
    // If the bold file had replaced the regular one, or had been ignored, both requests would
    // measure the same face.
    EXPECT_NE(advBold, advRegular) << "two different files";
    // The regular face is current at this point, so removing the bold one must leave its metrics
    // available.
    FExt.RemoveMemFont(boldRef);
    EXPECT_TRUE(FExt.GetFontMetrics(a, d, e));
    // Removing the current font's memory font leaves no font set up.
    FExt.RemoveMemFont(FRef);
    EXPECT_FALSE(FExt.GetFontMetrics(a, d, e));
    // A default-built reference names no font; the call just has to return.
    FExt.RemoveMemFont(TMemFontRef());
}

namespace {
// Overwrites two existing bytes, high byte first as font files need: 0xF07E becomes F0 7E. Both
// positions must already be inside the array.
void PutU16(QByteArray& d, qsizetype at, uint16_t v)
{
    d[at] = char(v >> 8);
    d[at + 1] = char(v & 0xFF);
}

void AppendU16(QByteArray& d, uint16_t v)
{
    d.append(char(v >> 8));
    d.append(char(v & 0xFF));
}

// The font with its character map replaced by a symbol map (platform 3, encoding 0) that holds
// U+0020..U+007E at U+F020..U+F07E, as symbol fonts keep their characters.
QByteArray SymbolVariant(const QByteArray& font, FT_Face ref)
{
    // The map starts with version 0 and one record: platform 3, encoding 0 and a 32-bit offset
    // written as two halves. That offset is 12, the 4-byte header plus the 8-byte record.
    QByteArray cmap;
    AppendU16(cmap, 0);
    AppendU16(cmap, 1);
    AppendU16(cmap, 3);
    AppendU16(cmap, 0);
    AppendU16(cmap, 0);
    AppendU16(cmap, 12);
    const uint16_t first = 0x20, last = 0x7E;
    // A format 4 subtable with two segments: F020..F07E and the required closing FFFF, whose delta
    // of 1 wraps to glyph 0. These 16 values take 32 bytes and the 95 glyph indices 190, so the
    // length is 222. The range offset 4 counts from its own position past both offsets to the
    // index array: U+F041 is entry 33.
    const uint16_t header[] = {4,
                               uint16_t(32 + 2 * (last - first + 1)),
                               0,
                               4,
                               4,
                               1,
                               0,
                               uint16_t(0xF000 + last),
                               0xFFFF,
                               0,
                               uint16_t(0xF000 + first),
                               0xFFFF,
                               0,
                               1,
                               4,
                               0};
    for (uint16_t v : header)
        AppendU16(cmap, v);
    // Indices come from the original character map, so a character keeps its glyph and the tests
    // can compare against the unmodified font.
    for (uint16_t c = first; c <= last; ++c)
        AppendU16(cmap, uint16_t(FT_Get_Char_Index(ref, c)));
    QByteArray out = font;
    // Tables start on 4-byte boundaries: a font of 1001 bytes gets three zeros and the new map
    // starts at 1004.
    while (out.size() % 4)
        out.append('\0');
    const qsizetype at = out.size();
    // Appending leaves the other tables where they are, so their offsets stay valid; the old map's
    // bytes remain but the directory stops pointing to them.
    out.append(cmap);
    // Bytes 4 and 5 hold the table count. The 16-byte records follow from byte 12: tag, checksum,
    // offset at 8 and length at 12.
    const int nTables = (uchar(font[4]) << 8) | uchar(font[5]);
    for (int i = 0; i < nTables; ++i) {
        const qsizetype rec = 12 + 16 * i;
        if (font.mid(rec, 4) != "cmap")
            continue;
        // The 32-bit offset goes in as two halves: 0x000B8C54 is written as 000B and 8C54.
        PutU16(out, rec + 8, uint16_t(at >> 16));
        PutU16(out, rec + 10, uint16_t(at & 0xFFFF));
        PutU16(out, rec + 12, 0);
        PutU16(out, rec + 14, uint16_t(cmap.size()));
    }
    return out;
}
} // namespace

TEST_F(Fonts, SymbolFontsMapTheirCharactersFromTheSymbolRange)
{
    const QByteArray symbolData = SymbolVariant(FData, FRefFace->Face());
    Reference symbolRef(symbolData);
    ASSERT_NE(symbolRef.Face(), nullptr);
    // FreeType selects a Unicode map when it opens a face and leaves charmap null if there is
    // none. Null here proves that the old map is out of use.
    ASSERT_EQ(symbolRef.Face()->charmap, nullptr) << "no Unicode map left";
    // A separate instance, because FExt already holds the unmodified font under the same family
    // name.
    TPlatformExtensionsFT ext;
    TMemFontRef ref;
    ASSERT_TRUE(ext.AddMemFontStream(symbolData.constData(), uint32_t(symbolData.size()), ref));
    ext.UpdateCurrentFont(FFamily, false, false);
    ASSERT_TRUE(ext.CurrFontSource().startsWith("memory:"));
    float adv = 0;
    const uint16_t gid = ext.GetCharGlyph(u'A', adv);
    EXPECT_EQ(gid, FT_Get_Char_Index(FRefFace->Face(), 'A'));
    EXPECT_FLOAT_EQ(adv, Advance(u'A'));
    EXPECT_NE(ext.GetPureGlyphPath(gid), nullptr);
    // U+0080 would be U+F080 in the symbol range, just past the last mapped code, U+F07E.
    EXPECT_EQ(ext.GetCharGlyph(u'\x80', adv), 0) << "outside the symbol map";
    EXPECT_FLOAT_EQ(ext.MeasurePureText("AV"), Advance(u'A') + Advance(u'V'));
    // Kerning pairs carry the characters typed, not the symbol-range codes.
    FT_Vector k;
    // The unmodified face can serve as reference because the variant differs in its character map
    // alone.
    ASSERT_EQ(FT_Get_Kerning(FRefFace->Face(), FT_Get_Char_Index(FRefFace->Face(), 'A'),
                             FT_Get_Char_Index(FRefFace->Face(), 'V'), FT_KERNING_UNSCALED, &k),
              0);
    // With a zero here, the next check would also pass if no kerning were found.
    ASSERT_NE(k.x, 0) << "the font kerns A and V";
    EXPECT_FLOAT_EQ(ext.GetPureKernByChar(u'A', u'V'), float(k.x / FEm));
}

TEST_F(Fonts, MemoryFontsAreChosenByTheirOwnFamily)
{
    // The condensed face's typographic family is the regular one's; it is chosen by its own name
    // and never answers for the regular family.
    QFile file("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf");
    // This face comes from an optional package, so its absence is reported separately, whereas a
    // missing regular face fails in SetUp.
    if (!file.open(QIODevice::ReadOnly))
        CORVANE_NOT_INSTALLED("not installed: fonts-dejavu-extra (DejaVu Sans Condensed)");
    const QByteArray condensed = file.readAll();
    Reference condensedRef(condensed);
    ASSERT_EQ(QString::fromUtf8(condensedRef.Face()->family_name), FFamily) << "shares the typographic family";
    TMemFontRef ref;
    ASSERT_TRUE(FExt.AddMemFontStream(condensed.constData(), uint32_t(condensed.size()), ref));
    const FT_UInt gid = FT_Get_Char_Index(condensedRef.Face(), 'W');
    FT_Load_Glyph(condensedRef.Face(), gid, FT_LOAD_NO_SCALE);
    const float condensedW = float(double(condensedRef.Face()->glyph->metrics.horiAdvance) / FEm);
    // The checks below tell the two faces apart by this advance, so it has to differ.
    ASSERT_NE(condensedW, Advance(u'W'));
    float adv = 0;
    // Clearing the font first forces a new choice with both faces registered; asking again for the
    // current family and style could keep the earlier one.
    FExt.UpdateCurrentFont(QString(), false, false);
    FExt.UpdateCurrentFont(FFamily, false, false);
    FExt.GetCharGlyph(u'W', adv);
    EXPECT_FLOAT_EQ(adv, Advance(u'W')) << "the regular family keeps its own face";
    FExt.UpdateCurrentFont(FFamily + " Condensed", false, false);
    EXPECT_EQ(FExt.CurrFontSource(), "memory:" + FFamily + " Condensed");
    FExt.GetCharGlyph(u'W', adv);
    EXPECT_FLOAT_EQ(adv, condensedW);
}

TEST(FontList, InstalledFamiliesOnceEach)
{
    TPlatformExtensionsFT ext;
    QStringList fonts{"Already There"};
    ext.GetSystemFonts(fonts);
    EXPECT_EQ(fonts.front(), "Already There") << "appends";
    // A family the caller listed earlier (say among recent fonts) is still listed with the rest;
    // only the name now last in the list counts as a repeat.
    QStringList withRecent{"dejavu sans", "Recent Last"};
    ext.GetSystemFonts(withRecent);
    // The first two entries are the caller's own, so the search covers just what was appended.
    EXPECT_TRUE(withRecent.mid(2).contains("DejaVu Sans"));
    QStringList endingWith{"DejaVu Sans"};
    ext.GetSystemFonts(endingWith);
    // Here the caller's last entry is the family itself, so it must not be added a second time.
    EXPECT_EQ(endingWith.count("DejaVu Sans"), 1);
    EXPECT_TRUE(fonts.contains("DejaVu Sans"));
    QStringList lower;
    for (const QString& f : fonts) {
        // Windows lists vertical-writing variants of fonts under names starting with @; they don't
        // belong in the list.
        EXPECT_FALSE(f.startsWith('@'));
        // Comparing in lower case also catches names that differ only in case.
        EXPECT_FALSE(lower.contains(f.toLower())) << f.toStdString();
        lower << f.toLower();
    }
}

namespace {
// The face's own (legacy) family name in English, as the font file's name table holds it.
QString LegacyFamily(FT_Face face)
{
    for (FT_UInt i = 0, n = FT_Get_Sfnt_Name_Count(face); i < n; ++i) {
        FT_SfntName name;
        // Names for the Microsoft platform are stored as UTF-16, high byte first, which the
        // decoding below depends on; entries for other platforms may use other encodings.
        if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != TT_NAME_ID_FONT_FAMILY ||
            name.platform_id != TT_PLATFORM_MICROSOFT || name.language_id != TT_MS_LANGID_ENGLISH_UNITED_STATES)
            continue;
        QString s;
        // Bytes 00 44 become D. The k + 1 test drops an odd last byte instead of reading past the
        // string.
        for (FT_UInt k = 0; k + 1 < name.string_len; k += 2)
            s += QChar(char16_t((name.string[k] << 8) | name.string[k + 1]));
        return s;
    }
    return QString();
}
} // namespace

TEST(FontList, FacesOfATypographicFamilyAreListedByTheirOwnFamily)
{
    // Condensed and light faces share the typographic family "DejaVu Sans" but are chosen by their
    // own family names; each installed one must be in the list.
    TPlatformExtensionsFT ext;
    QStringList fonts;
    ext.GetSystemFonts(fonts);
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    int checked = 0;
    for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf"}) {
        FT_Face face = nullptr;
        // The existence test comes first, so FreeType is not asked for a missing file; when either
        // test fails there is no face to release.
        if (!QFileInfo::exists(file) || FT_New_Face(lib, file, 0, &face) != 0)
            continue;
        const QString family = LegacyFamily(face);
        FT_Done_Face(face);
        ASSERT_FALSE(family.isEmpty());
        EXPECT_NE(family, "DejaVu Sans");
        EXPECT_TRUE(fonts.contains(family)) << family.toStdString();
        ++checked;
    }
    FT_Done_FreeType(lib);
    // One of the two files is enough for the test to count; not installed is reported when neither
    // could be opened.
    if (checked == 0)
        CORVANE_NOT_INSTALLED("not installed: fonts-dejavu-extra (DejaVu Sans Condensed, ExtraLight)");
}

TEST(FontList, TextMetricsScaleWithTheSize)
{
    TPlatformExtensionsFT ext;
    float a10, d10, c10, a20, d20, c20;
    QFont f("DejaVu Sans");
    f.setPointSizeF(10);
    // The metrics must not be rounded to whole pixels: 9.28 and 18.56 would become 9 and 19, which
    // breaks the doubling checked below.
    ext.GetTextMetrics(f, a10, d10, c10);
    f.setPointSizeF(20);
    ext.GetTextMetrics(f, a20, d20, c20);
    EXPECT_GT(a10, 0.0f);
    EXPECT_GT(d10, 0.0f);
    EXPECT_GT(c10, 0.0f);
    // Linear in the size; 1e-5 covers float rounding of values near 10.
    EXPECT_NEAR(a20, 2 * a10, 1e-5);
    EXPECT_NEAR(d20, 2 * d10, 1e-5);
    EXPECT_NEAR(c20, 2 * c10, 1e-5);
}

namespace {
// Negative values come out in two's complement: -40 is written as FF D8. Bits above the low 16 are
// dropped.
QByteArray Be16(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values) {
        b.append(char((v >> 8) & 0xFF));
        b.append(char(v & 0xFF));
    }
    return b;
}
} // namespace

TEST(KernTable, ParsesFormatZeroPairsAndChecksSizes)
{
    // Microsoft header, one horizontal format-0 subtable with three pairs.
    const QByteArray ms = Be16({0, 1, 0, 6 + 8 + 18, 0x0001, 3, 12, 1, 6, 5, 7, -40, 2, 9, 15, 5, 3, -2});
    // The subtable length of 32 is a 6-byte header, 8 bytes of count and search fields, and three
    // pairs of 6 bytes. In the coverage value 0x0001 the low bit means horizontal and the high
    // byte is format 0.
    auto pairs = TPlatformExtensionsFT::ParseKernTable(ms);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].Left, 5);
    EXPECT_EQ(pairs[0].Right, 7);
    EXPECT_EQ(pairs[0].Value, -40);
    EXPECT_EQ(pairs[2].Value, -2);
    // A cross-stream subtable is not kerning of the line.
    EXPECT_TRUE(
        TPlatformExtensionsFT::ParseKernTable(Be16({0, 1, 0, 32, 0x0005, 3, 12, 1, 6, 5, 7, -40, 2, 9, 15, 5, 3, -2}))
            .empty());
    // Apple header, same pairs.
    QByteArray apple = Be16({1, 0, 0, 1, 0, 8 + 8 + 18, 0x0000, 0, 3, 12, 1, 6, 5, 7, -40, 2, 9, 15, 5, 3, -2});
    // Apple's version, table count and subtable length take 32 bits, so they appear as two values.
    // Coverage 0 means horizontal here, whereas the Microsoft layout sets a bit for it.
    EXPECT_EQ(TPlatformExtensionsFT::ParseKernTable(apple).size(), 3u);
    // Truncated data: a count larger than what remains reads nothing.
    EXPECT_TRUE(TPlatformExtensionsFT::ParseKernTable(ms.left(ms.size() - 1)).size() <= 2u);
    // The subtable's 14 bytes have room for headers but no pairs, while 60000 pairs would need
    // 360000 bytes.
    EXPECT_TRUE(TPlatformExtensionsFT::ParseKernTable(Be16({0, 1, 0, 14, 1, 60000, 0, 0, 0})).empty());
    // One byte can't even hold the version. The explicit length is needed because the text alone
    // would count as empty.
    EXPECT_TRUE(TPlatformExtensionsFT::ParseKernTable(QByteArray("\0", 1)).empty());
}

TEST(KernTable, TwoPairsKeepTheirOrderMoreAreSorted)
{
    TVirtKPArray two{{u'V', u'A', -1, 1, 2}, {u'A', u'V', -2, 2, 1}};
    TPlatformExtensionsFT::SortKernPairs(two);
    EXPECT_EQ(two[0].wFirst, u'V');
    TVirtKPArray three{{u'V', u'A', -1, 1, 2}, {u'A', u'V', -2, 2, 1}, {u'A', u'T', -3, 2, 3}};
    // Sorted by first character, then by second: A T, A V, V A.
    TPlatformExtensionsFT::SortKernPairs(three);
    EXPECT_EQ(three[0].wSecond, u'T');
    EXPECT_EQ(three[1].wSecond, u'V');
    EXPECT_EQ(three[2].wFirst, u'V');
}

TEST(Shell, OpensOnlyWebAddressesAndOwnFiles)
{
    QTemporaryDir dir;
    const QString design = dir.filePath("a.kvr");
    const QString script = dir.filePath("run.sh");
    // Both files exist, so a refusal of the script is due to its type and not to a missing file.
    for (const QString& p : {design, script}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        QString url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.com/help?x=1", true},
        {"http://example.com", true},
        {design, true},
        {QUrl::fromLocalFile(design).toString(), true},
        {script, false},
        {QUrl::fromLocalFile(script).toString(), false},
        {dir.filePath("missing.kvr"), false},
        {dir.path(), false},
        {"javascript:alert(1)", false},
        {"mailto:a@b.c", false},
        {"ftp://example.com/x", false},
        {"https://", false},
        {"a.kvr", false},
        {"", false},
    };
    std::vector<QUrl> opened;
    // Records the address instead of starting a program. It holds a reference to opened, so it has
    // to be replaced before that vector goes out of scope.
    SetShellUrlOpener([&opened](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    TPlatformExtensionsFT ext;
    for (const Case& c : cases) {
        QUrl target;
        EXPECT_EQ(IsShellOpenAllowed(c.url, target), c.allowed) << c.url.toStdString();
        const size_t before = opened.size();
        ext.ShellOpen(c.url);
        // An allowed address reaches the opener exactly once, a refused one not at all.
        EXPECT_EQ(opened.size() - before, c.allowed ? 1u : 0u) << c.url.toStdString();
    }
    // The list holds allowed cases only, so index 2 is the plain design path after the two web
    // addresses. It is compared in canonical form because a temporary directory may be reached
    // through a symbolic link.
    EXPECT_EQ(opened[2], QUrl::fromLocalFile(QFileInfo(design).canonicalFilePath()));
    SetShellUrlOpener(nullptr);
}

TEST(Shell, RunningProgramsIncludeThisOne)
{
    TPlatformExtensionsFT ext;
    QStringList apps;
    ext.GetRunningAplications(apps);
    // This test program is the one process sure to be running; it is looked up by file name
    // without its directory.
    EXPECT_TRUE(apps.contains(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
}
