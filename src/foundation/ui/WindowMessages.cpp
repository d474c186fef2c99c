/*
 * Delivers numbered messages to handlers through Qt's event system. PostMessage queues an event
 * for the owner window and SendMessage delivers one at once; both arrive in eventFilter, which
 * looks up the handler by number and runs it. A handler's answer travels back in the event's
 * Result, which only SendMessage returns.
 */
#include "foundation/ui/WindowMessages.h"
#include "foundation/base/LogClass.h"
#include "platform/Exceptions.h"
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

TWindowMessageEvent::TWindowMessageEvent(uint32_t msg, uintptr_t wParam, intptr_t lParam) : QEvent(EventType())
{
    Message.Msg = msg;
    Message.WParam = wParam;
    Message.LParam = lParam;
}

QEvent::Type TWindowMessageEvent::EventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

namespace {
QWidget* CheckedForm(QWidget* owner)
{
    // Runs while the base class is being constructed, so an invalid owner throws before a parent
    // or filter is set.
    if (!owner || !owner->isWindow())
        throw Exception(QStringLiteral("TMessagingSystem.Create failed. Invalid owner"));
    return owner;
}
} // namespace

TMessagingSystem::TMessagingSystem(QWidget* AOwner) : QObject(CheckedForm(AOwner)), FHWnd(AOwner)
{
    FHWnd->installEventFilter(this);
}

TMessagingSystem::~TMessagingSystem()
{
    if (FHWnd)
        FHWnd->removeEventFilter(this);
}

bool TMessagingSystem::RegisterMessageHandler(uint32_t uMsg, TMessageHandler Handler)
{
    QMutexLocker lock(&FCriticalSection);
    // A second registration for the same number replaces the first.
    FHandlers[uMsg] = std::move(Handler);
    return true;
}

bool TMessagingSystem::PostMessage(uint32_t uMsg, uintptr_t WParam, intptr_t LParam)
{
    if (!FHWnd)
        return false;
    // The event queue owns and deletes the posted event, hence the heap allocation.
    QCoreApplication::postEvent(FHWnd, new TWindowMessageEvent(uMsg, WParam, LParam));
    return true;
}

intptr_t TMessagingSystem::SendMessage(uint32_t uMsg, uintptr_t WParam, intptr_t LParam)
{
    TWindowMessageEvent ev(uMsg, WParam, LParam);
    QCoreApplication::sendEvent(FHWnd, &ev);
    return ev.Message.Result;
}

bool TMessagingSystem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FHWnd || event->type() != TWindowMessageEvent::EventType())
        return false;
    auto* msgEvent = static_cast<TWindowMessageEvent*>(event);
    TMessageHandler handler;
    {
        QMutexLocker lock(&FCriticalSection);
        const auto it = FHandlers.find(msgEvent->Message.Msg);
        if (it == FHandlers.end())
            return false;
        // The handler is copied so that it runs without the lock and may itself register handlers.
        handler = it->second;
    }
    msgEvent->Message.Result = 0;
    // No exception may leave the event loop.
    try {
        handler(msgEvent->Message);
    } catch (const std::exception& e) {
        LogMsg(
            QStringLiteral("Window message %1 failed: %2").arg(msgEvent->Message.Msg).arg(QString::fromUtf8(e.what())));
    }
    return true;
}
