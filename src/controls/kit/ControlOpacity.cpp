/*
 * Keeps a control's opacity as a widget property and multiplies it up the parent chain as far as
 * the window.
 */
#include "controls/kit/ControlOpacity.h"
#include <QVariant>
#include <QWidget>

namespace {
void UpdateTree(QWidget* w)
{
    w->update();
    for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        UpdateTree(c);
}
} // namespace

float ControlOpacity(const QWidget* w)
{
    const QVariant v = w->property("opacity");
    return v.isValid() ? v.toFloat() : 1.0f;
}

void SetControlOpacity(QWidget* w, float opacity)
{
    // An unset property also reads as 1, so the validity test lets a first explicit 1 still be
    // stored.
    if (ControlOpacity(w) == opacity && w->property("opacity").isValid())
        return;
    w->setProperty("opacity", opacity);
    UpdateTree(w);
}

float AbsoluteOpacity(const QWidget* w)
{
    float o = 1;
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        o *= ControlOpacity(p);
        if (p->isWindow())
            break;
    }
    return w->isEnabled() ? o : o * 0.6f;
}
