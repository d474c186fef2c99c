/*
 * Implements a push button that paints itself and can latch, act as a radio member, repeat while
 * held and drop down a popup. Mouse and key handlers go through PressButton to SetIsPressed, which
 * opens or closes the popup, and on release usually to Click, which releases the group's other
 * buttons, runs the handlers and may end the dialog. Grouped buttons find each other through one
 * static list of raw pointers. While an auto-close popup is open, a TButtonClickPicker reports
 * presses elsewhere. Handlers may destroy the button, hence the QPointer checks after several
 * calls.
 */
#include "controls/kit/KitButton.h"
#include "controls/kit/BitmapAtlas.h"
#include "controls/kit/GuardedCall.h"
#include "platform/Exceptions.h"
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Buttons whose group name counts as set, in subscription order.
std::vector<TKitButton*>& GroupSubscribers()
{
    // The list does not own the buttons; each one takes itself out in its destructor, so no dead
    // pointer stays behind.
    static std::vector<TKitButton*> list;
    return list;
}

QColor Argb(uint32_t c) { return QColor::fromRgba(c); }
} // namespace

// Watches every press of the application while a popup is open with auto close. It never consumes
// the event, so the control under the pointer still receives it.
class TButtonClickPicker : public QObject {
public:
    explicit TButtonClickPicker(TKitButton* owner) : QObject(owner), FOwner(owner) { qApp->installEventFilter(this); }
    ~TButtonClickPicker() override { qApp->removeEventFilter(this); }
    // Stops the picker from reacting between ClosePopup and its deferred deletion.
    void Disarm() { FArmed = false; }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        // FBusy keeps out presses that arrive while the close handlers are still running, for
        // instance from a nested event loop.
        if (FArmed && e->type() == QEvent::MouseButtonPress && obj->isWidgetType() && !FBusy) {
            // A press that a child ignores is delivered again to its parents: only the first counts.
            const auto* me = static_cast<QMouseEvent*>(e);
            // A press stamped 5000 is handled at the child and skipped when it comes again with
            // 5000 for the parent. A stamp of 0 cannot tell presses apart, so after it the next
            // press is handled whatever its stamp.
            if (me->timestamp() != FLastStamp || FLastStamp == 0) {
                FLastStamp = me->timestamp();
                FBusy = true;
                // The close handler may destroy the button and with it this picker, so FBusy is
                // reset only if the picker still exists.
                QPointer<TButtonClickPicker> self(this);
                GuardedCall(QStringLiteral("Popup close"),
                            [&] { FOwner->PickerMouseDown(static_cast<QWidget*>(obj)); });
                if (self)
                    FBusy = false;
            }
        }
        return false;
    }

private:
    TKitButton* FOwner;
    bool FArmed = true;
    bool FBusy = false;
    ulong FLastStamp = 0;
};

TKitButton::TKitButton(QWidget* parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    resize(sizeHint());
}

TKitButton::~TKitButton()
{
    auto& subs = GroupSubscribers();
    subs.erase(std::remove(subs.begin(), subs.end(), this), subs.end());
    // The picker goes at once, not through deleteLater, because it holds a plain pointer to this
    // button.
    if (FClickPicker) {
        FClickPicker->Disarm();
        delete FClickPicker;
        FClickPicker = nullptr;
    }
    // A popup that was moved to the window would outlive the button, so it is deleted here; one
    // that is still a child goes with the button's other children.
    if (FPopupControl && FPopupControl->parent() != this)
        delete FPopupControl.data();
}

// The platform's button size: 80 x 27 on Linux (80 x 22 on Windows and macOS).
QSize TKitButton::sizeHint() const
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return QSize(80, 22);
#else
    return QSize(80, 27);
#endif
}

// Calls a handler if one is set; a std::exception from it is logged by GuardedCall, so the
// caller's remaining steps still run.
void TKitButton::SafeNotify(const TNotifyEvent& e)
{
    if (!e)
        return;
    GuardedCall(QStringLiteral("Button event"), [&] { e(this); });
}

void TKitButton::SetTintColor(uint32_t c)
{
    FTintColor = c;
    update();
}

void TKitButton::SetIconTintColor(uint32_t c)
{
    FIconTintColor = c;
    update();
}

