#pragma once
// The side panel: the dark strip at the main window's left with seven page cells, the "DESIGN"
// button and two legal links. A click animates a light highlight tab to the cell and asks for its
// web page; in design mode the panel slides shut to a narrow strip and opens again after the
// pointer moved onto a cell and rests there for 500 ms, or by its tab handle. The form is never
// shown: the main window docks pbLeft, SideTabPath, LayoutDesLib and LayoutDebug. Pixels; pbLeft,
// the handle and the flyout share their parent's coordinates.
// Waiting for an animation is a continuation run when it stops (no nested event loop); a click
// while an earlier click's animations still run is ignored.
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTimer;
class TCellPB;
class TFloatAnimation;
class TShapeBox;
class TTextLabel;
struct TCellMetrics;

using TSetParentCtrlVisProc = std::function<void(const QString& ItemName, bool SetVis, bool VisVal, float Alpha)>;
using TLoadWebPageProc = std::function<void(int PageIndex)>;

class TKestoSideBtnForm : public QWidget {
public:
    using TNotifyEvent = std::function<void(QObject* Sender)>;

    explicit TKestoSideBtnForm(QWidget* parent = nullptr);
    ~TKestoSideBtnForm() override;

    void SetupBtnState(int aStartingIndex);
    void GoToCellPB(int index);
    void GoToDesignLib();
    void RevealSide();
    void RightTabRevealEditMode();
    void ReturnToWebBrowser();
    void OnPopupOnBottomToolEnter(QObject* Sender);
    void RetranslateCells();
    void DoResized();

    // Handlers, public so that the main window and tests can drive them as the pointer would.
    void PathEditBtnMouseDown();
    void PathEditBtnMouseEnter();
    void PathEditBtnMouseLeave();
    void SideTabPathMouseDown();
    void SideTabPathMouseEnter();
    void SideTabPathMouseLeave();
    void PrivacyLinkMouseDown();
    void TermsLinkMouseDown();
    void TimerHoverExpandSideTimer();
    void CellMouseDown(TCellPB* Sender, bool pointerOverCell = true);
    void CellMouseEnter(TCellPB* Sender);
    void CellMouseLeave(TCellPB* Sender);
    void CellMouseMove(TCellPB* Sender);

    float SideSlideValue() const { return FSideSlideValue; }
    void SetSideSlideValue(float v);
    float DesLibSlideVal() const { return FDesLibSlideVal; }
    void SetDesLibSlideVal(float x);
    float HoverValue() const { return FHoverValue; }
    void SetHoverValue(float x);
    float CellTransitionState() const { return FCellTransitionState; }
    void SetCellTransitionState(float x);
    float EditFade() const { return FEditFade; }
    void SetEditFade(float v);
    bool DesLibSlideEnabled() const { return FDesLibSlideEnabled; }
    void SetDesLibSlideEnabled(bool v) { FDesLibSlideEnabled = v; }
    bool EditMode() const { return FEditMode; }
    void SetEditMode(bool v);
    int ActiveCell() const { return FActiveCell; }
    int ActiveCellIndex() const { return FActiveCellIndex; }
    bool StickyExpand() const { return FStickyExpand; }
    void SetStickyExpand(bool v) { FStickyExpand = v; }
    bool NoEditSwitching() const { return FNoEditSwitching; }
    void SetNoEditSwitching(bool v) { FNoEditSwitching = v; }
    float CellBgTopPos() const { return FCellBgTopPos; }
    float CellBgBotPos() const { return FCellBgBotPos; }

    TNotifyEvent OnEditModeChanged, OnEditFadeChanged;
    TSetParentCtrlVisProc OnSetParentCtrlVis;
    TLoadWebPageProc OnLoadWebPageProc;

