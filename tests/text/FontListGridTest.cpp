// The cell grid painter and the font list: cell geometry and clicks, painting only visible rows,
// frames, and choosing families by click, arrow keys, typing and the language filter.
#include "foundation/ui/PlatformExtensions.h"
#include "text/GridRenderClass.h"
#include "text/TBFontListGrid.h"
#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <set>

namespace {
// A scroll area with a plain widget in it, the pair a grid is attached to. The widget starts only
// 10 high; giving the grid cells resizes it. Tests declare the Host before the grid, so the grid
// is destroyed first, while the widget still exists.
struct Host {
    QScrollArea sa;
    QWidget* pb = new QWidget;
    explicit Host(int w = 300, int h = 100)
    {
        // A frame would take its width off the viewport, and the row counts below rest on the full
        // height h.
        sa.setFrameShape(QFrame::NoFrame);
        sa.resize(w, h);
        pb->resize(w, 10);
        // From here the scroll area owns pb and deletes it.
        sa.setWidget(pb);
        sa.show();
        // Lets the layout that show() queues settle, so that viewport size and scroll range are
        // right before a grid reads them.
        QApplication::processEvents();
    }
};

// The device pixel holding a logical point (the grab is in device pixels).
QRgb Px(const QImage& img, double x, double y)
{
    // On a screen with ratio 2 the logical point (5, 0) is read at device pixel (10, 0).
    const double dpr = img.devicePixelRatio();
    return img.pixel(int(x * dpr), int(y * dpr));
}

// The tolerance holds for each channel by itself; alpha is not compared.
bool ColorNear(QRgb a, QRgb b, int tol)
{
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol;
}
} // namespace

// A cell's index is row * 3 + column, with cells 100 by 32. (150, 40) is row 1, column 1, hence 4;
// (350, 16) is row 0, column 3, hence 3, the first cell of row 1. (150, 90) would be 7, one past
// the last of seven cells, so it is -1. A column count of 0 is raised to 1.
TEST(CellGrid, CellsFillRowsAndClicksFindThem)
{
    Host h;
    TGridRender g(100, 32, 3);
    g.SetClientPB(h.pb);
    EXPECT_EQ(g.ClientPBPar(), h.sa.viewport());
    g.SetCellCount(7);
    EXPECT_EQ(h.pb->height(), 96) << "seven cells in three columns make three rows";
    EXPECT_EQ(g.CellAt(350, 16), 3) << "right of the last column lands in the next row";
    EXPECT_EQ(g.CellAt(150, 40), 4);
    EXPECT_EQ(g.CellAt(-1, 5), -1);
    EXPECT_EQ(g.CellAt(50, 90), 6);
    EXPECT_EQ(g.CellAt(150, 90), -1);
    EXPECT_EQ(TGridRender(10, 10, 0).CellCols(), 1);

    int clicked = -1;
    g.OnCellClick = [&](int c) { clicked = c; };
    // Sent to the widget itself, so this also shows that SetClientPB connects the grid to the
    // widget's mouse input.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(150, 40), QPointF(150, 40), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(h.pb, &press);
    EXPECT_EQ(clicked, 4);
    g.SetCellCount(0);
    EXPECT_EQ(g.CellAt(10, 10), -1);
}

// Rows are 20 high in a viewport of 100, so rows 0 to 4 fit and the bound of 5 leaves room for one
// touching the edge. Scrolled to 500, the first row is 500 / 20 = 25. The rectangle given to the
// callback is in the widget's coordinates, so its top stays i * 20 however far the area is
// scrolled.
TEST(CellGrid, PaintsOnlyTheVisibleRows)
{
    Host h(200, 100);
    TGridRender g(200, 20, 1);
    g.SetClientPB(h.pb);
    g.SetCellCount(50);
    std::set<int> painted;
    g.OnCellRender = [&](int i, QPainter&, const QRectF& r) {
        painted.insert(i);
        EXPECT_EQ(r.top(), i * 20.0);
    };
    // grab() asks for the whole widget, 1000 high, so the limit on rows has to come from the
    // scroll position and not from the area being painted.
    h.pb->grab();
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(*painted.begin(), 0);
    EXPECT_LE(*painted.rbegin(), 5);
    // Without this the rows of the first grab would still be in the set and the first row would
    // read 0.
    painted.clear();
    h.sa.verticalScrollBar()->setValue(500);
    QApplication::processEvents();
    h.pb->grab();
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(*painted.begin(), 25);
    EXPECT_LE(*painted.rbegin(), 30);
}

