/*
 * Checks how idle handlers are subscribed, called and dropped, using a small QObject that logs its
 * Id on each call. Three tests drive passes by hand through DoIdle on a local manager, so the log
 * shows exactly who ran and in what order. The last one uses the shared manager and real event
 * loops, where passes come when the loop is about to wait.
 */
#include "controls/menu/AppIdleHook.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Done is changed just to false, so a handler cannot undo an earlier one's request for more
// passes. During runs after that, so changes it makes to LeaveDone count from the next pass.
struct TForm : QObject {
    std::vector<int>* Log = nullptr;
    int Id = 0;
    bool LeaveDone = true;
    std::function<void()> During;
    void OnIdle(QObject*, bool& Done)
    {
        Log->push_back(Id);
        if (!LeaveDone)
            Done = false;
        if (During)
            During();
    }
    void OnIdleTwice(QObject*, bool&) { Log->push_back(Id * 10); }
};

} // namespace

TEST(IdleHook, HandlersRunInSubscriptionOrderAndShareDone)
{
    TAppIdleMan man(false);
    std::vector<int> log;
    TForm a, b;
    a.Log = b.Log = &log;
    a.Id = 1;
    b.Id = 2;
    man.Subscribe(&a, TIdleEvent(&a, &TForm::OnIdle));
    man.Subscribe(&b, TIdleEvent(&b, &TForm::OnIdle));
    EXPECT_TRUE(man.DoIdle(nullptr));
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    a.LeaveDone = false;
    EXPECT_FALSE(man.DoIdle(nullptr)) << "the first handler's Done reaches the end";

    // Subscribing again replaces the handler in place; an unknown owner is ignored.
    log.clear();
    // The expected 10 before 2 shows that a keeps its place in the order.
    man.Subscribe(&a, TIdleEvent(&a, &TForm::OnIdleTwice));
    QObject stranger;
    man.Unsubscribe(&stranger);
    EXPECT_EQ(man.Count(), 2);
    man.DoIdle(nullptr);
    EXPECT_EQ(log, (std::vector<int>{10, 2}));
}

TEST(IdleHook, UnsubscribingDuringAPassIsSafe)
{
    TAppIdleMan man(false);
    std::vector<int> log;
    TForm a, b, c, late;
    for (TForm* f : {&a, &b, &c, &late})
        f->Log = &log;
    a.Id = 1;
    b.Id = 2;
    c.Id = 3;
    late.Id = 4;
    // Runs inside a's own call, so the subscriptions change while the manager is still going
    // through them.
    a.During = [&] {
        man.Unsubscribe(&a); // itself
        man.Unsubscribe(&b); // a later one: not called in this pass
        man.Subscribe(&late, TIdleEvent(&late, &TForm::OnIdle));
    };
    man.Subscribe(&a, TIdleEvent(&a, &TForm::OnIdle));
    man.Subscribe(&b, TIdleEvent(&b, &TForm::OnIdle));
    man.Subscribe(&c, TIdleEvent(&c, &TForm::OnIdle));
    man.DoIdle(nullptr);
    EXPECT_EQ(log, (std::vector<int>{1, 3})) << "the new hook waits for the next pass";
    EXPECT_EQ(man.Count(), 2);
    log.clear();
    man.DoIdle(nullptr);
    EXPECT_EQ(log, (std::vector<int>{3, 4}));
}

TEST(IdleHook, ADestroyedOwnerIsUnsubscribed)
{
    TAppIdleMan man(false);
    std::vector<int> log;
    {
        TForm a;
        a.Log = &log;
        man.Subscribe(&a, TIdleEvent(&a, &TForm::OnIdle));
        EXPECT_EQ(man.Count(), 1);
    }
    // The count is read before another pass, so the owner's destruction alone must have removed
    // the entry.
    EXPECT_EQ(man.Count(), 0);
    man.DoIdle(nullptr);
    EXPECT_TRUE(log.empty());
}

TEST(IdleHook, TheEventLoopRunsHandlersWhenItIsAboutToWait)
{
    std::vector<int> log;
    TForm a;
    a.Log = &log;
    a.Id = 7;
    AppIdleSubscribe(&a, TIdleEvent(&a, &TForm::OnIdle));
    ASSERT_NE(AppIdleMan(), nullptr);
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(log.empty());
    const size_t calmPasses = log.size();

    // A handler that leaves Done false gets further passes although nothing else happens.
    log.clear();
    a.LeaveDone = true;
    int passes = 0;
    QEventLoop loop2;
    a.During = [&] {
        // The first 49 calls ask for another pass; the 50th ends the loop.
        if (++passes < 50) {
            a.LeaveDone = false;
        } else {
            a.LeaveDone = true;
            loop2.quit();
        }
    };
    a.LeaveDone = false;
    QTimer::singleShot(30000, &loop2, &QEventLoop::quit); // only against a hang
    loop2.exec();
    EXPECT_GE(passes, 50) << "busy idle keeps the loop awake (" << calmPasses << " calm passes before)";
    // The handler captures locals and the manager outlives this test, so it must be removed here.
    AppIdleUnsubscribe(&a);
    EXPECT_EQ(AppIdleMan()->Count(), 0);
    AppIdleUnsubscribe(&a); // unknown now: nothing
}
