// The quick text dialog driven offscreen in DejaVu fonts: fields in and out, the Apply rule, family
// selection through the language filter, outlines of the memo's text and the glyph map.
#include "controls/kit/ValueEdit.h"
#include "foundation/geometry/Geometry2D.h"
#include "foundation/ui/ModalWrappers.h"
#include "DialogFixture.h"
#include "text/TextTestUtil.h"
#include "platform/PathData.h"
#include "platform/gui/PathDataQt.h"
#include "text/TBFontListGrid.h"
#include "text/ui/QuickFontDlg.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include "support/DevicePixels.h"

namespace {
using texttest::Figures;
using texttest::PathBounds;
using texttest::Shot;
const QString kFont = QStringLiteral("DejaVu Sans");

class QuickTextDialog : public texttest::DialogTest {};
} // namespace

TEST_F(QuickTextDialog, FieldsInClampedAndShown)
{
    TQuickTextDlg d;
    d.FontName = kFont;
    d.FontSize = 1.5f;
    d.FontAlign = 7;
    d.FontBold = true;
    d.UserText = "Hello";
    d.ApplyFontIn();
    EXPECT_EQ(d.FontSize, 2.54f);
    EXPECT_NEAR(d.csEditFontSize->Value(), 2.54, 1e-6);
    EXPECT_EQ(d.FontAlign, 0);
    EXPECT_EQ(d.cFontAlign1->currentIndex(), 0);
    EXPECT_EQ(d.FontGrid()->ActiveFont(), kFont);
    EXPECT_EQ(d.lbFont->text(), kFont);
    EXPECT_TRUE(d.dBold->isChecked());
    EXPECT_TRUE(d.TextInput->font().bold());
    EXPECT_EQ(d.TextInput->font().family(), kFont);
    EXPECT_EQ(d.TextInput->toPlainText(), "Hello");
    EXPECT_TRUE(d.LayoutPlaceholder->isHidden());
    EXPECT_TRUE(d.dAccept->isEnabled());

    d.UserText.clear();
    d.FontName.clear();
    d.ApplyFontIn();
    EXPECT_TRUE(d.TextInput->toPlainText().isEmpty());
    EXPECT_FALSE(d.LayoutPlaceholder->isHidden());
    EXPECT_FALSE(d.dAccept->isEnabled());
}

TEST_F(QuickTextDialog, ApplyNeedsInkAndStoresTheTrimmedText)
{
    TQuickTextDlg d;
    d.FontName = kFont;
    d.ApplyFontIn();
    d.show();
    d.TextInput->setFocus();
    QTest::keyClicks(d.TextInput, "   ");
    QTest::keyClick(d.TextInput, Qt::Key_Return);
    EXPECT_FALSE(d.dAccept->isEnabled()) << "blanks and line breaks only";
    d.TextInput->setPlainText("\n\nTwo\nLines\n\n");
    EXPECT_TRUE(d.dAccept->isEnabled());
    d.cFontAlign1->setCurrentIndex(2);
    d.csEditFontSize->SetValue(12);
    QTest::mouseClick(d.dAccept, Qt::LeftButton);
    EXPECT_EQ(d.result(), mrOk);
    EXPECT_EQ(d.UserText, "Two\nLines");
    EXPECT_EQ(d.FontAlign, 2);
    EXPECT_EQ(d.FontSize, 12.0f);
    EXPECT_EQ(d.FontName, kFont);

    TQuickTextDlg e;
    e.dAcceptClick();
    EXPECT_NE(e.result(), mrOk) << "nothing for an empty memo";
    QTest::mouseClick(e.dCancel, Qt::LeftButton);
    EXPECT_EQ(e.result(), mrCancel);
}

