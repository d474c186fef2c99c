/*
 * Moves, sizes and snaps a frameless window by changing the form's geometry itself. The strips
 * forward press, move, release and double click to the frame. FResizer names the strip being
 * dragged from press to release, and positions are worked out from the bounds and pointer saved at
 * the press. Near an edge of the work area ShowPreview stores the proposed bounds in
 * FPreviewTarget, and the release applies them if the preview is still up. Maximising is an
 * animated change of geometry known to this class alone, while full screen goes through the window
 * system and is watched by a timer.
 */
#include "controls/panels/CustomFormFrame.h"
#include "controls/kit/ControlOpacity.h"
#include "controls/panels/PanelShapes.h"
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWidget>
#include <QWindow>

namespace {
// Pixels from an edge of the work area at which a drag starts to offer a snap. The tests use "less
// than": with the left edge at 0, a pointer at x = 9 snaps and one at x = 10 does not.
constexpr int kSnapDistance = 10;
constexpr int kPreviewInset = 10;
constexpr int kWindowAnimationMs = 500;
constexpr qint64 kDragStepMs = 64;

// An invisible sizing strip (or the title area) that hands its pointer events to the frame.
class TFrameStrip : public QWidget {
public:
    TFrameStrip(QWidget* parent, TCustomFormFrame* frame, TCustomFormFrame::TStrip kind, const QString& name)
        : QWidget(parent), FFrame(frame), FKind(kind)
    {
        setObjectName(name);
        setMouseTracking(false);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        FFrame->StripMouseDown(FKind, e->button(), e->globalPosition().toPoint());
        e->accept();
    }
    // With mouse tracking off, Qt sends moves here only while a button is held, and it keeps
    // sending them to the pressed strip when the pointer leaves it, so a drag goes on outside
    // these few pixels. StripMouseMove drops moves that belong to no drag.
    void mouseMoveEvent(QMouseEvent* e) override { FFrame->StripMouseMove(e->globalPosition().toPoint()); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            FFrame->StripMouseUp(e->globalPosition().toPoint());
    }
    // Qt sends the second press of a double click here instead of to mousePressEvent, so it starts
    // no drag, and the release that follows finds FResizer at stNone and does nothing.
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            FFrame->StripDoubleClick(FKind);
    }

private:
    TCustomFormFrame* FFrame;
    TCustomFormFrame::TStrip FKind;
};

Qt::Edges EdgesOf(TCustomFormFrame::TStrip s)
{
    switch (s) {
    case TCustomFormFrame::stTop: return Qt::TopEdge;
    case TCustomFormFrame::stBottom: return Qt::BottomEdge;
    case TCustomFormFrame::stLeft: return Qt::LeftEdge;
    case TCustomFormFrame::stRight: return Qt::RightEdge;
    case TCustomFormFrame::stTopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case TCustomFormFrame::stTopRight: return Qt::TopEdge | Qt::RightEdge;
    case TCustomFormFrame::stBottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case TCustomFormFrame::stBottomRight: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
    }
}
} // namespace

