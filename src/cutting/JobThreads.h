#pragma once
// How many threads a large cut job is worked on: one a core the process may run on, at most
// kMostJobThreads, fewer where other work keeps those cores busy (beside a build on two cores,
// a job took longer on two threads than on one).
#include <cstdint>
#include <optional>
#include <string_view>

inline constexpr int32_t kMostJobThreads = 8;

// The threads for a job on `Cores` cores while about `Busy` other threads are runnable on them:
// the cores left over, rounded to the nearest, at least 1 and at most min(Cores, kMostJobThreads).
int32_t JobThreadsBeside(int32_t Cores, double Busy);

// What /proc/loadavg says ("0.52 0.61 0.70 3/412 12345"): the load over the last minute and the
// threads runnable now, this one among them; nothing for a text that is not of that form.
struct TLoadReading {
    double LastMinute = 0;
    int32_t RunnableNow = 0;
};
std::optional<TLoadReading> ParseLoadAverage(std::string_view Text);

// The other threads busy on `Cores` of the machine's `Online` cores: the larger of the minute's
// load and the threads runnable now (less this one), as a share of the cores the process may use
// (taken to be spread evenly over the machine's cores).
double BusyOnCores(const TLoadReading& Load, int32_t Cores, int32_t Online);

// The count for this machine now: CORVANE_CUT_THREADS (a whole number from 1) where set, else
// JobThreadsBeside of the cores the process may run on and BusyOnCores of /proc/loadavg (no
// reading: those cores taken to be idle).
int32_t JobThreadsNow();