TEST_F(QuickTextDialog, FamilyHiddenByTheLanguageFilterIsStillSelected)
{
    TQuickTextDlg d;
    // No installed family draws the Chinese sample character: the filtered list is empty.
    d.UpdateUsrLng("CN", QString::fromUtf8("你好"));
    ASSERT_TRUE(d.cUsrLngFilter->isChecked());
    ASSERT_FALSE(d.FontGrid()->CurrFontList().contains("DejaVu Serif"));
    d.FontName = "DejaVu Serif";
    d.ApplyFontIn();
    EXPECT_FALSE(d.cUsrLngFilter->isChecked());
    EXPECT_EQ(d.FontGrid()->ActiveFont(), "DejaVu Serif");
    EXPECT_EQ(d.TextInput->font().family(), "DejaVu Serif");
    EXPECT_EQ(d.windowTitle(), "DejaVu Serif");
    EXPECT_TRUE(d.lbFontCount->text().startsWith("("));
}

TEST_F(QuickTextDialog, OutlineAtTheChosenSize)
{
    TQuickTextDlg d;
    d.FontName = kFont;
    d.FontSize = 25.4f;
    d.FontAlign = 0;
    d.UserText = "HI";
    d.ApplyFontIn();
    std::unique_ptr<TPathData> p = d.BuildPathData(true);
    ASSERT_TRUE(p);
    EXPECT_EQ(Figures(p.get()), 2);
    const TBounds2D b = PathBounds(p.get());
    // Cap height of DejaVu Sans 0.729 em of 25.4 mm; hinting of the 38-pixel layout font allowed
    // (0.5 mm).
    EXPECT_NEAR(b.Max.Y - b.Min.Y, 0.729 * 25.4, 0.5);
    // Unscaled: the memo's 38-pixel font.
    std::unique_ptr<TPathData> raw = d.BuildPathData(false);
    ASSERT_TRUE(raw);
    const TBounds2D rb = PathBounds(raw.get());
    EXPECT_NEAR((rb.Max.Y - rb.Min.Y) / (b.Max.Y - b.Min.Y), 38 / 25.4, 1e-3);
    d.TextInput->clear();
    EXPECT_FALSE(d.BuildPathData(true));
    d.TextInput->setPlainText("   ");
    EXPECT_FALSE(d.BuildPathData(true)) << "no points";
}

TEST_F(QuickTextDialog, NoWrapKeepsALongTextOnOneLine)
{
    TQuickTextDlg d;
    d.FontName = kFont;
    d.FontAlign = 0;
    d.UserText = "Wrap this long line of words across the memo width please";
    d.ApplyFontIn();
    std::unique_ptr<TPathData> wrapped = d.BuildPathData(false);
    d.cFontAlign1->setCurrentIndex(3);
    std::unique_ptr<TPathData> one = d.BuildPathData(false);
    ASSERT_TRUE(wrapped && one);
    const TBounds2D w = PathBounds(wrapped.get()), o = PathBounds(one.get());
    EXPECT_LE(w.Max.X, d.TextInput->width());
    EXPECT_GT(o.Max.X, d.TextInput->width());
    // One line: under two line heights of 38 px; wrapped: several lines.
    EXPECT_LT(o.Max.Y - o.Min.Y, 2 * 38);
    EXPECT_GT(w.Max.Y - w.Min.Y, 2 * 38);
    EXPECT_EQ(Figures(one.get()), Figures(wrapped.get()));
}

namespace {
// The memo's text as the dialog lays it out (38-pixel font, margin 0, its wrap width and
// alignment), drawn by Qt's own text painter: what the user sees in the memo.
QImage LaidOutText(const TQuickTextDlg& d, QSize size)
{
    QTextDocument doc;
    doc.setDocumentMargin(0);
    QFont f = d.TextInput->font();
    f.setPixelSize(38);
    doc.setDefaultFont(f);
    QTextOption o;
    const int i = d.cFontAlign1->currentIndex();
    o.setAlignment(i == 1 ? Qt::AlignHCenter : i == 2 ? Qt::AlignRight : Qt::AlignLeft);
    o.setWrapMode(QTextOption::WordWrap);
    doc.setDefaultTextOption(o);
    doc.setTextWidth(d.TextInput->width());
    doc.setPlainText(d.TextInput->toPlainText());
    QImage im(size, QImage::Format_Grayscale8);
    im.fill(255);
    QPainter p(&im);
    doc.drawContents(&p);
    return im;
}

QImage FilledOutline(const TPathData& path, QSize size)
{
    QImage im(size, QImage::Format_Grayscale8);
    im.fill(255);
    QPainter p(&im);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(PathDataToPainterPath(path, true), Qt::black);
    return im;
}

// Pixels inked in one picture and not in the other, over the pixels inked in either.
double InkMismatch(const QImage& a, const QImage& b)
{
    int both = 0, either = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool ia = qGray(a.pixel(x, y)) < 128, ib = qGray(b.pixel(x, y)) < 128;
            both += ia && ib;
            either += ia || ib;
        }
    return either ? 1.0 - double(both) / either : 0.0;
}
} // namespace

