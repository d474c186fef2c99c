#include "cutting/KestoCutMaker.h"
#include "support/Installed.h"
#include "cutting/BladeOffseter.h"
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

std::unique_ptr<TGPGraphicsPath> PathOf(const char* svg, int32_t tool, std::vector<float> dash = {})
{
    auto p = std::make_unique<TGPGraphicsPath>();
    p->FromSvg(QString::fromLatin1(svg));
    p->FToolID = tool;
    p->FDashArray = std::move(dash);
    return p;
}

struct Job {
    std::vector<std::unique_ptr<TGPGraphicsPath>> paths;
    Job& Add(const char* svg, int32_t tool, std::vector<float> dash = {})
    {
        paths.push_back(PathOf(svg, tool, std::move(dash)));
        return *this;
    }
    QByteArray Build(TKestoCutMaker& m) const
    {
        std::vector<const TGPGraphicsPath*> list;
        for (const auto& p : paths)
            list.push_back(p.get());
        TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&list);
        return m.BuildPltFile(g.Get());
    }
};

TKestoCutMaker PlainMaker()
{
    TKestoCutMaker m;
    m.SetForce(80);
    m.SetSpeed(5);
    m.SetBladeOffsetMM(0);
    m.SetCuttingOrder(0);
    m.SetAdvance(false);
    return m;
}

} // namespace

TEST(CutMaker, OpenPolylineGivesTheExactCommandText)
{
    TKestoCutMaker m = PlainMaker();
    const QByteArray text = Job().Add("M1,2 L3,4", 2).Build(m);
    EXPECT_EQ(text, QByteArray("IN;FSIZE160,120;U !FS80;VS5;US5;U20,0 D0,0 U80,40 D160,120 U0,0 U !PG;"));
}

TEST(CutMaker, CommandTextReadsBack)
{
    TKestoCutMaker m = PlainMaker();
    m.SetBladeOffsetMM(0.25f);
    m.SetCuttingOrder(1);
    const QByteArray text = Job().Add("M10,10 L40,10 L40,30 L10,30 Z", 2).Add("M60,10 L80,20", 1).Build(m);
    TSimpleContourList back;
    ASSERT_TRUE(back.LoadFromPltFileNew(text, 40));
    // Lead-in, the fold line, the rectangle (the final move is a single point and is dropped).
    ASSERT_EQ(back.ContourCount(), 3);
    const TBounds2D b = back.GetContour(2)->Bounds();
    // The compensated rectangle runs within blade offset + grid (0.25 + 0.0125 mm) of the original.
    EXPECT_NEAR(b.Min.X, 10, 0.27);
    EXPECT_NEAR(b.Max.Y, 30, 0.27);
}

TEST(CutMaker, NothingToCutGivesNoText)
{
    TKestoCutMaker m;
    EXPECT_FALSE(m.BuildSimpleCutFileGeo(nullptr));
    std::vector<const TGPGraphicsPath*> empty;
    EXPECT_FALSE(m.BuildSimpleCutFileGeo(&empty));
    EXPECT_TRUE(m.BuildPltFile(nullptr).isEmpty());
    EXPECT_TRUE(m.SimpleEncodePltFile(nullptr, nullptr).isEmpty());
}

TEST(CutDriver, RoundingIsHalfToEvenWithoutClamping)
{
    TCutDriver d;
    struct Case {
        float x, y;
        const char* text;
    };
    const Case cases[] = {
        {1, 2, "U80,40 "},
        {-0.5f, 0, "U0,-20 "},
        {0.0625f, 0.1875f, "U8,2 "},     // 2.5 -> 2, 7.5 -> 8
        {0.0125f, 0, "U0,1 "},           // single 0.0125 lies slightly above half a unit
        {0, 60000000, "U2400000000,0 "}, // beyond 32 bits: written as it is
        // The longest a point can write: both numbers at the 64-bit ends.
        {3e38f, -3e38f, "U-9223372036854775808,9223372036854775807 "},
        {std::numeric_limits<float>::quiet_NaN(), 1, "U40,0 "}, // not finite: 0
    };
    for (const Case& k : cases)
        EXPECT_EQ(d.EncodeLineto({k.x, k.y}, true), QByteArray(k.text)) << k.text;
    EXPECT_EQ(d.EncodeLineto({1, 2}, false), QByteArray("D80,40 "));
}