void TKitButton::SetAtlas(TAtlas* a)
{
    FAtlas = a;
    UpdateAtlasIcon();
}

void TKitButton::SetAtlasArea(const QString& a)
{
    FAtlasArea = a;
    UpdateAtlasIcon();
}

// Takes the icon and its pixel size from the atlas area. Without an atlas or a matching area both
// become empty, and paintEvent then turns to the image list.
void TKitButton::UpdateAtlasIcon()
{
    if (FAtlas && FAtlas->HasArea(FAtlasArea)) {
        FAtlasIcon = FAtlas->AssignAreaToImage(FAtlasArea);
        const TRect r = FAtlas->GetRect(FAtlasArea, 1);
        FAtlasIconSize = QSize(r.Width(), r.Height());
    } else {
        FAtlasIcon = QIcon();
        FAtlasIconSize = QSize(0, 0);
    }
    update();
}

// Only the pointer is kept, so the list must outlive its use here; null means no images.
void TKitButton::SetImages(const QList<QIcon>* images)
{
    FImages = images;
    update();
}

void TKitButton::SetImageIndex(int index)
{
    FImageIndex = index;
    update();
}

void TKitButton::SetFontColorForState(TFontState s, uint32_t c)
{
    FFontColors[s] = c;
    update();
}

void TKitButton::SetLinkedAction(QAction* a)
{
    // Without this the old action would go on overwriting the button's text and state.
    if (FAction)
        FAction->disconnect(this);
    FAction = a;
    if (a) {
        connect(a, &QAction::changed, this, [this] { ActionChange(); });
        ActionChange();
    }
}

void TKitButton::ActionChange()
{
    if (!FAction)
        return;
    setText(FAction->text());
    setEnabled(FAction->isEnabled());
    // A checkable action makes the button latch and its checked state becomes the pressed state,
    // which also opens or closes a popup. When Click triggers the action and it toggles, the
    // change comes back here and normally finds the button already in that state.
    if (FAction->isCheckable()) {
        FStaysPressed = true;
        SetIsPressed(FAction->isChecked());
    }
}

void TKitButton::SetDropDownArrowVisible(bool v)
{
    FDropDownArrowVisible = v;
    update();
}

// Blank, "0" and "-1" mean no group, also with spaces around them.
bool TKitButton::GroupNameIsSet(const QString& name)
{
    const QString t = name.trimmed();
    return !t.isEmpty() && t != u"0" && t != u"-1";
}

void TKitButton::SetStaysPressed(bool v)
{
    // The release comes first, so a button that stops latching does not remain down with its popup
    // open.
    if (!v && FIsPressed)
        SetIsPressed(false);
    FStaysPressed = v;
}

void TKitButton::SetGroupName(const QString& v)
{
    const QString t = v.trimmed();
    if (t == FGroupName)
        return;
    bool isInt = false;
    t.toInt(&isInt);
    // Blank and whole-number names are stored trimmed, others as given: " 7 " becomes "7" while "
    // Tools " keeps its spaces, which the group comparison trims later.
    FGroupName = (t.isEmpty() || isInt) ? t : v;
    auto& subs = GroupSubscribers();
    if (GroupNameIsSet(FGroupName)) {
        // Changing from one group to another must not enter the button twice.
        if (std::find(subs.begin(), subs.end(), this) == subs.end())
            subs.push_back(this);
        // A group member has to stay down after the release, so joining turns latching on; leaving
        // the group does not turn it off again.
        SetStaysPressed(true);
    } else {
        subs.erase(std::remove(subs.begin(), subs.end(), this), subs.end());
    }
    // Whether auto close is allowed depends on the group settings, so it is worked out again after
    // they change.
    ReapplyPopupAutoClose();
}

void TKitButton::SetGroupAllowAllUp(bool v)
{
    if (FGroupAllowAllUp == v)
        return;
    FGroupAllowAllUp = v;
    ReapplyPopupAutoClose();
}

// Releases this button when another one of its group in the same window is clicked. Names match
// without regard to case or outer spaces, and the sender itself stays down.
void TKitButton::OnGroupMessage(TKitButton* Sender, const QString& Group)
{
    const QString mine = FGroupName.trimmed();
    if (mine.isEmpty() || mine.compare(Group, Qt::CaseInsensitive) != 0 || Sender == this)
        return;
    // Groups are per window: buttons of another window with the same name are not touched.
    if (Sender && Sender->window() != window())
        return;
    SetIsPressed(false);
}

