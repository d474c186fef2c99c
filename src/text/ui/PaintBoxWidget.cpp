/*
 * Forwards paint and mouse events to callbacks, so an owner can draw and react without
 * subclassing. An unset callback means the event is simply dropped.
 */
#include "text/ui/PaintBoxWidget.h"
#include <QMouseEvent>
#include <QPainter>

// Without tracking, Qt delivers moves only while a button is held.
TPaintBoxWidget::TPaintBoxWidget(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void TPaintBoxWidget::paintEvent(QPaintEvent*)
{
    if (!OnPaint)
        return;
    QPainter p(this);
    OnPaint(p);
}

void TPaintBoxWidget::mousePressEvent(QMouseEvent* e)
{
    if (OnMouseDown)
        OnMouseDown(e);
}

void TPaintBoxWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (OnMouseMove)
        OnMouseMove(e);
}

void TPaintBoxWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (OnMouseUp)
        OnMouseUp(e);
}

void TPaintBoxWidget::enterEvent(QEnterEvent*)
{
    if (OnMouseEnter)
        OnMouseEnter();
}

void TPaintBoxWidget::leaveEvent(QEvent*)
{
    if (OnMouseLeave)
        OnMouseLeave();
}