// Every digit count and sign, the ends of 8 and 9 digits, 32 and 64 bits, and seeded values of
// every magnitude: the coordinates read as std::to_chars writes the rounded integers.
TEST(CutDriver, CoordinatesAreTheDecimalIntegersOfEveryLength)
{
    TCutDriver d;
    std::vector<float> values = {0.0f, -0.0f, 0.025f, -0.025f, 3e38f, -3e38f, 1e30f, -1e30f};
    for (double p = 1; p < 1e19; p *= 10)
        for (const double k : {-1.0, 0.0, 1.0})
            for (const double sign : {1.0, -1.0})
                values.push_back(float(sign * (p + k) / 40));
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> exponent(-3, 18);
    for (int i = 0; i < 2000; ++i)
        values.push_back(float((rng() % 2 ? 1 : -1) * std::pow(10.0, exponent(rng))));
    auto text = [](int64_t v) {
        char buf[24];
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    };
    for (size_t i = 0; i < values.size(); ++i) {
        const float x = values[i], y = values[values.size() - 1 - i];
        const std::string want =
            "D" + text(TCutDriver::ToPlotterUnits(40, y)) + "," + text(TCutDriver::ToPlotterUnits(40, x)) + " ";
        EXPECT_EQ(d.EncodeLineto({x, y}, false).toStdString(), want) << x << " " << y;
    }
}

TEST(CutDriver, CommandEncodings)
{
    TCutDriver d;
    EXPECT_EQ(d.EncodeForceCmd(0), QByteArray());
    EXPECT_EQ(d.EncodeForceCmd(-1), QByteArray());
    EXPECT_EQ(d.EncodeForceCmd(500), QByteArray("!FS160;"));
    EXPECT_EQ(d.EncodeSpeedCmd(20), QByteArray("VS13;US13;"));
    EXPECT_EQ(d.EncodeSpeedCmd(0), QByteArray());
    EXPECT_EQ(d.EncodeEndCmd({0, 250}), QByteArray("U10000,0 U !PG;"));
    EXPECT_EQ(d.EncodeToolCmd(0), QByteArray("SP1;"));
    EXPECT_EQ(d.EncodeToolCmd(1), QByteArray("SP2;"));
    EXPECT_EQ(d.EncodeToolCmd(2), QByteArray());
    QString qr;
    bool rev = false;
    EXPECT_FALSE(d.DecodeQR(QStringLiteral("x"), qr, rev));
}

TEST(CutMaker, ToolSettingsAreWrittenOnlyOnAToolChange)
{
    TKestoCutMaker m = PlainMaker();
    m.SetForce1(500);
    m.SetSpeed1(2);
    m.SetForce2(30);
    m.SetSpeed2(20);
    const QByteArray text = Job()
                                .Add("M0,0 L10,0", 2)
                                .Add("M0,5 L10,5", 1)
                                .Add("M0,10 L10,10", 1)
                                .Add("M0,15 L10,15", 3)
                                .Add("M0,20 L10,20", 0)
                                .Build(m);
    EXPECT_EQ(text, QByteArray("IN;FSIZE800,400;U !FS80;VS5;US5;U20,0 D0,0 U0,0 D0,400 "
                               "!FS160;VS2;US2;U200,0 D200,400 U400,0 D400,400 "
                               "!FS30;VS13;US13;U600,0 D600,400 "
                               "!FS80;VS5;US5;U800,0 D800,400 U0,0 U !PG;"));
}

TEST(CutMaker, UnsetForceAndSpeedWriteNothing)
{
    TKestoCutMaker m;
    m.SetBladeOffsetMM(0);
    m.SetCuttingOrder(0);
    m.SetAdvance(false);
    const QByteArray text = Job().Add("M1,2 L3,4", 2).Build(m);
    EXPECT_FALSE(text.contains("!FS"));
    EXPECT_FALSE(text.contains("VS"));
    EXPECT_TRUE(text.startsWith("IN;FSIZE160,120;U U20,0 "));
}