// The order is fixed: group members are released first, then come FOnClick, the clicked signal,
// the linked action and last the dialog result, so handlers already see the group settled. It does
// not change this button's own pressed state directly.
void TKitButton::Click()
{
    const QString g = FGroupName.trimmed();
    if (!g.isEmpty()) {
        const auto subs = GroupSubscribers(); // a handler may change the list
        // Releasing a member can close its popup and run a handler that destroys other buttons, so
        // each pointer of the copy is looked up in the live list before it is used.
        for (TKitButton* b : subs)
            if (std::find(GroupSubscribers().begin(), GroupSubscribers().end(), b) != GroupSubscribers().end())
                b->OnGroupMessage(this, g);
    }
    QPointer<TKitButton> self(this);
    SafeNotify(FOnClick);
    if (!self)
        return;
    emit clicked(FIsPressed);
    if (self && FAction && FAction->isEnabled())
        FAction->trigger();
    if (!self || FModalResult == 0)
        return;
    // Only the nearest enclosing dialog is ended, and the button is not touched after that.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* dlg = dynamic_cast<QDialog*>(w)) {
            dlg->done(FModalResult);
            break;
        }
}

void TKitButton::SetDefault(bool v)
{
    FDefault = v;
    delete FDefaultShortcut;
    FDefaultShortcut = nullptr;
    // The shortcut belongs to the window the button has at this moment. A button without a parent
    // is its own window and gets none, so call this after placing it.
    if (v && window() != this) {
        FDefaultShortcut = new QShortcut(QKeySequence(Qt::Key_Return), window());
        connect(FDefaultShortcut, &QShortcut::activated, this, [this] {
            if (isEnabled() && isVisible())
                Click();
        });
    }
}

void TKitButton::SetCancel(bool v)
{
    FCancel = v;
    delete FCancelShortcut;
    FCancelShortcut = nullptr;
    if (v && window() != this) {
        FCancelShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), window());
        connect(FCancelShortcut, &QShortcut::activated, this, [this] {
            // While the popup is open Escape must not also cancel the form.
            if (isEnabled() && isVisible() && !PopupIsOpen())
                Click();
        });
    }
}

// Changes the state without opening or closing the popup, unlike SetIsPressed.
void TKitButton::SetPressedField(bool v)
{
    FIsPressed = v;
    UpdatePressedTriggers();
}

void TKitButton::SetIsPressed(bool v)
{
    if (v == FIsPressed)
        return;
    // The state is stored before the popup moves, so show and close handlers read the new value.
    SetPressedField(v);
    if (FPopupControl) {
        if (v)
            OpenPopup();
        else
            ClosePopup();
    }
}

// Toggles a free button or one whose group may be all up; a radio member can only go down here and
// is released by another member's click.
void TKitButton::PressButton()
{
    if (FGroupName.trimmed().isEmpty() || FGroupAllowAllUp)
        SetIsPressed(!FIsPressed);
    else
        SetIsPressed(true);
}

// Auto repeat -------------------------------------------------------------------------------------

void TKitButton::StartRepeat()
{
    if (!FRepeatClick)
        return;
    // The first click comes with the press itself. With a start delay of 500 ms and a repeat delay
    // of 100 ms, clicks fall at 0, 600, 700 and so on, since the tick at 500 only changes the
    // interval.
    Click();
    if (!FRepeatTimer) {
        FRepeatTimer = new QTimer(this);
        FRepeatTimer->setTimerType(Qt::PreciseTimer);
    }
    // An earlier run may have left its click connection on the timer, which would make the first
    // tick click.
    FRepeatTimer->disconnect();
    FRepeatTimer->setInterval(FRepeatStartDelay);
    // The first tick only switches to the short interval; it does not click.
    connect(FRepeatTimer, &QTimer::timeout, this, [this] {
        FRepeatTimer->disconnect();
        FRepeatTimer->setInterval(FRepeatDelay);
        connect(FRepeatTimer, &QTimer::timeout, this, [this] { Click(); });
    });
    FRepeatTimer->start();
}

