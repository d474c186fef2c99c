/*
 * Tracks whether Space, Shift, Control and Alt are held by watching the application's key events,
 * and answers key-state queries from that. InstallLiveKeyState puts an event filter on the
 * application object and registers two queries; RemoveLiveKeyState takes both away. The held keys
 * live in the filter, so without one each key reads as up.
 */
#include "editor/view/LiveKeyState.h"

#include "foundation/base/FloatMath.h"
#include "render/canvas/CustomCursorDataClass.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <set>

namespace {

class TLiveKeyFilter : public QObject {
public:
    // One key press may pass the filter several times, once per object it is sent to; a set makes
    // the repeats harmless.
    std::set<int32_t> Down;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(e);
            // Auto-repeat can send release events while the key is still held, which would wrongly
            // mark it as up.
            if (k->isAutoRepeat())
                break;
            if (const int32_t vk = VirtualKeyOf(*k)) {
                if (e->type() == QEvent::KeyPress)
                    Down.insert(vk);
                else
                    Down.erase(vk);
            }
            break;
        }
        // Keys released while another application had the focus never reach us.
        case QEvent::ApplicationDeactivate: Down.clear(); break;
        default: break;
        }
        return QObject::eventFilter(watched, e);
    }
};

QPointer<TLiveKeyFilter>& Filter()
{
    // The application owns the filter as its child; the QPointer turns null when that deletes it,
    // so LiveKeyDown then answers false.
    static QPointer<TLiveKeyFilter> f;
    return f;
}

} // namespace

int32_t VirtualKeyOf(const QKeyEvent& e)
{
    switch (e.key()) {
    case Qt::Key_Space: return 32;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    default: return 0;
    }
}

bool LiveKeyDown(int32_t vKey)
{
    TLiveKeyFilter* f = Filter();
    if (!f)
        return false;
    // Left and right variants fold into the general code, the only one the set holds: 163 is
    // looked up as 17.
    switch (vKey) {
    case 160:
    case 161: vKey = 16; break;
    case 162:
    case 163: vKey = 17; break;
    case 164:
    case 165: vKey = 18; break;
    default: break;
    }
    return f->Down.count(vKey) != 0;
}

void InstallLiveKeyState()
{
    if (!QCoreApplication::instance())
        return;
    // A second install keeps the existing filter with its held keys and only sets the queries
    // again.
    if (!Filter()) {
        auto* f = new TLiveKeyFilter();
        f->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(f);
        Filter() = f;
    }
    SetAsyncKeyStateQuery([](int32_t vKey) { return LiveKeyDown(vKey); });
    SetShiftStateQuery([] { return LiveKeyDown(16); });
}

void RemoveLiveKeyState()
{
    if (TLiveKeyFilter* f = Filter()) {
        QCoreApplication::instance()->removeEventFilter(f);
        delete f;
    }
    Filter() = nullptr;
    SetAsyncKeyStateQuery({});
    SetShiftStateQuery(nullptr);
}