TEST(CutMaker, AdvanceMovesOnByTheJobHeight)
{
    TKestoCutMaker m = PlainMaker();
    m.SetAdvance(true);
    const QByteArray text = Job().Add("M5,10 L5,260", 2).Build(m);
    EXPECT_TRUE(text.endsWith("U10000,0 U !PG;")) << text.constData();
}

TEST(CutMaker, TinyBladeOffsetMeansNoCompensationAndNoOverCut)
{
    TKestoCutMaker m = PlainMaker();
    m.SetBladeOffsetMM(0.02f);
    m.SetOverCut(2);
    const QByteArray text = Job().Add("M10,10 L20,10 L20,20 L10,20 Z", 2).Build(m);
    EXPECT_TRUE(text.contains("U400,400 D400,800 D800,800 D800,400 D400,400 U0,0 U !PG;")) << text.constData();
}

TEST(CutMaker, RegistrationMarkHeader)
{
    TKestoCutMaker m = PlainMaker();
    std::vector<const TGPGraphicsPath*> list;
    auto p = PathOf("M10,10 L20,20", 2);
    list.push_back(p.get());
    TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&list);
    g->SetHasArms(true);
    g->SetMarkBounds(MakeBoundsXY(0, 0, 150, 200));
    EXPECT_TRUE(m.BuildPltFile(g.Get()).startsWith("IN;PA;BD:103,0;IN;US5;TB26,8000,6000;CT1;IN;PU;U !FS80;VS5;US5;"));
    m.SetSpeed(20);
    const QByteArray fast = m.BuildPltFile(g.Get());
    EXPECT_TRUE(fast.startsWith("IN;PA;BD:103,0;IN;TB26,8000,6000;CT1;IN;PU;U !FS80;VS13;US13;")) << fast.constData();
}

TEST(CutMaker, DashedLineIsCutInPieces)
{
    TKestoCutMaker m = PlainMaker();
    const QByteArray text = Job().Add("M0,1 L12,1", 2, {3, 2}).Build(m);
    EXPECT_TRUE(text.contains("U40,0 D40,120 U40,200 D40,320 U40,400 D40,480 ")) << text.constData();
}

TEST(CutMaker, AutoJoinChainsTouchingOpenLines)
{
    TKestoCutMaker m = PlainMaker();
    const QByteArray text = Job().Add("M1,1 L5,1", 2).Add("M5.05,1 L9,1", 2).Add("M9,1 L9,5", 2).Build(m);
    // One contour; the joint point 0.05 mm from its neighbour goes with the duplicate removal.
    EXPECT_TRUE(text.contains("U20,0 D0,0 U40,40 D40,202 D40,360 D200,360 U0,0 ")) << text.constData();
}

TEST(CutMaker, InsideFirstCutsTheHoleFirst)
{
    TKestoCutMaker m = PlainMaker();
    m.SetCuttingOrder(1);
    const QByteArray text =
        Job().Add("M0,0 L100,0 L100,100 L0,100 Z", 2).Add("M40,40 L60,40 L60,60 L40,60 Z", 2).Build(m);
    const int hole = text.indexOf("U1600,1600 ");
    const int ring = text.indexOf("U0,0 D0,4000 ");
    ASSERT_GE(hole, 0) << text.constData();
    ASSERT_GE(ring, 0) << text.constData();
    EXPECT_LT(hole, ring);
}

