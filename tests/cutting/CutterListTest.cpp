/*
 * Pins down how a TCutterList is written to text lines, read back, described and edited. A save
 * gives a count line, an activeIndex line and one line of JSON per cutter; a load takes over the
 * whole list or leaves the old one as it was. The active index then decides which cutter the
 * description, type ID and port come from. The user locale and the word list are shared between
 * tests, so the tests that set them put them back at their end.
 */
#include "cutting/KestoCuttersClass.h"
#include "cutting/TCPDeviceClass.h"
#include "foundation/text/TransWordList.h"
#include "foundation/text/UserLocale.h"
#include <gtest/gtest.h>

namespace {

// 609.599975585938 is the float 609.6 with 15 significant digits. Slashes are escaped in the file,
// and the exact comparison depends on it.
const QString KShopLine =
    QStringLiteral("cutter_0={\"isTalvo\":false,\"maxWidth\":609.599975585938,\"userAlias\":\"Shop\","
                   "\"portID\":\"<porttype>TCP<\\/porttype><host>192.168.0.7<\\/host><portno>8080<\\/portno>\","
                   "\"resStr\":\"\",\"flag\":0}");

// Gives five lines: count, activeIndex, then cutters 0 to 2. The tests change them by position, so
// index 3 is cutter B.
QStringList ThreeCutters()
{
    TCutterList l;
    l.AddNewCutter(true, "A");
    l.AddNewCutter(false, "B");
    l.AddNewCutter(true, "C");
    l.SetActiveCutterIndex(1);
    return l.SaveToStringList();
}

} // namespace

TEST(CutterList, SavesTheFileTextExactlyUnderAnyLocale)
{
    const QLocale saved = UserLocale();
    for (const QLocale& loc :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
        SetUserLocale(loc);
        TCutterList l;
        EXPECT_EQ(l.AddDefaultCutterIfMissing(false, EncodeTcpPortID("192.168.0.7", 8080)), 0);
        l.GetCutter(0)->SetUserAlias("Shop");
        const QStringList sl = l.SaveToStringList();
        EXPECT_EQ(sl, QStringList({"count=1", "activeIndex=0", KShopLine})) << sl.join("\n").toStdString();

        TCutterList back;
        ASSERT_TRUE(back.LoadFromStringList(sl));
        ASSERT_EQ(back.Count(), 1);
        EXPECT_EQ(back.ActiveCutterIndex(), 0);
        const TKestoCutter* c = back.ActiveCutter();
        EXPECT_FALSE(c->IsTalvo());
        EXPECT_EQ(c->MaxWidth(), 609.6f);
        EXPECT_EQ(c->UserAlias(), "Shop");
        EXPECT_EQ(c->PortID(), EncodeTcpPortID("192.168.0.7", 8080));
        EXPECT_EQ(back.GetCurrentCutterDesc(), "MERIXA (WIFI on 192.168.0.7) - Shop");
    }
    SetUserLocale(saved);
}

TEST(CutterList, TextsSurviveEscapingAndTheFileStaysSevenBit)
{
    TCutterList l;
    l.AddNewCutter(true, QString::fromUtf8("Café \"Nord\" / 東京\t\\"));
    l.GetCutter(0)->SetPortID(
        "<porttype>USB</porttype><vid>0483</vid><pid>5750</pid><portname>\\\\?\\USB#VID_0483&PID_5750#S1#</portname>");
    // Character 1 has no short JSON escape and must come out as a four-digit code, while the other
    // four have one each.
    l.GetCutter(0)->SetResStr(QString(QChar(1)) + "\b\f\r\n");
    l.GetCutter(0)->SetFlag(-7);
    const QStringList sl = l.SaveToStringList();
    for (const QString& line : sl)
        for (QChar ch : line)
            EXPECT_LT(ch.unicode(), 128) << line.toStdString();
    EXPECT_TRUE(sl[2].contains(QLatin1String("\"isTalvo\":true,\"maxWidth\":600,")));
    EXPECT_TRUE(sl[2].contains(QLatin1String("Caf\\u00E9 \\\"Nord\\\" \\/ \\u6771\\u4EAC\\t\\\\")));
    EXPECT_TRUE(sl[2].contains(QLatin1String("<porttype>USB<\\/porttype>")));
    // Each backslash doubles in C++ and again in JSON: the first eight here are four in the file
    // and two in the port name.
    EXPECT_TRUE(sl[2].contains(QLatin1String("<portname>\\\\\\\\?\\\\USB#")));
    EXPECT_TRUE(sl[2].contains(QLatin1String("\"resStr\":\"\\u0001\\b\\f\\r\\n\",\"flag\":-7}")));

    TCutterList back;
    ASSERT_TRUE(back.LoadFromStringList(sl));
    const TKestoCutter* a = l.GetCutter(0);
    const TKestoCutter* b = back.GetCutter(0);
    EXPECT_EQ(b->UserAlias(), a->UserAlias());
    EXPECT_EQ(b->PortID(), a->PortID());
    EXPECT_EQ(b->ResStr(), a->ResStr());
    EXPECT_EQ(b->Flag(), -7);
    EXPECT_EQ(back.ActiveCutterIndex(), 0) << "-1 was saved: the last cutter becomes active";
}

