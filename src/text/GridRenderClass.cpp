/*
 * Turns a plain widget into a cell grid by watching its events instead of subclassing it. A paint
 * event runs from the filter to the visible row range and then row by row, with the owner's
 * callback drawing inside each cell; a mouse press is mapped to a cell index and reported. The
 * widget's position within its parent acts as the scroll offset, so a widget without a parent
 * paints no cells. Attach the widget before setting the cell count, because the count also sizes
 * it.
 */
#include "text/GridRenderClass.h"
#include "foundation/base/LogClass.h"
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <exception>

TGridRender::TGridRender(int ACellW, int ACellH, int ACellCols)
    : FCellH(ACellH), FCellCols(ACellCols < 1 ? 1 : ACellCols), FCellW(ACellW)
{
}

TGridRender::~TGridRender()
{
    OnCellRender = nullptr;
    OnCellClick = nullptr;
    SetClientPB(nullptr);
}

// The filter leaves the old widget before the pointer is replaced, and that pointer is a plain
// one, so a widget must be detached here before it is destroyed. The parent is read once; after
// reparenting, call this again.
void TGridRender::SetClientPB(QWidget* pb)
{
    if (FClientPB)
        FClientPB->removeEventFilter(this);
    FClientPB = pb;
    FClientPBPar = pb ? pb->parentWidget() : nullptr;
    if (FClientPB)
        FClientPB->installEventFilter(this);
}

void TGridRender::SetCellCount(int v)
{
    FCellcount = v;
    if (FClientPB && FCellH > 0) {
        // Rounds up to whole rows: 10 cells in 4 columns give (10 + 3) / 4 = 3. A negative count
        // gives no rows.
        const int rows = (std::max(v, 0) + FCellCols - 1) / FCellCols;
        FClientPB->resize(FClientPB->width(), FCellH * rows);
        FClientPB->update();
    }
}

int TGridRender::CellAt(double x, double y) const
{
    // Negative points must be refused before truncation, which would turn -0.5 into column or row
    // 0.
    if (FCellcount <= 0 || x < 0 || y < 0 || FCellW <= 0 || FCellH <= 0)
        return -1;
    // With 4 columns of 50 by 20, the point (120, 45) gives 2 + 2 * 4 = 10.
    const int c = int(std::trunc(x / FCellW)) + int(std::trunc(y / FCellH)) * FCellCols;
    return c < FCellcount ? c : -1;
}

bool TGridRender::VisibleRows(int& first, int& last) const
{
    if (FCellH < 1 || FCellcount < 1 || !FClientPB || !FClientPBPar || FClientPB->height() <= 0)
        return false;
    // The paint box's own y of its parent's top edge: the scroll offset.
    const double y0 = -FClientPB->y();
    first = int(std::trunc(y0 / FCellH));
    last = int(std::trunc((y0 + FClientPBPar->height()) / FCellH));
    // Stops at the widget's own end when the parent is taller: a 60 high widget with rows of 20
    // ends at row 2.
    last = std::min(last, int(std::lround(double(FClientPB->height()) / FCellH)) - 1);
    first = std::max(first, 0);
    return last >= first;
}

void TGridRender::PaintRow(QPainter& p, int row, double scale)
{
    const int firstCell = row * FCellCols;
    // The final row may be partly filled.
    const int lastCell = std::min(firstCell + FCellCols - 1, FCellcount - 1);
    for (int i = firstCell; i <= lastCell; ++i) {
        // Edges are rounded, not widths, so neighbouring cells meet without gaps at fractional
        // scales.
        QRectF r((i - firstCell) * double(FCellW), row * double(FCellH), FCellW, FCellH);
        // Snapped to device pixels.
        r = QRectF(QPointF(std::round(r.left() * scale) / scale, std::round(r.top() * scale) / scale),
                   QPointF(std::round(r.right() * scale) / scale, std::round(r.bottom() * scale) / scale));
        p.fillRect(r, QColor::fromRgba(FBGColor));
        if (OnCellRender) {
            // Keeps the callback's pen, clip or transform from leaking into the frame and the next
            // cell.
            p.save();
            OnCellRender(i, p, r);
            p.restore();
        }
        if (!FDontDrawActiveFrame) {
            p.save();
            p.setBrush(Qt::NoBrush);
            if (i == FActiveCell) {
                p.setPen(QPen(QColor::fromRgba(0xFF0080FF), 1));
                p.drawRect(r.adjusted(0.5, 0.5, -1.5, -1.5));
            } else {
                p.setPen(QPen(QColor::fromRgba(0xFFC0C0C0), 1));
                p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
            }
            p.restore();
        }
    }
}

void TGridRender::Paint(QPainter& p)
{
    int first, last;
    if (!VisibleRows(first, last))
        return;
    const double scale = FClientPB->devicePixelRatioF();
    for (int r = first; r <= last; ++r)
        PaintRow(p, r, scale);
}

bool TGridRender::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FClientPB)
        return false;
    // Exceptions from the owner's callbacks end here, since Qt does not support throwing through
    // its event handling.
    try {
        if (event->type() == QEvent::Paint) {
            QPainter p(FClientPB);
            p.setRenderHint(QPainter::Antialiasing);
            Paint(p);
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* me = static_cast<QMouseEvent*>(event);
            const int c = CellAt(me->position().x(), me->position().y());
            if (c >= 0 && OnCellClick)
                OnCellClick(c);
            return true;
        }
    } catch (const std::exception& e) {
        LogMsg(QStringLiteral("Cell grid: ") + QString::fromUtf8(e.what()));
    }
    return false;
}