TEST(CutMaker, HpglViewerDrawsTheJobAtTrueSize)
{
    const QString hp2xx = QStandardPaths::findExecutable(QStringLiteral("hp2xx"));
    if (hp2xx.isEmpty())
        CORVANE_NOT_INSTALLED("hp2xx not installed");
    // A 40 x 20 mm rectangle at (5, 10) with a blade offset of 0: no arcs, exact corners.
    TKestoCutMaker m = PlainMaker();
    const QByteArray text = Job().Add("M5,10 L45,10 L45,30 L5,30 Z", 2).Build(m);
    // hp2xx knows the two-letter pen commands only; the cutter's single-letter moves map onto them.
    QByteArray hpgl;
    for (const QByteArray& tok : QByteArray(text).replace(' ', ';').split(';')) {
        static const QRegularExpression move(QStringLiteral("^([UD])(-?\\d+,-?\\d+)$"));
        const auto mt = move.match(QString::fromLatin1(tok));
        if (mt.hasMatch())
            hpgl += (mt.captured(1) == QLatin1String("U") ? "PU" : "PD") + mt.captured(2).toLatin1() + ";";
        else if (!tok.isEmpty())
            hpgl += tok + ";";
    }
    QTemporaryDir dir;
    const QString plt = dir.filePath(QStringLiteral("job.plt")), png = dir.filePath(QStringLiteral("job.png"));
    {
        QFile f(plt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(hpgl);
    }
    QProcess p;
    p.start(hp2xx, {QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("png"), QStringLiteral("-t"),
                    QStringLiteral("-d"), QStringLiteral("254"), QStringLiteral("-f"), png, plt});
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    QImage img(png);
    ASSERT_FALSE(img.isNull());
    // At 254 dpi one pixel is 0.1 mm. The drawing spans plotter X 0..1200 (job y 0..30, the lead-in
    // starts at y = 0) and plotter Y 0..1800 (job x 0..45): 30 x 45 mm, i.e. about 300 x 450 pixels,
    // plus the pen width.
    EXPECT_NEAR(img.width(), 300, 8);
    EXPECT_NEAR(img.height(), 450, 8);
    // Plotter X (job y) runs to the right, plotter Y (job x) upwards. Job point (x, y) lies near
    // column 10y + 2 and row 10(45 - x) + 2 (2 pixels of pen margin); 3 pixels of slack.
    auto inkNear = [&](double x, double y) {
        const int c = int(10 * y) + 2, r = int(10 * (45 - x)) + 2;
        for (int dr = -3; dr <= 3; ++dr)
            for (int dc = -3; dc <= 3; ++dc)
                if (img.valid(c + dc, r + dr) && qGray(img.pixel(c + dc, r + dr)) < 128)
                    return true;
        return false;
    };
    EXPECT_TRUE(inkNear(25, 10));  // bottom side of the rectangle
    EXPECT_TRUE(inkNear(45, 20));  // right side
    EXPECT_TRUE(inkNear(5, 30));   // a corner
    EXPECT_FALSE(inkNear(25, 20)); // inside
    EXPECT_FALSE(inkNear(40, 5));  // outside
}

namespace {

// A job of n figures over 60 paths of tools 0..3: rectangles (some a blade's offset from the
// axes), ellipses, open zigzags, every seventh path dashed.
struct MixedJob {
    std::vector<std::unique_ptr<TGPGraphicsPath>> paths;
    std::vector<const TGPGraphicsPath*> list;
    explicit MixedJob(int n)
    {
        std::mt19937 rng(11);
        const float side = 30.0f * std::sqrt(float(n));
        std::uniform_real_distribution<float> pos(0, side), size(3, 25);
        for (int i = 0; i < 60; ++i) {
            paths.push_back(std::make_unique<TGPGraphicsPath>());
            paths.back()->FToolID = i % 4;
            if (i % 7 == 3)
                paths.back()->FDashArray = {4, 2};
        }
        for (int k = 0; k < n; ++k) {
            TGPGraphicsPath* p = paths[size_t(rng() % paths.size())].get();
            const float x = k % 50 == 0 ? 0.25f : pos(rng), y = k % 70 == 0 ? 0.25f : pos(rng);
            const float w = size(rng), h = size(rng);
            switch (k % 4) {
            case 0:
            case 1: p->AddRectF(TRectF(x, y, x + w, y + h)); break;
            case 2: p->gpAddEllipse(x, y, w, h); break;
            default:
                p->MoveTo(TPointF(x, y));
                for (int s = 1; s <= 5; ++s)
                    p->LineTo(TPointF(x + w * s / 5, y + (s % 2 ? h : 0)));
            }
        }
        for (const auto& p : paths)
            list.push_back(p.get());
    }
};

QByteArray BuildWithThreads(const MixedJob& job, int32_t method, float blade, int32_t threads)
{
    TKestoCutMaker m;
    m.SetCuttingOrder(method);
    m.SetBladeOffsetMM(blade);
    m.SetThreads(threads);
    TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&job.list);
    return m.BuildPltFile(g.Get());
}

} // namespace