void TKitButton::StopRepeat()
{
    if (FRepeatTimer)
        FRepeatTimer->stop();
}

// Mouse and keys ----------------------------------------------------------------------------------

void TKitButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    e->accept();
    if (focusPolicy() & Qt::ClickFocus)
        setFocus(Qt::MouseFocusReason);
    MouseIsDown = true;
    // Both states are kept for the drag and the release. For a latching button that was up they
    // are false before and true after the press: letting go inside leaves it down, letting go
    // outside puts it back up.
    IsPressedBeforeMouseDown = FIsPressed;
    PressButton();
    IsPressedOnMouseDown = FIsPressed;
    StartRepeat();
}

void TKitButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    // A double click is two presses for the button.
    mousePressEvent(e);
}

void TKitButton::mouseMoveEvent(QMouseEvent* e)
{
    if (!MouseIsDown) {
        QWidget::mouseMoveEvent(e);
        return;
    }
    const bool inside = rect().contains(e->position().toPoint());
    // A plain button is down only while the pointer is over it. A latching one shows the pressed
    // result inside and its opposite outside, so dragging across the edge also shows and hides a
    // popup.
    bool target = inside;
    if (FStaysPressed)
        target = inside ? IsPressedOnMouseDown : !IsPressedOnMouseDown;
    if (target != FIsPressed)
        SetIsPressed(target);
}

void TKitButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !MouseIsDown) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    MouseIsDown = false;
    const bool inside = rect().contains(e->position().toPoint());
    QPointer<TKitButton> self(this);
    // Outside, a latching button returns to its state before the press; a plain one was already
    // released by the move handler.
    if (FStaysPressed)
        SetIsPressed(inside ? IsPressedOnMouseDown : IsPressedBeforeMouseDown);
    else if (inside)
        SetPressedField(false);
    StopRepeat();
    FocusPopupWhenVisible();
    // A repeating button has clicked since the press, so the release adds no further click.
    if (self && inside && !FRepeatClick)
        Click();
}

void TKitButton::keyPressEvent(QKeyEvent* e)
{
    // Enter on the number pad carries the keypad modifier, which must not count as a real one.
    const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && plain) {
        // With an auto-close popup open, Enter closes it and returns the focus instead of
        // clicking.
        if (PopupIsOpen() && FPopupAutoClose && FIsPressed) {
            e->accept();
            SetIsPressed(false);
            setFocus();
            return;
        }
        e->accept();
        Click();
        return;
    }
    if (e->key() == Qt::Key_Escape && PopupIsOpen() && FPopupAutoClose && FIsPressed) {
        e->accept();
        SetIsPressed(false);
        setFocus();
        return;
    }
    if (e->key() == Qt::Key_Space || (e->key() == Qt::Key_Down && FPopupControl)) {
        e->accept();
        // A held key sends repeated presses; only the first may act, or a latching button would
        // flip back and forth.
        if (e->isAutoRepeat() || SpaceIsDown || MouseIsDown)
            return;
        SpaceIsDown = true;
        IsPressedBeforeKeyDown = FIsPressed;
        PressButton();
        StartRepeat();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TKitButton::keyReleaseEvent(QKeyEvent* e)
{
    if (!SpaceIsDown || e->isAutoRepeat() || !(e->key() == Qt::Key_Space || e->key() == Qt::Key_Down)) {
        QWidget::keyReleaseEvent(e);
        return;
    }
    e->accept();
    SpaceIsDown = false;
    if (FStaysPressed) {
        // A radio member is put down again, while other latching buttons keep the state the key
        // press gave them.
        if (GroupNameIsSet(FGroupName) && !FGroupAllowAllUp)
            SetIsPressed(true);
    } else {
        SetIsPressed(false);
    }
    // The remembered mouse states are brought in line with the outcome of the key press.
    IsPressedOnMouseDown = IsPressedBeforeMouseDown = FIsPressed;
    StopRepeat();
    QPointer<TKitButton> self(this);
    if (!FRepeatClick)
        Click();
    if (self)
        FocusPopupWhenVisible();
}

bool TKitButton::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            // Tab moves the focus away and the real key release would reach another control, so
            // the press is finished here, including its click.
            if (SpaceIsDown) {
                QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
                keyReleaseEvent(&up);
            }
            if (FPopupCloseOnExit && FStaysPressed && PopupIsOpen() &&
                (FGroupName.trimmed().isEmpty() || FGroupAllowAllUp)) {
                SetIsPressed(false);
                // The focus returns to the button first, so that the base class moves on from here
                // and not from inside the popup.
                setFocus(Qt::TabFocusReason);
            }
        }
        break;
    }
    case QEvent::Shortcut:
        // The accelerator key clicks like the pointer would.
        e->accept();
        Click();
        return true;
    case QEvent::Enter:
        FHover = true;
        update();
        break;
    case QEvent::Leave:
        FHover = false;
        update();
        break;
    default: break;
    }
    return QToolButton::event(e);
}

