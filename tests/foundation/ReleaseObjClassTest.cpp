/*
 * Checks the share counting of TRefObj and of the holders and lists built on it. RefCount() counts
 * borrowers beyond the owner, so a new object reads 0 and dies when a share is given up at 0.
 * Borrow adds a share; Free, Return and Release each give one up. TRefPtr does this by scope,
 * while TReleaseList and TRefList give back the shares of their entries. The fixture compares the
 * number of live TProbe objects with zero after each test, so every share taken in a test must be
 * returned in it.
 */
#include "foundation/base/ReleaseObjClass.h"
#include "platform/Exceptions.h"
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Counts live instances so tests can see exactly when an object is destroyed.
struct TProbe : TRefObj {
    static inline int Alive = 0;
    TProbe() { ++Alive; }
    explicit TProbe(int32_t id) : TRefObj(id) { ++Alive; }
    ~TProbe() override { --Alive; }
};

// The counter is set to 0 first, so that a leak in one test is not blamed on the next. TearDown
// also runs when a test has failed an assertion, so an early exit can report a leak as well.
class RefCounting : public ::testing::Test {
protected:
    void SetUp() override { TProbe::Alive = 0; }
    void TearDown() override { EXPECT_EQ(TProbe::Alive, 0) << "an object leaked"; }
};

} // namespace

TEST_F(RefCounting, NewObjectFreedOnceIsDestroyed)
{
    auto* o = new TProbe(7);
    EXPECT_EQ(o->RefCount(), 0);
    EXPECT_EQ(o->GetID(), 7);
    o->Free();
    EXPECT_EQ(TProbe::Alive, 0);
}

// The count goes 0, 1 with the borrow, then 0 with the owner's Free. The object lives on because
// the borrower now holds the last share, and Return destroys it.
TEST_F(RefCounting, BorrowedObjectOutlivesItsOwnersFree)
{
    auto* o = new TProbe;
    TRefObj* borrowed = TRefObj::Borrow(o);
    EXPECT_EQ(borrowed, o);
    o->Free(); // the owner lets go
    EXPECT_EQ(TProbe::Alive, 1);
    EXPECT_EQ(borrowed->RefCount(), 0);
    borrowed->Return();
    EXPECT_EQ(TProbe::Alive, 0);
}

// Null is accepted by all four ways of taking or giving up a share, so callers need no check of
// their own.
TEST_F(RefCounting, NullBorrowReturnAndReleaseDoNothing)
{
    TProbe* none = nullptr;
    EXPECT_EQ(TRefObj::Borrow(none), nullptr);
    TRefObj::Return(none);
    EXPECT_EQ(TReleaseObj::FreeRelease(nullptr), 0);
    ReleaseAndClear(none);
    EXPECT_EQ(none, nullptr);
}

TEST_F(RefCounting, ReleaseAndClearLeavesNullAndReleases)
{
    TProbe* o = new TProbe;
    ReleaseAndClear(o);
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(TProbe::Alive, 0);
}

TEST_F(RefCounting, InterfaceHolderCountsAsOneBorrower)
{
    auto* o = new TProbe;
    {
        // Building a holder from a raw pointer borrows, so the count rises to 1 and falls back to
        // 0 at the end of the block. The owner's share still belongs to the test, which is why
        // Free is needed at the end.
        TRefPtr<IRefObj> ref(o);
        EXPECT_EQ(o->RefCount(), 1);
        ref->SetID(3);
    }
    EXPECT_EQ(o->RefCount(), 0);
    EXPECT_EQ(TProbe::Alive, 1);
    EXPECT_EQ(o->GetID(), 3);
    o->Free();
}