// A large job is flattened, compensated and written in runs on several threads; the command text
// is the same, byte for byte, for every count, with and without blade compensation.
TEST(CutMakerThreads, TheCommandTextIsTheSameForEveryThreadCount)
{
    const MixedJob job(4000);
    for (const int32_t method : {0, 1, 2, 3, 4})
        for (const float blade : {0.25f, 0.0f}) {
            SCOPED_TRACE(testing::Message() << "method " << method << ", blade " << blade);
            const QByteArray one = BuildWithThreads(job, method, blade, 1);
            ASSERT_GT(one.size(), 100000);
            for (const int32_t threads : {2, 3, 0})
                EXPECT_EQ(BuildWithThreads(job, method, blade, threads), one) << threads << " threads";
        }
}

// A maker left to choose its threads (0) takes the count CORVANE_CUT_THREADS forces, as it would
// take a busy machine's: forced to one, the calling thread compensates every contour itself.
TEST(CutMakerThreads, TheMachinesCountCanBeForced)
{
    const MixedJob job(4000);
    const char* had = std::getenv("CORVANE_CUT_THREADS");
    const std::string before = had ? had : "";
    uint64_t alone = 0;
    for (const char* forced : {"1", "3"}) {
        setenv("CORVANE_CUT_THREADS", forced, 1);
        const uint64_t from = TBladeOffseter::ContoursCompensated();
        BuildWithThreads(job, 0, 0.25f, 0);
        const uint64_t compensated = TBladeOffseter::ContoursCompensated() - from;
        if (alone == 0)
            alone = compensated;
        else
            EXPECT_LT(compensated, alone / 2) << compensated << " of " << alone;
    }
    const uint64_t from = TBladeOffseter::ContoursCompensated();
    BuildWithThreads(job, 0, 0.25f, 1);
    EXPECT_EQ(alone, TBladeOffseter::ContoursCompensated() - from) << "forced to one thread";
    if (had)
        setenv("CORVANE_CUT_THREADS", before.c_str(), 1);
    else
        unsetenv("CORVANE_CUT_THREADS");
}

// The work of a large job is shared: with three threads the calling one compensates and writes
// under half the contours it does alone (it turns each for the incoming blade, no more).
TEST(CutMakerThreads, ALargeJobIsCompensatedOnSeveralThreads)
{
    const MixedJob job(4000);
    uint64_t alone = 0;
    for (const int32_t threads : {1, 3}) {
        const uint64_t before = TBladeOffseter::ContoursCompensated();
        BuildWithThreads(job, 0, 0.25f, threads);
        const uint64_t compensated = TBladeOffseter::ContoursCompensated() - before;
        if (threads == 1)
            alone = compensated;
        else
            EXPECT_LT(compensated, alone / 2) << compensated << " of " << alone;
    }
    EXPECT_GE(alone, 4000u);
}

// The figures' bounds are worked out where they are flattened, while their points are at hand:
// ordering the job reads them back and measures none again.
TEST(CutMakerThreads, OrderingMeasuresNoFigureAgain)
{
    const MixedJob job(4000);
    for (const int32_t threads : {1, 3})
        for (const int32_t method : {2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, method " << method);
            TKestoCutMaker m;
            m.SetThreads(threads);
            TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&job.list);
            auto rg = m.BuildRawGeo(g.Get());
            ASSERT_TRUE(rg);
            ASSERT_EQ(rg->ContourCount(), 4000);
            const uint64_t before = TSimpleContour::BoundsMeasured();
            m.RG_SortRawGeoCutOrder(rg.get(), method, true, 50.0f);
            EXPECT_EQ(TSimpleContour::BoundsMeasured() - before, 0u);
        }
}