// Painting ----------------------------------------------------------------------------------------

void TKitButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel border on whole pixels.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor bg = FIsPressed ? QColor(0xB8, 0xB8, 0xB8) : (FHover ? QColor(0xEA, 0xEA, 0xEA) : QColor(0xDD, 0xDD, 0xDD));
    if (FTintColor != 0) {
        const QColor t = Argb(FTintColor);
        // A tint of 0 means none. Brightness 200 becomes 160 when pressed and 220 under the
        // pointer.
        bg = FIsPressed ? t.darker(125) : (FHover ? t.lighter(110) : t);
    }
    if (!isEnabled())
        bg.setAlpha(bg.alpha() / 2);
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
    p.setBrush(bg);
    p.drawRoundedRect(r, 3, 3);
    if (hasFocus())
        p.setPen(QPen(palette().highlight().color(), 1));

    // The icon takes space from the left and the arrow from the right; the text is centred and
    // elided in what remains, so it has to be drawn last.
    QRect content = rect().adjusted(4, 2, -4, -2);
    if (!FAtlasIcon.isNull() && !FAtlasIconSize.isEmpty()) {
        const QSize s = FAtlasIconSize.boundedTo(content.size());
        const QRect ir(content.left(), content.top() + (content.height() - s.height()) / 2, s.width(), s.height());
        QPixmap pm = FAtlasIcon.pixmap(s, devicePixelRatioF());
        if (FIconTintColor != 0) {
            QPainter tp(&pm);
            // SourceIn keeps the icon's transparency and replaces its colours with the tint.
            tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tp.fillRect(pm.rect(), Argb(FIconTintColor));
        }
        p.drawPixmap(ir, pm);
        content.setLeft(ir.right() + 4);
    }
    if (FAtlasIcon.isNull() && FImages && FImageIndex >= 0 && FImageIndex < FImages->size()) {
        // The glyph keeps its natural 16 pixels unless the button is lower.
        const int side = std::max(0, std::min(16, content.height()));
        const QRect gr(content.left(), content.top() + (content.height() - side) / 2, side, side);
        FImages->at(FImageIndex).paint(&p, gr, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        content.setLeft(gr.right() + 4);
    }
    if (FDropDownArrowVisible) {
        // On an 80 wide button the arrow starts at x 65 and the text area ends at 63.
        const QRectF a(rect().right() - 14, rect().center().y() - 2, 8, 4);
        QPainterPath tri;
        tri.moveTo(a.topLeft());
        tri.lineTo(a.topRight());
        tri.lineTo(a.center().x(), a.bottom());
        tri.closeSubpath();
        p.fillPath(tri, isEnabled() ? QColor(0x40, 0x40, 0x40) : QColor(0xA0, 0xA0, 0xA0));
        content.setRight(int(a.left()) - 2);
    }
    // Pressed wins over hot and hot over focused. A colour of 0 falls back to the normal one, then
    // to the palette; a disabled button uses the palette's disabled colour regardless.
    uint32_t fc = FIsPressed   ? FFontColors[fsPressed]
                  : FHover     ? FFontColors[fsHot]
                  : hasFocus() ? FFontColors[fsFocused]
                               : 0;
    if (fc == 0)
        fc = FFontColors[fsNormal];
    QColor textColor = fc ? QColor::fromRgba(fc) : palette().buttonText().color();
    if (!isEnabled())
        textColor = palette().color(QPalette::Disabled, QPalette::ButtonText);
    p.setPen(textColor);
    p.drawText(content, Qt::AlignCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(text(), Qt::ElideRight, content.width()));
}

