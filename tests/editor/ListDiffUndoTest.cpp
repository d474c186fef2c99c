// List-diff change records: removals, insertions and runs of the reordering, applied both ways.
#include "editor/view/ListDiffUndoStep.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// A letter as a comparable element.
class TChar : public TULData {
public:
    explicit TChar(char c) : C(c) {}
    std::unique_ptr<TULData> CloneData() const override { return std::make_unique<TChar>(C); }
    // Zero means equal; 'A' against 'C' gives -2. The cast requires that both lists hold nothing
    // but TChar.
    int32_t CompareData(const TULData& d) const override
    {
        return int32_t(C) - int32_t(static_cast<const TChar&>(d).C);
    }
    char C;
};

using TCharList = std::vector<std::unique_ptr<TChar>>;

TCharList ListDiffMake(const std::string& s)
{
    TCharList l;
    for (char c : s)
        l.push_back(std::make_unique<TChar>(c));
    return l;
}

// Borrowed pointers: the list has to outlive the result.
TULDataRefs Refs(const TCharList& l)
{
    TULDataRefs r;
    for (const auto& e : l)
        r.push_back(e.get());
    return r;
}

std::string ListDiffText(const TCharList& l)
{
    std::string s;
    for (const auto& e : l)
        s += e->C;
    return s;
}

// Both lists die on return while the record is applied later, so the record may not point into
// them.
std::unique_ptr<TListDiffUndoStep> Diff(const std::string& a, const std::string& b)
{
    const TCharList A = ListDiffMake(a), B = ListDiffMake(b);
    const TULDataRefs ra = Refs(A), rb = Refs(B);
    return BuildListStateChange(&ra, &rb);
}

// Each run as (old index, new index, count).
std::vector<std::tuple<int, int, int>> Runs(const TListDiffUndoStep& sc)
{
    std::vector<std::tuple<int, int, int>> r;
    for (const auto& p : sc.PermuteList)
        r.emplace_back(p.OldIndex, p.NewIndex, p.RunCount);
    return r;
}

} // namespace

TEST(ListDiff, RecordsOfTheTypicalEdits)
{
    auto same = Diff("ABCD", "ABCD");
    EXPECT_TRUE(same->IsEmpty());
    EXPECT_EQ(same->OldCount, same->NewCount);

    auto rotate = Diff("ABCD", "BCDA");
    EXPECT_TRUE(rotate->RemoveList.empty());
    EXPECT_TRUE(rotate->InsertList.empty());
    // A goes from 0 to 3; B, C and D move together from 1 to 0 as a run of 3.
    EXPECT_EQ(Runs(*rotate), (std::vector<std::tuple<int, int, int>>{{0, 3, 1}, {1, 0, 3}}));

    auto reverse = Diff("ABC", "CBA");
    // A negative count runs backwards in the new list: old 0, 1, 2 become new 2, 1, 0.
    EXPECT_EQ(Runs(*reverse), (std::vector<std::tuple<int, int, int>>{{0, 2, -3}}));

    auto removed = Diff("ABC", "AC");
    ASSERT_EQ(removed->RemoveList.size(), 1u);
    EXPECT_EQ(removed->RemoveList[0].Index, 1);
    EXPECT_TRUE(removed->PermuteList.empty());

    // The second A moves from 1 to 2 only because X is inserted before it, so no reordering is
    // recorded.
    auto dup = Diff("AA", "AXA");
    ASSERT_EQ(dup->InsertList.size(), 1u);
    EXPECT_EQ(dup->InsertList[0].Index, 1);
    EXPECT_TRUE(dup->RemoveList.empty());
    EXPECT_TRUE(dup->PermuteList.empty());

    EXPECT_TRUE(Diff("A", "XAY")->PermuteList.empty()); // a single kept element
    EXPECT_EQ(BuildListStateChange(nullptr, nullptr), nullptr);
}

TEST(ListDiff, ApplyAndRevertRestoreEveryElement)
{
    // The fixed seed repeats the same 300 pairs on each run. Lengths of 0 to 8 over five letters
    // bring in empty lists and duplicates.
    std::mt19937 rng(20261212);
    for (int round = 0; round < 300; ++round) {
        std::string a, b;
        const int na = int(rng() % 9), nb = int(rng() % 9);
        for (int i = 0; i < na; ++i)
            a += char('A' + rng() % 5);
        for (int i = 0; i < nb; ++i)
            b += char('A' + rng() % 5);
        auto sc = Diff(a, b);
        TCharList cur = ListDiffMake(a);
        // True goes from old to new, false back, on the same list and record.
        ApplyStateChange(&cur, sc.get(), true);
        ASSERT_EQ(ListDiffText(cur), b) << a << " -> " << b;
        ApplyStateChange(&cur, sc.get(), false);
        ASSERT_EQ(ListDiffText(cur), a) << a << " <- " << b;
    }
}

TEST(ListDiff, WrongCountsLeaveTheListAlone)
{
    auto sc = Diff("ABC", "ABCDE");
    // Two elements match neither the old count of 3 nor the new count of 5, so both directions do
    // nothing.
    TCharList other = ListDiffMake("AB");
    ApplyStateChange(&other, sc.get(), true);
    ApplyStateChange(&other, sc.get(), false);
    EXPECT_EQ(ListDiffText(other), "AB");
    // Five elements are the new count, a list already changed: applying again raises and leaves it
    // as it was.
    TCharList done = ListDiffMake("ABCDE");
    EXPECT_THROW(ApplyStateChange(&done, sc.get(), true), EAssertionFailed);
    EXPECT_EQ(ListDiffText(done), "ABCDE");
}
