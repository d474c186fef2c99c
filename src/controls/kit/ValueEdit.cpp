/*
 * Implements a line edit that holds a number or a length beside its text, with optional spin
 * buttons on the left and a drop-down button on the right. Enter, leaving the edit and stepping go
 * through CommitText, which reads the text and passes the result to SetValue, where it is clamped,
 * formatted and shown. FValue and FValueText belong together: the second is the text made from the
 * first, and comparing it with the shown text tells whether the user typed anything. User edits
 * raise FOnUserDataChanged, while values arriving through SetDataValue keep FOnChange quiet.
 */
#include "controls/kit/ValueEdit.h"
#include "controls/kit/FontListBox.h"
#include "foundation/hub/Data.h"
#include "foundation/units/GlobalUnits.h"
#include "controls/kit/GuardedCall.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/text/UserLocale.h"
#include "platform/Exceptions.h"
#include <QKeyEvent>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kSpinWidth = 20;
constexpr int kDropDownWidth = 20;
} // namespace

TSpinEditButtonExt::TSpinEditButtonExt(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SpinEditButton"));
    setFocusPolicy(Qt::NoFocus);
    resize(kSpinWidth, 28);
    FUpButton = new QToolButton(this);
    FUpButton->setObjectName(QStringLiteral("UpButton"));
    FDownButton = new QToolButton(this);
    FDownButton->setObjectName(QStringLiteral("DownButton"));
    for (QToolButton* b : {FUpButton, FDownButton}) {
        b->setAutoRepeat(true);
        // Without a focus policy of their own the buttons leave the focus in the edit, so a click
        // does not set off the commit in focusOutEvent.
        b->setFocusPolicy(Qt::NoFocus);
    }
    FUpButton->setArrowType(Qt::UpArrow);
    FDownButton->setArrowType(Qt::DownArrow);
    connect(FUpButton, &QToolButton::clicked, this, [this] {
        if (FOnUpClick)
            FOnUpClick(this);
    });
    connect(FDownButton, &QToolButton::clicked, this, [this] {
        if (FOnDownClick)
            FOnDownClick(this);
    });
}

void TSpinEditButtonExt::resizeEvent(QResizeEvent*)
{
    // With an odd height the lower button takes the spare pixel: 29 splits into 14 and 15.
    const int h = height() / 2;
    FUpButton->setGeometry(0, 0, width(), h);
    FDownButton->setGeometry(0, h, width(), height() - h);
}

TDropDownEditButton::TDropDownEditButton(QWidget* parent) : TKitButton(parent)
{
    setObjectName(QStringLiteral("dropdowneditbutton"));
    resize(kDropDownWidth, 20);
    setFocusPolicy(Qt::NoFocus);
    SetDropDownArrowVisible(true);
}

TValueEdit::TValueEdit(QWidget* parent) : QLineEdit(parent)
{
    TMessageBus::Global().Subscribe(this, MSG_SizeUnitsChanged,
                                    [this](const QString& v) { DoMSG_SizeUnitsChanged(v); });
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (FOnChange && !FChangeParked) {
            GuardedCall(QStringLiteral("Edit change"), [this] { FOnChange(this); });
        }
    });
}

// The subscribed handler captures this, so it must be gone from the bus before the edit is.
TValueEdit::~TValueEdit() { TMessageBus::Global().Unsubscribe(this); }

// Switching to string mode removes the spin buttons; switching back does not bring them back, so
// the caller has to show them again.
void TValueEdit::SetValueType(TEditValueType v)
{
    FValueType = v;
    if (v == vtString)
        SetSpinButtonsVisible(false);
}

// A format function set by the caller wins over the value type, even in length mode.
QString TValueEdit::FormatValue(double v) const
{
    if (FOnFormatValueFunction)
        return FOnFormatValueFunction(const_cast<TValueEdit*>(this), v);
    if (FValueType == vtLength)
        return GlobalWorkSpace().LenToStr(v, udoUnits | udoEditable);
    return FormatUserNumber(v, 'g', 15, false);
}