// The outline is the memo's text as laid out: a wrapped right-to-left paragraph whose later lines
// start with Latin words, or a left-to-right one whose later lines start with Arabic, keeps its
// reading order on every line, and tabs keep their stops.
TEST_F(QuickTextDialog, OutlineIsTheTextAsTheMemoLaysItOut)
{
    const QString arabic1 = QString::fromUtf16(u"\u0645\u0631\u062D\u0628\u0627");
    const QString arabic2 = QString::fromUtf16(u"\u0633\u0644\u0627\u0645");
    struct TCase {
        const char* name;
        QString text;
        int align;
        bool wraps;
    };
    const TCase cases[] = {
        {"right to left, Latin inside",
         arabic1 + " aaa bbb " + arabic2 + " ccc ddd " + arabic1 + " eee fff " + arabic2 + " ggg hhh " + arabic1 +
             " iii jjj",
         1, true},
        {"left to right, Arabic inside",
         "aaa bbb ccc " + arabic1 + " " + arabic2 + " ddd " + arabic1 + " " + arabic2 + " eee fff " + arabic1 + " " +
             arabic2 + " ggg",
         0, true},
        {"tabs", QStringLiteral("ab\tcd\tef\nx\ty"), 1, false},
        {"Latin only", QStringLiteral("Wrap this long line of words across the memo width"), 2, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TQuickTextDlg d;
        d.FontName = kFont;
        d.FontAlign = c.align;
        d.UserText = c.text;
        d.ApplyFontIn();
        d.TextInput->resize(330, 400);
        std::unique_ptr<TPathData> p = d.BuildPathData(false);
        ASSERT_TRUE(p);
        const TBounds2D b = PathBounds(p.get());
        if (c.wraps) {
            ASSERT_GT(b.Max.Y - b.Min.Y, 2 * 38) << "the text wraps";
        }
        const QSize size(340, int(b.Max.Y) + 20);
        EXPECT_LT(InkMismatch(LaidOutText(d, size), FilledOutline(*p, size)), 0.15);
    }
}

// With "No Wrap" the lines lie within the widest of them: a right-to-left line keeps to the right
// edge of the text, not to that of the 8000-pixel unwrapped layout.
TEST_F(QuickTextDialog, NoWrapKeepsLinesOfBothDirectionsTogether)
{
    const QString hebrew = QString::fromUtf16(u"\u05E9\u05DC\u05D5\u05DD");
    const QString arabic = QString::fromUtf16(u"\u0645\u0631\u062D\u0628\u0627");
    const QStringList texts[] = {{"abc", hebrew}, {arabic, "Wij 12 and more"}, {hebrew, arabic + " 7"}};
    auto outline = [](const QString& text) {
        TQuickTextDlg d;
        d.FontName = kFont;
        d.FontAlign = 3;
        d.UserText = text;
        d.ApplyFontIn();
        return d.BuildPathData(false);
    };
    for (const QStringList& lines : texts) {
        SCOPED_TRACE(lines.join(" / ").toStdString());
        double widest = 0, right = 0;
        for (const QString& line : lines) {
            std::unique_ptr<TPathData> one = outline(line);
            ASSERT_TRUE(one);
            const TBounds2D b = PathBounds(one.get());
            widest = std::max(widest, double(b.Max.X - b.Min.X));
            right = std::max(right, double(b.Max.X));
        }
        std::unique_ptr<TPathData> all = outline(lines.join("\n"));
        ASSERT_TRUE(all);
        const TBounds2D b = PathBounds(all.get());
        EXPECT_LE(b.Max.X - b.Min.X, widest + 2) << "within the widest line";
        EXPECT_LE(b.Max.X, right + 2);
    }
}

TEST_F(QuickTextDialog, GlyphMapListsTheFontAndInsertsAPickedCharacter)
{
    TQuickTextDlg d;
    d.FontName = kFont;
    d.UserText = "A";
    d.ApplyFontIn();
    d.show();
    const int w0 = d.width();
    d.cGlyphs->setChecked(true);
    ASSERT_TRUE(d.HasGlyphMap());
    const auto& g = d.GlyphList();
    // DejaVu Sans covers thousands of characters, listed in code order, "A" among them.
    EXPECT_GT(g.size(), 2000u);
    EXPECT_TRUE(std::is_sorted(g.begin(), g.end()));
    EXPECT_NE(std::find(g.begin(), g.end(), u'A'), g.end());
    EXPECT_FALSE(d.rectGlyph->isHidden());
    EXPECT_GT(d.width(), w0);
    EXPECT_EQ(d.pbGlpyh->height(), int((g.size() + 3) / 4) * 50);
    EXPECT_TRUE(d.windowTitle().startsWith(QString::number(g.size()) + " "));
    Shot(d, "quick_text_glyphs");

    // The cell of "B": row and column of its index in the list.
    const int i = int(std::find(g.begin(), g.end(), u'B') - g.begin());
    const QPoint at((i % 4) * 50 + 25, (i / 4) * 50 + 25);
    d.GlyphMouseMove(at.x(), at.y());
    EXPECT_EQ(d.lbGlyphNo->text(), "66 (#0042) B");
    d.TextInput->moveCursor(QTextCursor::End);
    d.GlyphMouseDown(at.x(), at.y());
    EXPECT_EQ(d.ActiveGlyph(), int(u'B'));
    d.GlyphMouseUp();
    EXPECT_EQ(d.TextInput->toPlainText(), "AB");
    d.GlyphMouseDown(-5, -5);
    EXPECT_EQ(d.ActiveGlyph(), -1);
    d.GlyphMouseUp();
    EXPECT_EQ(d.TextInput->toPlainText(), "AB");

    d.cGlyphs->setChecked(false);
    EXPECT_TRUE(d.rectGlyph->isHidden());
    EXPECT_EQ(d.width(), w0);
    EXPECT_EQ(d.windowTitle(), kFont);
    Shot(d, "quick_text");
}

// Each showing puts the keys in the text, its cursor at the end: typing goes there at once, also
// when the showing before ended on a button.
TEST_F(QuickTextDialog, EachShowingTypesIntoTheTextAtItsEnd)
{
    TQuickTextDlg d;
    d.FontName = kFont;
    struct Case {
        const char* Text;
        const char* Typed;
    };
    for (const Case& c : {Case{"", "Ab"}, Case{"Ab", "Cd"}, Case{"", "Ef"}}) {
        SCOPED_TRACE(c.Text);
        d.UserText = QString::fromLatin1(c.Text);
        d.ApplyFontIn();
        d.show();
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        // Typed on the window, as a person types: the keys go wherever its focus is.
        for (const char* k = c.Typed; *k; ++k)
            QTest::keyClick(d.windowHandle(), *k);
        EXPECT_EQ(d.TextInput->toPlainText(), QString::fromLatin1(c.Text) + QString::fromLatin1(c.Typed));
        // The showing ends on a button, as a click on Apply or Cancel leaves it.
        d.dAccept->setEnabled(true);
        d.dAccept->setFocus();
        d.hide();
    }
}

// The text field shows its frame on all four sides at the outermost device pixels of its place, also
// at a fractional screen scale where its logical edges fall between device pixels (a CTest entry runs
// this at 1.25, where the right side was covered by the field's inside).
TEST_F(QuickTextDialog, TheTextFieldsFrameIsDrawnOnItsOuterDevicePixels)
{
    TQuickTextDlg d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const QWidget* field = d.TextInput;
    const qreal dpr = field->devicePixelRatioF();
    if (dpr > 1 && dpr == std::floor(dpr))
        GTEST_SKIP() << "at a whole screen scale above 1 the style's own frame is kept";
    EXPECT_EQ(corvane::test::ChildFrameSidesMissing(d, *field), "") << "scale " << dpr;
}

