#include "cutting/JobThreads.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

// A quiet machine gives a job a thread a core (at most eight); other runnable threads take cores
// away, down to the calling thread alone.
TEST(JobThreads, TheCoresLeftOverByOtherWorkAreTheJobsThreads)
{
    struct Case {
        int32_t cores;
        double busy;
        int32_t threads;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {2, 0.0, 2},   {2, 0.4, 2},  {2, 0.6, 1},  {2, 1.0, 1},  {2, 4.0, 1}, // two cores beside a build
        {4, 1.0, 3},   {4, 1.6, 2},  {4, 2.5, 2},  {4, 3.6, 1},  {4, 40, 1},
        {8, 0.0, 8},   {8, 2.0, 6},  {8, 7.0, 1},  {8, 31.7, 1},
        {16, 0.0, 8},  {16, 7.0, 8}, {16, 9.0, 7}, {64, 50, 8}, // never more than eight
        {1, 0.0, 1},   {0, 0.0, 1},  {-3, 0.0, 1}, // no cores known: the calling thread
        {8, -1.0, 8},  {8, nan, 8},  {8, std::numeric_limits<double>::infinity(), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JobThreadsBeside(c.cores, c.busy), c.threads) << c.cores << " cores, " << c.busy << " busy";
}

TEST(JobThreads, TheLoadAverageIsReadFromItsText)
{
    struct Case {
        const char* text;
        bool read;
        double minute;
        int32_t now;
    };
    const Case cases[] = {
        {"0.52 0.61 0.70 3/412 12345\n", true, 0.52, 3},
        {"31.65 15.16 7.33 34/380 14360", true, 31.65, 34},
        {"0.00 0.00 0.00 1/80 1", true, 0.0, 1},
        {"", false, 0, 0},
        {"0.52 0.61", false, 0, 0},
        {"0.52 0.61 0.70 3", false, 0, 0},   // no '/'
        {"x 0.61 0.70 3/412 1", false, 0, 0},
        {"-1 0.61 0.70 3/412 1", false, 0, 0},
        {"0.52 0.61 0.70 -3/412 1", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = ParseLoadAverage(c.text);
        ASSERT_EQ(r.has_value(), c.read);
        if (r) {
            EXPECT_DOUBLE_EQ(r->LastMinute, c.minute);
            EXPECT_EQ(r->RunnableNow, c.now);
        }
    }
}

// The busier of the minute's load and the threads runnable now (the reader left out), as a share
// of the cores the process may run on.
TEST(JobThreads, TheBusyThreadsAreThoseOnTheProcesssCores)
{
    struct Case {
        double minute;
        int32_t now, cores, online;
        double busy;
    };
    const Case cases[] = {
        {0.2, 1, 8, 8, 0.2},  {0.2, 5, 8, 8, 4.0}, // a build just started: the threads now
        {6.0, 1, 8, 8, 6.0},                      // a build just paused: the minute's load
        {4.0, 5, 2, 2, 4.0},  {8.0, 9, 2, 8, 2.0}, // two cores of eight: a quarter of the load
        {0.0, 0, 8, 8, 0.0},  {3.0, 1, 0, 8, 3.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(BusyOnCores({c.minute, c.now}, c.cores, c.online), c.busy)
            << c.minute << " " << c.now << " " << c.cores << "/" << c.online;
}

// CORVANE_CUT_THREADS forces the count (a whole number from 1); anything else is left aside.
TEST(JobThreads, TheEnvironmentForcesTheCount)
{
    const char* had = std::getenv("CORVANE_CUT_THREADS");
    const std::string before = had ? had : "";
    struct Case {
        const char* value;
        int32_t threads; // 0: the machine's own count
    };
    const Case cases[] = {{"1", 1}, {"3", 3}, {"12", 12}, {"500", 64}, {"0", 0}, {"-2", 0}, {"2x", 0}, {"", 0}};
    for (const Case& c : cases) {
        setenv("CORVANE_CUT_THREADS", c.value, 1);
        const int32_t n = JobThreadsNow();
        if (c.threads > 0)
            EXPECT_EQ(n, c.threads) << '"' << c.value << '"';
        else {
            EXPECT_GE(n, 1) << '"' << c.value << '"';
            EXPECT_LE(n, kMostJobThreads) << '"' << c.value << '"';
        }
    }
    if (had)
        setenv("CORVANE_CUT_THREADS", before.c_str(), 1);
    else
        unsetenv("CORVANE_CUT_THREADS");
}
