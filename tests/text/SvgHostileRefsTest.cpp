// Hostile documents that reach the import through references and numbers: clip paths fanning
// out through uses, and coordinates and transforms at the edges of the number range. Each must
// give a tree or nil quickly, with bounded memory.
#include "SvgTestUtil.h"
#include "render/canvas/RenderCanvas.h"
#include "text/SVGMetafileClassHelper.h"
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QImage>

using svgtest::Doc;

TEST(SvgHostileRefs, ClipPathsFanningOutThroughUsesStopOnTheWorkBudget)
{
    // Each clip path holds ten uses of the next: 10^11 rectangles if every reference were built.
    QByteArray defs;
    const int levels = 12;
    for (int k = 0; k < levels; ++k) {
        defs += "<clipPath id='c" + QByteArray::number(k) + "'>";
        if (k == levels - 1)
            defs += "<rect width='1' height='1'/>";
        else
            for (int j = 0; j < 10; ++j)
                defs += "<use xlink:href='#c" + QByteArray::number(k + 1) + "'/>";
        defs += "</clipPath>";
    }
    const QByteArray doc = Doc(("<defs>" + defs + "</defs><rect id='r' width='5' height='5' clip-path='url(#c0)'/>"
                                "<rect id='s' width='2' height='2' clip-path='url(#c" +
                                QByteArray::number(levels - 1) + ")'/>")
                                   .constData(),
                               "width='10mm' height='10mm' viewBox='0 0 10 10'");
    QElapsedTimer t;
    t.start();
    auto tree = LoadSvgMetafile(doc, 90, false);
    // Generous bound for a shared machine; without the budget this took hours.
    EXPECT_LT(t.elapsed(), 20000);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->ChildrenCount(), 2);
    EXPECT_NE(tree->GetChild(0)->ShapePath(), nullptr); // the shape stays, whatever its clip
}
