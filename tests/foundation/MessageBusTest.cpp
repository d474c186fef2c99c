/*
 * Checks a publish and subscribe bus keyed by owner address and message name, together with the
 * mouse record and shift-state conversion. Post on the UI thread runs the handlers before it
 * returns, in the order they subscribed, while Post from another thread waits for the UI thread's
 * event loop. Handlers append to a shared log, so its contents show both which ones ran and in
 * what order. Subscriptions may change while a message is being delivered.
 */
#include "foundation/hub/MessageBus.h"
#include "foundation/base/MouseData.h"
#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace {
// The owners serve only as distinct addresses that identify a subscriber; their int values are not
// used.
class Bus : public ::testing::Test {
protected:
    TMessageBus B;
    std::vector<QString> Log;
    int OwnerA = 0, OwnerB = 0;
};
} // namespace

TEST_F(Bus, PostDeliversAtOnceInSubscriptionOrder)
{
    B.Subscribe(&OwnerA, MSG_PRINTMODE, [&](const QString& t) { Log.push_back("A" + t); });
    B.Subscribe(&OwnerB, MSG_PRINTMODE, [&](const QString& t) { Log.push_back("B" + t); });
    B.Subscribe(&OwnerB, MSG_REBUILDGUI, [&](const QString&) { Log.push_back("rebuild"); });
    B.Post(MSG_PRINTMODE, "1");
    EXPECT_EQ(Log, (std::vector<QString>{"A1", "B1"}));
    B.Post("MSG_Unknown", "x");
    EXPECT_EQ(Log.size(), 2u);
}

TEST_F(Bus, SubscribingAgainReplacesTheOwnersHandler)
{
    B.Subscribe(&OwnerA, MSG_MOUSEINFOHINT, [&](const QString&) { Log.push_back("old"); });
    B.Subscribe(&OwnerA, MSG_MOUSEINFOHINT, [&](const QString&) { Log.push_back("new"); });
    // Owner and name together form the key, so the second call leaves one entry instead of two.
    EXPECT_EQ(B.SubscriberCount(MSG_MOUSEINFOHINT), 1);
    B.Post(MSG_MOUSEINFOHINT);
    EXPECT_EQ(Log, (std::vector<QString>{"new"}));
}

TEST_F(Bus, UnsubscribeByNameOrByOwner)
{
    B.Subscribe(&OwnerA, MSG_PageSizeChanged, [&](const QString&) { Log.push_back("A page"); });
    B.Subscribe(&OwnerA, MSG_SizeUnitsChanged, [&](const QString& t) { Log.push_back("A " + t); });
    B.Subscribe(&OwnerB, MSG_SizeUnitsChanged, [&](const QString& t) { Log.push_back("B " + t); });
    B.Unsubscribe(&OwnerA, MSG_PageSizeChanged);
    B.Post(MSG_PageSizeChanged);
    EXPECT_TRUE(Log.empty());
    // Without a name, every subscription of that owner goes; the one OwnerA still has for this
    // message is untouched.
    B.Unsubscribe(&OwnerB);
    B.Post(MSG_SizeUnitsChanged, "mm");
    EXPECT_EQ(Log, (std::vector<QString>{"A mm"}));
    B.Unsubscribe(&OwnerB); // nothing left: no effect
}

TEST_F(Bus, AHandlerThatUnsubscribesAnotherStopsItsDelivery)
{
    bool once = true;
    // The handler changes the subscriptions while the message is on its way. B is removed before
    // its turn and must not run, and the handler added here must wait for the next Post.
    B.Subscribe(&OwnerA, MSG_MRUCHANGED, [&](const QString&) {
        Log.push_back("A");
        B.Unsubscribe(&OwnerB);
        // exchange returns true on the first call alone, so the late handler is subscribed once;
        // the address of Log acts as a third owner.
        if (std::exchange(once, false))
            B.Subscribe(&Log, MSG_MRUCHANGED, [&](const QString&) { Log.push_back("late"); });
    });
    B.Subscribe(&OwnerB, MSG_MRUCHANGED, [&](const QString&) { Log.push_back("B"); });
    B.Post(MSG_MRUCHANGED, "f.kvr");
    EXPECT_EQ(Log, (std::vector<QString>{"A"}));
    Log.clear();
    B.Post(MSG_MRUCHANGED, "f.kvr");
    EXPECT_EQ(Log, (std::vector<QString>{"A", "late"}));
}

TEST_F(Bus, PostFromAnotherThreadIsDeliveredOnTheUiThread)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    QThread* handlerThread = nullptr;
    B.Subscribe(&OwnerA, URLNOTIFYMSG, [&](const QString& t) {
        handlerThread = QThread::currentThread();
        Log.push_back(t);
    });
    std::thread worker([&] { B.Post(URLNOTIFYMSG, "hostapp:?action=x"); });
    // After the join the Post has surely returned, so an empty log means the message is queued and
    // not merely slow to arrive.
    worker.join();
    EXPECT_TRUE(Log.empty()); // not yet: it waits for the UI thread's event loop
    QCoreApplication::processEvents();
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0], "hostapp:?action=x");
    EXPECT_EQ(handlerThread, QCoreApplication::instance()->thread());
}

TEST(BusNames, AreTheSystemsTexts)
{
    EXPECT_EQ(SELCOLORCHANGEDNOTIFYMSG, "SELCOLORCHANGEDNOTIFYMSG");
    EXPECT_EQ(MSG_PageSizeChanged, "MSG_PageSizeChanged");
    EXPECT_EQ(MSG_SizeUnitsChanged, "MSG_SizeUnitsChanged");
    // Both calls must give the same address, since Global stands for one shared bus.
    EXPECT_EQ(&TMessageBus::Global(), &TMessageBus::Global());
}

TEST(MouseData, ZeroFilledRecordAndShiftState)
{
    // Checked at compile time: adding a member that is not trivially copyable, such as a QString,
    // stops the build here.
    static_assert(std::is_trivially_copyable_v<TMouseData>);
    TMouseData m;
    EXPECT_EQ(m.EventType, 0);
    EXPECT_EQ(m.Shift, 0);
    EXPECT_EQ(m.Pt, TPointF(0, 0));
    const TShiftState s = ShiftStateFromQt(Qt::ShiftModifier | Qt::ControlModifier, Qt::RightButton, true);
    EXPECT_EQ(s, ssShift | ssCtrl | ssRight | ssDouble);
    EXPECT_EQ(ShiftStateFromQt(Qt::NoModifier, Qt::LeftButton), ssLeft);
}
