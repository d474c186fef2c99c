// Glyph boxes of a text in DejaVu Sans (fonts-dejavu-core): counts, outlines, metrics as
// fractions of the em, blanks, line breaks, missing characters and kerning.
#include "foundation/ui/PlatformExtensions.h"
#include "text/FontGlyphExtractor.h"
#include "text/ProxyCharClass.h"
#include "text/TextPackerClass.h"
#include <gtest/gtest.h>

namespace {
const QString kTextGlyphFont = QStringLiteral("DejaVu Sans");

TPureGlyphBox* Box(const std::unique_ptr<TReleaseList>& l, int i) { return l->ItemAs<TPureGlyphBox>(i); }
} // namespace

TEST(GlyphBoxes, OneBoxPerDrawableCharacterWithEmMetrics)
{
    auto l = ExtractGlyphBoxes("AWi", kTextGlyphFont, false, false, false);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->Count(), 3);
    TPureGlyphBox* a = Box(l, 0);
    EXPECT_EQ(a->Char(), u'A');
    EXPECT_NE(a->GID(), 0);
    EXPECT_EQ(a->FontName(), kTextGlyphFont);
    ASSERT_NE(a->PurePath(), nullptr);
    // DejaVu Sans: ascent and descent about 0.93 and 0.24 em; capitals about 0.73 em tall, on the
    // baseline (y down, so above it is negative).
    EXPECT_GT(a->PureAscent(), 0.7f);
    EXPECT_LT(a->PureAscent(), 1.2f);
    EXPECT_GT(a->PureDescent(), 0.1f);
    EXPECT_LT(a->PureDescent(), 0.5f);
    EXPECT_LT(a->PureBounds().Min.Y, -0.6f);
    EXPECT_GT(a->PureBounds().Min.Y, -0.9f);
    EXPECT_NEAR(a->PureBounds().Max.Y, 0.0f, 0.01f); // 0.01 em: the outline sits on the baseline
    EXPECT_GT(Box(l, 1)->PureAdvance(), 2 * Box(l, 2)->PureAdvance()) << "W is far wider than i";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Box(l, i)->PureAscent(), a->PureAscent());
        EXPECT_EQ(Box(l, i)->PureKern(), 0.0f) << "no kerning asked";
    }
}

TEST(GlyphBoxes, EmptyTextOrFontGivesNil)
{
    EXPECT_FALSE(ExtractGlyphBoxes("", kTextGlyphFont, false, false, true));
    EXPECT_FALSE(ExtractGlyphBoxes("A", "", false, false, true));
    EXPECT_FALSE(ExtractGlyphBoxes(QString(QChar(0xFFFF)), kTextGlyphFont, false, false, true)) << "nothing drawable";
}

TEST(GlyphBoxes, BlanksAndLineBreaksStay)
{
    auto blanks = ExtractGlyphBoxes("   ", kTextGlyphFont, false, false, true);
    ASSERT_TRUE(blanks);
    ASSERT_EQ(blanks->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Box(blanks, i)->PurePath(), nullptr);
        EXPECT_GT(Box(blanks, i)->PureAdvance(), 0.0f);
        EXPECT_EQ(Box(blanks, i)->PureBounds(), InvalidBounds);
    }
    // The carriage return stays, empty and zero wide, whatever glyph a font has for it (fonts differ).
    for (const QString& font : {kTextGlyphFont, QStringLiteral("Liberation Sans")}) {
        auto br = ExtractGlyphBoxes(QString("A\rB"), font, false, false, true);
        ASSERT_TRUE(br) << font.toStdString();
        ASSERT_EQ(br->Count(), 3) << font.toStdString();
        EXPECT_EQ(Box(br, 1)->Char(), u'\r');
        EXPECT_EQ(Box(br, 1)->PureAdvance(), 0.0f) << font.toStdString();
        EXPECT_EQ(Box(br, 1)->PurePath(), nullptr);
    }
    // A character the font has no glyph for is dropped.
    auto br = ExtractGlyphBoxes(QString("A") + QChar(0xFFFF) + "C", kTextGlyphFont, false, false, true);
    ASSERT_TRUE(br);
    ASSERT_EQ(br->Count(), 2);
    EXPECT_EQ(Box(br, 1)->Char(), u'C');
}

