// The texts of the cutter tests: blade result codes to offsets, the mirroring of the calibration
// pattern command by command, the area test's tour, and the shipped patterns read back.
#include "cutting/SimpleContour.h"
#include "support/Installed.h"
#include "foundation/geometry/Geometry2D.h"
#include "shell/cutter/CutterTests.h"
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <climits>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(BladeTestResult, CodesMapOntoTheSixteenEquallySpacedOffsets)
{
    // Offsets are single-precision interpolations; 1e-6 mm is far below one plotter unit (0.025).
    constexpr float Tol = 1e-6f;
    EXPECT_EQ(BladeTestResultToOffset("A0", false), 0.2f) << "A0 is exactly the low end";
    EXPECT_EQ(BladeTestResultToOffset("A0", true), 0.6f);
    EXPECT_EQ(BladeTestResultToOffset("D3", false), 0.575f) << "D3 is exactly the high end";
    EXPECT_EQ(BladeTestResultToOffset("D3", true), 0.975f);
    EXPECT_NEAR(BladeTestResultToOffset("B2", true), 0.75f, Tol);
    EXPECT_NEAR(BladeTestResultToOffset("C1", false), 0.2f + 9 * 0.025f, Tol);
    for (int k = 1; k < 16; ++k) {
        const QString prev = QString(QChar('A' + (k - 1) / 4)) + QString::number((k - 1) % 4);
        const QString code = QString(QChar('A' + k / 4)) + QString::number(k % 4);
        EXPECT_NEAR(BladeTestResultToOffset(code, false) - BladeTestResultToOffset(prev, false), 0.025f, Tol)
            << code.toStdString();
    }
}

TEST(BladeTestResult, OtherCharactersAreIgnoredAndInvalidCodesGiveZero)
{
    const float b2 = BladeTestResultToOffset("B2", false);
    for (const char* same : {"b2", "B 2", "b-2", " B2 ", "2B"})
        EXPECT_EQ(BladeTestResultToOffset(same, false), b2) << same;
    for (const char* bad : {"B2x", "BB2", "E1", "B4", "B12", "2", "B", "", "Z9", "B99999999999999999999"})
        EXPECT_EQ(BladeTestResultToOffset(bad, false), 0.0f) << bad;
}

TEST(BladeTestPattern, PenMovesAfterTheFrameSizeAreMirrored)
{
    struct Case {
        QByteArray In, Out;
    };
    const Case cases[] = {
        {"U100,200 ", "U100,3880 "},        {"D0,0;", "D0,4080;"},
        {"PU100,200;", "PU100,200;"},       // first character not U or D
        {"\r\nU100,200 ", "\r\nU100,200 "}, // starts with a line break
        {"u100,200 ", "u100,200 "},         // lower case
        {"U100,2x0 ", "U100,2x0 "},         // not a number
        {"U100,200", "U100,200"},           // no end mark
        {"U100,-20 ", "U100,4100 "},        {"IN;", "IN;"},
    };
    for (const Case& c : cases) {
        int64_t h = 0;
        EXPECT_EQ(FlipBladeTestCommand("FSIZE9080,4080;", h), "FSIZE9080,4080;");
        EXPECT_EQ(h, 4080);
        EXPECT_EQ(FlipBladeTestCommand(c.In, h), c.Out) << c.In.constData();
    }
}

TEST(BladeTestPattern, WholeTextIsCutIntoCommandsMirroredAndItsEndMoveFixed)
{
    // A move before the frame size is mirrored against 0.
    EXPECT_EQ(FlipBladeTestText("IN;U5,7 FSIZE9080,4080;U100,200 D0,0;"), "IN;U5,-7 FSIZE9080,4080;U100,3880 D0,4080;");
    // Only the first end move after mirroring is replaced.
    EXPECT_EQ(FlipBladeTestText("FSIZE1,4080; U0,-5000 !PG; U0,-5000 !PG;"), "FSIZE1,4080; U4080,0 !PG; U0,9080 !PG;");
    // "!" ends a command too, and a rest without an end mark is a command.
    EXPECT_EQ(FlipBladeTestText("FSIZE1,10;D1,2 !D3,4;D5,6"), "FSIZE1,10;D1,8 !D3,6;D5,6");
    EXPECT_EQ(FlipBladeTestText(""), "");
}

TEST(BladeTestPattern, HugeNumbersNeitherOverflowNorChangeTheCommand)
{
    int64_t h = 0;
    EXPECT_EQ(FlipBladeTestCommand("FSIZE1,2147483647;", h), "FSIZE1,2147483647;");
    EXPECT_EQ(FlipBladeTestCommand("U1,-2147483648 ", h), "U1,4294967295 ");
    EXPECT_EQ(FlipBladeTestCommand("U1,99999999999 ", h), "U1,99999999999 ") << "beyond 32 bits is not a number";
}

