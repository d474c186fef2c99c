/*
 * Checks the icon outline tables, the icon button and the captioned cell, mainly through the
 * geometry they build. A name gives a path text, which TPathData parses into an outline within a
 * 48 by 48 box; button and cell scale that outline by a state between 0 and 1 and centre it.
 * Expected sizes are written as sums of the layout parts, so a changed pad or icon size has to be
 * changed here as well. Only the last test shows a window and reads pixels from a painted widget.
 */
#include "controls/panels/CellPBClass.h"
#include "controls/kit/IconToolBtnClass.h"
#include "controls/kit/ToolIcons.h"
#include "platform/gui/PathDataQt.h"
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

namespace {
// A square that fills the whole source box, so the bounds of a scaled copy are exactly the area
// the icon was given.
std::unique_ptr<TPathData> Box48()
{
    auto p = std::make_unique<TPathData>();
    p->AddRectangle(TRectF(0, 0, 48, 48));
    return p;
}
} // namespace

TEST(IconTables, EveryNameHasASimpleOutlineInsideTheBox)
{
    const QStringList tool = ToolIconNames(), side = SideIconNames();
    // The counts are fixed, so adding or removing an icon means changing them here too.
    EXPECT_EQ(tool.size(), 78);
    EXPECT_EQ(side.size(), 7);
    for (const QString& n : tool + side) {
        const QString text = tool.contains(n) ? GetToolIconPathString(n) : GetSideIconPathString(n);
        ASSERT_FALSE(text.isEmpty()) << n.toStdString();
        for (QChar c : text) {
            if (c.isLetter()) {
                // Upper case only: move, line, curve and close with absolute coordinates. A
                // relative command in lower case fails, and so does a number written with an
                // exponent, because its e is a letter.
                EXPECT_TRUE(QStringLiteral("MLCZ").contains(c)) << n.toStdString() << " uses " << c.toLatin1();
            }
        }
        TPathData p;
        ASSERT_TRUE(p.FromSvg(text)) << n.toStdString();
        const TRectF b = p.GetBounds();
        EXPECT_GE(b.Left, 0) << n.toStdString();
        EXPECT_GE(b.Top, 0) << n.toStdString();
        EXPECT_LE(b.Right, 48) << n.toStdString();
        EXPECT_LE(b.Bottom, 48) << n.toStdString();
        // Legible: a filled icon covers a fair share of its box (not a hairline, not a blob).
        QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
        // Starts fully transparent, so the alpha of a pixel afterwards tells how much of it the
        // outline covers.
        img.fill(0);
        QPainter painter(&img);
        painter.fillPath(PathDataToPainterPath(p), Qt::black);
        painter.end();
        int ink = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                ink += qAlpha(img.pixel(x, y)) > 127;
        // A pixel counts as ink from about half coverage. Of the 2304 pixels, more than 192 and
        // fewer than 1728 must be inked.
        EXPECT_GT(ink, 48 * 48 / 12) << n.toStdString();
        EXPECT_LT(ink, 48 * 48 * 3 / 4) << n.toStdString();
    }
    EXPECT_EQ(GetToolIconPathString("n2_circ"), GetToolIconPathString("circle"));
    EXPECT_EQ(GetToolIconPathString("n2_heart"), GetToolIconPathString("eart"));
    EXPECT_NE(GetToolIconPathString("n2_star"), GetToolIconPathString("star"));
    EXPECT_TRUE(GetToolIconPathString("Select").isEmpty()); // names compare exactly
    EXPECT_TRUE(GetToolIconPathString("").isEmpty());
    EXPECT_TRUE(GetSideIconPathString("select").isEmpty());
}

