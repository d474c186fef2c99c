// Editing preferences: the "prefs" block, locale-free numbers, defaults and bad values.
#include "document/ShapeDocEditor.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstring>

namespace {

// Pins the text form of the editing preferences: the lines a save writes, their order, and what a
// load makes of missing, malformed or out-of-range values. DefaultBlock is the complete text of an
// untouched object. The load tests first move fields off their defaults, so a field reset by the
// load can be told from one left alone. Floats are written with up to 15 digits, which is why
// 304.8 appears as 304.799987792969, the value the float really holds.
const QStringList DefaultBlock = {"[prefs]",
                                  "UseTightMargins=0",
                                  "DefUseMat=0",
                                  "DefMatSize=12in x 12in",
                                  "DefPageWidth=304.799987792969",
                                  "DefPageHeight=304.799987792969",
                                  "KeepDrawShapes=0",
                                  "KeepDrawCurves=0",
                                  "KeepDrawZoom=0",
                                  "KeepDrawKnife=0",
                                  "KeepDrawErase=1",
                                  "KeepDrawVBrush=1",
                                  "ShowHints=1",
                                  "CustDashLen=7",
                                  "CustDashGap=5",
                                  "DefNudge=6.34999990463257",
                                  "UndoMemoryMB=512"};

// Compares bytes, so 0 and -0 differ here although == calls them equal.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

TEST(EditorPreferences, DefaultsSaveTheWholeBlockInOrder)
{
    TPreferenceData p;
    EXPECT_EQ(p.SaveToSL(), DefaultBlock);
}

TEST(EditorPreferences, SavedFileReloadsBitForBit)
{
    // The suite runs again under de_DE.UTF-8: the file must not take the user's separators.
    {
        QTemporaryDir dir;
        const QString fn = dir.filePath("KVRPreferences.ini");
        TPreferenceData p;
        // These fields differ from their defaults, so a load that ignored the file could not pass.
        p.DefUseMat = true;
        p.DefNudge = 2.54f;
        p.CustDashLen = 0.1f;
        p.DefPageWidth = 215.9f;
        p.KeepDrawErase = false;
        ASSERT_TRUE(p.SaveToFile(fn));
        TPreferenceData q;
        ASSERT_TRUE(q.LoadFromFile(fn));
        EXPECT_TRUE(q.DefUseMat);
        EXPECT_FALSE(q.KeepDrawErase);
        EXPECT_TRUE(SameBits(q.DefNudge, 2.54f));
        EXPECT_TRUE(SameBits(q.CustDashLen, 0.1f));
        EXPECT_TRUE(SameBits(q.DefPageWidth, 215.9f));
        // Covers the fields not checked one by one above.
        EXPECT_EQ(q.SaveToSL(), p.SaveToSL());
    }
}

TEST(EditorPreferences, BadValuesKeepTheirDefaults)
{
    struct Case {
        const char* line;
        bool erase;
        float nudge;
    } cases[] = {
        {"DefNudge=abc", true, 6.35f},      {"DefNudge=2,5", true, 6.35f},     {"DefNudge=", true, 6.35f},
        {"DefNudge=1e400", true, 6.35f},    {"DefNudge=2.5", true, 2.5f},      {"KeepDrawErase=0", false, 6.35f},
        {"KeepDrawErase=yes", true, 6.35f}, {"KeepDrawErase=-3", true, 6.35f},
    };
    for (const auto& c : cases) {
        TPreferenceData p;
        // Neither value is the default. After "DefNudge=abc" the result must be 6.35 and true, so
        // loading resets fields first and a bad value does not keep what was there.
        p.DefNudge = 1;
        p.KeepDrawErase = false;
        // The same key under another section must not count: DefNudge=9 never reaches the result.
        const QStringList sl{"[prefs]", c.line, "[other]", "DefNudge=9"};
        ASSERT_TRUE(p.LoadFromSL(&sl));
        EXPECT_EQ(p.KeepDrawErase, c.erase) << c.line;
        EXPECT_TRUE(SameBits(p.DefNudge, c.nudge)) << c.line;
    }
}

// The undo memory is whole megabytes within its limits: outside them the nearer limit, text that
// is no number the default.
TEST(EditorPreferences, UndoMemoryReadsWithinItsLimits)
{
    struct Case {
        const char* line;
        int32_t mb;
    } cases[] = {
        {"UndoMemoryMB=1024", 1024},  {"UndoMemoryMB= 64 ", 64},          {"UndoMemoryMB=1", 16},
        {"UndoMemoryMB=-5", 16},      {"UndoMemoryMB=99999999999", 65536}, {"UndoMemoryMB=abc", 512},
        {"UndoMemoryMB=2.5", 512},    {"UndoMemoryMB=", 512},
    };
    // A number too large for 32 bits still counts as a number and gives the upper limit, 65536,
    // while 2.5 is not a whole number and gives the default.
    for (const auto& c : cases) {
        TPreferenceData p;
        const QStringList sl{"[prefs]", c.line};
        ASSERT_TRUE(p.LoadFromSL(&sl));
        EXPECT_EQ(p.UndoMemoryMB, c.mb) << c.line;
        // Widened before the shift, because 65536 << 20 is 2^36 and does not fit in 32 bits; 64
        // gives 67108864 bytes.
        EXPECT_EQ(p.UndoBudgetBytes(), int64_t(c.mb) << 20) << c.line;
    }
    TPreferenceData p;
    p.UndoMemoryMB = 2048;
    const QStringList saved = p.SaveToSL();
    TPreferenceData q;
    ASSERT_TRUE(q.LoadFromSL(&saved));
    EXPECT_EQ(q.UndoMemoryMB, 2048);
}

TEST(EditorPreferences, LoadKeepsTheMatFlagAndRefusesWhatIsNotThere)
{
    TPreferenceData p;
    p.DefUseMat = true;
    p.DefNudge = 3;
    const QStringList header{"[prefs]"};
    // A section without keys is a successful load. It resets DefNudge but leaves DefUseMat as it
    // was.
    EXPECT_TRUE(p.LoadFromSL(&header));
    EXPECT_TRUE(p.DefUseMat);
    EXPECT_TRUE(SameBits(p.DefNudge, 6.35f));
    // Set off the default again, to show that the failed loads below do not touch the fields.
    p.DefNudge = 3;
    EXPECT_FALSE(p.LoadFromSL(nullptr));
    EXPECT_FALSE(p.LoadFromFile("/nonexistent/KVRPreferences.ini"));
    EXPECT_EQ(p.DefNudge, 3);
    EXPECT_FALSE(p.SaveToFile(QString()));
    QTemporaryDir dir;
    // The save does not create missing folders.
    EXPECT_FALSE(p.SaveToFile(dir.filePath("missing/sub/KVRPreferences.ini")));
}