TEST(CutterList, ADamagedFileKeepsTheOldList)
{
    const QStringList good = ThreeCutters();
    struct Case {
        const char* what;
        QStringList lines;
    };
    QStringList missing = good;
    missing.removeLast();
    QStringList unreadable = good;
    // The first cutter's line stays good, so a loader that stored cutters while still reading
    // would be caught.
    unreadable[3] = "cutter_1={\"isTalvo\":false,";
    QStringList wrongType = good;
    wrongType[3].replace("\"flag\":0", "\"flag\":\"0\"");
    QStringList fraction = good;
    fraction[3].replace("\"flag\":0", "\"flag\":0.5");
    QStringList notObject = good;
    notObject[3] = "cutter_1=[1,2]";
    QStringList emptyLine = good;
    emptyLine[3] = "cutter_1=";
    const Case cases[] = {
        {"no lines", {}},
        {"count 0", {"count=0"}},
        {"count 100", {"count=100"}},
        {"count not a number", {"count=three"}},
        {"a cutter line missing", missing},
        {"a cut-short JSON line", unreadable},
        {"a value of the wrong type", wrongType},
        {"a fractional flag", fraction},
        {"not an object", notObject},
        {"an empty cutter line", emptyLine},
    };
    // The old cutter's alias differs from those in the file, so it shows that nothing was
    // replaced.
    for (const Case& c : cases) {
        TCutterList l;
        l.AddNewCutter(false, "Old");
        l.SetActiveCutterIndex(0);
        EXPECT_FALSE(l.LoadFromStringList(c.lines)) << c.what;
        ASSERT_EQ(l.Count(), 1) << c.what;
        EXPECT_EQ(l.GetCutter(0)->UserAlias(), "Old") << c.what;
        EXPECT_EQ(l.ActiveCutterIndex(), 0) << c.what;
    }
}

TEST(CutterList, NamesAreFoundWithoutCaseAndTheFirstLineCounts)
{
    QStringList sl = ThreeCutters();
    // The lines end up as COUNT=2, Count=3, cutters 0 to 2 and a second cutter_0. The first count
    // wins, so cutter_2 is left out, and alias A shows that the first cutter_0 was taken.
    sl[0] = "COUNT=2";
    sl.insert(1, "Count=3");
    sl.removeAt(2); // no activeIndex
    sl << "cutter_0={\"isTalvo\":false}";
    TCutterList l;
    ASSERT_TRUE(l.LoadFromStringList(sl));
    EXPECT_EQ(l.Count(), 2);
    EXPECT_EQ(l.ActiveCutterIndex(), 1) << "without activeIndex the last cutter is active";
    EXPECT_EQ(l.GetCutter(0)->UserAlias(), "A");

    // Keys without regard to case; missing keys keep their start values; others are ignored.
    const auto c = TKestoCutter::LoadFromString("{\"ISTALVO\":true,\"UserAlias\":\"x\",\"extra\":[1]}");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->IsTalvo());
    EXPECT_EQ(c->UserAlias(), "x");
    EXPECT_EQ(c->MaxWidth(), 0.0f);
    EXPECT_TRUE(c->PortID().isEmpty());
    EXPECT_EQ(TKestoCutter::LoadFromString(""), nullptr);
    // U+6771 does not fit in one byte, and the whole cutter is refused rather than loaded without
    // its port.
    EXPECT_EQ(TKestoCutter::LoadFromString("{\"portID\":\"\\u6771\"}"), nullptr) << "a port is single-byte text";
    EXPECT_EQ(TKestoCutter::LoadFromString("{\"maxWidth\":1e300}"), nullptr) << "beyond a single";
}

TEST(CutterList, ActiveIndexOutsideTheListMeansNoActiveCutter)
{
    QStringList sl = ThreeCutters();
    // 7 is kept as read, though the list holds only 0 to 2. Callers of ActiveCutter must therefore
    // expect a null pointer even when the list has cutters.
    sl[1] = "activeIndex=7";
    TCutterList l;
    ASSERT_TRUE(l.LoadFromStringList(sl));
    EXPECT_EQ(l.ActiveCutterIndex(), 7);
    EXPECT_EQ(l.ActiveCutter(), nullptr);
    EXPECT_EQ(l.GetCurrentCutterDesc(), "No Cutter Selected.");
    EXPECT_EQ(l.GetCurrentCutterTypeID(), 0);
    EXPECT_TRUE(l.GetCurrentPortID().isEmpty());
    EXPECT_EQ(l.GetCutter(-1), nullptr);
    EXPECT_EQ(l.GetCutter(3), nullptr);
}

