#pragma once
// The popup tool bar: twelve large top buttons; hovering one that owns a tool group fades in a
// balloon above it with the group's tools; a tool picked there becomes its top button's current
// tool. A button is enabled exactly while its hub id is published. The form is never shown: the
// main window docks LayoutBottomTools into its own client area. Positions are pixels relative to
// each piece's parent, as the form lays them out.
#include "controls/kit/IconToolBtnClass.h"
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;
class TFloatAnimation;
class TShapeBox;
class TTextLabel;

// A container piece with the form designer's Tag.
class TTagLayout : public QWidget {
public:
    TTagLayout(QWidget* parent, const QString& name, int tag = 0) : QWidget(parent), Tag(tag) { setObjectName(name); }
    int Tag;
};

// One parsed row: icon name, caption (a translation key or plain text) and hub id name.
struct TToolRow {
    QString Icon, Caption, IdName;
};
TToolRow ParsePopupRow(const QString& row);
TToolRow ParseTopRow(const QString& row);

class TKestoPopupToolForm : public QWidget {
public:
    using TNotifyEvent = std::function<void(QObject* Sender)>;

    // PopupRows: the tools of each balloon, in the balloons' build order; each row "icon,caption,id
    // name", "|" a separator.
    explicit TKestoPopupToolForm(std::vector<QStringList> PopupRows = StandardPopupRows(), QWidget* parent = nullptr);
    ~TKestoPopupToolForm() override;

    // Enabled state and current tool of every button from the hub (the main window's idle pass).
    void ValidateBtns();
    void RetranslateBtns();
    void HidePopup() { RequestPopupFor(nullptr); }

    float PopupFadeLevel() const { return FFadeLevel; }
    void SetPopupFadeLevel(float x);
    void SetOnToolBtnClick(TNotifyEvent e) { FOnToolBtnClick = std::move(e); }
    void SetOnToolAreaEnter(TNotifyEvent e) { FOnToolEnter = std::move(e); }

    // Handlers, public so that the main window and tests can drive them as the pointer would.
    void ToolButtonMouseEnter(QWidget* Sender);
    void ToolButtonMouseLeave(QWidget* Sender);
    void ToolButtonMouseDown(QWidget* Sender);
    void BottomToolbarMouseEnter(QWidget* Sender);
    void BottomToolbarMouseMove(float X, float Y);
    void PathHideMouseEnter(QWidget* Sender);

    // Pieces (also reachable by name with findChild).
    QWidget* LayoutBottomTools() const { return FLayoutBottomTools; }
    TShapeBox* BottomToolbar() const { return FBottomToolbar; }
    QWidget* TopButtonRow() const { return FTopButtonRow; }
    TShapeBox* pbToolPopup() const { return FpbToolPopup; }
    TShapeBox* PathBlock() const { return FPathBlock; }
    TShapeBox* PathHide() const { return FPathHide; }
    TShapeBox* PopupUnderline() const { return FPopupUnderline; }
    TShapeBox* HoverUnderline() const { return FHoverUnderline; }
    TTextLabel* lbToolHint() const { return FlbToolHint; }
    TTextLabel* lbToolHint1() const { return FlbToolHint1; }
    TFloatAnimation* FadeAni() const { return FFadeAni; }
    QDoubleSpinBox* FadeDurationBox() const { return FFadeDurationBox; }
    QDoubleSpinBox* FadeDelayBox() const { return FFadeDelayBox; }
    QCheckBox* cBlockPath() const { return FcBlockPath; }
    QCheckBox* cBottomHint() const { return FcBottomHint; }

    const std::vector<TIconBtnPB*>& TopButtons() const { return FTopBtnList; }
    const std::vector<TIconBtnPB*>& PopupButtons() const { return FBtnList; }
    TIconBtnPB* TopButtonByTool(int32_t toolID) const;
    TIconBtnPB* PopupButtonByTool(int32_t toolID) const;
    TTagLayout* LayoutForTag(int tag) const;
    TTagLayout* CurrLayout() const { return FCurrLayout; }
    TIconBtnPB* CurrBtnPB() const { return FCurrBtnPB; }

    // The rows of the bar, the rows of each popup (index = popup index) the form was handed, and the
    // standard popup rows.
    static const QStringList& TopRows();
    const std::vector<QStringList>& PopupRows() const { return FPopupRows; }
    static const std::vector<QStringList>& StandardPopupRows();

protected:
    bool eventFilter(QObject* Watched, QEvent* E) override;

private:
    // The area lets the mouse through wherever none of its shown pieces is: it stands over the
    // drawing area and, in a narrow window, over the design panel.
    void MaskBottomTools();
    void dBuildBtnsClick();
    void dBuildPopupsClick();
    void FitAreaToPieces();
    TIconBtnPB* NewButton(QWidget* parent, const TToolRow& row);
    TTagLayout* PopupLayoutOfBtn(TIconBtnPB* b) const { return b ? LayoutForTag(b->ToolID()) : nullptr; }
    void RequestPopupFor(TIconBtnPB* B);
    void ShowPopupFor(TIconBtnPB* B);
    void AttachPopupLayout(TTagLayout* L);
    void RefadeFromCurrent(float stop);
    void FadeBackIn();
    void FadeOutFromCurrent();
    void FadeOutFromFull();
    void FadeAniFinish();
    void SelectSubButton(TIconBtnPB* clicked);
    TIconBtnPB* FindEnabledSubBtn(TIconBtnPB* top) const;
    void CenterHintUnder(TTextLabel* label, TIconBtnPB* b);
    void pbToolPopupPaint(QPainter& p);
    void cBlockPathChange();

    std::vector<QStringList> FPopupRows;
    float FFadeLevel = 0;
    std::vector<TIconBtnPB*> FBtnList;
    std::vector<TIconBtnPB*> FTopBtnList;
    TTagLayout* FCurrLayout = nullptr;
    TIconBtnPB* FCurrBtnPB = nullptr;
    TTagLayout* FPendingLayout = nullptr;
    TIconBtnPB* FPendingBtnPB = nullptr;
    bool FIgnoreAniStop = false;
    bool FBtnsBuilt = false, FPopupsBuilt = false;
    TNotifyEvent FOnToolBtnClick, FOnToolEnter;

    QWidget* FLayoutBottomTools = nullptr;
    TShapeBox* FPathHide = nullptr;
    TShapeBox* FBottomToolbar = nullptr;
    QWidget* FTopButtonRow = nullptr;
    TShapeBox* FPopupUnderline = nullptr;
    TShapeBox* FHoverUnderline = nullptr;
    TShapeBox* FpbToolPopup = nullptr;
    TShapeBox* FPathBlock = nullptr;
    TTextLabel* FlbToolHint = nullptr;
    TTextLabel* FlbToolHint1 = nullptr;
    QWidget* FPopupLayoutStore = nullptr;
    std::vector<TTagLayout*> FPopupLayouts;
    TFloatAnimation* FFadeAni = nullptr;
    QDoubleSpinBox* FFadeDurationBox = nullptr;
    QDoubleSpinBox* FFadeDelayBox = nullptr;
    QCheckBox* FcBlockPath = nullptr;
    QCheckBox* FcBottomHint = nullptr;
    QPushButton* FdBuildBtns = nullptr;
    QPushButton* FdBuildPopups = nullptr;
};
