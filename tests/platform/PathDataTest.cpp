/*
 * Builds paths with TPathData from drawing calls, SVG text, shapes and text, and checks the stored
 * entries, the bounds and the way through SVG or a QPainterPath and back. The text cases call
 * InstallQtTextOutliner before AddText, which places the outlines in a given frame. A few short
 * cases cover the byte stream and the assertion error.
 */
#include "platform/Exceptions.h"
#include "platform/PathData.h"
#include "platform/Stream.h"
#include "platform/gui/PathDataQt.h"
#include <QPainterPath>
#include <QFont>
#include <QFontInfo>
#include <gtest/gtest.h>

TEST(PathData, CloseCarriesFigureStart)
{
    TPathData p;
    p.MoveTo({1, 2});
    p.LineTo({3, 4});
    p.MoveTo({5, 6});
    p.LineTo({7, 8});
    p.ClosePath();
    ASSERT_EQ(p.Count(), 5);
    EXPECT_EQ(p.Points(4).Kind, TPathPointKind::Close);
    // The Close entry holds the start of the figure it closes, (5, 6), neither the first figure's
    // start (1, 2) nor the last point (7, 8).
    EXPECT_EQ(p.Points(4).Point, TPointF(5, 6));
}

TEST(PathData, SvgRoundTripsAndParsesRelativeCommands)
{
    TPathData p;
    ASSERT_TRUE(p.FromSvg("M 0,0 L 4,2 V 0 h -1 c 1,1 2,2 3,3 Z"));
    // Output is absolute: V 0 from (4, 2) gives (4, 0) and h -1 gives (3, 0). The three points of
    // c all count from (3, 0), not from one another, giving (4, 1), (5, 2) and (6, 3).
    EXPECT_EQ(p.ToSvg(), "M0,0 L4,2 L4,0 L3,0 C4,1 5,2 6,3 Z");
    TPathData q;
    ASSERT_TRUE(q.FromSvg(p.ToSvg()));
    EXPECT_EQ(p, q);
}

TEST(PathData, MalformedSvgIsRefused)
{
    // In turn: a command without numbers, half a coordinate pair, an unknown letter, and a cubic
    // with three of its six numbers.
    for (const char* text : {"L", "M 1", "M 1,2 X 3", "M 1,2 C 1,2 3"}) {
        TPathData p;
        EXPECT_FALSE(p.FromSvg(text)) << text;
    }
}

TEST(PathData, MatrixIsRowVectorTimesMatrix)
{
    TPathData p;
    p.MoveTo({1, 2});
    TMatrix m;
    m.m11 = 2;
    m.m21 = 3;
    m.m31 = 10;
    m.m12 = 5;
    m.m22 = 7;
    m.m32 = 20;
    p.ApplyMatrix(m);
    // x = 1*2 + 2*3 + 10 = 18 and y = 1*5 + 2*7 + 20 = 39. With m12 and m21 swapped, x would be
    // 22.
    EXPECT_EQ(p.LastPoint(), TPointF(2 + 6 + 10, 5 + 14 + 20));
}

TEST(PathData, QtRoundTripKeepsCubics)
{
    TPathData p;
    p.AddEllipse(TRectF(0, 0, 10, 4));
    const QPainterPath qp = PathDataToPainterPath(p);
    EXPECT_NEAR(qp.boundingRect().width(), 10, 1e-5);
    const TPathData back = PainterPathToPathData(qp);
    EXPECT_EQ(back.GetBounds(), p.GetBounds());
}

TEST(PathData, TextOutlinesLandInTheLayoutBox)
{
    InstallQtTextOutliner();
    TPathData p;
    ASSERT_TRUE(p.AddText("Ag", "DejaVu Sans", 10, TRectF(100, 50, 200, 80)));
    ASSERT_GT(p.Count(), 4);
    const TRectF b = p.GetBounds();
    EXPECT_GE(b.Left, 100);
    // The frame's top is the top of the text, not its baseline; a baseline at 50 would put the
    // letters above it.
    EXPECT_GE(b.Top, 50);
    EXPECT_LT(b.Bottom, 50 + 15); // a 10-unit font stays within 1.5 em
}