bool TCustomFormFrame::ClientPlacesWindows()
{
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

// The frame becomes a child of the form and is deleted with it. PlaceStrips and UpdateButtons come
// last, because they use the title, its buttons and all eight strips without checking for null.
TCustomFormFrame::TCustomFormFrame(QWidget* aForm, QWidget* aCustomTitleBar, int aBorderSize, int aButtonWidth)
    : QObject(aForm), FForm(aForm), FBorderSize(aBorderSize)
{
    FFormMaximized = aForm->isMaximized();
    FFormFullScreen = aForm->isFullScreen();
    // Changing a window flag hides a window that is on screen, so the form has to be shown after
    // the frame is built.
    aForm->setWindowFlag(Qt::FramelessWindowHint, true);

    const int titleH = aCustomTitleBar ? aCustomTitleBar->height() : 30;
    FltTitle = new TFrameStrip(aForm, this, stTitle, QStringLiteral("ltTitle"));
    if (aCustomTitleBar) {
        aCustomTitleBar->setParent(FltTitle);
        aCustomTitleBar->setVisible(true);
        aCustomTitleBar->setGeometry(0, 0, aForm->width(), titleH);
        // Clicks on the bar's plain areas reach the title area below it.
    }
    FltTitle->resize(aForm->width(), titleH);

    FltTitleButtons = new QWidget(FltTitle);
    FltTitleButtons->setObjectName(QStringLiteral("ltTitleButtons"));
    FltTitleButtons->resize(4 * aButtonWidth, titleH);
    auto* row = new QHBoxLayout(FltTitleButtons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto makeButton = [&](const char* name, const char* style, const char* hint, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(FltTitleButtons);
        b->setObjectName(QString::fromLatin1(name));
        b->setProperty("styleLookup", QString::fromLatin1(style));
        b->setToolTip(QString::fromLatin1(hint));
        b->setIcon(aForm->style()->standardIcon(icon));
        b->setAutoRaise(true);
        b->setFixedSize(aButtonWidth, titleH);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    FbtnMinimize = makeButton("btnMinimize", "FormMinimizeStyle", "Minimise Application", QStyle::SP_TitleBarMinButton);
    FbtnMaximize = makeButton("btnMaximize", "FormMaximizeStyle", "Maximise Application", QStyle::SP_TitleBarMaxButton);
    FbtnRestore = makeButton("btnRestore", "FormRestoreStyle", "Restore Application", QStyle::SP_TitleBarNormalButton);
    FbtnClose = makeButton("btnClose", "FormCloseStyle", "Close Application", QStyle::SP_TitleBarCloseButton);
    for (QToolButton* b : {FbtnMinimize, FbtnMaximize, FbtnRestore, FbtnClose})
        row->addWidget(b);
    connect(FbtnClose, &QToolButton::clicked, FForm, [this] { FForm->close(); });
    connect(FbtnRestore, &QToolButton::clicked, this, [this] {
        SetFormFullScreen(false);
        SetFormMaximized(false);
    });
    connect(FbtnMaximize, &QToolButton::clicked, this, [this] { SetFormMaximized(!FFormMaximized); });
    connect(FbtnMinimize, &QToolButton::clicked, this, [this] { FForm->showMinimized(); });

    const struct {
        TStrip Kind;
        const char* Name;
        Qt::CursorShape Cursor;
    } strips[] = {{stTop, "ltSizerTop", Qt::SizeVerCursor},
                  {stBottom, "ltSizerBottom", Qt::SizeVerCursor},
                  {stLeft, "ltSizerLeft", Qt::SizeHorCursor},
                  {stRight, "ltSizerRight", Qt::SizeHorCursor},
                  {stTopLeft, "ltSizerTopLeft", Qt::SizeFDiagCursor},
                  {stTopRight, "ltSizerTopRight", Qt::SizeBDiagCursor},
                  {stBottomLeft, "ltSizerBottomLeft", Qt::SizeBDiagCursor},
                  {stBottomRight, "ltSizerBottomRight", Qt::SizeFDiagCursor}};
    for (const auto& s : strips) {
        auto* w = new TFrameStrip(aForm, this, s.Kind, QString::fromLatin1(s.Name));
        w->setCursor(s.Cursor);
        // stTop is 1, so the eight strip kinds map to indexes 0 to 7. The table has to list each
        // of them once, or PlaceStrips would meet a null pointer.
        FStrips[s.Kind - stTop] = w;
    }

    tmrCheckRestore = new QTimer(this);
    tmrCheckRestore->setInterval(1);
    tmrCheckFullScreen = new QTimer(this);
    tmrCheckFullScreen->setInterval(1);
    // Catches an end of full screen brought about outside this class, for instance by the window
    // manager: the form is then neither minimised nor full screen, and SetFormFullScreen(false)
    // brings the flag, bounds and buttons back in line. While the form is minimised the timer just
    // goes on.
    connect(tmrCheckFullScreen, &QTimer::timeout, this, [this] {
        if (!FForm->isMinimized() && !FForm->isFullScreen()) {
            tmrCheckFullScreen->stop();
            SetFormFullScreen(false);
        }
    });

    FWindowAni = new QVariantAnimation(this);
    FWindowAni->setDuration(kWindowAnimationMs);
    FWindowAni->setEasingCurve(QEasingCurve::InOutExpo);
    // Changing the start or end value of a stopped animation can also signal a value; only a
    // running one may move the window.
    connect(FWindowAni, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (FWindowAni->state() == QAbstractAnimation::Running)
            FForm->setGeometry(v.toRect());
    });
    // Reached when the animation runs to its end, not when AnimateTo or a drag stops it midway, so
    // an interrupted one does not jump to its target.
    connect(FWindowAni, &QVariantAnimation::finished, this,
            [this] { FForm->setGeometry(FWindowAni->endValue().toRect()); });

    aForm->setContentsMargins(0, titleH, 0, 0);
    aForm->installEventFilter(this);
    FFormPainterTime.start();
    PlaceStrips();
    UpdateButtons();
}

// The preview is a top-level window without a parent, so no other object deletes it; PreviewRect
// goes with it as its child.
TCustomFormFrame::~TCustomFormFrame()
{
    FForm->removeEventFilter(this);
    delete SnapPreviewForm;
}

QWidget* TCustomFormFrame::Strip(TStrip s) const
{
    if (s == stTitle)
        return FltTitle;
    if (s < stTop || s > stBottomRight)
        return nullptr;
    return FStrips[s - stTop];
}

bool TCustomFormFrame::PreviewVisible() const { return SnapPreviewForm && SnapPreviewForm->isVisible(); }

bool TCustomFormFrame::Animating() const { return FWindowAni->state() == QAbstractAnimation::Running; }

QRect TCustomFormFrame::WorkArea() const
{
    QScreen* s = FForm->screen() ? FForm->screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 800, 600);
}

// Runs on each resize and show of the form. For an 800 by 600 form with a border of 5, the top
// strip is 790 by 5 at (5, 0), the right one 5 by 590 at (795, 5) and the corners are 5 by 5, so
// strips and corners meet without overlapping.
void TCustomFormFrame::PlaceStrips()
{
    const int W = FForm->width(), H = FForm->height(), B = FBorderSize;
    FltTitle->setGeometry(0, 0, W, FltTitle->height());
    for (QWidget* c : FltTitle->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (c != FltTitleButtons)
            c->setGeometry(0, 0, W, FltTitle->height());
    FltTitleButtons->move(W - FltTitleButtons->width(), 0);
    FltTitleButtons->raise();
    Strip(stTop)->setGeometry(B, 0, W - 2 * B, B);
    Strip(stBottom)->setGeometry(B, H - B, W - 2 * B, B);
    Strip(stLeft)->setGeometry(0, B, B, H - 2 * B);
    Strip(stRight)->setGeometry(W - B, B, B, H - 2 * B);
    Strip(stTopLeft)->setGeometry(0, 0, B, B);
    Strip(stTopRight)->setGeometry(W - B, 0, B, B);
    Strip(stBottomLeft)->setGeometry(0, H - B, B, B);
    Strip(stBottomRight)->setGeometry(W - B, H - B, B, B);
    // The strips lie over the title and its buttons, so the outermost border pixels size the
    // window and the rest of the title drags it.
    for (QWidget* s : FStrips)
        s->raise();
}

void TCustomFormFrame::UpdateButtons()
{
    FbtnRestore->setVisible(FFormFullScreen || FFormMaximized);
    FbtnMaximize->setVisible(!FFormFullScreen && !FFormMaximized);
    FbtnMinimize->setEnabled(!FFormFullScreen);
}

// Only watches and returns false, so the form still gets its events. A paint sets FFormPainted,
// which lets StripMouseMove take its next step.
bool TCustomFormFrame::eventFilter(QObject* obj, QEvent* e)
{
    if (obj == FForm) {
        if (e->type() == QEvent::Paint)
            FFormPainted = true;
        else if (e->type() == QEvent::Resize || e->type() == QEvent::Show)
            PlaceStrips();
    }
    return false;
}

void TCustomFormFrame::AnimateTo(const QRect& target)
{
    FWindowAni->stop();
    FWindowAni->setStartValue(FForm->geometry());
    FWindowAni->setEndValue(target);
    FWindowAni->start();
}

// The form is not put in the window system's maximised state; it only takes the work area's
// bounds. FFormMaximized therefore has to be asked here, not isMaximized().
void TCustomFormFrame::SetFormMaximized(bool v)
{
    if (v == FFormMaximized)
        return;
    FFormMaximized = v;
    if (v) {
        FRestoreBounds = FForm->geometry();
        AnimateTo(WorkArea());
    } else {
        AnimateTo(FRestoreBounds);
    }
    UpdateButtons();
}

void TCustomFormFrame::SetFormFullScreen(bool v)
{
    if (v == FFormFullScreen)
        return;
    FFormFullScreen = v;
    if (v) {
        FRestoreBounds = FForm->geometry();
        QScreen* s = FForm->screen();
        if (s)
            FForm->setGeometry(s->geometry());
        FForm->showFullScreen();
        tmrCheckFullScreen->start();
    } else {
        tmrCheckFullScreen->stop();
        FForm->showNormal();
        // The window system applies the normal state late: the bounds are set again after it.
        const QRect r = FRestoreBounds;
        QTimer::singleShot(0, FForm, [this, r] {
            FForm->setGeometry(r);
            QTimer::singleShot(0, FForm, [this, r] { FForm->setGeometry(r); });
        });
    }
    UpdateButtons();
}

// Dragging ---------------------------------------------------------------------------------------

void TCustomFormFrame::StripMouseDown(TStrip strip, Qt::MouseButton button, const QPoint& global)
{
    if (button != Qt::LeftButton || FFormFullScreen)
        return;
    // A maximised form can be dragged by its title, which takes it out of that state, but it
    // cannot be sized.
    if (strip != stTitle && FFormMaximized)
        return;
    if (!ClientPlacesWindows()) {
        // The compositor moves and sizes the window (and offers its own snapping).
        if (QWindow* w = FForm->windowHandle()) {
            if (strip == stTitle)
                w->startSystemMove();
            else
                w->startSystemResize(EdgesOf(strip));
        }
        // FResizer stays stNone, so the frame tracks no drag of its own while the compositor runs
        // it.
        return;
    }
    FResizer = strip;
    FResizerMouseDown = global;
    FResizerMouseDownMoved = false;
    FResizerFormBounds = FForm->geometry();
    FFormPainted = true;
    FFormPainterTime.restart();
    if (strip == stTitle)
        PreviewPlacementFullScreen = false;
    else
        FForm->setCursor(Strip(strip)->cursor());
}

void TCustomFormFrame::StripMouseMove(const QPoint& global)
{
    if (FResizer == stNone)
        return;
    // A press without movement, as in a plain click or the first half of a double click, must
    // neither move the form nor take it out of the maximised state.
    if (!FResizerMouseDownMoved) {
        if (global == FResizerMouseDown)
            return;
        FResizerMouseDownMoved = true;
    }
    // Follow the pointer no faster than the window repaints, or at least every 64 ms.
    if (!FFormPainted && FFormPainterTime.elapsed() <= kDragStepMs)
        return;
    FFormPainted = false;
    FFormPainterTime.restart();
    const QRect wa = WorkArea();
    // This is the whole offset since the press, not the step since the last move, so the moves
    // skipped above add up to no error.
    const QPoint d = global - FResizerMouseDown;

    if (FResizer == stTitle) {
        if (FFormMaximized) {
            // Leave the maximised state at the restore size, placed at the screen's origin.
            FWindowAni->stop();
            FFormMaximized = false;
            UpdateButtons();
            // FRestoreBounds is still null when the form was already maximised as the frame was
            // built; the current size is used then.
            FResizerFormBounds = QRect(wa.topLeft(), FRestoreBounds.isValid() ? FRestoreBounds.size() : FForm->size());
            FForm->setGeometry(FResizerFormBounds);
            FResizerMouseDown = global;
            return;
        }
        FForm->setGeometry(FResizerFormBounds.translated(d));
        if (PreviewVisible())
            return;
        QRect target;
        if (global.x() - wa.left() < kSnapDistance)
            target = QRect(wa.left(), wa.top(), wa.width() / 2, wa.height());
        else if (wa.right() - global.x() < kSnapDistance)
            target = QRect((wa.right() + 1) / 2, wa.top(), wa.width() / 2, wa.height());
        else if (global.y() - wa.top() < kSnapDistance) {
            // The flag makes the release call SetFormMaximized, which keeps the bounds to go back
            // to, instead of just applying the rectangle.
            target = wa;
            PreviewPlacementFullScreen = true;
        } else if (wa.bottom() - global.y() < kSnapDistance)
            target = QRect(wa.left(), (wa.bottom() + 1) / 2, wa.width(), wa.height() / 2);
        if (target.isValid())
            ShowPreview(target);
        return;
    }

    const Qt::Edges edges = EdgesOf(FResizer);
    int l = FResizerFormBounds.left(), t = FResizerFormBounds.top();
    int r = FResizerFormBounds.left() + FResizerFormBounds.width();
    int b = FResizerFormBounds.top() + FResizerFormBounds.height();
    // The moved edge stops FBorderSize short of the opposite one, which stays put. With the form
    // from x = 100 to 500 and a border of 5, dragging the left edge by 600 gives min(700, 495) =
    // 495, a width of 5.
    if (edges & Qt::LeftEdge)
        l = std::min(l + d.x(), r - FBorderSize);
    if (edges & Qt::RightEdge)
        r = std::max(r + d.x(), l + FBorderSize);
    if (edges & Qt::TopEdge)
        t = std::min(t + d.y(), b - FBorderSize);
    if (edges & Qt::BottomEdge)
        b = std::max(b + d.y(), t + FBorderSize);
    const QRect bounds(l, t, r - l, b - t);
    FForm->setGeometry(bounds);
    QRect target;
    // Sizing with the pointer near a side offers the work area's full width and keeps the height;
    // near the top or bottom it is the other way round. Moving away from the edge hides the
    // preview, and the release then keeps the dragged bounds.
    if (global.x() - wa.left() < kSnapDistance || wa.right() - global.x() < kSnapDistance)
        target = QRect(wa.left(), bounds.top(), wa.width(), bounds.height());
    else if (global.y() - wa.top() < kSnapDistance || wa.bottom() - global.y() < kSnapDistance)
        target = QRect(bounds.left(), wa.top(), bounds.width(), wa.height());
    if (target.isValid())
        ShowPreview(target);
    else
        HidePreview();
}

void TCustomFormFrame::StripMouseUp(const QPoint&)
{
    if (FResizer == stNone)
        return;
    const bool title = FResizer == stTitle;
    FResizer = stNone;
    FForm->unsetCursor();
    if (!PreviewVisible())
        return;
    if (title && PreviewPlacementFullScreen)
        SetFormMaximized(true);
    else
        FForm->setGeometry(FPreviewTarget);
    HidePreview();
}

void TCustomFormFrame::StripDoubleClick(TStrip strip)
{
    if (strip == stTitle) {
        if (FFormFullScreen)
            SetFormFullScreen(false);
        else
            SetFormMaximized(!FFormMaximized);
        return;
    }
    if (FFormFullScreen || FFormMaximized)
        return;
    // The edge reaches the work area's edge; the opposite edge stays.
    const QRect wa = WorkArea();
    QRect g = FForm->geometry();
    const Qt::Edges edges = EdgesOf(strip);
    if (edges & Qt::TopEdge)
        g.setTop(wa.top());
    if (edges & Qt::BottomEdge)
        g.setBottom(wa.bottom());
    if (edges & Qt::LeftEdge)
        g.setLeft(wa.left());
    if (edges & Qt::RightEdge)
        g.setRight(wa.right());
    AnimateTo(g);
}

// Snap preview -----------------------------------------------------------------------------------

namespace {
// A frame 4 pixels wide along the inside of R.
QRegion PreviewOutline(const QRect& R) { return QRegion(R).subtracted(QRegion(R.adjusted(4, 4, -4, -4))); }
} // namespace

void TCustomFormFrame::ShowPreview(const QRect& target)
{
    if (!SnapPreviewForm) {
        // The window ignores input and is shown without being activated, so pointer and focus stay
        // with the form in mid-drag.
        SnapPreviewForm = new QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint |
                                                   Qt::WindowTransparentForInput);
        SnapPreviewForm->setObjectName(QStringLiteral("SnapPreviewForm"));
        // Only the preview's outline is the window's shape: a see-through window over the screen
        // would show black wherever no compositor blends it.
        SnapPreviewForm->setAttribute(Qt::WA_ShowWithoutActivating);
        SnapPreviewForm->setAutoFillBackground(true);
        QPalette pal = SnapPreviewForm->palette();
        pal.setColor(QPalette::Window, QColor(0x90, 0x90, 0x90));
        SnapPreviewForm->setPalette(pal);
        PreviewRect = new TShapeBox(SnapPreviewForm, QStringLiteral("PreviewRect"), TShapeBox::skRect);
        PreviewRect->Fill = 0xFFFFFFFF;
        PreviewRect->Stroke = 0xFF909090;
        SetControlOpacity(PreviewRect, 0.25f);
        FPreviewAni = new QVariantAnimation(this);
        FPreviewAni->setDuration(kWindowAnimationMs);
        FPreviewAni->setEasingCurve(QEasingCurve::InOutExpo);
        // The mask has to follow the rectangle at each step, as pixels outside the mask are not
        // shown.
        connect(FPreviewAni, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            PreviewRect->setGeometry(v.toRect());
            SnapPreviewForm->setMask(PreviewOutline(v.toRect()));
        });
    }
    if (PreviewVisible() && FResizer == stTitle)
        return;
    const QRect screen = FForm->screen() ? FForm->screen()->geometry() : WorkArea();
    const QRect inset = target.adjusted(kPreviewInset, kPreviewInset, -kPreviewInset, -kPreviewInset);
    FPreviewTarget = target;
    // While sizing, moves near an edge ask again and again; restarting toward the same rectangle
    // would hold the animation at its beginning.
    if (PreviewVisible() && FPreviewAni->endValue().toRect() == inset.translated(-screen.topLeft()))
        return;
    SnapPreviewForm->setGeometry(screen);
    FPreviewAni->stop();
    FPreviewAni->setStartValue(FForm->geometry().translated(-screen.topLeft()));
    // PreviewRect lives in the preview window's coordinates, hence the shift by the screen's
    // corner. On a screen at (1920, 0), a target of 960 by 1080 at (1920, 0) is inset to (1930,
    // 10) and ends up at (10, 10), 940 by 1060.
    FPreviewAni->setEndValue(inset.translated(-screen.topLeft()));
    PreviewRect->setGeometry(FForm->geometry().translated(-screen.topLeft()));
    SnapPreviewForm->setMask(PreviewOutline(PreviewRect->geometry()));
    SnapPreviewForm->show();
    FPreviewAni->start();
}

void TCustomFormFrame::HidePreview()
{
    if (SnapPreviewForm)
        SnapPreviewForm->hide();
}