// Drop-down popup ---------------------------------------------------------------------------------

void TKitButton::SetPopupControl(QWidget* v)
{
    if (v == FPopupControl)
        return;
    if (FPopupControl) {
        if (PopupIsOpen())
            ClosePopup();
        // The button owns its popup, so replacing it deletes the old one.
        delete FPopupControl.data();
    }
    FPopupControl = v;
    if (v) {
        SetStaysPressed(true);
        // As a child of the window the popup can reach beyond the button's own rectangle, which
        // would clip a child.
        v->setParent(parentWidget() ? window() : this);
        v->setVisible(false);
        if (FIsPressed)
            OpenPopup();
    }
    ReapplyPopupAutoClose();
}

// The request is granted only for the popup and group in place now, so it has to be applied again
// when either changes.
void TKitButton::SetPopupAutoClose(bool v)
{
    // A radio member cannot be released by a click elsewhere.
    FPopupAutoClose = v && !(FPopupControl && !FGroupName.trimmed().isEmpty() && !FGroupAllowAllUp);
}

void TKitButton::OpenPopup()
{
    QWidget* pop = FPopupControl;
    if (!pop)
        return;
    QWidget* host = window();
    if (host == this)
        host = nullptr;
    // The button may have moved to another window since the popup was set.
    if (host && pop->parentWidget() != host)
        pop->setParent(host);
    const QPoint topLeft = host ? mapTo(host, QPoint(0, 0)) : pos();
    const int bw = width();
    int w = FPopupWidth, left = topLeft.x();
    switch (FPopupAlignment) {
    case paLeft: break;
    case paRight: left = topLeft.x() + bw - FPopupWidth; break;
    // Centres the popup on the button, so a wider one sticks out on both sides: 80 against 200
    // gives trunc(-60 + 0.5) = -59.
    case paCenter: left = topLeft.x() + int(std::trunc((bw - FPopupWidth) / 2.0 + 0.5)); break;
    case paFullWidth: w = bw; break;
    }
    int top = topLeft.y() + height();
    const int h = pop->height();
    if (host) {
        const QRect area = host->rect();
        // A popup that does not fit below is moved up to end at the window's bottom edge. In a 300
        // high window, with the button ending at 250 and a popup of 100, top becomes 200; it never
        // goes above the window's top.
        if (top + h > area.bottom() + 1)
            top = std::max(area.top(), area.bottom() + 1 - h);
    }
    pop->setGeometry(left, top, w, h);
    pop->setCursor(Qt::ArrowCursor);
    if (pop->window() == window())
        QWidget::setTabOrder(this, pop); // the popup comes right after its button
    pop->show();
    pop->raise();
    if (FPopupAutoClose && !FClickPicker)
        FClickPicker = new TButtonClickPicker(this);
    SafeNotify(FOnPopupControlShow);
}

void TKitButton::ClosePopup()
{
    if (FPopupControl)
        FPopupControl->hide();
    if (FClickPicker) {
        FClickPicker->Disarm();
        // This call can come from the picker's own event filter, so it is disarmed now and deleted
        // once control is back in the event loop.
        FClickPicker->deleteLater();
        FClickPicker = nullptr;
    }
    SafeNotify(FOnPopupControlClose);
}

void TKitButton::FocusPopupWhenVisible()
{
    if (PopupIsOpen())
        FPopupControl->setFocus(Qt::PopupFocusReason);
}

void TKitButton::PickerMouseDown(QWidget* target)
{
    if (!target || !FPopupControl)
        return;
    // A press on the button is left to its own mouse handler; closing here as well would make that
    // handler toggle the popup open again.
    const bool onButton = target == this || isAncestorOf(target);
    const bool onPopup = target == FPopupControl || FPopupControl->isAncestorOf(target);
    if (onButton || onPopup || !FPopupAutoClose || !FIsPressed || !FStaysPressed)
        return;
    // A radio member stays down, and its popup open, until another member is clicked.
    if (FGroupName.trimmed().isEmpty() || FGroupAllowAllUp)
        SetIsPressed(false);
}
