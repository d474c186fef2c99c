#include "platform/HugePageHeap.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#if defined(__linux__)
#include <unistd.h>
#endif
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

namespace {
constexpr const char* KHugeTlb = "glibc.malloc.hugetlb";

bool UnderOtherAllocator()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return true;
#endif
#endif
#if defined(RUNNING_ON_VALGRIND)
    // valgrind replaces malloc, and a program started again would run outside it.
    if (RUNNING_ON_VALGRIND)
        return true;
#endif
    return false;
}
} // namespace

std::string TunablesWithHugePageHeap(const char* Current, const char* ThpEnabled, const char* OptOut)
{
    if (OptOut && std::strcmp(OptOut, "0") == 0)
        return {};
    if (!ThpEnabled || !std::strchr(ThpEnabled, '[') || std::strstr(ThpEnabled, "[never]"))
        return {};
    const std::string current = Current ? Current : "";
    // Entries are "name=value" joined by ':'; the setting counts only as a whole name.
    for (size_t at = 0; at <= current.size();) {
        const size_t end = std::min(current.find(':', at), current.size());
        const std::string entry = current.substr(at, end - at);
        if (entry.compare(0, std::strlen(KHugeTlb), KHugeTlb) == 0 &&
            (entry.size() == std::strlen(KHugeTlb) || entry[std::strlen(KHugeTlb)] == '='))
            return {};
        at = end + 1;
    }
    std::string setting = current;
    if (!setting.empty())
        setting += ':';
    setting += KHugeTlb;
    setting += "=1";
    return setting;
}

void RestartWithHugePageHeap(char** Argv)
{
#if defined(__linux__) && defined(__GLIBC__)
    // Set only between this program and its start again; the programs it starts never see it.
    const bool tried = std::getenv("CORVANE_HUGE_PAGES_TRIED") != nullptr;
    if (tried)
        unsetenv("CORVANE_HUGE_PAGES_TRIED");
    if (!Argv || !Argv[0] || UnderOtherAllocator())
        return;
    std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
    const std::string thp = f ? std::string(std::istreambuf_iterator<char>(f), {}) : std::string();
    const char* before = std::getenv("GLIBC_TUNABLES");
    const std::string kept = before ? before : "";
    const std::string tunables =
        TunablesWithHugePageHeap(before, f ? thp.c_str() : nullptr, std::getenv("CORVANE_HUGE_PAGES"));
    // Should glibc have dropped the setting (as for a program that raised its rights), the restarted
    // program does not start itself yet again.
    if (tunables.empty() || tried)
        return;
    setenv("CORVANE_HUGE_PAGES_TRIED", "1", 1);
    setenv("GLIBC_TUNABLES", tunables.c_str(), 1);
    // Started by its own file's name, so that the process keeps its name (the kernel names it after
    // the file started: "/proc/self/exe" would make it "exe" for ps, pkill and task managers).
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    const bool named = n > 0 && !std::string_view(self, size_t(n)).ends_with(" (deleted)");
    execv(named ? self : "/proc/self/exe", Argv);
    // Not started: go on as before.
    unsetenv("CORVANE_HUGE_PAGES_TRIED");
    if (before)
        setenv("GLIBC_TUNABLES", kept.c_str(), 1);
    else
        unsetenv("GLIBC_TUNABLES");
#else
    (void)Argv;
#endif
}