// Without a family the outlines are the program's default font's, the font the text is measured in,
// not whatever the font matcher picks for an empty name.
TEST(PathData, TextWithoutAFamilyIsOutlinedInTheDefaultFont)
{
    InstallQtTextOutliner();
    const QString family = QFontInfo(QFont()).family();
    ASSERT_FALSE(family.isEmpty());
    for (const QString& text : {QStringLiteral("3 items"), QStringLiteral("4.919 in")}) {
        TPathData unnamed, named;
        ASSERT_TRUE(unnamed.AddText(text, QString(), 12, TRectF(0, 0, 1000, 100)));
        ASSERT_TRUE(named.AddText(text, family, 12, TRectF(0, 0, 1000, 100)));
        // The first 60 characters are compared as strings so that a failure prints something
        // short; the full outlines are compared below without being printed.
        EXPECT_EQ(unnamed.ToSvg().left(60).toStdString(), named.ToSvg().left(60).toStdString())
            << text.toStdString() << " in " << family.toStdString();
        EXPECT_TRUE(unnamed.ToSvg() == named.ToSvg());
    }
}

TEST(Stream, ShortReadsRaiseAndTryReadsLeaveValues)
{
    TMemoryStream s(QByteArray("\x01\x02\x03", 3));
    int32_t v = 42;
    EXPECT_FALSE(s.TryReadI32(v));
    EXPECT_EQ(v, 42);
    EXPECT_THROW(s.ReadI32(), EReadError);
    s.SetPosition(0);
    EXPECT_THROW(s.ReadBytes(4), EReadError);
    // No SetPosition is needed here: the refused read of 4 bytes consumed none of the 3.
    EXPECT_EQ(s.ReadBytes(3).size(), 3);
}

TEST(Stream, LittleEndianFields)
{
    TMemoryStream s;
    s.WriteI32(1);
    s.WriteF32(1.0f);
    // 1.0f is 0x3F800000, stored lowest byte first. The length is passed because the data contains
    // zero bytes.
    EXPECT_EQ(s.Data(), QByteArray("\x01\x00\x00\x00\x00\x00\x80\x3f", 8));
}

TEST(Assertions, MessageCarriesUnitAndLine)
{
    try {
        Assert(false, "CoreLib\\CoreObjects\\Datalists", 12);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "Assertion failure (CoreLib\\CoreObjects\\Datalists, line 12)");
        EXPECT_EQ(e.Line(), 12);
    }
}

// A selection label of two parts ("Group (7 items)" and the group's name) must show two lines, not
// one run of text. The width compare allows 0.05 units for the outlines' rounding.
TEST(PathDataText, ALineBreakStartsANewLineBelow)
{
    InstallQtTextOutliner();
    const QString a = QStringLiteral("Group (7 items)"), b = QStringLiteral("gnome-cool.svg");
    const TRectF frame(0, 0, 1000, 100);
    TPathData first, second;
    ASSERT_TRUE(first.AddText(a, QStringLiteral("DejaVu Sans"), 12, frame));
    ASSERT_TRUE(second.AddText(b, QStringLiteral("DejaVu Sans"), 12, frame));
    const TRectF f = first.GetBounds(), s = second.GetBounds();
    for (const char* br : {"\r\n", "\n", "\r"}) {
        // Line breaks do not show in a trace, so the hex form, such as 0d0a, names the failing
        // one.
        SCOPED_TRACE(QByteArray(br).toHex().toStdString());
        TPathData both;
        ASSERT_TRUE(both.AddText(a + QLatin1String(br) + b, QStringLiteral("DejaVu Sans"), 12, frame));
        const TRectF t = both.GetBounds();
        // Both lines start from the same left edge, so the width is that of the two laid over each
        // other; a single run would be nearly their sum.
        EXPECT_NEAR(t.Right - t.Left, std::max(f.Right, s.Right) - std::min(f.Left, s.Left), 0.05);
        EXPECT_GT(t.Bottom, f.Bottom + 12); // the second line lies a full line below
        EXPECT_NEAR(t.Top, f.Top, 0.05);
    }
    // CR LF counts as one break, so only one empty line comes first; a lone CR or LF breaks as
    // well.
    EXPECT_EQ(TextLines(QStringLiteral("\r\nx\ry\nz")), QStringList({"", "x", "y", "z"}));
}
