// The heap on transparent huge pages: the setting added to what the environment holds, and the
// program started again once with it.
#include "platform/HugePageHeap.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#if defined(__linux__)
#include <sys/wait.h>
#include <unistd.h>
#endif

TEST(HugePageHeap, SettingIsAddedOnlyWhereItChangesSomething)
{
    const char* offered = "always [madvise] never\n";
    struct Case {
        const char* current;
        const char* thp;
        const char* optOut;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, offered, nullptr, "glibc.malloc.hugetlb=1"},
        {"", offered, nullptr, "glibc.malloc.hugetlb=1"},
        {nullptr, "[always] madvise never", "1", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.check=3", offered, nullptr, "glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlbx=5", offered, nullptr, "glibc.malloc.hugetlbx=5:glibc.malloc.hugetlb=1"},
        // the user's own value stays
        {"glibc.malloc.hugetlb=0", offered, nullptr, ""},
        {"glibc.malloc.check=3:glibc.malloc.hugetlb=2", offered, nullptr, ""},
        // no huge pages on offer
        {nullptr, "always madvise [never]", nullptr, ""},
        {nullptr, nullptr, nullptr, ""},
        {nullptr, "", nullptr, ""},
        // switched off
        {nullptr, offered, "0", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TunablesWithHugePageHeap(c.current, c.thp, c.optOut), c.expected)
            << (c.current ? c.current : "(none)") << " / " << (c.thp ? c.thp : "(none)") << " / "
            << (c.optOut ? c.optOut : "(none)");
}

#if defined(__linux__) && defined(__GLIBC__)
namespace {
bool HugePagesOffered()
{
    std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
    const std::string thp = f ? std::string(std::istreambuf_iterator<char>(f), {}) : std::string();
    return !TunablesWithHugePageHeap(nullptr, f ? thp.c_str() : nullptr, nullptr).empty();
}
} // namespace

// Run in a child: this test program starts itself again through RestartWithHugePageHeap, and the
// started one (told by CORVANE_TEST_HPH_PROBE) calls it again, as main would, then writes what it sees.
TEST(HugePageHeap, ProgramStartsAgainOnceWithTheSetting)
{
    if (const char* probe = std::getenv("CORVANE_TEST_HPH_PROBE")) {
        char* argv[] = {const_cast<char*>("again"), nullptr};
        RestartWithHugePageHeap(argv);
        const char* t = std::getenv("GLIBC_TUNABLES");
        std::string comm;
        std::getline(std::ifstream("/proc/self/comm"), comm);
        std::ofstream(probe) << (t ? t : "(none)") << '\n'
                             << (std::getenv("CORVANE_HUGE_PAGES_TRIED") ? "tried set" : "tried unset") << '\n'
                             << comm << '\n';
        return;
    }
    if (!HugePagesOffered())
        GTEST_SKIP() << "the system offers no transparent huge pages";
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const std::string probe = testing::TempDir() + "hph-probe-" + std::to_string(getpid());
    std::remove(probe.c_str());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("CORVANE_TEST_HPH_PROBE", probe.c_str(), 1);
        setenv("GLIBC_TUNABLES", "glibc.malloc.check=0", 1);
        unsetenv("CORVANE_HUGE_PAGES");
        unsetenv("CORVANE_HUGE_PAGES_TRIED");
        char filter[] = "--gtest_filter=HugePageHeap.ProgramStartsAgainOnceWithTheSetting";
        char* argv[] = {self, filter, nullptr};
        RestartWithHugePageHeap(argv);
        _exit(77); // under valgrind or a sanitizer it does not restart
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "another allocator: no restart";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(probe);
    std::string tunables, tried, comm;
    std::getline(in, tunables);
    std::getline(in, tried);
    std::getline(in, comm);
    EXPECT_EQ(tunables, "glibc.malloc.check=0:glibc.malloc.hugetlb=1");
    EXPECT_EQ(tried, "tried unset");
    // The started program keeps its file's name (the kernel keeps 15 characters of it).
    const std::string file = std::string(self).substr(std::string(self).rfind('/') + 1);
    EXPECT_EQ(comm, file.substr(0, 15));
    std::remove(probe.c_str());
}
#endif
