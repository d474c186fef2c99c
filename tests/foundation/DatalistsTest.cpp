/*
 * Checks the id-sorted value lists, above all who owns the values. A list either keeps its values
 * and frees them, or links to values owned elsewhere and counts as read-only; the two kinds never
 * mix, and an empty list takes the mode of the first value that enters. Published and action lists
 * build on this: a repeated id does not add a second entry but marks the first with flags. Counted
 * values and a check after each fixture test expose leaks and double frees.
 */
#include "foundation/hub/Datalists.h"
#include "platform/Exceptions.h"
#include <gtest/gtest.h>
#include <vector>

namespace {
// A value that counts its instances, so ownership mistakes show as leaks or double frees.
struct TCountedInt : TDataInt {
    // Shared by all instances, so SetUp has to reset it or one leaking test would make the
    // following ones fail too.
    static inline int Alive = 0;
    TCountedInt(int32_t id, int32_t v) : TDataInt(id, v) { ++Alive; }
    ~TCountedInt() override { --Alive; }
};

// Ids come in list order, so comparing the result also checks the sorting.
std::vector<int32_t> Ids(const TDataList& l)
{
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < l.Count(); ++i)
        ids.push_back(l.GetItems(i)->ID());
    return ids;
}

// Returns -999 both for a missing value and for one that is not an integer, a number no test
// stores.
int32_t IntOf(const TData* d)
{
    int32_t v = -999;
    if (d)
        d->Get(v);
    return v;
}

struct TDatalistsHandler {
    void A(QObject*) {}
    void B(QObject*) {}
};

class DataLists : public ::testing::Test {
protected:
    void SetUp() override { TCountedInt::Alive = 0; }
    // Runs after the locals of the test body are destroyed, so each counted value must be gone by
    // then, whether a list or the test owned it.
    void TearDown() override { EXPECT_EQ(TCountedInt::Alive, 0) << "values leaked"; }
};
} // namespace

TEST_F(DataLists, KeepModeOwnsAndRefusesDuplicates)
{
    TDataList l;
    // Both adds return 0: id 5 enters an empty list, and id 1 then sorts in front of it.
    EXPECT_EQ(l.AddKeep(std::make_unique<TCountedInt>(5, 0)), 0);
    EXPECT_EQ(l.AddKeep(std::make_unique<TCountedInt>(1, 0)), 0);
    EXPECT_EQ(l.AddKeep(std::make_unique<TCountedInt>(5, 9)), -1); // freed
    EXPECT_EQ(TCountedInt::Alive, 2);
    EXPECT_EQ(Ids(l), (std::vector<int32_t>{1, 5}));
    EXPECT_FALSE(l.IsReadOnly());
    // Positions outside the list give null instead of an error, on either side.
    EXPECT_EQ(l.GetItems(l.Count()), nullptr);
    EXPECT_EQ(l.GetItems(-1), nullptr);
    // A list that owns values refuses a link, since it would later free something it does not own.
    EXPECT_THROW(l.AddLink(l.GetItems(0)), EAssertionFailed);
    l.Remove(1);
    EXPECT_EQ(TCountedInt::Alive, 1);
}

TEST_F(DataLists, LinkModeNeverFrees)
{
    // These live on the stack, so a list that freed them would corrupt memory. They share an id so
    // that the second link is refused.
    TCountedInt a(1, 1), b(1, 2);
    {
        TDataList links;
        EXPECT_EQ(links.AddLink(&a), 0);
        EXPECT_EQ(links.AddLink(&b), -1);
        EXPECT_TRUE(links.IsReadOnly());
        EXPECT_THROW(links.AddKeep(std::make_unique<TCountedInt>(2, 2)), EAssertionFailed);
        EXPECT_EQ(TCountedInt::Alive, 2); // the refused value went with its pointer
        links.Remove(1);
        EXPECT_EQ(TCountedInt::Alive, 2);
        // Linked again so that the list still holds an entry when it is destroyed, which tests the
        // destructor as well as Remove.
        links.AddLink(&a);
    }
    EXPECT_EQ(TCountedInt::Alive, 2);
}

TEST_F(DataLists, ClearKeepsTheModeUntilAValueEnters)
{
    TCountedInt a(1, 1);
    TDataList l;
    l.AddLink(&a);
    l.Clear();
    // The mode outlasts the values: an emptied link list still reports itself read-only, and
    // changes over only with the add below.
    EXPECT_TRUE(l.IsReadOnly());
    EXPECT_EQ(l.AddKeep(std::make_unique<TCountedInt>(2, 2)), 0); // an empty list takes the new mode
    EXPECT_FALSE(l.IsReadOnly());
}