// The job, not the geometry, bounds the dash step: a dashed line 10 km long (6.7 million pieces,
// some 160 MB of commands) is refused before a piece is made, with its estimated size; a dashed
// line of a metre is cut. The estimate stays close to the text an ordinary job makes.
TEST(CutMaker, AJobPastTheTextLimitIsRefusedBeforeItIsMade)
{
    {
        TKestoCutMaker m = PlainMaker();
        const QByteArray text = Job().Add("M0,1 L10000000,1", 2, {1, 0.5f}).Build(m);
        EXPECT_TRUE(text.isEmpty()) << text.size() << " bytes";
        EXPECT_GT(m.JobTextRefused(), TKestoCutMaker::kMaxJobText);
    }
    struct Case {
        const char* svg;
        std::vector<float> dash;
    };
    const Case cases[] = {
        {"M0,1 L1000,1", {1, 0.5f}},
        {"M5,5 L300,5 L300,280 L5,280 Z", {3, 2}},
        {"M0,0 L100,0 L100,100 L0,100 Z M40,40 L60,40 L60,60 L40,60 Z", {}},
        {"M-200,-300 C-100,400 500,-300 900,700", {0.2f, 0.1f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.svg);
        TKestoCutMaker m = PlainMaker();
        Job job;
        job.Add(c.svg, 2, c.dash);
        std::vector<const TGPGraphicsPath*> list{job.paths[0].get()};
        TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&list);
        auto rg = m.BuildRawGeo(g.Get());
        ASSERT_TRUE(rg);
        const qint64 estimate = m.EstimateTextBytes(*rg);
        const QByteArray text = job.Build(m);
        EXPECT_EQ(m.JobTextRefused(), 0);
        ASSERT_FALSE(text.isEmpty());
        EXPECT_GE(double(estimate), 0.5 * double(text.size()));
        EXPECT_LE(double(estimate), 1.5 * double(text.size()));
    }
}

// A job whose text passes the limit though its estimate stays under it (a dashed line far out,
// whose pieces pivot more than the estimate counts) is refused once its text gets there, on any
// thread count, and nothing of it is handed out.
TEST(CutMaker, AJobWhosePivotsPassTheTextLimitIsRefused)
{
    struct Case {
        const char* what;
        int contours;
        int points; // each contour's
        std::vector<TPointF> line; // else a zigzag of sharp turns
        std::vector<float> dash;
        int32_t threads;
        qint64 limit = TKestoCutMaker::kMaxJobText;
    };
    const Case cases[] = {
        {"dashed line far out", 1, 0, {{8.0174185e-39f, 2.3676866e14f}, {1.5425e-41f, 3.1298e-41f}, {8.021e-39f, 1.3851759e11f}}, {2.00278e8f, 840916.8f}, 1},
        {"dashed line far out, on threads", 1, 0, {{8.0174185e-39f, 2.3676866e14f}, {1.5425e-41f, 3.1298e-41f}, {8.021e-39f, 1.3851759e11f}}, {2.00278e8f, 840916.8f}, 4},
        // The same line 56 times shorter under a limit of a megabyte (the fuzz target's).
        {"shorter line, lower limit", 1, 0, {{8.0174185e-39f, 4.22801179e12f}, {1.5425e-41f, 3.1298e-41f}, {8.021e-39f, 2.47352858e9f}}, {2.00278e8f, 840916.8f}, 1, qint64(1) << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<TGPGraphicsPath>> paths;
        for (int k = 0; k < c.contours; ++k) {
            std::vector<TPointF> pts = c.line;
            for (int i = 0; i < c.points; ++i)
                pts.push_back(TPointF(0.5f * float(i % 1000), float(k % 50) * 25 + (i % 2 ? 20.0f : 0.0f)));
            auto p = std::make_unique<TGPGraphicsPath>();
            p->AddLines(pts);
            p->FToolID = 2;
            p->FDashArray = c.dash;
            paths.push_back(std::move(p));
        }
        std::vector<const TGPGraphicsPath*> list;
        for (const auto& p : paths)
            list.push_back(p.get());
        TKestoCutMaker m = PlainMaker();
        m.SetBladeOffsetMM(0.25f);
        m.SetThreads(c.threads);
        m.SetMaxJobText(c.limit);
        TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&list);
        auto rg = m.BuildRawGeo(g.Get());
        ASSERT_TRUE(rg);
        ASSERT_LE(m.EstimateTextBytes(*rg), c.limit);
        const QByteArray text = m.BuildPltFile(g.Get());
        EXPECT_LE(text.size(), c.limit);
        EXPECT_TRUE(text.isEmpty()) << text.size() << " bytes";
        EXPECT_GT(m.JobTextRefused(), c.limit);
    }
}

