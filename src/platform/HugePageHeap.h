#pragma once
// The C library's heap on transparent huge pages. A large import or open in a fresh process
// otherwise touches tens of thousands of new 4 KB pages, each a fault the kernel fills with zeros
// (100,000 small SVG paths: 27,000 faults), and the memory stays slower to walk afterwards; with
// 2 MB pages the same import takes a few hundred. glibc reads this setting only when the process
// starts, so the program starts itself once more with it set.
#include <string>

// The GLIBC_TUNABLES value with the huge-page heap added, or an empty string when nothing is to
// change: the setting is already there (the user's value is kept), the system offers no transparent
// huge pages (ThpEnabled, the text of /sys/kernel/mm/transparent_hugepage/enabled, is missing or
// marks "[never]") or OptOut ($CORVANE_HUGE_PAGES) is "0".
std::string TunablesWithHugePageHeap(const char* Current, const char* ThpEnabled, const char* OptOut);

// Starts this program again (the same process, arguments and environment, plus the setting) when
// TunablesWithHugePageHeap asks for it; returns when it did not (nothing to change, another allocator
// under sanitizers or valgrind, or the start failed, which is harmless: the heap keeps small pages).
// Call it first thing in main, before anything else has started.
void RestartWithHugePageHeap(char** Argv);
