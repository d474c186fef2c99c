// Hostile input to the platform readers: numbers that do not fit a float, and files made to
// cost quadratic time.
#include "platform/IniFile.h"
#include "platform/PathData.h"
#include <gtest/gtest.h>
#include <cmath>

TEST(PathDataHostile, CoordinatesThatOverflowFloatAreRefused)
{
    struct Case {
        const char* text;
        int keptEntries; // what was parsed before the fault stays
    };
    const Case cases[] = {
        {"M0,1e39 L1,1", 0},              // a double that is infinite as float
        {"M0,0 L1,1 L5e38,0", 2},         // the faulty command is taken back
        {"M0,3e38 l0,3e38", 1},           // a relative line that leaves the float range
        {"M0,0 C1,1 2,2 -4e38,3", 1},     // no half-written cubic
        {"M0,0 Q0,3e38 0,-3e38 T0,0", 4}, // a reflected control point out of range
    };
    for (const Case& c : cases) {
        TPathData p;
        EXPECT_FALSE(p.FromSvg(QString::fromLatin1(c.text))) << c.text;
        EXPECT_EQ(p.Count(), c.keptEntries) << c.text;
        for (const TPathPoint& e : p.Entries())
            EXPECT_TRUE(std::isfinite(e.Point.X) && std::isfinite(e.Point.Y)) << c.text;
    }
    TPathData big;
    EXPECT_TRUE(big.FromSvg("M0,3.4e38 L-3.4e38,0")); // the largest floats still read
}

TEST(IniFileHostile, NumbersThatAreNotFiniteGiveTheDefault)
{
    TMemIniFile ini;
    ini.SetText("[S]\na=inf\nb=-INF\nc=nan\nd=1e400\ne=2,5\n");
    for (const char* key : {"a", "b", "c", "d"})
        EXPECT_EQ(ini.ReadFloat("S", key, 7.5), 7.5) << key;
    EXPECT_EQ(ini.ReadFloat("S", "e", 7.5), 2.5);
}

TEST(IniFileHostile, ManySectionsLoadInLinearTime)
{
    // 100k sections: a lookup that scans every section takes minutes (the test's own time-out), the
    // index well under a second.
    QString text;
    const int n = 100000;
    text.reserve(n * 24);
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("[Section%1]\nkey=%1\n").arg(i);
    text += QStringLiteral("[SECTION7]\nother=1\n"); // the same section again, another case
    TMemIniFile ini;
    ini.SetText(text);
    EXPECT_EQ(ini.ReadSections().size(), n);
    EXPECT_EQ(ini.ReadString("section99999", "KEY"), "99999");
    EXPECT_EQ(ini.ReadString("Section7", "other"), "1");
}

TEST(IniFileHostile, LookupFollowsErasedAndAddedSections)
{
    TMemIniFile ini;
    ini.SetText("[A]\nx=1\n[B]\nx=2\n[C]\nx=3\n");
    ini.EraseSection("b");
    EXPECT_FALSE(ini.SectionExists("B"));
    EXPECT_EQ(ini.ReadString("c", "x"), "3");
    ini.WriteString("b", "x", "4");
    EXPECT_EQ(ini.ReadSections(), QStringList({"A", "C", "b"}));
    EXPECT_EQ(ini.ReadString("B", "x"), "4");
    ini.Clear();
    EXPECT_FALSE(ini.SectionExists("A"));
    ini.WriteString("A", "y", "5");
    EXPECT_EQ(ini.ReadSections(), QStringList({"A"}));
}
