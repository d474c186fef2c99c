#pragma once
// Window messages of our own for one form: a table from message numbers to handlers, delivered
// through the Qt event loop. A message without a handler goes on to the window as without the hook
// (its result stays 0 unless the window sets it).
#include <QEvent>
#include <QMutex>
#include <QObject>
#include <cstdint>
#include <functional>
#include <unordered_map>

class QWidget;

struct TMessage {
    uint32_t Msg = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    intptr_t Result = 0;
};

using TMessageHandler = std::function<void(TMessage&)>;

// The event that carries a window message to a form.
class TWindowMessageEvent : public QEvent {
public:
    TWindowMessageEvent(uint32_t msg, uintptr_t wParam, intptr_t lParam);
    static QEvent::Type EventType();
    TMessage Message;
};

class TMessagingSystem : public QObject {
public:
    // AOwner must be a top-level window (a form); owned and freed by it. Otherwise throws
    // Exception "TMessagingSystem.Create failed. Invalid owner".
    explicit TMessagingSystem(QWidget* AOwner);
    ~TMessagingSystem() override;

    // Stores Handler for uMsg, replacing an earlier one; true.
    bool RegisterMessageHandler(uint32_t uMsg, TMessageHandler Handler);
    // Queues the message for the form (any thread); false when the form is gone.
    bool PostMessage(uint32_t uMsg, uintptr_t WParam, intptr_t LParam);
    // Delivers the message at once on the calling (UI) thread and returns its result.
    intptr_t SendMessage(uint32_t uMsg, uintptr_t WParam, intptr_t LParam);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FHWnd;
    std::unordered_map<uint32_t, TMessageHandler> FHandlers;
    QMutex FCriticalSection;
};