TEST_F(DataLists, RawAppendIntoAnEmptiedLinkListOwnsTheValue)
{
    TCountedInt a(1, 1);
    {
        TDataList l;
        l.AddLink(&a);
        l.Clear();
        // The raw append has to switch the empty list to owning as well; otherwise the value would
        // sit in a link list and never be freed.
        EXPECT_EQ(l.RawAppendSortedKeep(std::make_unique<TCountedInt>(2, 2)), 0);
        EXPECT_FALSE(l.IsReadOnly());
    }
    EXPECT_EQ(TCountedInt::Alive, 1); // the appended value went with the list
}

TEST_F(DataLists, FindHasAndRangeWithAndWithoutHash)
{
    TDataList l;
    // Negative and very distant ids are included because a lookup table must handle them as well
    // as the dense ones.
    for (int32_t id : {-40, 3, 10, 20, 2000000000})
        l.AddKeep(std::make_unique<TCountedInt>(id, id));
    for (bool cached : {false, true}) {
        l.SetCached(cached);
        EXPECT_EQ(l.Cached(), cached);
        for (int32_t id : {-40, 3, 10, 20, 2000000000})
            EXPECT_EQ(IntOf(l.Find(id)), id) << id;
        EXPECT_FALSE(l.Has(4));
        // Both bounds belong to the range: 4 is absent but 10 is found at the upper end, just as
        // -40 is in the next check. 11 to 19 falls in the gap between two ids.
        EXPECT_TRUE(l.HasRange(4, 10));
        EXPECT_TRUE(l.HasRange(-50, -40));
        EXPECT_FALSE(l.HasRange(11, 19));
        EXPECT_FALSE(l.HasRange(2000000001, 2100000000));
    }
    l.Remove(3);
    EXPECT_FALSE(l.Cached()); // every change drops the table
}

TEST_F(DataLists, ReleaseHandsBackOnlyTheListsOwnValue)
{
    TDataList l;
    l.AddKeep(std::make_unique<TCountedInt>(1, 1));
    // Same id and value but another object: ownership goes by address, and handing this one out
    // would end in deleting a stack variable.
    TCountedInt stranger(1, 1);
    EXPECT_EQ(l.Release(&stranger), nullptr);
    EXPECT_EQ(l.Count(), 1);
    // Ownership passes to the caller, so the value leaves the list without being freed.
    std::unique_ptr<TData> mine = l.Release(l.GetItems(0));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(l.Count(), 0);
}