// Cell 1 is active and covers y from 20 to 40. Its top line, shared with cell 0, must show the
// active colour, while cell 0's own top line is grey.
TEST(CellGrid, FramesTheActiveCellOrNothing)
{
    Host h(100, 100);
    TGridRender g(50, 20, 1);
    g.SetClientPB(h.pb);
    g.SetCellCount(3);
    g.SetActiveCell(1);
    QImage img = h.pb->grab().toImage();
    // Pixels on the frame lines away from the corners (antialiased corners blend).
    EXPECT_TRUE(ColorNear(Px(img, 5, 0), qRgb(0xC0, 0xC0, 0xC0), 8));
    EXPECT_TRUE(ColorNear(Px(img, 10, 20), qRgb(0x00, 0x80, 0xFF), 8));
    EXPECT_TRUE(ColorNear(Px(img, 25, 10), qRgb(255, 255, 255), 0));
    // This takes away the grey frames too: both frame pixels must now be exactly the background.
    g.SetDontDrawActiveFrame(true);
    g.SetBGColor(0xFF102030);
    img = h.pb->grab().toImage();
    EXPECT_TRUE(ColorNear(Px(img, 5, 0), qRgb(0x10, 0x20, 0x30), 0));
    EXPECT_TRUE(ColorNear(Px(img, 10, 20), qRgb(0x10, 0x20, 0x30), 0));
}

// Each family takes a row of 32, so the widget's height follows the filtered list. An unknown name
// does not keep the earlier family: the index becomes -1.
TEST(FontList, ListsSortedFamiliesAndChoosesByName)
{
    Host h(500, 200);
    QLineEdit edit;
    TFontListGrid fl(&h.sa, h.pb, &edit);
    ASSERT_GE(fl.FullFontList().size(), 2);
    // sort() compares case-sensitively by default, so the list must be in that order too.
    QStringList sorted = fl.FullFontList();
    sorted.sort();
    EXPECT_EQ(fl.FullFontList(), sorted);
    EXPECT_EQ(fl.CurrFontList(), fl.FullFontList());
    EXPECT_EQ(h.pb->height(), 32 * int(fl.CurrFontList().size()));
    EXPECT_EQ(fl.UsrLngID(), "EN");
    EXPECT_EQ(fl.ActiveFont(), "");
    int events = 0;
    fl.OnSelectFont = [&] { ++events; };
    fl.SetActiveFont("DejaVu Sans");
    EXPECT_EQ(fl.ActiveFont(), "DejaVu Sans");
    fl.SetActiveFont("No Such Family");
    EXPECT_EQ(fl.CurrFontIndex(), -1);
    EXPECT_EQ(events, 0) << "setting the family raises nothing";
    h.pb->grab(); // paints without a current family
}