void TValueEdit::SetValue(double x)
{
    if (FValueType == vtString)
        throw Exception(QStringLiteral("Edit is in string mode"));
    double v = x;
    // Limits apply only when the maximum is above the minimum, so the default 0 and 0 mean no
    // limits.
    if (FValueMax > FValueMin)
        v = std::min(std::max(x, FValueMin), FValueMax);
    const QString text = FormatValue(v);
    setText(text);
    // The same text keeps the stored value's full precision, except on Enter.
    if ((ForceNewValue && FAllowEnterToForceToDP) || text != FValueText) {
        // If 1.23456 is shown as 1.23, setting 1.23 again leaves 1.23456 stored. On Enter, with
        // FAllowEnterToForceToDP set, the stored value becomes 1.23.
        FValue = v;
        FValueText = text;
    }
}

// Tries the cases in order: untouched text, the caller's converter, a length, a plain number. A
// failure in any of them ends in the handler below, which shows the stored value again. In string
// mode SetValue throws both times, so the text stays as it is.
void TValueEdit::CommitText()
{
    try {
        if (!ForceNewValue && text() == FValueText) {
            // Nothing was typed. Reading the text back could give another value whose text differs
            // (2' 0" reads as 24", which shows as 2'), which would change the value unasked.
            SetValue(FValue);
        } else if (FOnConvertToRawValue) {
            SetValue(FOnConvertToRawValue(this, text()));
        } else if (FValueType == vtLength) {
            double v = FValue;
            double len = 0;
            // Text that does not parse as a length leaves v at the stored value, so SetValue puts
            // the old text back without an exception.
            if (GlobalWorkSpace().StrToJobLength(text(), len)) {
                v = len;
                if (FValueMax != FValueMin) {
                    // With limits 10 and 100, a typed 5 becomes 10 and a typed 250 becomes 100.
                    if (len > FValueMin)
                        v = std::min(len, FValueMax);
                    else
                        v = FValueMax > FValueMin ? FValueMin : FValueMax;
                }
            }
            SetValue(v);
        } else {
            bool ok = false;
            const double v = UserLocale().toDouble(text().trimmed(), &ok);
            // Infinity and NaN are refused even when the parse succeeds.
            if (!ok || !std::isfinite(v))
                throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text()));
            SetValue(v);
        }
    } catch (const std::exception&) {
        try {
            SetValue(FValue);
        } catch (const std::exception&) {
        }
    }
}

void TValueEdit::RaiseUserDataChanged()
{
    if (!FOnUserDataChanged)
        return;
    GuardedCall(QStringLiteral("Edit user change"), [this] { FOnUserDataChanged(this); });
}

// Commits typed text first, so the step counts from what the user sees: with 12 typed over 10 and
// an increment of 1, a step up gives 13, or 17 when the increment is large. SetValue keeps the
// result within the limits. The change event is raised even if a limit stopped the step.
void TValueEdit::Step(double sign)
{
    if (FValueType == vtString)
        return;
    CommitText();
    try {
        SetValue(FValue + sign * (FIncrementIsLarge ? 5 * FIncrement : FIncrement));
    } catch (const std::exception&) {
    }
    RaiseUserDataChanged();
}

void TValueEdit::StepUp() { Step(+1); }

void TValueEdit::StepDown() { Step(-1); }

// Creates the buttons on first need and deletes them when hidden. The pointer must go back to
// null, since PlaceButtons takes it as the sign that room is needed on the left.
void TValueEdit::SetSpinButtonsVisible(bool v)
{
    FSpinButtonsVisible = v && FValueType != vtString;
    if (FSpinButtonsVisible && !FSpinButtons) {
        FSpinButtons = new TSpinEditButtonExt(this);
        FSpinButtons->SetOnUpClick([this](TSpinEditButtonExt*) { StepUp(); });
        FSpinButtons->SetOnDownClick([this](TSpinEditButtonExt*) { StepDown(); });
        FSpinButtons->show();
    } else if (!FSpinButtonsVisible && FSpinButtons) {
        delete FSpinButtons;
        FSpinButtons = nullptr;
    }
    PlaceButtons();
}