TEST(CutterList, DescriptionsNameModelConnectionAndAlias)
{
    TCutterList l;
    l.AddNewCutter(true, "Shop cutter");
    l.SetActiveCutterIndex(0);
    TKestoCutter* c = l.ActiveCutter();
    EXPECT_EQ(l.GetCurrentCutterDesc(), "TALVO (No connection set) - Shop cutter");
    EXPECT_EQ(l.GetCurrentCutterTypeID(), 2);
    // The port type is enough for the word USB; no pid or port name is needed.
    c->SetPortID("<porttype>USB</porttype><vid>0483</vid>");
    EXPECT_EQ(l.GetCurrentCutterDesc(), "TALVO (USB) - Shop cutter");
    // A port that is set but of no known kind drops the bracketed part, unlike an empty one, which
    // says that no connection is set.
    c->SetPortID("x");
    c->SetUserAlias("");
    EXPECT_EQ(l.GetCurrentCutterDesc(), "TALVO");
    c->SetIsTalvo(false);
    c->SetPortID(EncodeTcpPortID("10.1.2.3", 8080));
    EXPECT_EQ(l.GetCurrentCutterDesc(), "MERIXA (WIFI on 10.1.2.3)");
    EXPECT_EQ(l.GetWifiHost(), "10.1.2.3");
    EXPECT_EQ(l.GetCurrentCutterTypeID(), 1);
}

// The description's words are in the chosen language (the send question and the cutter list's
// title show it); the models' names stay.
TEST(CutterList, DescriptionWordsFollowTheChosenLanguage)
{
    // Each R= entry is the English key and the L= entry after it the translation. The closing
    // period is not part of the key, and [host] is filled in with the address.
    auto words = std::make_unique<TTransWordList>();
    words->LoadFromSL({"R=No Cutter Selected", "L=Geen snijplotter geselecteerd", "R=No connection set",
                       "L=Geen verbinding ingesteld", "R=WIFI on [host]", "L=wifi op [host]"});
    SetTransWordList(std::move(words));
    TCutterList l;
    const QString none = l.GetCurrentCutterDesc();
    l.AddNewCutter(true, "Shop cutter");
    l.SetActiveCutterIndex(0);
    const QString unset = l.GetCurrentCutterDesc();
    l.ActiveCutter()->SetPortID(EncodeTcpPortID("10.1.2.3", 8080));
    const QString wifi = l.GetCurrentCutterDesc();
    // The texts are fetched by now, so the word list goes before the checks and later tests see
    // the untranslated words.
    SetTransWordList(nullptr);
    EXPECT_EQ(none, "Geen snijplotter geselecteerd.");
    EXPECT_EQ(unset, "TALVO (Geen verbinding ingesteld) - Shop cutter");
    EXPECT_EQ(wifi, "TALVO (wifi op 10.1.2.3) - Shop cutter");
}

TEST(CutterList, AddingRemovingAndDefaultAliases)
{
    TCutterList l;
    EXPECT_EQ(l.AddDefaultCutterIfMissing(true, "p1"), 0);
    EXPECT_EQ(l.ActiveCutterIndex(), 0) << "the first default cutter becomes active";
    EXPECT_EQ(l.GetCutter(0)->MaxWidth(), 600.0f);
    EXPECT_EQ(l.AddDefaultCutterIfMissing(false, "p2"), 1);
    EXPECT_EQ(l.GetCutter(1)->MaxWidth(), 609.6f);
    EXPECT_EQ(l.AddDefaultCutterIfMissing(false, "p3"), 1) << "a Merixa is there already";
    EXPECT_EQ(l.Count(), 2);
    EXPECT_EQ(l.ActiveCutterIndex(), 0);

    EXPECT_EQ(l.AddNewCutter(true, ""), 2);
    EXPECT_EQ(l.GetCutter(2)->UserAlias(), "Cutter 1");
    l.GetCutter(0)->SetUserAlias("Cutter 3");
    // The lowest free number is taken, not the count plus one: Cutter 1 and Cutter 3 exist, so 2
    // comes next.
    EXPECT_EQ(l.GetDefaultAlias(), "Cutter 2");
    EXPECT_TRUE(l.UserNameExists("Cutter 3"));
    // Aliases are compared with case, unlike the names in the file.
    EXPECT_FALSE(l.UserNameExists("cutter 3"));

    l.SetActiveCutterIndex(2);
    // Removing index 0 moves the active cutter from 2 to 1, and the active index has to move with
    // it.
    l.RemoveCutter(0);
    EXPECT_EQ(l.ActiveCutterIndex(), 1) << "follows the active cutter";
    l.RemoveCutter(5);
    EXPECT_EQ(l.Count(), 2);
    // Leaves only the Merixa, at index 0, which the two searches below confirm.
    l.RemoveCutter(1);
    EXPECT_EQ(l.ActiveCutterIndex(), -1) << "the active one was removed";
    EXPECT_EQ(l.FindExistingCutterType(false), 0);
    EXPECT_EQ(l.FindExistingCutterType(true), -1);
}