// The events counter runs through the whole test, so each step depends on those before it. A
// change made by typing, key or click raises one event; a step that leaves the current family
// alone raises none.
TEST(FontList, TypingArrowKeysAndClicksSelect)
{
    Host h(500, 200);
    QLineEdit edit;
    TFontListGrid fl(&h.sa, h.pb, &edit);
    int events = 0;
    fl.OnSelectFont = [&] { ++events; };
    edit.setText("dejavu se");
    EXPECT_TRUE(fl.ActiveFont().toUpper().startsWith("DEJAVU SE")) << fl.ActiveFont().toStdString();
    EXPECT_EQ(events, 1);
    // The chosen row is scrolled to the top, index 5 to 160 for example, unless the range ends
    // sooner.
    EXPECT_EQ(h.sa.verticalScrollBar()->value(),
              std::min(fl.CurrFontIndex() * 32, h.sa.verticalScrollBar()->maximum()));
    edit.setText("zzzz no family");
    EXPECT_EQ(fl.CurrFontIndex(), 0) << "an unknown prefix selects the first family";
    EXPECT_EQ(events, 2);

    // The key goes to the edit, which has to pass it on to the list.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&edit, &down);
    EXPECT_EQ(fl.CurrFontIndex(), 1);
    EXPECT_EQ(events, 3);
    EXPECT_TRUE(edit.text().isEmpty()) << "cleared without counting as typing";
    // 38 moves up, from index 1 to 0, which is the fourth event.
    EXPECT_TRUE(fl.NavKeyDown(38));
    EXPECT_TRUE(fl.NavKeyDown(38)); // at the top: consumed, nothing happens
    EXPECT_EQ(fl.CurrFontIndex(), 0);
    EXPECT_EQ(events, 4);
    // False tells the caller that the key was not used.
    EXPECT_FALSE(fl.NavKeyDown(37));

    fl.CellClick(1);
    EXPECT_EQ(fl.CurrFontIndex(), 1);
    EXPECT_EQ(events, 5);
    fl.CellClick(1);
    EXPECT_EQ(events, 5) << "a click on the current family raises nothing";

    // The current row is tinted with the highlight colour at 20 %.
    h.sa.verticalScrollBar()->setValue(0);
    // Rows 0 and 1 must be in view, because rows outside it are not painted.
    QApplication::processEvents();
    const QImage img = h.pb->grab().toImage();
    // The middle of row 1. Over white, 0080FF at 20 % gives red 0.8 * 255 = 204, green 204 + 25.6,
    // about 230, and blue 255.
    EXPECT_TRUE(ColorNear(Px(img, 122, 32 + 16), qRgb(204, 230, 255), 4));
    EXPECT_TRUE(ColorNear(Px(img, 122, 16), qRgb(255, 255, 255), 0));
}

// The filter keeps a family only when it has a glyph for the language's sample text, and a new
// language filters the list again at once.
TEST(FontList, LanguageFilterKeepsFamiliesWithTheSampleGlyph)
{
    Host h(500, 200);
    QLineEdit edit;
    TFontListGrid fl(&h.sa, h.pb, &edit);
    int events = 0;
    fl.OnSelectFont = [&] { ++events; };
    fl.SetActiveFont("DejaVu Sans");
    fl.SetIsLngFiltered(true);
    EXPECT_EQ(fl.ActiveFont(), "DejaVu Sans") << "the current family passes and stays";
    TPlatformExtensions& pe = PlatformExtensions();
    for (const QString& f : fl.CurrFontList()) {
        // GetCharGlyph looks in the font set last, so this has to come first. Glyph 0 means the
        // font lacks the character.
        pe.UpdateCurrentFont(f, false, false);
        float adv;
        EXPECT_NE(pe.GetCharGlyph(u'a', adv), 0) << f.toStdString();
    }
    // The first three bytes are U+4F60 in UTF-8, the character looked up in the loop below.
    fl.UpdateUsrLng("CN", QString::fromUtf8("\xe4\xbd\xa0\xe5\xa5\xbd"));
    EXPECT_EQ(fl.UsrLngID(), "CN");
    for (const QString& f : fl.CurrFontList()) {
        pe.UpdateCurrentFont(f, false, false);
        float adv;
        EXPECT_NE(pe.GetCharGlyph(char16_t(0x4F60), adv), 0) << f.toStdString();
    }
    // Which families pass depends on the fonts present: the current one may stay, or the list may
    // be empty, and then there is no first family to expect.
    if (!fl.CurrFontList().contains("DejaVu Sans") && !fl.CurrFontList().isEmpty()) {
        EXPECT_EQ(fl.CurrFontIndex(), 0) << "otherwise the first family of the filtered list";
    }
    fl.SetIsLngFiltered(false);
    EXPECT_EQ(fl.CurrFontList(), fl.FullFontList());
    EXPECT_EQ(events, 0) << "filtering raises nothing";
}
