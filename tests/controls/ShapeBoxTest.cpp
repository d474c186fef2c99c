// The path pieces of the panels: their outline takes the mouse, and their antialiased edge is drawn
// whole at every screen scale (the mouse outline must not clip the drawing to logical pixels).
#include "controls/panels/PanelShapes.h"
#include "platform/gui/PathDataQt.h"
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A disc and a tab with slanted and curved sides, in their own units, and the piece's size.
struct ShapeBoxCase {
    const char* svg;
    QSize size;
};
const ShapeBoxCase ShapeBoxCases[] = {
    {"M 50 0 C 77.6 0 100 22.4 100 50 C 100 77.6 77.6 100 50 100 C 22.4 100 0 77.6 0 50 C 0 22.4 22.4 0 50 0 Z", {41, 41}},
    {"M 0 0 L 20 8 C 36 14 40 20 40 40 L 40 80 C 40 100 36 106 20 112 L 0 120 Z", {21, 93}},
};

// The piece's drawing: its path's bounds stretched onto its rectangle.
QPainterPath ShapeBoxStretched(const TPathData& d, const QSize& size)
{
    const QPainterPath qp = PathDataToPainterPath(d);
    const QRectF b = qp.boundingRect();
    QTransform t;
    t.scale(size.width() / b.width(), size.height() / b.height());
    t.translate(-b.left(), -b.top());
    return t.map(qp);
}

// The case's piece in host, its path set.
TShapeBox* ShapeBoxOf(const ShapeBoxCase& c, QWidget& host, TPathData& d)
{
    host.resize(200, 200);
    if (!d.FromSvg(QString::fromLatin1(c.svg)))
        return nullptr;
    auto* box = new TShapeBox(&host, QStringLiteral("piece"), TShapeBox::skPath);
    box->resize(c.size);
    box->SetPath(d);
    return box;
}

} // namespace

TEST(ShapeBox, PathOutlineTakesTheMouseInsideOnly)
{
    for (const ShapeBoxCase& c : ShapeBoxCases) {
        QWidget host;
        TPathData d;
        TShapeBox* box = ShapeBoxOf(c, host, d);
        ASSERT_TRUE(box) << c.svg;
        const QPainterPath shape = ShapeBoxStretched(d, c.size);
        // Well inside takes the mouse; a corner of the rectangle away from the outline does not.
        const QPoint mid(c.size.width() / 2, c.size.height() / 2);
        EXPECT_TRUE(box->mask().contains(mid)) << c.svg;
        const QPoint corner(c.size.width() - 1, 0);
        ASSERT_FALSE(shape.intersects(QRectF(corner, QSizeF(1, 1)).adjusted(-2, -2, 2, 2))) << c.svg;
        EXPECT_FALSE(box->mask().contains(corner)) << c.svg;
        box->SetWholeBoxHit(true);
        EXPECT_TRUE(box->mask().isEmpty()) << "the whole rectangle takes the mouse";
    }
}

// Every device pixel the path covers nearly whole is painted nearly whole: the outline that takes
// the mouse does not cut the antialiased edge into logical-pixel steps at a screen scale above 1.
TEST(ShapeBox, PathEdgeIsDrawnWholeAtTheScreenScale)
{
    for (const ShapeBoxCase& c : ShapeBoxCases) {
        QWidget host;
        TPathData d;
        TShapeBox* box = ShapeBoxOf(c, host, d);
        ASSERT_TRUE(box) << c.svg;
        box->Fill = 0xFF000000u;
        box->move(3, 5);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        const qreal dpr = box->devicePixelRatioF();
        QImage got(c.size * dpr, QImage::Format_ARGB32_Premultiplied);
        got.setDevicePixelRatio(dpr);
        got.fill(Qt::transparent);
        box->render(&got);
        QImage want(got.size(), QImage::Format_ARGB32_Premultiplied);
        want.setDevicePixelRatio(dpr);
        want.fill(Qt::transparent);
        {
            QPainter p(&want);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(ShapeBoxStretched(d, c.size), Qt::black);
        }
        int cut = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x)
                cut += qAlpha(want.pixel(x, y)) >= 250 && qAlpha(got.pixel(x, y)) < 200;
        EXPECT_EQ(cut, 0) << c.svg << " at scale " << dpr;
    }
}