TEST(IconButton, TheIconGrowsWithTheHotLevelAndStaysCentred)
{
    TIconBtnPB b;
    EXPECT_EQ(b.BuildIconPath(0), nullptr);
    b.SetSrcIcon(Box48());
    const TRectF cold = b.BuildIconPath(0)->GetBounds();
    // From cold to hot the icon grows by 4, from 34 to 38, and its left edge moves out by 2, from
    // 3 to 1. The centre therefore stays at 20: 3 + 17 and 1 + 19.
    EXPECT_FLOAT_EQ(cold.Width(), 34);
    EXPECT_FLOAT_EQ(cold.Left, 3);
    EXPECT_FLOAT_EQ(cold.Top, 3);
    const TRectF hot = b.BuildIconPath(1)->GetBounds();
    EXPECT_FLOAT_EQ(hot.Width(), 38);
    EXPECT_FLOAT_EQ(hot.Left, 1);
    EXPECT_FLOAT_EQ(b.BuildIconPath(7)->GetBounds().Width(), 38); // clamped to 1
    b.SetIconOffsetX(2);
    b.SetIconOffsetHotAddX(4);
    // Half way the icon is 36 wide and would start at 2. The offset is the fixed 2 plus half of
    // the hot addition of 4, so the left edge is at 2 + 4 = 6.
    EXPECT_FLOAT_EQ(b.BuildIconPath(0.5f)->GetBounds().Left, 2 + 4); // 36 wide, offset 2 + 2
}

TEST(IconButton, HotColoursInterpolatePerChannelTruncatingTowardZero)
{
    // The scaled difference is truncated, not the result: from 255 to 0 at one half it is -127.5,
    // cut to -127, and 255 - 127 is 128, or 0x80. Truncating the sum would give 0x7F.
    EXPECT_EQ(LerpColor(0xFFFFFFFF, 0xFF000000, 0.5f), 0xFF808080u);
    EXPECT_EQ(LerpColor(0x00000000, 0xFF0000FF, 1.0f), 0xFF0000FFu);
    EXPECT_EQ(LerpColor(0x10203040, 0x10203040, 0.3f), 0x10203040u);
}

TEST(IconButton, ASubButtonLendsItsIconAndActionUntilItIsTakenAway)
{
    TIconBtnPB top, sub;
    auto small = std::make_unique<TPathData>();
    small->AddRectangle(TRectF(0, 0, 10, 10));
    top.SetSrcIcon(Box48());
    top.SetActionID(11);
    sub.SetSrcIcon(std::move(small));
    sub.SetActionID(22);
    // The sub button is passed by address and remains the caller's. The top button's own icon and
    // action are only covered, and come back when it is set to null.
    top.SetSubBtn(&sub);
    EXPECT_EQ(top.ActionID(), 22u);
    EXPECT_EQ(top.SrcIcon()->GetBounds().Width(), 10);
    top.SetSubBtn(nullptr);
    EXPECT_EQ(top.ActionID(), 11u);
    EXPECT_EQ(top.SrcIcon()->GetBounds().Width(), 48);
    EXPECT_EQ(top.CachedIcon(), nullptr); // the shown icon changes at once
}

TEST(IconButton, TheBalloonNeedsRoomAndEndsInATail)
{
    // Too little width or too little height gives null instead of a squeezed shape, so the result
    // has to be checked before use.
    EXPECT_EQ(BuildBalloonPath(40, 42), nullptr);
    EXPECT_EQ(BuildBalloonPath(100, 40), nullptr);
    auto p = BuildBalloonPath(100, 42);
    ASSERT_NE(p, nullptr);
    const TRectF b = p->GetBounds();
    // The shape is shifted by half a unit, which puts a one-unit outline on pixel centres. It ends
    // at 50.5, so the tail reaches 8 below the height of 42 that was asked for.
    EXPECT_FLOAT_EQ(b.Left, 0.5f);
    EXPECT_FLOAT_EQ(b.Top, 0.5f);
    EXPECT_FLOAT_EQ(b.Right, 100.5f);
    EXPECT_FLOAT_EQ(b.Bottom, 50.5f);
}

TEST(Cells, HeightsFollowTheStateValue)
{
    TCellObj c(DefaultCellMetrics());
    // Only the icon's share of the sum depends on the state. It goes from 32 to 40, which takes
    // the height from 74 to 82, and at 0.5 the icon is 36.
    EXPECT_FLOAT_EQ(c.CurrCellHeight(), 10 + 32 + 9 + 9 + 14);
    EXPECT_FLOAT_EQ(c.CellHeight0(), 74);
    c.SetValue(1);
    EXPECT_FLOAT_EQ(c.CurrCellHeight(), 10 + 40 + 9 + 9 + 14);
    EXPECT_FLOAT_EQ(c.CellHeight1(), 82);
    c.SetValue(0.5f);
    EXPECT_FLOAT_EQ(c.CurrIconSize(), 36);
    EXPECT_FLOAT_EQ(c.CurrTextSize(), 13.25f);
}

