/*
 * Checks that TMessagingSystem gives a form's window messages to the handler registered for their
 * number and lets the others go on. An event filter on the form plays the earlier procedure and
 * answers 99, which tells its answers from those of a handler. SendMessage returns the result at
 * once, while PostMessage delivers only when the event loop runs.
 */
#include "foundation/ui/WindowMessages.h"
#include "platform/Exceptions.h"
#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Stands for the window's own procedure: sees the messages the hook passes on.
class PreviousProcedure : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == TWindowMessageEvent::EventType()) {
            auto* m = static_cast<TWindowMessageEvent*>(e);
            // Noted before answering, so Seen lists exactly the messages that got past the hook.
            // Returning true ends the event here.
            Seen.push_back(m->Message.Msg);
            m->Message.Result = 99;
            return true;
        }
        return false;
    }
    std::vector<uint32_t> Seen;
};

constexpr uint32_t WM_COPYDATA = 74;

} // namespace

TEST(MessageHook, OwnerMustBeAForm)
{
    QWidget form;
    QWidget child(&form);
    try {
        TMessagingSystem bad(&child);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TMessagingSystem.Create failed. Invalid owner");
    }
    EXPECT_THROW(TMessagingSystem(nullptr), Exception);
    // The failed constructor must not leave a helper object among the form's children.
    EXPECT_EQ(form.children().size(), 1) << "nothing left on the form but its child";
}

TEST(MessageHook, HandledMessagesStopUnhandledGoOn)
{
    QWidget form;
    PreviousProcedure previous;
    // Qt asks the filter installed last first, so this one has to be in place before the hook is
    // made.
    form.installEventFilter(&previous);
    auto* hook = new TMessagingSystem(&form); // owned by the form
    std::vector<TMessage> got;
    EXPECT_TRUE(hook->RegisterMessageHandler(WM_COPYDATA, [&got](TMessage& m) {
        got.push_back(m);
        m.Result = 1;
    }));
    EXPECT_EQ(hook->SendMessage(WM_COPYDATA, 7, -3), 1);
    EXPECT_EQ(hook->SendMessage(1234, 0, 0), 99) << "unhandled: the previous procedure answers";
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].WParam, 7u);
    // The negative value must arrive with its sign.
    EXPECT_EQ(got[0].LParam, -3);
    EXPECT_EQ(previous.Seen, std::vector<uint32_t>{1234});

    // Posted messages arrive through the event loop.
    EXPECT_TRUE(hook->PostMessage(WM_COPYDATA, 1, 2));
    EXPECT_EQ(got.size(), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(got.size(), 2u);
}

TEST(MessageHook, SecondRegistrationReplacesAndZeroResultStays)
{
    QWidget form;
    TMessagingSystem hook(&form);
    int first = 0, second = 0;
    hook.RegisterMessageHandler(WM_COPYDATA, [&first](TMessage& m) {
        ++first;
        m.Result = 5;
    });
    hook.RegisterMessageHandler(WM_COPYDATA, [&second](TMessage&) { ++second; });
    // The second handler leaves Result untouched, so the answer is 0, and the first handler is not
    // asked instead.
    EXPECT_EQ(hook.SendMessage(WM_COPYDATA, 0, 0), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    hook.RegisterMessageHandler(1, [](TMessage&) { throw Exception("handler failed"); });
    EXPECT_NO_THROW(hook.SendMessage(1, 0, 0)) << "an exception never leaves the event loop";
}

TEST(MessageHook, AfterDestroyMessagesReachThePreviousProcedure)
{
    QWidget form;
    PreviousProcedure previous;
    form.installEventFilter(&previous);
    int handled = 0;
    {
        TMessagingSystem hook(&form);
        hook.RegisterMessageHandler(WM_COPYDATA, [&handled](TMessage&) { ++handled; });
        // The hook is destroyed while this message is still waiting. It must then reach the form
        // and its older filter, without calling the handler.
        hook.PostMessage(WM_COPYDATA, 0, 0);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(previous.Seen, std::vector<uint32_t>{WM_COPYDATA});
}
