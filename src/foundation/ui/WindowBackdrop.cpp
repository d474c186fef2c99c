/*
 * A child widget that paints one colour over its window between Cover and Uncover, and follows the
 * window's size through an event filter.
 */
#include "foundation/ui/WindowBackdrop.h"
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

TWindowBackdrop::TWindowBackdrop(QWidget* Owner, QWidget* Home, const QColor& Colour)
    : QWidget(Owner ? Owner->window() : Home), FColour(Colour), FOnWindow(Owner != nullptr)
{
    setObjectName(QStringLiteral("WindowBackdrop"));
    // Qt then erases nothing first, so a translucent fill blends with the window's own painting.
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    if (FOnWindow)
        parentWidget()->installEventFilter(this);
}

void TWindowBackdrop::Cover()
{
    if (!FOnWindow)
        return;
    setGeometry(parentWidget()->rect());
    raise();
    show();
}

void TWindowBackdrop::Uncover() { hide(); }

void TWindowBackdrop::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.fillRect(e->rect(), FColour);
}

bool TWindowBackdrop::eventFilter(QObject* Watched, QEvent* Event)
{
    // A hidden layer need not follow, as Cover sets the geometry again.
    if (Watched == parentWidget() && Event->type() == QEvent::Resize && isVisible())
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(Watched, Event);
}