void TValueEdit::SetPopupControl(QWidget* v)
{
    FPopupControl = v;
    // The button is rebuilt for each new popup, and a null popup just removes it. The show and
    // close handlers are kept in the edit's own fields so that they can be handed to the new
    // button.
    delete FDropDownEditButton;
    FDropDownEditButton = nullptr;
    if (v) {
        FDropDownEditButton = new TDropDownEditButton(this);
        FDropDownEditButton->SetPopupControl(v);
        FDropDownEditButton->SetPopupAutoClose(true);
        FDropDownEditButton->SetPopupAlignment(paRight);
        // Comes to the edit's width less 2: a width of 200 gives 198.5, then 198. resizeEvent
        // repeats this sum, so change both together.
        FDropDownEditButton->SetPopupWidth(int(std::trunc(width() + 0.5 - 2)));
        FDropDownEditButton->SetOnPopupControlShow(FOnPopupControlShow);
        FDropDownEditButton->SetOnPopupControlClose(FOnPopupControlClose);
        FDropDownEditButton->show();
    }
    PlaceButtons();
}

void TValueEdit::SetOnPopupControlShow(TKitButton::TNotifyEvent e)
{
    // Keeps a copy for buttons created later; the current button, if there is one, gets the
    // handler at once.
    FOnPopupControlShow = e;
    if (FDropDownEditButton)
        FDropDownEditButton->SetOnPopupControlShow(std::move(e));
}

void TValueEdit::SetOnPopupControlClose(TKitButton::TNotifyEvent e)
{
    FOnPopupControlClose = e;
    if (FDropDownEditButton)
        FDropDownEditButton->SetOnPopupControlClose(std::move(e));
}

void TValueEdit::PlaceButtons()
{
    const int left = FSpinButtons ? kSpinWidth : 0;
    const int right = FDropDownEditButton ? kDropDownWidth : 0;
    if (FSpinButtons)
        FSpinButtons->setGeometry(0, 0, kSpinWidth, height());
    if (FDropDownEditButton)
        FDropDownEditButton->setGeometry(width() - kDropDownWidth, 0, kDropDownWidth, height());
    // The margins keep the text from running under the buttons.
    setTextMargins(left, 0, right, 0);
}

void TValueEdit::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    if (FDropDownEditButton)
        FDropDownEditButton->SetPopupWidth(int(std::trunc(width() + 0.5 - 2)));
    PlaceButtons();
}

std::unique_ptr<TData> TValueEdit::GetDataValue() const
{
    if (FValueType == vtString)
        return std::make_unique<TDataString>(int32_t(FPID_Value), text());
    // The value leaves as a float, so digits beyond float precision are not passed on.
    return std::make_unique<TDataFloat>(int32_t(FPID_Value), float(FValue));
}

void TValueEdit::SetDataValue(const TData* v)
{
    // Null data disables the edit and leaves its text and value alone.
    setEnabled(v != nullptr);
    if (!v)
        return;
    // Holds back FOnChange while the text is set from data. The flag is cleared on the throwing
    // path as well, or the edit would stop reporting changes for good.
    FChangeParked = true;
    try {
        if (FValueType == vtString) {
            QString s;
            if (v->Get(s))
                setText(s);
        } else {
            float f = 0;
            if (v->Get(f))
                SetValue(f);
        }
    } catch (...) {
        FChangeParked = false;
        throw;
    }
    FChangeParked = false;
}