TEST(GlyphBoxes, KerningPairsNeighboursAcrossDroppedCharacters)
{
    TPlatformExtensions& pe = PlatformExtensions();
    pe.UpdateCurrentFont(kTextGlyphFont, false, false);
    const float av = pe.GetPureKernByChar(u'A', u'V');
    ASSERT_LT(av, 0.0f) << "DejaVu Sans kerns A and V together";
    auto l = ExtractGlyphBoxes(QString("A") + QChar(0xFFFF) + "V", kTextGlyphFont, false, false, true);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->Count(), 2);
    EXPECT_EQ(Box(l, 0)->PureKern(), av);
    EXPECT_EQ(Box(l, 1)->PureKern(), 0.0f) << "the last box kerns towards nothing";
    // A kern is a small share of the advance.
    EXPECT_LT(-av, 0.25f * Box(l, 0)->PureAdvance());
    // Pairs with a character at or above 256 are never kerned.
    auto wide = ExtractGlyphBoxes(QString(QChar(0x100)) + "V", kTextGlyphFont, false, false, true);
    ASSERT_TRUE(wide);
    ASSERT_EQ(wide->Count(), 2);
    EXPECT_EQ(Box(wide, 0)->PureKern(), 0.0f);
}

TEST(ProxyLines, RangeOperations)
{
    auto boxes = ExtractGlyphBoxes("A  B ", kTextGlyphFont, false, false, false);
    auto lines = BuildProxyLines(10, boxes.get(), 0);
    ASSERT_EQ(lines->Count(), 1);
    auto* line = lines->ItemAs<TProxyLine>(0);
    ASSERT_EQ(line->Count(), 5);
    EXPECT_EQ(line->GetProxy(5), nullptr);
    EXPECT_EQ(line->GetProxy(-1), nullptr);
    EXPECT_EQ(line->FirstBlackChar(1, 4), 3);
    EXPECT_EQ(line->LastBlackChar(0, 4), 3);
    EXPECT_EQ(line->FirstBlackChar(1, 2), -1);
    EXPECT_EQ(line->GetLastWhitChar(0), 2); // the run starting at Pos + 1
    EXPECT_EQ(line->GetLastWhitChar(1), 2);
    EXPECT_EQ(line->GetLastWhitChar(3), 4);
    EXPECT_EQ(line->GetLastWhitChar(5), -1);
    line->GetProxy(0)->SetMidKern(1);
    const float w = line->MeasureRangeWidth(0, 1);
    EXPECT_EQ(w, line->GetProxy(0)->BlackWidth() + 1 + line->GetProxy(1)->BlackWidth());
    EXPECT_EQ(line->MeasureRangeWidth(3, 2), 0.0f);
    line->JustifyRangeWidth(0, 4, 7);
    EXPECT_EQ(line->GetProxy(0)->CellPosX(), 7);
    EXPECT_EQ(line->GetProxy(1)->CellPosX(), 7 + line->GetProxy(0)->CellWidth());
    EXPECT_EQ(line->GetProxy(4)->CellWidth(), line->GetProxy(4)->BlackWidth());
    line->AdjustRangePos(0, 0, 1, 2);
    EXPECT_EQ(line->GetProxy(0)->CellPosX(), 8);
    EXPECT_EQ(line->GetProxy(0)->CellPosY(), 2);
    float a = -1, d = -1;
    line->MeasureRangeHeight(2, 1, a, d);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(d, 0.0f);
    // Blanks end a line with a negative end kern of their width.
    EXPECT_EQ(line->GetProxy(4)->EndKern(), -line->GetProxy(4)->BlackWidth());
    EXPECT_EQ(line->GetProxy(3)->EndKern(), 0.0f);
    line->Clear();
    EXPECT_EQ(line->Count(), 0);
}
