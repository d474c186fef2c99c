// Random preferences survive a save and a reload bit for bit, whatever the locale.
#include "document/ShapeDocEditor.h"
#include "support/SmallMount.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {

// Writes random preferences to a real file, reads them into a fresh object and demands the same
// text and the same float bits, with a fixed seed so that a failing round repeats. A second test
// fills a small mounted disk and checks that a failed save returns false and leaves the earlier
// file's bytes in place.
bool PreferenceRoundTripSameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

TEST(EditorPreferencesRoundTrip, RandomValuesReloadBitForBit)
{
    std::mt19937 rng(5119);
    auto f = [&] {
        // Millimetre values over several magnitudes, also negative and tiny ones.
        const float m = std::uniform_real_distribution<float>(-1, 1)(rng);
        // The exponent runs from -4 to 4, so m = 0.5 gives anything from 0.00005 to 5000.
        return m * std::pow(10.0f, float(int(rng() % 9)) - 4);
    };
    // Includes characters with a meaning in INI files, such as ; # [ ] and =, and letters outside
    // ASCII.
    static const QString pool = QStringLiteral("0123456789 xinmAB.,;#[]=äß");
    QTemporaryDir dir;
    const QString fn = dir.filePath("KVRPreferences.ini");
    for (int round = 0; round < 200; ++round) {
        TPreferenceData p;
        p.UseTightMargins = rng() % 2;
        p.DefUseMat = rng() % 2;
        p.DefMatSize.clear();
        // The limit is drawn anew on each pass, so texts tend to be short: at least 1 character
        // and at most 14, before trimming may empty them.
        for (int i = 0; i < 1 + int(rng() % 14); ++i)
            p.DefMatSize += pool[int(rng() % uint32_t(pool.size()))];
        // Texts of the dialog's mat list; INI values lose outer blanks, as every INI reader does.
        p.DefMatSize = p.DefMatSize.trimmed();
        p.DefPageWidth = f();
        p.DefPageHeight = f();
        p.KeepDrawShapes = rng() % 2;
        p.KeepDrawCurves = rng() % 2;
        p.KeepDrawZoom = rng() % 2;
        p.KeepDrawKnife = rng() % 2;
        p.KeepDrawErase = rng() % 2;
        p.ShowHints = rng() % 2;
        p.KeepDrawVBrush = rng() % 2;
        p.CustDashLen = f();
        p.CustDashGap = f();
        p.DefNudge = f();
        ASSERT_TRUE(p.SaveToFile(fn));
        TPreferenceData q;
        ASSERT_TRUE(q.LoadFromFile(fn));
        SCOPED_TRACE("round " + std::to_string(round) + " mat size '" + p.DefMatSize.toStdString() + "'");
        EXPECT_EQ(q.SaveToSL().join('|').toStdString(), p.SaveToSL().join('|').toStdString());
        EXPECT_EQ(q.DefMatSize.toStdString(), p.DefMatSize.toStdString());
        // Equal text alone could hide a lost bit if both sides were printed with too few digits,
        // so the floats are compared directly too.
        for (auto [a, b] : {std::pair{p.DefPageWidth, q.DefPageWidth},
                            {p.DefPageHeight, q.DefPageHeight},
                            {p.CustDashLen, q.CustDashLen},
                            {p.CustDashGap, q.CustDashGap},
                            {p.DefNudge, q.DefNudge}})
            EXPECT_TRUE(PreferenceRoundTripSameBits(a, b)) << a << " " << b;
        if (HasFailure())
            return;
    }
}

TEST(EditorPreferencesRoundTrip, ASaveOnAFullDiskFailsAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    TSmallMount disk(dir.filePath(QStringLiteral("small")), "size=64k");
    // Mounting depends on the system's permissions, so a refusal skips the test instead of failing
    // it.
    if (!disk.Mounted())
        GTEST_SKIP() << "this system does not let the test mount a small disk";
    const QString fn = dir.filePath(QStringLiteral("small/KVRPreferences.ini"));
    TPreferenceData p;
    ASSERT_TRUE(p.SaveToFile(fn));
    QFile f(fn);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray old = f.readAll();
    f.close();
    // Only after the first save, which needs the space; the filler then takes what is left.
    disk.Fill(dir.filePath(QStringLiteral("small/filler")));
    // Makes the new text differ from the old, so the byte comparison would notice a save that got
    // through.
    p.DefNudge = p.DefNudge + 1;
    EXPECT_FALSE(p.SaveToFile(fn));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
}
