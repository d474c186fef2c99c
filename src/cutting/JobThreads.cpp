/*
 * Works out a thread count from the cores the process may use and the load on them. JobThreadsNow
 * takes a forced count first; otherwise it passes the load text through ParseLoadAverage and
 * BusyOnCores to JobThreadsBeside. Where no reading can be had, busy stays 0 and the cores count
 * as idle.
 */
#include "cutting/JobThreads.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#if defined(__linux__)
#include <sched.h>
#include <unistd.h>
#endif

int32_t JobThreadsBeside(int32_t Cores, double Busy)
{
    const int32_t most = std::clamp(Cores, 1, kMostJobThreads);
    if (!(Busy > 0)) // also a reading that is not a number
        return most;
    // Adding 0.5 before floor rounds to nearest: 4 cores with 1.3 busy give floor(3.2), so 3
    // threads.
    const double left = std::floor(double(Cores) - Busy + 0.5);
    return left >= most ? most : std::max(1, int32_t(left));
}

std::optional<TLoadReading> ParseLoadAverage(std::string_view Text)
{
    // "<1 min> <5 min> <15 min> <runnable>/<threads> <last pid>"
    TLoadReading r;
    const char* p = Text.data();
    const char* const end = p + Text.size();
    auto skipSpaces = [&] {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
    };
    skipSpaces();
    const auto minute = std::from_chars(p, end, r.LastMinute);
    // from_chars also accepts "inf" and "nan", hence the finite check.
    if (minute.ec != std::errc() || !std::isfinite(r.LastMinute) || r.LastMinute < 0)
        return std::nullopt;
    p = minute.ptr;
    // These two must parse as numbers, but their values are dropped.
    for (int field = 0; field < 2; ++field) { // the 5 and 15 minute loads
        skipSpaces();
        double v = 0;
        const auto f = std::from_chars(p, end, v);
        if (f.ec != std::errc())
            return std::nullopt;
        p = f.ptr;
    }
    skipSpaces();
    // For "3/412" this reads 3 and stops at the slash, which must be there; the rest is not looked
    // at.
    const auto now = std::from_chars(p, end, r.RunnableNow);
    if (now.ec != std::errc() || r.RunnableNow < 0 || now.ptr == end || *now.ptr != '/')
        return std::nullopt;
    return r;
}

double BusyOnCores(const TLoadReading& Load, int32_t Cores, int32_t Online)
{
    const double busy = std::max(Load.LastMinute, double(Load.RunnableNow - 1));
    if (Cores <= 0 || Online <= Cores)
        return std::max(busy, 0.0);
    // A load of 6 with 4 of 8 cores usable counts as 6 * 4 / 8 = 3 busy threads.
    return std::max(busy, 0.0) * double(Cores) / double(Online);
}

namespace {

int32_t CoresOfProcess()
{
    int32_t cores = int32_t(std::thread::hardware_concurrency());
#if defined(__linux__)
    cpu_set_t set;
    // The affinity mask may allow fewer cores than the machine has. If the call fails, the
    // hardware count stands, and since that may be 0, the result is raised to 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cores = CPU_COUNT(&set);
#endif
    return std::max(cores, 1);
}

std::optional<int32_t> ForcedThreads()
{
    const char* v = std::getenv("CORVANE_CUT_THREADS");
    if (!v || !*v)
        return std::nullopt;
    int32_t n = 0;
    const char* end = v + std::strlen(v);
    const auto r = std::from_chars(v, end, n);
    // The whole text must be a number, so "4x" and "0" are ignored. The cap of 64 lets a forced
    // count exceed kMostJobThreads.
    if (r.ec != std::errc() || r.ptr != end || n < 1)
        return std::nullopt;
    return std::min(n, 64);
}

} // namespace

int32_t JobThreadsNow()
{
    if (const auto forced = ForcedThreads())
        return *forced;
    const int32_t cores = CoresOfProcess();
    double busy = 0;
#if defined(__linux__)
    if (FILE* f = std::fopen("/proc/loadavg", "re")) {
        char buf[128];
        const size_t n = std::fread(buf, 1, sizeof buf, f);
        std::fclose(f);
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        // The buffer has no terminator, so its length goes along. If sysconf gives no count, cores
        // stands in for it and the load is not scaled.
        if (const auto load = ParseLoadAverage(std::string_view(buf, n)))
            busy = BusyOnCores(*load, cores, online > 0 ? int32_t(std::min<long>(online, 1 << 20)) : cores);
    }
#endif
    return JobThreadsBeside(cores, busy);
}
