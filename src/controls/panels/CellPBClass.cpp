/*
 * Shows one cell as a widget: an icon name and a caption become source outlines, the TCellObj
 * scales and places them, and paintEvent fills the results. Scale and hover level are set from
 * outside, and mouse events are passed on through callbacks. Slide value, design mode and alpha
 * levels come from one state shared by all these widgets.
 */
#include "controls/panels/CellPBClass.h"
#include "controls/kit/ControlOpacity.h"
#include "controls/kit/IconToolBtnClass.h"
#include "platform/gui/PathDataQt.h"
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>

TCellDrawState& CellDrawState()
{
    // One instance for the whole program; changing it repaints nothing by itself, so the cells
    // need an update afterwards.
    static TCellDrawState state;
    return state;
}

TCellPB::TCellPB(QWidget* parent) : QWidget(parent), FCell(std::make_unique<TCellObj>(DefaultCellMetrics()))
{
    // Without tracking, move events would arrive only while a button is held.
    setMouseTracking(true);
}

TCellPB::~TCellPB() = default;

void TCellPB::SetCell(std::unique_ptr<TCellObj> cell)
{
    if (cell.get() == FCell.get())
        return;
    // The cell is taken as it comes: the stored text, icon name and scale are not applied to it,
    // and the widget is neither resized nor repainted.
    FCell = std::move(cell);
}

void TCellPB::SetIconName(const QString& name)
{
    FIconName = name;
    std::unique_ptr<TPathData> icon;
    // The handler must be set before the name, or the cell gets no icon. An unknown name or
    // unreadable SVG also ends in null, which clears the previous icon.
    if (!name.isEmpty() && FOnGetIconPathData) {
        const QString text = FOnGetIconPathData(name);
        if (!text.isEmpty()) {
            icon = std::make_unique<TPathData>();
            if (!icon->FromSvg(text))
                icon.reset();
        }
    }
    if (FCell) {
        FCell->SetSrcIconPath32(std::move(icon));
        FCell->RebuildCachedPathsAndAreas();
    }
    update();
}

std::unique_ptr<TPathData> TCellPB::BuildCaptionPath(const QString& text) const
{
    if (text.isEmpty())
        return nullptr;
    // Must be TextSize1, because TCellObj divides by that size when it scales the caption.
    const float size = FCell ? FCell->CellMetrics().TextSize1 : 13.0f;
    const float maxW = FCell ? 80.0f : float(width());
    QFont font(QStringLiteral("Calibri"));
    font.setBold(true);
    font.setPixelSize(std::max(1, qRound(size * 8)));
    // Laid out 8 times larger and scaled down, so the outline does not depend on hinting.
    const double k = 1.0 / 8;
    QTextLayout layout(text, font);
    QTextOption opt(Qt::AlignHCenter | Qt::AlignTop);
    opt.setWrapMode(FOneLineCaption ? QTextOption::NoWrap : QTextOption::WordWrap);
    layout.setTextOption(opt);
    layout.beginLayout();
    double y = 0;
    // The layout limits in enlarged units: a 14 pixel caption gets 80 * 8 = 640 across and four
    // font sizes, 4 * 14 * 8 = 448, down.
    const double wBig = maxW / k, hBig = 4 * size / k;
    QPainterPath qp;
    FCaptionLines = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(wBig);
        ++FCaptionLines;
        // A line that would cross the height limit is left out whole, though FCaptionLines already
        // includes it. The half unit allows for rounding.
        if (y + line.height() > hBig + 0.5) {
            while (layout.createLine().isValid())
                ++FCaptionLines;
            break;
        }
        line.setPosition(QPointF(0, y));
        for (const QGlyphRun& run : line.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            const auto ids = run.glyphIndexes();
            const auto pos = run.positions();
            for (qsizetype i = 0; i < ids.size(); ++i) {
                QPainterPath g = raw.pathForGlyph(ids[i]);
                g.translate(pos[i]); // run positions already include the line position
                qp.addPath(g);
            }
        }
        y += line.height();
    }
    layout.endLayout();
    // A word wider than the line (fonts differ between machines) is scaled down to fit.
    const double wide = qp.boundingRect().width() * k;
    // A caption 100 pixels wide with 80 available gets 0.8, applied to both axes so the letters
    // keep their shape.
    const double fit = wide > maxW ? maxW / wide : 1.0;
    FCaptionFit = fit;
    QTransform t;
    t.scale(k * fit, k * fit);
    auto path = std::make_unique<TPathData>(PainterPathToPathData(t.map(qp)));
    // Text without visible glyphs, such as spaces, counts as no caption.
    if (path->IsEmpty())
        return nullptr;
    return path;
}

void TCellPB::SetText(const QString& text)
{
    FText = text;
    if (FCell) {
        FCell->SetSrcTextPath14(BuildCaptionPath(text));
        FCell->RebuildCachedPathsAndAreas();
    }
    update();
}

