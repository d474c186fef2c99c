/*
 * Draws simple shapes and text labels as widgets and hands their mouse events to callbacks. A path
 * is stretched to the widget's size, and the same stretched outline serves both the painting and
 * the mask that limits clicks, so a new path, a new size or a change of the whole-box mode
 * rebuilds the mask. Painting reads the public colour and stroke fields directly, so a change to
 * them shows only at the next repaint. A press or move without a handler goes on to the parent
 * widget.
 */
#include "controls/panels/PanelShapes.h"
#include "controls/kit/ControlOpacity.h"
#include "platform/gui/PathDataQt.h"
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

TShapeBox::TShapeBox(QWidget* parent, const QString& name, TKind kind) : QWidget(parent), FKind(kind)
{
    setObjectName(name);
    setMouseTracking(true);
}

void TShapeBox::SetPath(const TPathData& path)
{
    FPath = path;
    UpdateMask();
    update();
}

void TShapeBox::SetHitTest(bool v)
{
    FHitTest = v;
    setAttribute(Qt::WA_TransparentForMouseEvents, !v);
}

QPainterPath TShapeBox::StretchedPath() const
{
    QPainterPath qp = PathDataToPainterPath(FPath);
    const QRectF b = qp.boundingRect();
    // A straight horizontal or vertical line has one zero side and is still kept; that side gets
    // scale 1 below instead of a division by zero.
    if (b.width() <= 0 && b.height() <= 0)
        return {};
    QTransform t;
    t.translate(0, 0);
    t.scale(b.width() > 0 ? width() / b.width() : 1, b.height() > 0 ? height() / b.height() : 1);
    // QTransform applies the last call first: points move to the origin, then scale. With bounds
    // from x = 10 to 30 in a widget 100 wide, x = 30 becomes 20, then 100.
    t.translate(-b.left(), -b.top());
    return t.map(qp);
}

void TShapeBox::SetWholeBoxHit(bool v)
{
    FWholeBoxHit = v;
    UpdateMask();
}

void TShapeBox::UpdateMask()
{
    // A path takes the mouse only inside its outline. The mask also clips the drawing, in logical
    // pixels: it reaches a pixel beyond the outline so that the antialiased edge is drawn whole.
    if (FKind != skPath)
        return;
    if (!FPath.IsEmpty() && !FWholeBoxHit) {
        const QPainterPath outline = StretchedPath();
        QPainterPathStroker edge;
        edge.setWidth(2);
        const QPainterPath grown = outline.united(edge.createStroke(outline));
        const QRegion r(grown.toFillPolygon().toPolygon());
        setMask(r);
    } else {
        clearMask();
    }
}

void TShapeBox::resizeEvent(QResizeEvent*) { UpdateMask(); }

void TShapeBox::paintEvent(QPaintEvent*)
{
    const float o = AbsoluteOpacity(this);
    if (o <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(o);
    // The pen is centred on the edge, so a rectangle with a stroke of 3 is inset by 1.5 to keep
    // the whole stroke inside the widget.
    const qreal half = Stroke ? StrokeWidth / 2 : 0;
    const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
    p.setPen(Stroke ? QPen(QColor::fromRgba(Stroke), StrokeWidth) : QPen(Qt::NoPen));
    p.setBrush(Fill ? QBrush(QColor::fromRgba(Fill)) : QBrush(Qt::NoBrush));
    switch (FKind) {
    case skRect: p.drawRect(r); break;
    case skRoundRect: {
        const qreal rad = XRadius < 0 ? r.height() / 2 : XRadius;
        p.drawRoundedRect(r, rad, rad);
        break;
    }
    case skPath: p.drawPath(StretchedPath()); break;
    case skNone: break;
    }
    // Also runs for skNone, with the opacity, pen and brush set above still in force.
    if (OnPaint)
        OnPaint(this, p);
}

void TShapeBox::enterEvent(QEnterEvent*)
{
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TShapeBox::leaveEvent(QEvent*)
{
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TShapeBox::mousePressEvent(QMouseEvent* e)
{
    if (OnMouseDown)
        OnMouseDown(this, e);
    else
        e->ignore();
}

void TShapeBox::mouseMoveEvent(QMouseEvent* e)
{
    if (OnMouseMove)
        OnMouseMove(this, e);
    else
        e->ignore();
}

TTextLabel::TTextLabel(QWidget* parent, const QString& name) : QWidget(parent) { setObjectName(name); }

void TTextLabel::SetText(const QString& t)
{
    if (t == FText)
        return;
    FText = t;
    update();
}

void TTextLabel::paintEvent(QPaintEvent*)
{
    const float o = AbsoluteOpacity(this);
    if (o <= 0 || FText.isEmpty())
        return;
    QPainter p(this);
    p.setOpacity(o);
    p.setPen(QColor::fromRgba(Color));
    p.setFont(ShownFont());
    p.drawText(rect(), int(Alignment) | (FitToWidth ? Qt::TextSingleLine : Qt::TextWordWrap), FText);
}

QFont TTextLabel::ShownFont() const
{
    QFont f = font();
    if (!FitToWidth)
        return f;
    // Hinted widths do not scale exactly: a few steps down until it fits.
    for (int i = 0; i < 8; ++i) {
        const qreal w = QFontMetricsF(f).horizontalAdvance(FText);
        if (w <= width() || w <= 0)
            break;
        // Each step takes off at least 5 percent, so rounding in the metrics cannot stall the
        // loop. Text 120 wide in a label of 100 gives k = 0.83, and 13 px becomes 10. The floors
        // of 4 px and 3 pt win over fitting, so a very long text can still overflow.
        const qreal k = std::min(0.95, width() / w);
        if (f.pixelSize() > 0) {
            if (f.pixelSize() <= 4)
                break;
            f.setPixelSize(std::max(4, int(f.pixelSize() * k)));
        } else {
            f.setPointSizeF(std::max(3.0, f.pointSizeF() * k));
        }
    }
    return f;
}

void TTextLabel::mousePressEvent(QMouseEvent* e)
{
    if (OnMouseDown && e->button() == Qt::LeftButton)
        OnMouseDown(this);
    else
        e->ignore();
}
