#pragma once
// The idle hook: forms subscribe an idle handler and the manager calls every handler in
// subscription order each time the GUI thread's event loop is about to wait. Handlers share one
// Done flag (starting true); a handler that leaves it false asks for another pass soon. A handler
// may subscribe or unsubscribe (itself or others) while a pass runs: a hook added then waits for the
// next pass, a hook removed then is not called again. An owner that is destroyed is unsubscribed.
#include "foundation/hub/Delegate.h"
#include <QMetaObject>
#include <memory>
#include <vector>

class QObject;

using TIdleEvent = TDelegate<void(QObject* Sender, bool& Done)>;

struct TAppIdleHook {
    QObject* Owner = nullptr;
    TIdleEvent OnIdle;
    QMetaObject::Connection OwnerGone;
};

class TAppIdleMan {
public:
    // Attaches to the event loop of the application's thread when Attach is set and an application
    // exists; tests drive a detached manager with DoIdle.
    explicit TAppIdleMan(bool Attach = true);
    ~TAppIdleMan();
    TAppIdleMan(const TAppIdleMan&) = delete;
    TAppIdleMan& operator=(const TAppIdleMan&) = delete;

    // A present owner keeps its place and gets the new handler.
    void Subscribe(QObject* AOwner, const TIdleEvent& AOnIdle);
    void Unsubscribe(QObject* AOwner);
    int32_t Count() const;
    // One idle pass; true when every handler left Done set. A pass started from inside a handler
    // (a nested event loop) does nothing.
    bool DoIdle(QObject* Sender);

private:
    void Compact();

    std::vector<std::unique_ptr<TAppIdleHook>> FList;
    int32_t FDispatching = 0;
    std::unique_ptr<QObject> FContext;
};

// The process-wide manager, made by the first AppIdleSubscribe once an application exists and freed
// with the application; null before.
TAppIdleMan* AppIdleMan();
void FreeAppIdleMan();
void AppIdleSubscribe(QObject* AOwner, const TIdleEvent& AOnIdle);
void AppIdleUnsubscribe(QObject* AOwner);