TEST(Cells, TheIconSitsAboveTheCaptionBothCentred)
{
    TCellPB pb;
    pb.resize(100, 66);
    pb.Cell()->SetCellWidth(100);
    // Set before the name, so the lookup can answer as soon as a name is given; the cached path is
    // checked right after.
    pb.SetOnGetIconPathData([](const QString& n) { return GetSideIconPathString(n); });
    pb.SetIconName("SIDE_HOMEPAGE");
    pb.SetText("HOME PAGE");
    ASSERT_NE(pb.Cell()->CachedIconPath(), nullptr);
    ASSERT_NE(pb.Cell()->CachedTextPath(), nullptr);
    const TRectF icon = pb.Cell()->IconArea();
    const TRectF text = pb.Cell()->TextArea();
    // Icon bottom at top pad + icon size; caption top at that + text pad (float sums: 1e-4).
    EXPECT_NEAR(icon.Bottom, 10 + 32, 1e-4);
    EXPECT_NEAR(text.Top, 10 + 32 + 9, 1e-4);
    EXPECT_NEAR((icon.Left + icon.Right) / 2, 50, 1e-3);
    EXPECT_NEAR((text.Left + text.Right) / 2, 50, 1e-3);
    EXPECT_LE(text.Width(), 80.5f); // wrapped at 80
    // A name without an outline must clear the cached path, or the cell would go on showing the
    // previous icon.
    pb.SetIconName("nothing");
    EXPECT_EQ(pb.Cell()->CachedIconPath(), nullptr);
}

TEST(Cells, CellScaleIsClampedAndGrowsThePaintBox)
{
    TCellPB pb;
    pb.resize(100, 66);
    pb.SetCellScale(1.5f);
    EXPECT_EQ(pb.CellScale(), 1.0f);
    // The scale also sets the widget's height, replacing the 66 from resize: 1.5 is cut to 1 and
    // gives 82, -1 is raised to 0 and gives 74.
    EXPECT_EQ(pb.height(), 82);
    pb.SetCellScale(-1);
    EXPECT_EQ(pb.height(), 74);
}

TEST(IconButton, PaintsTheIconSharplyAtTheScreensScale)
{
    // Run also with QT_SCALE_FACTOR=2 (a CTest entry of its own): the grab then has twice the pixels.
    QWidget host;
    // A grey ground, so that white pixels can only come from the icon.
    host.setStyleSheet("background: #585858");
    auto* b = new TIconBtnPB(&host);
    b->setGeometry(0, 0, 40, 40);
    b->SetSrcIcon(Box48());
    host.resize(40, 40);
    host.show();
    const QImage img = b->grab().toImage();
    const qreal dpr = b->devicePixelRatioF();
    ASSERT_EQ(img.width(), qRound(40 * dpr));
    // Takes widget coordinates and picks the pixel that holds them. At scale 1, x = 3.6 is pixel
    // 3, the first one inside the edge, and 2.4 is pixel 2, the last one outside; at scale 2 they
    // are pixels 7 and 4.
    auto px = [&](double x, double y) { return QColor(img.pixel(int(x * dpr), int(y * dpr))); };
    EXPECT_EQ(px(20, 20), QColor(Qt::white));  // inside the 34-unit square
    EXPECT_EQ(px(3.6, 20), QColor(Qt::white)); // just inside its left edge at x = 3
    EXPECT_NE(px(2.4, 20), QColor(Qt::white)); // just outside
    b->setEnabled(false);                      // disabled: drawn dimmed
    const QImage dim = b->grab().toImage();
    EXPECT_LT(QColor(dim.pixel(int(20 * dpr), int(20 * dpr))).lightness(), 255);
}
