#pragma once
// Counters of the ordering's work, read through TSiteList's static members: per thread, but for
// the bands solved on helper threads (one count for the process).
#include <atomic>
#include <cstdint>

namespace cutorder::detail {

// Change times of blocks of positions read by the reversal pass (see TSiteList::ChangeTimesRead).
inline uint64_t& ChangeTimesReadCount()
{
    static thread_local uint64_t reads = 0;
    return reads;
}

// Tree nodes looked at by the weighted searches (see TSiteList::IndexNodesVisited).
inline uint64_t& NodesVisitedCount()
{
    static thread_local uint64_t nodes = 0;
    return nodes;
}

// Tree nodes whose weights were gathered again (see TSiteList::IndexNodesGathered).
inline uint64_t& NodesGatheredCount()
{
    static thread_local uint64_t nodes = 0;
    return nodes;
}

// Entries the chains' nearest-node searches offered, and the sites they measured for them (see
// TSiteList::IndexEntriesOffered and SitesMeasured).
inline uint64_t& EntriesOfferedCount()
{
    static thread_local uint64_t entries = 0;
    return entries;
}

inline uint64_t& SitesMeasuredCount()
{
    static thread_local uint64_t sites = 0;
    return sites;
}

// Slots of the equal-key tables looked at (see GroupAlike).
inline uint64_t& AlikeSlotsCount()
{
    static thread_local uint64_t looked = 0;
    return looked;
}

// Work of the inside-first push (see TSiteList::ContainerPushSteps).
inline uint64_t& PushStepsCount()
{
    static thread_local uint64_t steps = 0;
    return steps;
}

// Bands the sweep solved on helper threads in this process so far.
inline std::atomic<uint64_t>& BandsOnHelperThreadsCount()
{
    static std::atomic<uint64_t> bands{0};
    return bands;
}

} // namespace cutorder::detail