    // Pieces.
    TShapeBox* pbLeft() const { return FpbLeft; }
    QWidget* CellColumn() const { return FCellColumn; }
    QWidget* FooterBlock() const { return FFooterBlock; }
    TShapeBox* PathEditBtn() const { return FPathEditBtn; }
    TShapeBox* SideTabPath() const { return FSideTabPath; }
    QWidget* LayoutDesLib() const { return FLayoutDesLib; }
    QWidget* LayoutDebug() const { return FLayoutDebug; }
    QTimer* TimerHoverExpandSide() const { return FTimerHoverExpandSide; }
    TFloatAnimation* AniHover() const { return FAniHover; }
    TFloatAnimation* CellAni() const { return FCellAni; }
    TFloatAnimation* EditAni() const { return FEditAni; }
    TFloatAnimation* SideAni() const { return FSideAni; }
    TFloatAnimation* DesLibAni() const { return FDesLibAni; }
    std::vector<TCellPB*> Cells() const;
    TCellPB* FindCellByIndex(int index) const;
    bool ClickInProgress() const { return FClickChain; }
    QPlainTextEdit* DebugDump() const { return FDebugDump; }
    void DumpDebugState();

private:
    void BuildCells();
    TCellMetrics CellMetricsFor(int i) const;
    void StackCells();
    bool GetCellBgRange(TCellPB* cell, float& top, float& bottom) const;
    TCellPB* FindActiveCellPB() const;
    void ApplyActiveCell(bool NoSwitch);
    void StartCellTransition();
    void HoverTo(QWidget* c);
    void SetCellAlphaRanges(float v);
    void PlaceDesLib(float x);
    void PlaceColumn();
    void pbLeftPaint(QPainter& p);
    void FinishClick(TCellPB* cell);
    void AniHoverFinish();
    void CellAniFinish();
    void SetColumnMargins(int left);

    int FActiveCell = 0;
    int FTargetCell = 0;
    bool FStickyExpand = false;
    float FCellTransitionState = 0;
    QWidget* FOldHoverCtrl = nullptr;
    QWidget* FNewHoverCtrl = nullptr;
    QWidget* FCurrHoverCtrl = nullptr;
    QWidget* FPendingHoverCtrl = nullptr;
    float FHoverValue = 0;
    float FSideSlideValue = 1;
    int FActiveCellIndex = 0;
    float FCellBgTopPos = -1, FCellBgBotPos = -1;
    TCellPB* FOldPB = nullptr;
    TCellPB* FCurrPB = nullptr;
    float FOldYpos = -1, FNewYpos = -1, FOldYBot = -1, FNewYBot = -1;
    bool FEditMode = false;
    float FEditFade = 0;
    float FDesLibSlideVal = 0;
    bool FDesLibSlideEnabled = false;
    TCellPB* FDesLibPB = nullptr;
    bool FNoEditSwitching = false;
    int FProgrammaticNav = 0;
    bool FClickChain = false;
    int FColumnLeftMargin = 3;
    bool FCellRestArmed = false; // the pointer entered a cell and has not moved on it yet

    TShapeBox* FpbLeft = nullptr;
    QWidget* FCellColumn = nullptr;
    QWidget* FFooterBlock = nullptr;
    TShapeBox* FPathEditBtn = nullptr;
    TTextLabel* FDesignCaption = nullptr;
    TTextLabel* FPrivacyLink = nullptr;
    TTextLabel* FTermsLink = nullptr;
    TShapeBox* FSideTabPath = nullptr;
    TShapeBox* FSideTabGrip = nullptr;
    float FGripRotation = 0;
    QWidget* FLayoutDesLib = nullptr;
    std::vector<TShapeBox*> FDesLibTiles;
    TShapeBox* FRectWhiteLine = nullptr;
    QTimer* FTimerHoverExpandSide = nullptr;
    TFloatAnimation* FAniHover = nullptr;
    TFloatAnimation* FCellAni = nullptr;
    TFloatAnimation* FEditAni = nullptr;
    TFloatAnimation* FSideAni = nullptr;
    TFloatAnimation* FDesLibAni = nullptr;
    QWidget* FLayoutDebug = nullptr;
    QPlainTextEdit* FDebugDump = nullptr;
    QLineEdit* FKeyEchoEdit = nullptr;
};
