// Recent files: random lists survive a save and a reload, and stored dates are wall-clock day
// numbers whatever the time zone.
#include "controls/menu/RecentFileUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>
#include <time.h>

namespace {

QString RandomText(std::mt19937& rng, int len)
{
    // Letters, spaces, an equals sign, umlauts and a non-Latin letter: all legal in file names.
    static const QString pool = QStringLiteral("abcXYZ 09_-.=äöüß日");
    QString s;
    for (int i = 0; i < len; ++i)
        s += pool[int(rng() % uint32_t(pool.size()))];
    return s;
}

// Sets the process time zone for one test and puts the old one back.
class TZoneGuard {
public:
    explicit TZoneGuard(const char* tz) : FOld(qgetenv("TZ")), FHad(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~TZoneGuard()
    {
        if (FHad)
            qputenv("TZ", FOld);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray FOld;
    bool FHad;
};

} // namespace

TEST(RecentFilesRoundTrip, RandomListsComeBackItemByItem)
{
    std::mt19937 rng(113);
    for (int round = 0; round < 20; ++round) {
        QTemporaryDir dir;
        TMruList list(dir.filePath("RecentFiles"));
        const int n = 1 + int(rng() % 12);
        for (int i = 0; i < n; ++i) {
            auto it = MakeRef<TMruItem>();
            it->JobFilename =
                dir.filePath(QStringLiteral("%1 %2.kvr").arg(RandomText(rng, 1 + int(rng() % 10))).arg(i));
            it->FileDate = rng() % 4 == 0 ? 0 : 30000 + std::uniform_real_distribution<double>(0, 20000)(rng);
            it->JobName = rng() % 4 == 0 ? QString() : RandomText(rng, int(rng() % 12));
            it->PrevFilename = rng() % 3 == 0 ? QString() : list.ThumbsDir() + QLatin1Char('/') + RandomText(rng, 5);
            list.AddMru(it.Detach(), false);
        }
        list.SaveList();
        TMruList back(dir.filePath("RecentFiles"));
        back.ReloadList(false);
        ASSERT_EQ(back.Count(), list.Count()) << round;
        for (int i = 0; i < list.Count(); ++i) {
            const TMruItem* a = list.GetItem(i);
            const TMruItem* b = back.GetItem(i);
            EXPECT_EQ(a->JobFilename, b->JobFilename) << round;
            EXPECT_EQ(a->JobName, b->JobName) << round;
            EXPECT_EQ(a->PrevFilename, b->PrevFilename) << round;
            // Written with 15 significant digits: 1e-9 of a day number near 50000 is 4 µs.
            EXPECT_NEAR(a->FileDate, b->FileDate, 1e-9 * 50000) << round;
        }
    }
}

TEST(RecentFilesRoundTrip, DayNumbersAreWallClockInAnyTimeZone)
{
    // Central European time with summer time, as a POSIX rule (needs no zone database).
    TZoneGuard tz("CET-1CEST,M3.5.0,M10.5.0/3");
    // 2026-07-01 is day 46204 since 1899-12-30; noon is half a day on.
    const QDateTime noon(QDate(2026, 7, 1), QTime(12, 0));
    EXPECT_DOUBLE_EQ(TMruList::DateTimeToDays(noon), 46204.5);
    EXPECT_EQ(TMruList::DaysToDateTime(46204.5), noon);
    const QDateTime winter(QDate(2026, 1, 15), QTime(6, 0));
    EXPECT_DOUBLE_EQ(TMruList::DateTimeToDays(winter), 46037.25);
    EXPECT_EQ(TMruList::DaysToDateTime(46037.25), winter);
}
