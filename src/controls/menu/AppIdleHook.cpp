/*
 * Hooks are kept in one list, with at most one live hook per owner, and DoIdle walks it on the
 * dispatcher's aboutToBlock signal. While a pass runs, removal only blanks a slot and Compact
 * erases the blanks afterwards, so indexes stay valid. FContext is the receiver of the manager's
 * own connections, so they end with it. The free functions work on a process-wide manager made on
 * first subscription.
 */
#include "controls/menu/AppIdleHook.h"
#include "foundation/base/LogClass.h"
#include "platform/Exceptions.h"
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

TAppIdleMan::TAppIdleMan(bool Attach) : FContext(std::make_unique<QObject>())
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!Attach || !app)
        return;
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(app->thread()))
        QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, FContext.get(),
                         [this] { DoIdle(QCoreApplication::instance()); });
}

TAppIdleMan::~TAppIdleMan()
{
    // Goes first: no aboutToBlock or destroyed signal can then call into a manager whose list is
    // being emptied.
    FContext.reset();
    while (!FList.empty()) {
        QObject::disconnect(FList.back()->OwnerGone);
        FList.pop_back();
    }
}

void TAppIdleMan::Subscribe(QObject* AOwner, const TIdleEvent& AOnIdle)
{
    if (!AOwner)
        return;
    for (const auto& h : FList)
        if (h->Owner == AOwner) {
            h->OnIdle = AOnIdle;
            return;
        }
    auto h = std::make_unique<TAppIdleHook>();
    h->Owner = AOwner;
    h->OnIdle = AOnIdle;
    // AOwner serves only as a key for comparison here, since the object is already being destroyed
    // when the signal arrives.
    h->OwnerGone =
        QObject::connect(AOwner, &QObject::destroyed, FContext.get(), [this, AOwner] { Unsubscribe(AOwner); });
    FList.push_back(std::move(h));
}

void TAppIdleMan::Unsubscribe(QObject* AOwner)
{
    for (size_t i = 0; i < FList.size(); ++i) {
        if (FList[i]->Owner != AOwner)
            continue;
        QObject::disconnect(FList[i]->OwnerGone);
        if (FDispatching > 0) {
            // The pass walks the list: the hook stays as an empty slot until the pass ends.
            FList[i]->Owner = nullptr;
            FList[i]->OnIdle = nullptr;
        } else {
            FList.erase(FList.begin() + std::ptrdiff_t(i));
        }
        return;
    }
}

int32_t TAppIdleMan::Count() const
{
    int32_t n = 0;
    for (const auto& h : FList)
        if (h->Owner)
            ++n;
    return n;
}

bool TAppIdleMan::DoIdle(QObject* Sender)
{
    if (FDispatching > 0)
        return true;
    ++FDispatching;
    bool done = true;
    // The count is fixed before the first handler, so hooks appended during the pass fall outside
    // it.
    const size_t count = FList.size();
    for (size_t i = 0; i < count && i < FList.size(); ++i) {
        // A copy, because the handler may unsubscribe itself or subscribe anew, which overwrites
        // the stored OnIdle while it runs.
        const TIdleEvent handler = FList[i]->OnIdle;
        if (!handler)
            continue;
        // A failing handler is logged and the next one still runs; whatever it wrote to done
        // before throwing counts.
        try {
            handler(Sender, done);
        } catch (const Exception& e) {
            LogMsg(QStringLiteral("Idle handler failed: ") + e.Message());
        } catch (const std::exception& e) {
            LogMsg(QStringLiteral("Idle handler failed: ") + QString::fromLocal8Bit(e.what()));
        }
    }
    --FDispatching;
    Compact();
    if (!done && FContext)
        QTimer::singleShot(0, FContext.get(), [] {}); // wakes the loop for another pass
    return done;
}

void TAppIdleMan::Compact()
{
    // Runs from the back so that an erase shifts only slots already checked.
    for (size_t i = FList.size(); i-- > 0;)
        if (!FList[i]->Owner)
            FList.erase(FList.begin() + std::ptrdiff_t(i));
}

namespace {
std::unique_ptr<TAppIdleMan>& GlobalManRef()
{
    static std::unique_ptr<TAppIdleMan> man;
    return man;
}
} // namespace

TAppIdleMan* AppIdleMan() { return GlobalManRef().get(); }

void FreeAppIdleMan() { GlobalManRef().reset(); }

void AppIdleSubscribe(QObject* AOwner, const TIdleEvent& AOnIdle)
{
    auto& man = GlobalManRef();
    if (!man) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        man = std::make_unique<TAppIdleMan>(true);
        QObject::connect(app, &QObject::destroyed, [] { FreeAppIdleMan(); });
    }
    man->Subscribe(AOwner, AOnIdle);
}

void AppIdleUnsubscribe(QObject* AOwner)
{
    if (TAppIdleMan* man = AppIdleMan())
        man->Unsubscribe(AOwner);
}
