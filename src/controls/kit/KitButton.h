#pragma once
// The control kit's push button: text and an optional atlas icon, tints, toggle and radio-group
// behaviour (groups by name within one window), auto repeat, modal result, and a drop-down popup
// shown below the button while it is pressed. Positions are in the parent's pixels.
// The popup closes on any outside press, which still reaches its target (an application event
// filter, not a Qt::Popup, which would swallow that press).
#include "controls/kit/KitBinding.h"
#include <QIcon>
#include <QPointer>
#include <QToolButton>
#include <functional>
#include <memory>

class QAction;
class QTimer;
class QShortcut;
class TAtlas;
class TButtonClickPicker;

enum TPopupAlignment { paLeft, paRight, paCenter, paFullWidth };

class TKitButton : public QToolButton, public TKitBindingFields<IKitControl> {
public:
    using TNotifyEvent = std::function<void(TKitButton* Sender)>;

    explicit TKitButton(QWidget* parent = nullptr);
    ~TKitButton() override;

    // Look.
    uint32_t TintColor() const { return FTintColor; }
    void SetTintColor(uint32_t c);
    uint32_t IconTintColor() const { return FIconTintColor; }
    void SetIconTintColor(uint32_t c);
    TAtlas* Atlas() const { return FAtlas; }
    void SetAtlas(TAtlas* a);
    const QString& AtlasArea() const { return FAtlasArea; }
    void SetAtlasArea(const QString& a);
    // The atlas icon's shown size (its scale-1 pixels; empty without an icon).
    QSize AtlasIconSize() const { return FAtlasIconSize; }
    void UpdateAtlasIcon();
    bool DropDownArrowVisible() const { return FDropDownArrowVisible; }
    void SetDropDownArrowVisible(bool v);

    // Pressed state and groups.
    bool StaysPressed() const { return FStaysPressed; }
    virtual void SetStaysPressed(bool v);
    bool IsPressed() const { return FIsPressed; }
    virtual void SetIsPressed(bool v);
    const QString& GroupName() const { return FGroupName; }
    void SetGroupName(const QString& v);
    bool GroupAllowAllUp() const { return FGroupAllowAllUp; }
    void SetGroupAllowAllUp(bool v);
    // A group name counts as set when, trimmed, it is not empty, "0" or "-1".
    static bool GroupNameIsSet(const QString& name);

    // Clicks.
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int v) { FModalResult = v; }
    bool IsDefault() const { return FDefault; }
    void SetDefault(bool v);
    bool IsCancel() const { return FCancel; }
    void SetCancel(bool v);
    bool RepeatClick() const { return FRepeatClick; }
    void SetRepeatClick(bool v) { FRepeatClick = v; }
    int RepeatStartDelay() const { return FRepeatStartDelay; }
    void SetRepeatStartDelay(int ms) { FRepeatStartDelay = ms; }
    int RepeatDelay() const { return FRepeatDelay; }
    void SetRepeatDelay(int ms) { FRepeatDelay = ms; }
    void SetOnClick(TNotifyEvent e) { FOnClick = std::move(e); }
    // Sends the group message, raises OnClick and clicked(), then hands ModalResult to the dialog.
    void Click();

    // Drop-down popup. The button adopts the given widget as its popup (Qt widgets cannot be
    // cloned): it is reparented to the button's window and shown exactly while the button is pressed.
    QWidget* PopupControl() const { return FPopupControl; }
    void SetPopupControl(QWidget* v);
    QWidget* DynamicPopup() const { return FPopupControl; }
    TPopupAlignment PopupAlignment() const { return FPopupAlignment; }
    void SetPopupAlignment(TPopupAlignment v) { FPopupAlignment = v; }
    int PopupWidth() const { return FPopupWidth; }
    void SetPopupWidth(int v) { FPopupWidth = v; }
    bool PopupAutoClose() const { return FPopupAutoClose; }
    void SetPopupAutoClose(bool v);
    bool PopupCloseOnExit() const { return FPopupCloseOnExit; }
    void SetPopupCloseOnExit(bool v) { FPopupCloseOnExit = v; }
    void SetOnPopupControlShow(TNotifyEvent e) { FOnPopupControlShow = std::move(e); }
    void SetOnPopupControlClose(TNotifyEvent e) { FOnPopupControlClose = std::move(e); }
    bool PopupIsOpen() const { return FPopupControl && FPopupControl->isVisible(); }
    bool HasClickPicker() const { return FClickPicker != nullptr; }

    // Glyph from an image list (borrowed); index -1 shows none.
    const QList<QIcon>* Images() const { return FImages; }
    void SetImages(const QList<QIcon>* images);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);
    // Text colour per state (ARGB); 0 takes the normal colour, or the palette's when that is 0 too.
    enum TFontState { fsNormal, fsHot, fsPressed, fsFocused };
    uint32_t FontColorForState(TFontState s) const { return FFontColors[s]; }
    void SetFontColorForState(TFontState s, uint32_t c);
    // Follows an action: its text, enabled and checked state (as IsPressed); a click triggers it.
    QAction* LinkedAction() const { return FAction; }
    void SetLinkedAction(QAction* a);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
    bool hitButton(const QPoint&) const override { return false; }

    virtual void PressButton();
    virtual void UpdatePressedTriggers() { update(); }

private:
    friend class TButtonClickPicker;
    void StartRepeat();
    void StopRepeat();
    void OnGroupMessage(TKitButton* Sender, const QString& Group);
    void OpenPopup();
    void ClosePopup();
    void FocusPopupWhenVisible();
    void PickerMouseDown(QWidget* target);
    void ReapplyPopupAutoClose() { SetPopupAutoClose(FPopupAutoClose); }
    void SetPressedField(bool v);
    void SafeNotify(const TNotifyEvent& e);

    int FModalResult = 0;
    bool FDefault = false, FCancel = false;
    uint32_t FTintColor = 0, FIconTintColor = 0;
    TAtlas* FAtlas = nullptr;
    QString FAtlasArea;
    QIcon FAtlasIcon;
    QSize FAtlasIconSize;
    bool FStaysPressed = false;
    bool FIsPressed = false;
    QString FGroupName;
    bool FGroupAllowAllUp = false;
    QPointer<QWidget> FPopupControl;
    TPopupAlignment FPopupAlignment = paFullWidth;
    int FPopupWidth = 200;
    bool FPopupAutoClose = true;
    bool FPopupCloseOnExit = true;
    bool FDropDownArrowVisible = false;
    QTimer* FRepeatTimer = nullptr;
    bool FRepeatClick = false;
    int FRepeatStartDelay = 500;
    int FRepeatDelay = 10;
    TNotifyEvent FOnClick, FOnPopupControlShow, FOnPopupControlClose;
    bool MouseIsDown = false, SpaceIsDown = false;
    bool IsPressedBeforeMouseDown = false, IsPressedOnMouseDown = false, IsPressedBeforeKeyDown = false;
    bool FHover = false;
    TButtonClickPicker* FClickPicker = nullptr;
    QShortcut* FDefaultShortcut = nullptr;
    QShortcut* FCancelShortcut = nullptr;
    const QList<QIcon>* FImages = nullptr;
    int FImageIndex = -1;
    uint32_t FFontColors[4] = {0xFF000000, 0, 0, 0};
    QPointer<QAction> FAction;
    void ActionChange();
};