TEST_F(DataLists, AssignLinksAndKeepsPresentIds)
{
    TDataList src;
    src.AddKeep(std::make_unique<TCountedInt>(1, 10));
    src.AddKeep(std::make_unique<TCountedInt>(2, 20));
    TDataList dst;
    dst.Assign(&src);
    EXPECT_TRUE(dst.IsReadOnly());
    // The very same object appears in both lists, which proves that Assign links and does not
    // copy. The source must stay alive while the links are in use.
    EXPECT_EQ(dst.GetItems(1), src.GetItems(1));
    TDataList other;
    other.AddKeep(std::make_unique<TCountedInt>(2, 99));
    other.AddKeep(std::make_unique<TCountedInt>(3, 30));
    // Id 2 is present already and keeps its 20 instead of taking 99, while id 3 is added.
    dst.Assign(&other);
    EXPECT_EQ(Ids(dst), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(IntOf(dst.Find(2)), 20);
    TDataList keep;
    keep.AddKeep(std::make_unique<TCountedInt>(7, 7));
    // A list holding values of its own cannot take links, so Assign is refused rather than
    // emptying it first.
    EXPECT_THROW(keep.Assign(&src), EAssertionFailed);
}

TEST_F(DataLists, CopyDuplicatesFromMakesOwnedCopies)
{
    TDataList src;
    src.AddKeep(std::make_unique<TDataString>(2, "b"));
    src.AddKeep(std::make_unique<TDataInt>(1, 5));
    // Sorting put the integer with id 1 first although it was added second, so the flag goes on
    // that one and is looked for on its copy.
    src.GetItems(0)->IncludeFlag(dfDifferent);
    TDataList dst;
    dst.AddKeep(std::make_unique<TCountedInt>(9, 9));
    // The old entry 9 is dropped first, so the result mirrors the source, with separate objects of
    // the same ids.
    dst.CopyDuplicatesFrom(&src);
    EXPECT_EQ(Ids(dst), (std::vector<int32_t>{1, 2}));
    EXPECT_NE(dst.GetItems(0), src.GetItems(0));
    EXPECT_TRUE(dst.GetItems(0)->Flags().Has(dfDifferent));
    // A null source counts as an empty one and clears the list.
    dst.CopyDuplicatesFrom(nullptr);
    EXPECT_EQ(dst.Count(), 0);
}

TEST_F(DataLists, PlunderMovesValuesAndFreesDuplicates)
{
    TDataList src;
    for (int32_t id : {1, 2, 3})
        src.AddKeep(std::make_unique<TCountedInt>(id, id * 10));
    src.SetCached(true);
    TDataList dst;
    dst.AddKeep(std::make_unique<TCountedInt>(2, 99));
    // Ids 1 and 3 move over. The source's id 2 meets an existing entry and is freed, so of four
    // counted values three remain and the target keeps 99.
    dst.Plunder(&src);
    EXPECT_EQ(src.Count(), 0);
    EXPECT_FALSE(src.Cached());
    EXPECT_EQ(Ids(dst), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(IntOf(dst.Find(2)), 99);
    EXPECT_EQ(TCountedInt::Alive, 3);

    EXPECT_THROW(dst.Plunder(nullptr), EAssertionFailed);
    TDataList links;
    // A link list does not own its values and so cannot give them away; the assertion's text and
    // number are both pinned.
    links.AddLink(dst.GetItems(0));
    try {
        dst.Plunder(&links);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(e.Message().startsWith("Src Must not be ReadOnly"));
        EXPECT_EQ(e.Line(), 665);
    }
}

TEST_F(DataLists, FilterBySetOfFlags)
{
    TDataList l;
    for (int32_t id : {1, 2, 3, 4})
        l.AddKeep(std::make_unique<TCountedInt>(id, 0));
    // After this, id 1 has dfCommon, id 2 has both flags, id 3 has dfDifferent and id 4 has none.
    l.GetItems(0)->IncludeFlag(dfCommon);
    l.GetItems(1)->IncludeFlag(dfCommon);
    l.GetItems(1)->IncludeFlag(dfDifferent);
    l.GetItems(2)->IncludeFlag(dfDifferent);
    // A value matches only if it has every flag of the mask, so id 2 alone is removed. The result
    // tells whether anything was removed, which is why repeating the next filter gives false.
    EXPECT_TRUE(l.Filter(TDataFlags{dfCommon, dfDifferent}, fmRemoveMatches));
    EXPECT_EQ(Ids(l), (std::vector<int32_t>{1, 3, 4}));
    EXPECT_TRUE(l.Filter(TDataFlags{dfCommon}, fmRemoveNonMatches));
    EXPECT_EQ(Ids(l), (std::vector<int32_t>{1}));
    EXPECT_FALSE(l.Filter(TDataFlags{dfCommon}, fmRemoveNonMatches));
    EXPECT_TRUE(l.Filter(TDataFlags{}, fmRemoveMatches)); // the empty mask matches all
    EXPECT_EQ(l.Count(), 0);
}

TEST(PublishedDatalist, RepeatedIdsMarkAgreementInsteadOfStoring)
{
    TPublishedDatalist l;
    l.PublishData(7, int32_t(5));
    // The first value stays. The repeat sets dfCommon, and the disagreement between 5 and 7 adds
    // dfDifferent.
    l.PublishData(7, int32_t(7));
    ASSERT_EQ(l.Count(), 1);
    EXPECT_EQ(IntOf(l.Find(7)), 5);
    EXPECT_EQ(l.Find(7)->Flags(), (TDataFlags{dfCommon, dfDifferent}));

    l.PublishData(8, int32_t(5));
    l.PublishData(8, int32_t(5));
    EXPECT_EQ(l.Find(8)->Flags(), TDataFlags{dfCommon});

    l.PublishData(9, true);
    l.PublishData(9, 1.0f); // another type: the values disagree
    EXPECT_TRUE(l.Find(9)->Flags().Has(dfDifferent));

    l.PublishData(10, QStringLiteral("a"));
    l.PublishData(10, QStringLiteral("a"));
    EXPECT_FALSE(l.Find(10)->Flags().Has(dfDifferent));
    // Handing over a finished object follows the same rule as passing a plain value: "b" only
    // marks the difference and "a" remains.
    l.PublishData(std::make_unique<TDataString>(10, "b"));
    EXPECT_TRUE(l.Find(10)->Flags().Has(dfDifferent));
    EXPECT_EQ(l.Find(10)->AsText(), "a");
}

TEST(PublishedDatalist, UpdateModeNeverAdds)
{
    TPublishedDatalist l;
    // In update mode an unknown id is ignored by both forms of the call, whether given a plain
    // value or an object.
    l.PublishData(1, int32_t(1), pmUpdate);
    l.PublishData(std::make_unique<TDataInt>(2, 2), pmUpdate);
    EXPECT_EQ(l.Count(), 0);
    l.PublishData(1, int32_t(1));
    // With the table switched on, the update must still find the entry and mark it.
    l.SetCached(true);
    l.PublishData(1, int32_t(2), pmUpdate);
    EXPECT_EQ(l.Find(1)->Flags(), (TDataFlags{dfCommon, dfDifferent}));
}

TEST(PublishedDatalist, FilterCommonDataKeepsOnlyRepublishedValues)
{
    TPublishedDatalist l;
    l.PublishData(1, int32_t(1));
    l.PublishData(2, int32_t(2));
    l.PublishData(2, int32_t(2));
    // Id 1 was published once and has no dfCommon, so it goes. The survivor loses its flags, ready
    // for another round of publishing.
    l.Filter_Common_Data();
    EXPECT_EQ(Ids(l), (std::vector<int32_t>{2}));
    EXPECT_TRUE(l.GetItems(0)->Flags().Empty());
}

TEST(PublishedDatalist, PublishingIntoALinkListFails)
{
    TDataInt v(1, 1);
    TPublishedDatalist l;
    // The link makes the list read-only while it holds a value, so a new value cannot switch the
    // mode and must be refused.
    l.AddLink(&v);
    try {
        l.PublishData(2, int32_t(1));
        FAIL();
    } catch (const EAssertionFailed& e) {
        // Number and unit name identify the assertion to whoever reads the report, so both are
        // fixed.
        EXPECT_EQ(e.Line(), 764);
        EXPECT_EQ(e.Unit(), "CoreLib\\CoreObjects\\Datalists");
    }
}

TEST(ActionDatalist, FirstHandlerStaysUnlessReplaced)
{
    TDatalistsHandler h1, h2;
    TActionDatalist l;
    l.PublishAction(5, TActionProc(&h1, &TDatalistsHandler::A));
    // Without the replace argument the second handler is dropped, and only dfCommon records that
    // it was offered.
    l.PublishAction(5, TActionProc(&h2, &TDatalistsHandler::A));
    EXPECT_TRUE(l.GetAction(5) == TActionProc(&h1, &TDatalistsHandler::A));
    EXPECT_TRUE(l.Find(5)->Flags().Has(dfCommon));
    l.PublishAction(5, TActionProc(&h2, &TDatalistsHandler::B), true);
    EXPECT_TRUE(l.GetAction(5) == TActionProc(&h2, &TDatalistsHandler::B));
    // An unknown id gives an unassigned action, so callers can test the result before running it.
    EXPECT_FALSE(l.GetAction(6).Assigned());
}

TEST(ActionDatalist, AnotherClassGivesWayOnlyToReplace)
{
    TDatalistsHandler h;
    TActionDatalist l;
    l.AddKeep(std::make_unique<TDataInt>(5, 1));
    // The id is taken by an integer, so the action is not stored and only the flag is set.
    // GetAction then finds a value of another class and returns an unassigned action.
    l.PublishAction(5, TActionProc(&h, &TDatalistsHandler::A));
    EXPECT_NE(dynamic_cast<TDataInt*>(l.Find(5)), nullptr);
    EXPECT_TRUE(l.Find(5)->Flags().Has(dfCommon));
    EXPECT_FALSE(l.GetAction(5).Assigned());
    // Replacing swaps the whole entry, class included, so the count stays at one.
    l.PublishAction(5, TActionProc(&h, &TDatalistsHandler::A), true);
    EXPECT_TRUE(l.GetAction(5) == TActionProc(&h, &TDatalistsHandler::A));
    EXPECT_EQ(l.Count(), 1);
}