namespace {

// Zigzags of sharp turns, the kind of design whose text is mostly the blade's pivots: `paths`
// open lines of `points` each, 0.5 mm apart and `height` mm high.
std::vector<std::unique_ptr<TGPGraphicsPath>> ZigzagsOf(int paths, int points, float height)
{
    std::vector<std::unique_ptr<TGPGraphicsPath>> list;
    for (int k = 0; k < paths; ++k) {
        std::vector<TPointF> pts;
        pts.reserve(size_t(points));
        for (int i = 0; i < points; ++i)
            pts.push_back(TPointF(0.5f * float(i % 1000), float(k % 50) * 25 + (i % 2 ? height : 0.0f)));
        auto p = std::make_unique<TGPGraphicsPath>();
        p->AddLines(pts);
        p->FToolID = 2;
        list.push_back(std::move(p));
    }
    return list;
}

} // namespace

// An over-limit job of sharp outlines is refused from its estimate, which counts the blade's
// pivots: nothing of it is ordered, compensated or written, and the refusal gives the estimate.
// The first case is the size of a large design's zigzags under the real limit (some 68 MB of
// commands, three times what its points alone would make).
TEST(CutMaker, AnOverLimitJobOfSharpOutlinesIsRefusedFromItsEstimate)
{
    struct Case {
        const char* what;
        int paths, points;
        float height;
        qint64 limit;
    };
    const Case cases[] = {
        {"zigzags of a large design", 375, 5000, 0.5f, TKestoCutMaker::kMaxJobText},
        {"steep zigzags under a megabyte", 30, 2000, 20.0f, qint64(1) << 20},
        {"one long zigzag under a megabyte", 1, 40000, 8.0f, qint64(1) << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto paths = ZigzagsOf(c.paths, c.points, c.height);
        std::vector<const TGPGraphicsPath*> list;
        for (const auto& p : paths)
            list.push_back(p.get());
        TKestoCutMaker m = PlainMaker();
        m.SetBladeOffsetMM(TCutSettings::KDefaultBladeOffsetMM);
        m.SetCuttingOrder(1);
        m.SetThreads(1); // every contour compensated would count on this thread
        m.SetMaxJobText(c.limit);
        TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&list);
        auto rg = m.BuildRawGeo(g.Get());
        ASSERT_TRUE(rg);
        const qint64 estimate = m.EstimateTextBytes(*rg);
        rg.reset();
        const uint64_t compensated = TBladeOffseter::ContoursCompensated();
        const QByteArray text = m.BuildPltFile(g.Get());
        EXPECT_TRUE(text.isEmpty()) << text.size() << " bytes";
        EXPECT_EQ(TBladeOffseter::ContoursCompensated() - compensated, 0u);
        EXPECT_GT(estimate, c.limit);
        EXPECT_EQ(m.JobTextRefused(), estimate);
    }
}

