#pragma once
// The process-wide bus of named text messages. Post delivers at once, in the order of subscription,
// to every subscriber of the name; a post from another thread is handed to the UI thread and
// delivered there. Subscriptions are keyed by (owner, name): subscribing again replaces the handler,
// and an owner unsubscribes by name or entirely (do that before the owner goes away).
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Message names.
inline const QString URLNOTIFYMSG = QStringLiteral("URLNOTIFYMSG");
inline const QString SELCOLORCHANGEDNOTIFYMSG = QStringLiteral("SELCOLORCHANGEDNOTIFYMSG");
inline const QString MSG_PageSizeChanged = QStringLiteral("MSG_PageSizeChanged");
inline const QString MSG_SizeUnitsChanged = QStringLiteral("MSG_SizeUnitsChanged");
inline const QString MSG_PRINTMODE = QStringLiteral("MSG_PRINTMODE");
inline const QString MSG_MOUSEINFOHINT = QStringLiteral("MSG_MOUSEINFOHINT");
inline const QString MSG_REBUILDGUI = QStringLiteral("MSG_REBUILDGUI");
inline const QString MSG_MRUCHANGED = QStringLiteral("MSG_MRUCHANGED");

using TBusHandler = std::function<void(const QString& Text)>;

class TMessageBus {
public:
    TMessageBus() = default;
    TMessageBus(const TMessageBus&) = delete;
    TMessageBus& operator=(const TMessageBus&) = delete;

    static TMessageBus& Global();

    void Subscribe(const void* Owner, const QString& Name, TBusHandler Handler);
    void Unsubscribe(const void* Owner, const QString& Name);
    // Every subscription of the owner.
    void Unsubscribe(const void* Owner);
    // Delivers Text to every subscriber of Name. A handler may subscribe or unsubscribe while it
    // runs: an unsubscribed handler is not called any more, a new one gets the next post.
    void Post(const QString& Name, const QString& Text = QString());

    int SubscriberCount(const QString& Name) const;
    void Clear();

private:
    struct TSubscription {
        const void* Owner;
        QString Name;
        TBusHandler Handler;
        bool Active = true;
    };
    void Deliver(const QString& Name, const QString& Text);

    mutable std::mutex FLock;
    std::vector<std::shared_ptr<TSubscription>> FSubs;
    // Queued deliveries hold it weakly, so a bus that is gone receives nothing.
    std::shared_ptr<TMessageBus*> FSelf = std::make_shared<TMessageBus*>(this);
};
