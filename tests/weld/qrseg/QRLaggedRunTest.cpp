// The lagged run that lets the weld's sweep ask for segments before it intersects them: every item
// runs exactly once, in the order it was put, none before Lag later puts or Finish.
#include "weld/qrseg/QRSegPrefetch.h"
#include <gtest/gtest.h>
#include <functional>
#include <vector>

namespace {

using namespace qrseg;

TEST(QRLaggedRun, RunsEveryItemOnceInPutOrder)
{
    constexpr size_t Lag = 4;
    // Fewer puts than the lag, exactly the lag, one more, and several rounds of the ring.
    for (int count : {0, 1, 3, 4, 5, 8, 14}) {
        std::vector<int> ran;
        TLaggedRun<int, std::function<void(const int&)>, Lag> run([&ran](const int& v) { ran.push_back(v); });
        for (int k = 0; k < count; ++k) {
            run.Put(100 + k);
            // The work of item k - Lag is due once item k is put, not earlier.
            const size_t due = k + 1 > int(Lag) ? size_t(k + 1) - Lag : 0;
            ASSERT_EQ(ran.size(), due) << "count " << count << ", after put " << k;
        }
        run.Finish();
        std::vector<int> want;
        for (int k = 0; k < count; ++k)
            want.push_back(100 + k);
        EXPECT_EQ(ran, want) << "count " << count;
    }
}

TEST(QRLaggedRun, WorkThatThrowsStopsAtItsItem)
{
    // An item whose work throws leaves the later ones unrun, as running them in place would.
    std::vector<int> ran;
    TLaggedRun<int, std::function<void(const int&)>, 2> run([&ran](const int& v) {
        if (v == 3)
            throw std::runtime_error("bad item");
        ran.push_back(v);
    });
    EXPECT_THROW(
        {
            for (int k = 1; k <= 6; ++k)
                run.Put(k);
            run.Finish();
        },
        std::runtime_error);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

} // namespace