void TCellPB::SetCellScale(float x)
{
    x = std::clamp(x, 0.0f, 1.0f);
    FCellScale = x;
    // Setting the value rebuilds the outlines, so it is skipped when nothing changes. With default
    // metrics the height runs from 74 at 0 through 78 at 0.5 to 82 at 1.
    if (FCell && x != FCell->Value()) {
        FCell->SetValue(x);
        resize(width(), qRound(FCell->CurrCellHeight()));
    }
    update();
}

void TCellPB::RecalcCellSize()
{
    if (!FCell)
        return;
    // Needed after the metrics were edited in place, since neither the outlines nor the widget
    // height follow by themselves.
    FCell->RecalcCurrSizes();
    resize(width(), qRound(FCell->CurrCellHeight()));
}

void TCellPB::SetCellColor(uint32_t c)
{
    FCellColor = c;
    update();
}

void TCellPB::SetHoverLevel(float v)
{
    if (v == FHoverLevel)
        return;
    FHoverLevel = v;
    update();
}

bool TCellPB::PointInObjectLocal(float X, float Y) const
{
    if (!rect().contains(QPoint(int(X), int(Y))))
        return false;
    // Outside design mode the whole widget reacts; in design mode only the area around icon and
    // caption does, and a cell lacking either never reacts.
    if (!CellDrawState().CellDesignMode)
        return true;
    if (!FCell || !FCell->HasIconArea() || !FCell->HasTextArea())
        return false;
    const TRectF a = FCell->IconArea(), b = FCell->TextArea();
    // The area starts at the left edge of the widget, not at the icon, and includes the gap
    // between icon and caption.
    const TRectF u(0, std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom));
    return X >= u.Left && X <= u.Right && Y >= u.Top && Y <= u.Bottom;
}

void TCellPB::paintEvent(QPaintEvent*)
{
    if (!FCell)
        return;
    const TCellDrawState& st = CellDrawState();
    uint32_t color = FCellColor;
    // A fully scaled cell fades from grey at slide value 0 to its own colour at 1.
    if (FCellScale == 1)
        color = LerpColor(0xFF808080u, FCellColor, st.CellSlideValue);
    float iconA, textA;
    // White is the uncoloured state; any other colour overrides the hover-dependent alphas.
    const bool coloured = FCellColor != 0xFFFFFFFFu;
    if (st.CellDesignMode) {
        iconA = Lerp(st.CellIconAlphaIdle, st.CellIconAlphaHot, FHoverLevel);
        textA = Lerp(st.CellTextAlphaIdle, st.CellTextAlphaHot, FHoverLevel);
        if (coloured) {
            // Reaches full opacity at a slide value of 0.125; larger results are capped when
            // painting.
            textA = 8 * st.CellSlideValue;
            iconA = 1;
        }
    } else {
        iconA = Lerp(0.8f, 1, FHoverLevel);
        textA = Lerp(0.68f, 1, FHoverLevel);
        if (coloured)
            iconA = textA = 1;
    }
    const float base = AbsoluteOpacity(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = QColor::fromRgba(color);
    // At slide value 0 the caption disappears as soon as the hover level rises above 0.
    if (const TPathData* text = FCell->CachedTextPath();
        text && textA > 0 && (st.CellSlideValue != 0 || !(FHoverLevel > 0))) {
        p.setOpacity(std::min(1.0f, textA) * base);
        p.fillPath(PathDataToPainterPath(*text), fill);
    }
    if (const TPathData* icon = FCell->CachedIconPath()) {
        QPainterPath qp = PathDataToPainterPath(*icon);
        if (FHoverLevel > 0) {
            const float s = Lerp(1, 1.06f, FHoverLevel);
            if (iconA < 0 || s <= 0)
                return;
            const QPointF c = qp.boundingRect().center();
            QTransform t;
            // The transform applies from the last call to the first: centre to origin, enlarge,
            // move back. Half hover gives a scale of 1.03 and a lift of half a pixel.
            t.translate(c.x(), c.y() + Lerp(0, -1, FHoverLevel));
            t.scale(s, s);
            t.translate(-c.x(), -c.y());
            qp = t.map(qp);
        }
        p.setOpacity(std::clamp(iconA, 0.0f, 1.0f) * base);
        p.fillPath(qp, fill);
    }
}

void TCellPB::mousePressEvent(QMouseEvent* e)
{
    if (!PointInObjectLocal(float(e->position().x()), float(e->position().y()))) {
        // An ignored press goes on to the parent widget. Inside the area every button is accepted,
        // but only the left one reaches the callback.
        e->ignore();
        return;
    }
    e->accept();
    if (e->button() == Qt::LeftButton && FOnMouseDown)
        FOnMouseDown(this);
}

void TCellPB::enterEvent(QEnterEvent*)
{
    if (FOnMouseEnter)
        FOnMouseEnter(this);
}

void TCellPB::leaveEvent(QEvent*)
{
    if (FOnMouseLeave)
        FOnMouseLeave(this);
}

void TCellPB::mouseMoveEvent(QMouseEvent* e)
{
    if (FOnMouseMove)
        FOnMouseMove(this);
    QWidget::mouseMoveEvent(e);
}