namespace {

// Outlines of one kind spread over a 600 mm square: sharp (zigzags and stars, every corner a
// pivot where the blade is offset), round (circles and ellipses, finely flattened), or dashed
// (rectangles, circles and a wave cut in dashes).
enum class TOutlineKind { Sharp, Round, Dashed };

std::vector<std::unique_ptr<TGPGraphicsPath>> OutlinesOf(TOutlineKind kind)
{
    std::vector<std::unique_ptr<TGPGraphicsPath>> paths;
    auto add = [&paths](std::unique_ptr<TGPGraphicsPath> p, std::vector<float> dash = {}) {
        p->FToolID = 2;
        p->FDashArray = std::move(dash);
        paths.push_back(std::move(p));
    };
    for (int k = 0; k < 48; ++k) {
        const float x = 10 + 95.0f * float(k % 6), y = 10 + 70.0f * float(k / 6);
        auto p = std::make_unique<TGPGraphicsPath>();
        if (kind == TOutlineKind::Sharp && k % 2 == 0) {
            std::vector<TPointF> pts;
            for (int i = 0; i < 160; ++i)
                pts.push_back(TPointF(x + 0.5f * float(i), y + (i % 2 ? 12.0f + float(k % 5) : 0.0f)));
            p->AddLines(pts);
            add(std::move(p));
        } else if (kind == TOutlineKind::Sharp) {
            std::vector<TPointF> pts;
            const int spikes = 6 + k % 30;
            for (int i = 0; i <= 2 * spikes; ++i) {
                const double a = M_PI * i / spikes, r = i % 2 ? 8.0 : 30.0;
                pts.push_back(TPointF(x + 40 + float(r * std::cos(a)), y + 30 + float(r * std::sin(a))));
            }
            p->AddLines(pts);
            add(std::move(p));
        } else if (kind == TOutlineKind::Round) {
            const float r = 2.0f + float(k % 12) * 2.5f;
            p->gpAddEllipse(x, y, 2 * r, (k % 3 ? 1.0f : 1.6f) * r);
            add(std::move(p));
        } else if (k % 3 == 0) {
            p->AddRectF(TRectF(x, y, 70, 50));
            add(std::move(p), {3, 2});
        } else if (k % 3 == 1) {
            p->gpAddEllipse(x, y, 60, 45);
            add(std::move(p), {1, 0.5f});
        } else {
            p->AddBezier(x, y, x + 30, y + 60, x + 50, y - 30, x + 80, y + 40);
            add(std::move(p), {2, 1});
        }
    }
    return paths;
}

} // namespace

// The estimate counts what the maker writes: the blade's pivots at sharp corners, the overcut past
// the start of closed outlines, the lead-in and the dash pieces, each point as wide as its own
// coordinates; within a tenth of the text made for every kind of outline, blade offset or not.
TEST(CutMaker, TheEstimateIsCloseToTheTextMade)
{
    const struct {
        const char* what;
        TOutlineKind kind;
    } kinds[] = {{"sharp", TOutlineKind::Sharp}, {"round", TOutlineKind::Round}, {"dashed", TOutlineKind::Dashed}};
    for (const auto& k : kinds)
        for (const float offset : {0.0f, 0.25f, 1.0f})
            for (const int32_t order : {1, 3}) {
                SCOPED_TRACE(testing::Message() << k.what << ", blade offset " << offset << ", order " << order);
                const auto paths = OutlinesOf(k.kind);
                std::vector<const TGPGraphicsPath*> list;
                for (const auto& p : paths)
                    list.push_back(p.get());
                TKestoCutMaker m = PlainMaker();
                m.SetBladeOffsetMM(offset);
                m.SetCuttingOrder(order);
                TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&list);
                auto rg = m.BuildRawGeo(g.Get());
                ASSERT_TRUE(rg);
                const double estimate = double(m.EstimateTextBytes(*rg));
                const QByteArray text = m.BuildPltFile(g.Get());
                ASSERT_FALSE(text.isEmpty());
                EXPECT_NEAR(estimate / double(text.size()), 1.0, 0.1) << qint64(estimate) << " of " << text.size();
            }
}

// On one thread the text is written into room made once from the estimate: no text is copied into
// a larger buffer, pivots and dashes included.
TEST(CutMaker, TheTextOnOneThreadIsWrittenWithoutGrowingItsBuffer)
{
    const struct {
        const char* what;
        TOutlineKind kind;
    } kinds[] = {{"sharp", TOutlineKind::Sharp}, {"round", TOutlineKind::Round}, {"dashed", TOutlineKind::Dashed}};
    for (const auto& k : kinds)
        for (const float offset : {0.0f, 0.25f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << k.what << ", blade offset " << offset);
            const auto paths = OutlinesOf(k.kind);
            std::vector<const TGPGraphicsPath*> list;
            for (const auto& p : paths)
                list.push_back(p.get());
            TKestoCutMaker m = PlainMaker();
            m.SetBladeOffsetMM(offset);
            m.SetCuttingOrder(1);
            m.SetThreads(1);
            TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&list);
            const uint64_t moved = TKestoCutMaker::TextBytesMoved();
            const QByteArray text = m.BuildPltFile(g.Get());
            ASSERT_FALSE(text.isEmpty());
            EXPECT_EQ(TKestoCutMaker::TextBytesMoved() - moved, 0u) << "of " << text.size() << " bytes";
        }
}