TEST_F(RefCounting, HolderCopiesMovesAndAdoptsShares)
{
    // MakeRef takes over the owner's share without borrowing, hence a count of 0 with one holder
    // alive. No Free may follow.
    TRefPtr<TProbe> owner = MakeRef<TProbe>();
    TProbe* raw = owner.Get();
    EXPECT_EQ(raw->RefCount(), 0);
    TRefPtr<TProbe> copy = owner;
    EXPECT_EQ(raw->RefCount(), 1);
    // A move hands the share over: the source becomes empty and the count stays at 1.
    TRefPtr<TProbe> moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(raw->RefCount(), 1);
    TRefPtr<TRefObj> base = moved; // converting copy borrows too
    EXPECT_EQ(raw->RefCount(), 2);
    // Three shares exist here and the count reads 2. The two resets bring it to 0 with base as the
    // last holder, and clearing base destroys the object.
    owner.Reset();
    moved.Reset();
    EXPECT_EQ(TProbe::Alive, 1);
    base = nullptr;
    EXPECT_EQ(TProbe::Alive, 0);
}

TEST_F(RefCounting, HolderReturnsItsShareWhenAnExceptionPasses)
{
    auto* o = new TProbe;
    // The holder is a local inside the try block, so unwinding destroys it before the handler runs
    // and its borrow is returned.
    try {
        TRefPtr<TProbe> hold(o);
        throw Exception(QStringLiteral("boom"));
    } catch (const Exception&) {
    }
    EXPECT_EQ(o->RefCount(), 0);
    o->Free();
}

TEST_F(RefCounting, DestroyWhileOwnedFailsAndKeepsTheObject)
{
    auto* o = new TProbe;
    try {
        // Destroy must not be called while a share is held. It throws before anything is torn
        // down, so the object is still usable and has to be freed in the normal way.
        o->Destroy();
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Line(), 204);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Assertion failure")));
    }
    EXPECT_EQ(TProbe::Alive, 1);
    o->Free();
}

// Four threads make 20000 borrow and return pairs each, so a single lost update would leave the
// count different from 0. The test keeps the owner's share throughout, so no Return in a thread
// can be the last one.
TEST_F(RefCounting, ConcurrentBorrowAndReturnKeepTheCount)
{
    auto* o = new TProbe;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([o] {
            for (int i = 0; i < 20000; ++i) {
                TRefObj::Borrow(o);
                TRefObj::Return(o);
            }
        });
    // All threads must have ended before the count is read and the object freed.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(o->RefCount(), 0);
    o->Free();
}

TEST_F(RefCounting, FreeRefsReturnsEveryEntryLastFirst)
{
    // Declared before the list, because the entries write to it from their destructors.
    std::vector<int32_t> order;
    struct TOrdered : TProbe {
        std::vector<int32_t>* Log;
        TOrdered(int32_t id, std::vector<int32_t>* log) : TProbe(id), Log(log) {}
        // A derived destructor runs before those of its bases, so GetID() still works here.
        ~TOrdered() override { Log->push_back(GetID()); }
    };
    TReleaseList list;
    for (int32_t id = 1; id <= 3; ++id)
        list.Add(new TOrdered(id, &order)); // the list takes the owner share
    auto* kept = new TProbe;
    // This entry is only borrowed. FreeRefs returns the borrow and the object survives, while the
    // three entries added above die because the list held their only share.
    list.Add(TRefObj::Borrow(kept));
    list.FreeRefs();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(TProbe::Alive, 1);
    kept->Free();
}

TEST_F(RefCounting, ReleaseListDestructorReturnsEntries)
{
    auto* o = new TProbe;
    {
        TReleaseList list;
        list.Add(TRefObj::Borrow(o));
    }
    EXPECT_EQ(o->RefCount(), 0);
    o->Free();
}

// TRefList is counted like the objects it holds. After one borrow it takes two returns to destroy
// it, and only then are the shares of its entries given back.
TEST_F(RefCounting, RefListDiesOnLastReturnAndReturnsItsEntries)
{
    auto* item = new TProbe;
    auto* list = new TRefList;
    list->Add(TRefObj::Borrow(item));
    EXPECT_EQ(TRefList::Borrow(list), list);
    list->Return();
    EXPECT_EQ(item->RefCount(), 1); // list still alive
    list->Return();                 // second return destroys it
    EXPECT_EQ(item->RefCount(), 0);
    TRefList::Return(nullptr);
    item->Free();
}

