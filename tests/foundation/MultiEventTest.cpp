/*
 * Checks delegates that compare by target and the observer hook built on them. A delegate pairs an
 * object with a method, or holds a free function, and two delegates made separately are equal when
 * both parts match. The hook relies on this equality to find an observer on Detach and to refuse a
 * second Attach. Signal calls the newest observer first and copes with one that detaches another
 * midway.
 */
#include "foundation/hub/DataPublisher.h"
#include "foundation/hub/Delegate.h"
#include "platform/Exceptions.h"
#include <gtest/gtest.h>
#include <vector>

namespace {
// Sums the arguments passed to the handler, so f(3) leaves 3 here after a single call.
int FreeCalls = 0;
void FreeHandler(int v) { FreeCalls += v; }
void OtherFreeHandler(int) {}

struct TBase {
    virtual ~TBase() = default;
    virtual int Which() { return 1; }
    int Plain() { return 10; }
};
struct TDerived : TBase {
    int Which() override { return 2; }
};
} // namespace

TEST(Delegate, ComparesByObjectAndMethod)
{
    TDerived a, b;
    using D = TDelegate<int()>;
    EXPECT_TRUE(D(&a, &TBase::Which) == D(&a, &TBase::Which));
    EXPECT_FALSE(D(&a, &TBase::Which) == D(&b, &TBase::Which));
    EXPECT_FALSE(D(&a, &TBase::Which) == D(&a, &TBase::Plain));
    EXPECT_EQ(D(&a, &TBase::Which)(), 2); // virtual dispatch is kept
    EXPECT_EQ(D(&a, &TBase::Plain)(), 10);
    EXPECT_FALSE(D().Assigned());
    EXPECT_TRUE(D() == D(nullptr));
    using F = TDelegate<void(int)>;
    F f(&FreeHandler);
    FreeCalls = 0; // (the test may run again in one process)
    f(3);
    EXPECT_EQ(FreeCalls, 3);
    EXPECT_TRUE(f == F(&FreeHandler));
    EXPECT_FALSE(f == F(&OtherFreeHandler));
    EXPECT_EQ(f.Object(), nullptr);
}

namespace {
// Logs its name on each signal and can then detach one other observer. ToDetach is cleared after
// use, because detaching an observer that is no longer attached raises an assertion.
struct TObserver {
    TObserver(std::vector<int>* log, int name) : Log(log), Name(name) {}
    std::vector<int>* Log;
    int Name;
    TDataListHook* Hook = nullptr;
    TDatalistChangeEvent ToDetach;
    void On(TDataList*, TDataList*, TDataStatus, TDataCatagory, QObject*)
    {
        Log->push_back(Name);
        if (Hook && ToDetach) {
            Hook->Detach(ToDetach);
            ToDetach = {};
        }
    }
    // Builds a new delegate on each call. It is tied to the address of this object, so an attached
    // observer must not be copied or moved elsewhere and then detached from there.
    TDatalistChangeEvent Event() { return TDatalistChangeEvent(this, &TObserver::On); }
};
} // namespace

TEST(MultiEvent, AnObserverDetachedDuringASignalIsNotCalled)
{
    std::vector<int> log;
    TDataListHook hook;
    TObserver first{&log, 1}, second{&log, 2}, third{&log, 3};
    hook.Attach(first.Event());
    hook.Attach(second.Event());
    hook.Attach(third.Event());
    third.Hook = &hook;
    third.ToDetach = first.Event(); // the newest runs first and detaches the oldest
    TDataList list;
    hook.Signal(&list, &list, dsRefresh, dcOther, nullptr);
    // 3 runs first and removes 1 before its turn, so only 2 follows.
    EXPECT_EQ(log, (std::vector<int>{3, 2}));
    EXPECT_EQ(hook.Count(), 2);
    EXPECT_EQ(hook.NewData(), nullptr); // the stored arguments are cleared afterwards
    hook.Detach(second.Event());
    hook.Detach(third.Event());
}

TEST(MultiEvent, AssertionsNameTheirSourceAndLine)
{
    TDataListHook hook;
    std::vector<int> log;
    TObserver o{&log, 1};
    hook.Attach(o.Event());
    try {
        hook.Attach(o.Event());
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(e.Message().startsWith("This observer was already attached to this event"));
        EXPECT_EQ(e.Unit(), "QVSrc\\Legacy\\MultiEvent");
        EXPECT_EQ(e.Line(), 191);
    }
    // The refused Attach left the first one in place: this Detach succeeds, and the next finds
    // nothing.
    hook.Detach(o.Event());
    try {
        hook.Detach(o.Event());
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Line(), 230);
    }
}