TEST(BladeTestPattern, ShippedPatternsLieInsideTheirFrameOnceMirrored)
{
    for (const char* name : {"BladeCal_Small.plt", "BladeCal_Large.plt"}) {
        SCOPED_TRACE(name);
        const QByteArray raw = ReadBladeTestFile(QStringLiteral(CORVANE_SOURCE_RESOURCES "/System/") + name);
        ASSERT_FALSE(raw.isEmpty());
        ASSERT_TRUE(raw.contains("FSIZE"));
        const QByteArray text = FlipBladeTestText(raw);
        const qsizetype fs = text.indexOf("FSIZE");
        const QList<QByteArray> size = text.mid(fs + 5, text.indexOf(';', fs) - fs - 5).split(',');
        ASSERT_EQ(size.size(), 2);
        const int len = size[0].toInt(), width = size[1].toInt();
        // Every pen move after the frame size: both coordinates within the frame (the end move
        // goes past it along the feed).
        int cuts = 0, ups = 0;
        for (const QByteArray& command : text.mid(text.indexOf(';', fs) + 1).split(' ')) {
            if (command.isEmpty() || (command[0] != 'U' && command[0] != 'D'))
                continue;
            const QList<QByteArray> xy = command.mid(1).split(',');
            ASSERT_EQ(xy.size(), 2) << command.constData();
            const int a = xy[0].toInt(), b = xy[1].toInt();
            EXPECT_GE(b, 0) << command.constData();
            EXPECT_LE(b, width) << command.constData();
            EXPECT_GE(a, 0);
            if (command[0] == 'D') {
                EXPECT_LE(a, len) << command.constData();
                ++cuts;
            } else {
                ++ups;
            }
        }
        EXPECT_GT(cuts, 16 * 4) << "sixteen squares at least";
        EXPECT_GE(ups, 16 + 8) << "sixteen squares and eight labels";
        EXPECT_TRUE(text.endsWith("U" + QByteArray::number(len + 400) + ",0 !PG;\r\n"));
        // The cutting module reads it back as contours: sixteen closed squares among them.
        TSimpleContourList contours;
        contours.LoadFromPltFileNew(text, 40);
        EXPECT_GE(contours.ContourCount(), 16 + 8);
    }
}

TEST(BladeTestPattern, AFileIsReadAsLinesEndedByCrLf)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString p = dir.filePath("p.plt");
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xEF\xBB\xBFIN;\nFSIZE1,2;U1,1 !PG;"); // a byte-order mark and a last line without a break
    f.close();
    EXPECT_EQ(ReadBladeTestFile(p), "IN;\r\nFSIZE1,2;U1,1 !PG;\r\n");
    EXPECT_TRUE(ReadBladeTestFile(dir.filePath("missing.plt")).isEmpty());
    EXPECT_TRUE(ReadBladeTestFile(dir.path()).isEmpty()) << "a folder is no pattern";
    EXPECT_TRUE(ReadBladeTestFile(QString()).isEmpty());
}

TEST(AreaTest, TheHeadVisitsTheFourCornersWithThePenUp)
{
    EXPECT_EQ(AreaTestText(MakeBoundsXY(10, 20, 110, 70)),
              "IN;FSIZE2800,4400;U0,0 U800,400 U800,4400 U2800,4400 U2800,400 U800,400 U0,0 !PG;   ");
    // Half plotter units (exact in binary: 2.5 and 7.5 units) round to even.
    EXPECT_EQ(AreaTestText(MakeBoundsXY(0.0625f, 0.1875f, 1, 2)).left(28), "IN;FSIZE80,40;U0,0 U8,2 U8,4");
}

TEST(BladeTestPattern, HpglViewerDrawsTheMirroredSmallPatternAtItsSize)
{
    const QString hp2xx = QStandardPaths::findExecutable(QStringLiteral("hp2xx"));
    if (hp2xx.isEmpty())
        CORVANE_NOT_INSTALLED("hp2xx not installed");
    const QByteArray text =
        FlipBladeTestText(ReadBladeTestFile(QStringLiteral(CORVANE_SOURCE_RESOURCES "/System/BladeCal_Small.plt")));
    // hp2xx knows the two-letter pen commands only: the strokes become PU/PD, the frame and end
    // moves are left out so that the picture spans the cuts alone.
    QByteArray hpgl = "IN;SP1;";
    QByteArray lastUp;
    int minA = INT_MAX, maxA = INT_MIN, minB = INT_MAX, maxB = INT_MIN;
    for (const QByteArray& tok : QByteArray(text).replace(' ', ';').split(';')) {
        static const QRegularExpression move(QStringLiteral("^([UD])(-?\\d+),(-?\\d+)$"));
        const auto mt = move.match(QString::fromLatin1(tok.trimmed()));
        if (!mt.hasMatch())
            continue;
        const QByteArray xy = (mt.captured(2) + QLatin1Char(',') + mt.captured(3)).toLatin1();
        if (mt.captured(1) == QLatin1String("U")) {
            lastUp = xy;
            continue;
        }
        if (!lastUp.isEmpty())
            hpgl += "PU" + lastUp + ";";
        lastUp.clear();
        hpgl += "PD" + xy + ";";
        minA = std::min(minA, mt.captured(2).toInt());
        maxA = std::max(maxA, mt.captured(2).toInt());
        minB = std::min(minB, mt.captured(3).toInt());
        maxB = std::max(maxB, mt.captured(3).toInt());
    }
    ASSERT_LT(minA, maxA);
    QTemporaryDir dir;
    const QString plt = dir.filePath(QStringLiteral("cal.plt")), png = dir.filePath(QStringLiteral("cal.png"));
    {
        QFile f(plt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(hpgl + "PU;");
    }
    QProcess p;
    p.start(hp2xx, {QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("png"), QStringLiteral("-t"),
                    QStringLiteral("-d"), QStringLiteral("254"), QStringLiteral("-f"), png, plt});
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    QImage img(png);
    ASSERT_FALSE(img.isNull());
    // At 254 dpi one pixel is 0.1 mm, four plotter units; 8 pixels of slack for the pen's width.
    EXPECT_NEAR(img.width(), (maxA - minA) / 4.0, 8);
    EXPECT_NEAR(img.height(), (maxB - minB) / 4.0, 8);
    int ink = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ink += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(ink, 16 * 4 * 40) << "sixteen squares of 6 mm sides at least";
}