TEST_F(RefCounting, AddRefsBorrowsEveryItemInOrder)
{
    auto* a = new TProbe(1);
    auto* b = new TProbe(2);
    TReleaseList src;
    src.Add(a);
    src.Add(b);
    // Adopt takes the owner's share of the new list as it is; building the holder directly from
    // the pointer would borrow a second one and leak the list.
    TRefPtr<TRefList> dst = TRefPtr<TRefList>::Adopt(new TRefList);
    dst->AddRefs(nullptr);
    dst->AddRefs(&src);
    ASSERT_EQ(dst->Count(), 2);
    EXPECT_EQ(dst->ItemAs<TProbe>(0)->GetID(), 1);
    EXPECT_EQ(dst->ItemAs<TProbe>(1)->GetID(), 2);
    EXPECT_EQ(a->RefCount(), 1);
    // Source and target are the same list, so AddRefs must stop after the two entries present at
    // the start. Each is borrowed again, which takes the count of a from 1 to 2.
    dst->AddRefs(dst.Get()); // doubling itself is safe
    EXPECT_EQ(dst->Count(), 4);
    EXPECT_EQ(a->RefCount(), 2);
    dst.Reset();
    EXPECT_EQ(a->RefCount(), 0);
    // src holds the owner shares of a and b, so this is what destroys them.
    src.FreeRefs();
}

// Bulk taking out and putting in: the entries keep their order and shares, and each entry moves
// once at most.
TEST_F(RefCounting, ExtractIfAndInsertAllKeepOrderAndMoveEachEntryOnce)
{
    TReleaseList list;
    std::vector<TProbe*> probes;
    for (int32_t i = 0; i < 10; ++i) {
        probes.push_back(new TProbe(i));
        list.Add(probes.back());
    }
    const auto ids = [&] {
        std::vector<int32_t> r;
        for (TReleaseObj* o : list)
            r.push_back(static_cast<TProbe*>(o)->GetID());
        return r;
    };
    // The removed entries come back in list order together with their shares, and the caller must
    // put them back or release them.
    const std::vector<TReleaseObj*> odd =
        list.ExtractIf([](TReleaseObj* o) { return static_cast<TProbe*>(o)->GetID() % 2 == 1; });
    ASSERT_EQ(odd.size(), 5u);
    for (size_t k = 0; k < odd.size(); ++k)
        EXPECT_EQ(static_cast<TProbe*>(odd[k])->GetID(), int32_t(2 * k + 1));
    EXPECT_EQ(ids(), (std::vector<int32_t>{0, 2, 4, 6, 8}));
    EXPECT_EQ(list.EntriesShifted(), 4); // 2, 4, 6 and 8 moved down once each
    EXPECT_EQ(TProbe::Alive, 10);         // taken out, not released

    list.InsertAll(1, odd);
    EXPECT_EQ(ids(), (std::vector<int32_t>{0, 1, 3, 5, 7, 9, 2, 4, 6, 8}));
    // The counter adds up over the list's life: 4 from before, plus 4 because 2, 4, 6 and 8 each
    // move once, straight over all five inserted entries.
    EXPECT_EQ(list.EntriesShifted(), 8);
    // The list has ten entries, so position 11 is out of range and is refused even with nothing to
    // insert.
    EXPECT_THROW(list.InsertAll(11, {}), EArgumentOutOfRange);

    // One at a time from the front moves every entry behind it each time.
    list.Extract(0)->Release();
    // Taking the first of ten moves the nine behind it: 8 + 9 = 17.
    EXPECT_EQ(list.EntriesShifted(), 17);
    // When nothing matches, no entry moves and the counter stays put.
    EXPECT_TRUE(list.ExtractIf([](TReleaseObj*) { return false; }).empty());
    EXPECT_EQ(list.EntriesShifted(), 17);
}