void TValueEdit::DoMSG_SizeUnitsChanged(const QString&)
{
    if (FValueType != vtLength)
        return;
    try {
        // A unit change shows the same value in new words: the stored value is kept exactly.
        const double keep = FValue;
        // Also renews FValueText, so a later CommitText still finds the text untouched. Text typed
        // but not yet committed is replaced.
        SetValue(FValue);
        FValue = keep;
    } catch (const std::exception&) {
    }
}

bool TValueEdit::event(QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        // A value taken (Enter, leaving) leaves no text history: the keys then undo the document.
        if ((k->matches(QKeySequence::Undo) && !isUndoAvailable()) ||
            (k->matches(QKeySequence::Redo) && !isRedoAvailable())) {
            // An ignored ShortcutOverride lets Qt treat the key as a shortcut; QLineEdit would
            // claim it for itself. setText clears the line edit's undo history, which is why none
            // is left after a commit.
            e->ignore();
            return true;
        }
    }
    return QLineEdit::event(e);
}

void TValueEdit::keyPressEvent(QKeyEvent* e)
{
    try {
        const int key = e->key();
        if (FValueType != vtString) {
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                e->accept();
                // Makes CommitText read the text even if it is unchanged, so that Enter can
                // replace the stored value with the shown one. The handler at the end clears the
                // flag too if something throws.
                ForceNewValue = true;
                CommitText();
                ForceNewValue = false;
                // Enter raises the event even when the value stayed the same, unlike
                // focusOutEvent.
                RaiseUserDataChanged();
                return;
            }
            if (key == Qt::Key_Shift || key == Qt::Key_Control) {
                // Stays set until the key is released, so clicks on the spin buttons take the
                // large step as well.
                FIncrementIsLarge = true;
                e->accept();
                return;
            }
            if (key == Qt::Key_Escape) {
                e->accept();
                // Drops the typed text by showing the stored value again.
                SetValue(FValue);
                return;
            }
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                e->accept();
                // Shift or Ctrl held (also when its own key press was not seen) steps by five.
                const bool saved = FIncrementIsLarge;
                if (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))
                    FIncrementIsLarge = true;
                key == Qt::Key_Up ? StepUp() : StepDown();
                FIncrementIsLarge = saved;
                return;
            }
        } else if (FPopupControl && FDropDownEditButton && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            e->accept();
            // Alt with an arrow key opens the popup and moves the focus into it. A plain arrow key
            // is handed to the font list, if that is the popup; with any other popup it is used up
            // without effect.
            if (e->modifiers() & Qt::AltModifier) {
                FDropDownEditButton->SetIsPressed(true);
                FPopupControl->setFocus(Qt::PopupFocusReason);
            } else if (auto* list = dynamic_cast<TFontListBox*>(FPopupControl.data())) {
                QKeyEvent forwarded(QEvent::KeyPress, key, e->modifiers() & ~Qt::AltModifier);
                list->KeyDown(&forwarded);
            }
            return;
        }
    } catch (const std::exception& ex) {
        ForceNewValue = false;
        LogMsg(QStringLiteral("Edit key: %1").arg(QString::fromUtf8(ex.what())));
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TValueEdit::keyReleaseEvent(QKeyEvent* e)
{
    if (FValueType != vtString && (e->key() == Qt::Key_Shift || e->key() == Qt::Key_Control)) {
        // Releasing either key ends the large step, even with the other still down; the arrow keys
        // check the modifiers themselves and go on stepping by five.
        FIncrementIsLarge = false;
        e->accept();
        return;
    }
    QLineEdit::keyReleaseEvent(e);
}

void TValueEdit::focusOutEvent(QFocusEvent* e)
{
    if (FValueType != vtString) {
        // Compares values, not texts, so retyping the same number in another form raises no event.
        const double before = FValue;
        CommitText();
        if (FValue != before)
            RaiseUserDataChanged();
    }
    QLineEdit::focusOutEvent(e);
}
