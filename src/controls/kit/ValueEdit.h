#pragma once
// The text box for sizes, positions, counts and other numbers. In length mode the value is kept in
// job units (millimetres) and shown and typed in the user's current unit; the text follows unit
// changes ("MSG_SizeUnitsChanged"). Typed text is outside input: what does not parse shows the old
// value again and never raises out of the edit.
#include "controls/kit/KitButton.h"
#include "controls/kit/KitBinding.h"
#include "foundation/ui/EditValueType.h"
#include <QLineEdit>
#include <QPointer>
#include <functional>

class QToolButton;

// The two spin buttons at the edit's left; both repeat while held.
class TSpinEditButtonExt : public QWidget {
public:
    using TNotifyEvent = std::function<void(TSpinEditButtonExt* Sender)>;
    explicit TSpinEditButtonExt(QWidget* parent);
    QToolButton* UpButton() const { return FUpButton; }
    QToolButton* DownButton() const { return FDownButton; }
    void SetOnUpClick(TNotifyEvent e) { FOnUpClick = std::move(e); }
    void SetOnDownClick(TNotifyEvent e) { FOnDownClick = std::move(e); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QToolButton* FUpButton;
    QToolButton* FDownButton;
    TNotifyEvent FOnUpClick, FOnDownClick;
};

class TDropDownEditButton : public TKitButton {
public:
    explicit TDropDownEditButton(QWidget* parent);
};

class TValueEdit : public QLineEdit, public TKitBindingFields<IKitDataControl>, public IValueTypedEdit {
public:
    using TNotifyEvent = std::function<void(TValueEdit* Sender)>;
    using TFormatValueFunction = std::function<QString(TValueEdit* Sender, double aRawValue)>;
    using TConvertToRawValue = std::function<double(TValueEdit* Sender, const QString& aText)>;

    explicit TValueEdit(QWidget* parent = nullptr);
    ~TValueEdit() override;

    TEditValueType ValueType() const override { return FValueType; }
    void SetValueType(TEditValueType v);
    double Value() const { return FValue; }
    // Clamps, formats and shows x; raises "Edit is in string mode" in string mode.
    void SetValue(double x);
    double Increment() const { return FIncrement; }
    void SetIncrement(double v) { FIncrement = v; }
    double ValueMin() const { return FValueMin; }
    void SetValueMin(double v) { FValueMin = v; }
    double ValueMax() const { return FValueMax; }
    void SetValueMax(double v) { FValueMax = v; }
    bool SpinButtonsVisible() const { return FSpinButtonsVisible; }
    void SetSpinButtonsVisible(bool v);
    TSpinEditButtonExt* SpinButtons() const { return FSpinButtons; }
    bool AllowEnterToForceToDP() const { return FAllowEnterToForceToDP; }
    void SetAllowEnterToForceToDP(bool v) { FAllowEnterToForceToDP = v; }
    QWidget* PopupControl() const { return FPopupControl; }
    void SetPopupControl(QWidget* v);
    TDropDownEditButton* DropDownEditButton() const { return FDropDownEditButton; }

    void SetOnFormatValueFunction(TFormatValueFunction f) { FOnFormatValueFunction = std::move(f); }
    void SetOnConvertToRawValue(TConvertToRawValue f) { FOnConvertToRawValue = std::move(f); }
    void SetOnUserDataChanged(TNotifyEvent e) { FOnUserDataChanged = std::move(e); }
    void SetOnChange(TNotifyEvent e) { FOnChange = std::move(e); }
    void SetOnPopupControlShow(TKitButton::TNotifyEvent e);
    void SetOnPopupControlClose(TKitButton::TNotifyEvent e);

    std::unique_ptr<TData> GetDataValue() const override;
    void SetDataValue(const TData* v) override;

    void StepUp();
    void StepDown();
    // Reads the typed text into the value (Enter, leaving, before a step).
    void CommitText();
    void DoMSG_SizeUnitsChanged(const QString& aValue);

protected:
    // Undo and redo keys go to the menu's commands when the typed text has nothing to take back.
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QString FormatValue(double v) const;
    void Step(double sign);
    void RaiseUserDataChanged();
    void PlaceButtons();

    TEditValueType FValueType = vtString;
    double FValue = 0;
    QString FValueText;
    double FIncrement = 1.0;
    double FValueMin = 0, FValueMax = 0;
    bool FIncrementIsLarge = false;
    bool FSpinButtonsVisible = false;
    QPointer<QWidget> FPopupControl;
    bool FAllowEnterToForceToDP = true;
    TFormatValueFunction FOnFormatValueFunction;
    TConvertToRawValue FOnConvertToRawValue;
    TNotifyEvent FOnUserDataChanged, FOnChange;
    TKitButton::TNotifyEvent FOnPopupControlShow, FOnPopupControlClose;
    bool FChangeParked = false;
    TSpinEditButtonExt* FSpinButtons = nullptr;
    bool ForceNewValue = false;
    TDropDownEditButton* FDropDownEditButton = nullptr;
};
