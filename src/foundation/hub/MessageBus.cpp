/*
 * Keeps subscriptions as shared records in a vector guarded by a mutex, and calls their handlers
 * with the mutex released. Post either delivers directly or queues the delivery to the
 * application's thread. Deliver takes a snapshot of the matching records, then checks each
 * record's Active flag just before its call. Removing or replacing a subscription clears that
 * flag, which is how a delivery already under way learns of it.
 */
#include "foundation/hub/MessageBus.h"
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <exception>

TMessageBus& TMessageBus::Global()
{
    static TMessageBus bus;
    return bus;
}

void TMessageBus::Subscribe(const void* Owner, const QString& Name, TBusHandler Handler)
{
    auto sub = std::make_shared<TSubscription>(TSubscription{Owner, Name, std::move(Handler)});
    std::lock_guard lock(FLock);
    for (auto& s : FSubs)
        if (s->Owner == Owner && s->Name == Name) {
            s->Active = false; // a delivery under way no longer calls the old handler
            // The new record takes the old one's place, so the owner keeps its position in the
            // delivery order.
            s = std::move(sub);
            return;
        }
    FSubs.push_back(std::move(sub));
}

void TMessageBus::Unsubscribe(const void* Owner, const QString& Name)
{
    std::lock_guard lock(FLock);
    std::erase_if(FSubs, [&](const std::shared_ptr<TSubscription>& s) {
        if (s->Owner != Owner || s->Name != Name)
            return false;
        s->Active = false;
        return true;
    });
}

void TMessageBus::Unsubscribe(const void* Owner)
{
    std::lock_guard lock(FLock);
    std::erase_if(FSubs, [&](const std::shared_ptr<TSubscription>& s) {
        if (s->Owner != Owner)
            return false;
        s->Active = false;
        return true;
    });
}

void TMessageBus::Post(const QString& Name, const QString& Text)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no thread to hand over to, and the message is
    // delivered on the caller's thread.
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app,
            [self = std::weak_ptr<TMessageBus*>(FSelf), Name, Text] {
                const std::shared_ptr<TMessageBus*> bus = self.lock();
                if (!bus)
                    return;
                // No exception may leave a queued call; the poster is long gone.
                try {
                    (*bus)->Deliver(Name, Text);
                } catch (const std::exception& e) {
                    qWarning("Bus message %s failed: %s", qPrintable(Name), e.what());
                }
            },
            Qt::QueuedConnection);
        return;
    }
    // Here a handler's exception reaches the poster, and the remaining subscribers are not called.
    Deliver(Name, Text);
}

void TMessageBus::Deliver(const QString& Name, const QString& Text)
{
    // The shared pointers keep a record and its handler alive even if it is unsubscribed during
    // the loop. Calling handlers under the lock would deadlock as soon as one subscribes or
    // unsubscribes.
    std::vector<std::shared_ptr<TSubscription>> targets;
    {
        std::lock_guard lock(FLock);
        for (const auto& s : FSubs)
            if (s->Name == Name)
                targets.push_back(s);
    }
    for (const auto& s : targets) {
        bool active;
        {
            std::lock_guard lock(FLock);
            active = s->Active;
        }
        if (active)
            s->Handler(Text);
    }
}

int TMessageBus::SubscriberCount(const QString& Name) const
{
    std::lock_guard lock(FLock);
    int n = 0;
    for (const auto& s : FSubs)
        n += s->Name == Name;
    return n;
}

void TMessageBus::Clear()
{
    std::lock_guard lock(FLock);
    for (auto& s : FSubs)
        s->Active = false;
    FSubs.clear();
}
