#pragma once
// A square tool button of the popup tool bar that fills one icon outline, growing and changing
// colour with a hot level 0..1; a top button can show the icon and action of a chosen sub-button.
// Also the outline of the tool bar's speech-balloon popup. Coordinates are the button's pixels;
// icon outlines are in their 48-unit design box.
#include "platform/PathData.h"
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

struct TIconToolBtnInfo {
    uint32_t Color = 0xFFFFFFFF;
    uint32_t ColorHot = 0xFFFFFFFF;
    float IconSz48 = 34;
    float IconSzHotAdd = 4;
    float IconOffsetX = 0, IconOffsetY = 0;
    float IconOffsetHotAddX = 0, IconOffsetHotAddY = 0;
};

// Per ARGB channel a + Trunc((b - a) t).
uint32_t LerpColor(uint32_t a, uint32_t b, float t);

class TIconBtnPB : public QWidget {
public:
    using TNotifyEvent = std::function<void(TIconBtnPB* Sender)>;
    explicit TIconBtnPB(QWidget* parent = nullptr);
    ~TIconBtnPB() override;

    const QString& ToolName() const { return FToolName; }
    void SetToolName(const QString& v) { FToolName = v; }
    const QString& ToolHint() const { return FToolHint; }
    void SetToolHint(const QString& v) { FToolHint = v; }
    const QString& OrigToolHint() const { return FOrigToolHint; }
    void SetOrigToolHint(const QString& v) { FOrigToolHint = v; }
    int32_t ToolID() const { return FToolID; }
    void SetToolID(int32_t v) { FToolID = v; }
    int32_t ActiveTID() const { return FActiveTID; }
    void SetActiveTID(int32_t v) { FActiveTID = v; }
    uint32_t ActionID() const { return FActionID; }
    void SetActionID(uint32_t v) { FActionID = v; }
    int32_t ParentTID() const { return FParentTID; }
    void SetParentTID(int32_t v) { FParentTID = v; }
    int32_t PopupLayoutID() const { return FPopupLayoutID; }
    void SetPopupLayoutID(int32_t v) { FPopupLayoutID = v; }
    int32_t ParentLayoutID() const { return FParentLayoutID; }
    void SetParentLayoutID(int32_t v) { FParentLayoutID = v; }
    TIconBtnPB* SubBtn() const { return FSubBtn; }
    void SetSubBtn(TIconBtnPB* v);

    const TPathData* SrcIcon() const { return FSrcIcon.get(); }
    // Takes the outline and drops the cached placement.
    void SetSrcIcon(std::unique_ptr<TPathData> v);
    const TPathData* CachedIcon() const { return FCachedIcon.get(); }
    void SetCachedIcon(std::unique_ptr<TPathData> v) { FCachedIcon = std::move(v); }

    const TIconToolBtnInfo& IconInfo() const { return FIconInfo; }
    void SetIconInfo(const TIconToolBtnInfo& v) { FIconInfo = v; }
    float HotLevel() const { return FHotLevel; }
    void SetHotLevel(float v);
    uint32_t Color() const { return FIconInfo.Color; }
    void SetColor(uint32_t v);
    uint32_t ColorHot() const { return FIconInfo.ColorHot; }
    void SetColorHot(uint32_t v);
    float IconSz48() const { return FIconInfo.IconSz48; }
    void SetIconSz48(float v) { FIconInfo.IconSz48 = v; }
    float IconSzHotAdd() const { return FIconInfo.IconSzHotAdd; }
    void SetIconSzHotAdd(float v) { FIconInfo.IconSzHotAdd = v; }
    void SetIconOffsetX(float v) { FIconInfo.IconOffsetX = v; }
    void SetIconOffsetY(float v) { FIconInfo.IconOffsetY = v; }
    void SetIconOffsetHotAddX(float v) { FIconInfo.IconOffsetHotAddX = v; }
    void SetIconOffsetHotAddY(float v) { FIconInfo.IconOffsetHotAddY = v; }

    // The icon scaled for hot level t and centred in the button; null without an icon.
    std::unique_ptr<TPathData> BuildIconPath(float t) const;

    void SetOnMouseEnter(TNotifyEvent e) { FOnMouseEnter = std::move(e); }
    void SetOnMouseLeave(TNotifyEvent e) { FOnMouseLeave = std::move(e); }
    void SetOnMouseDown(TNotifyEvent e) { FOnMouseDown = std::move(e); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    uint32_t FDefaultActionID = 0;
    std::unique_ptr<TPathData> FDefaultSrcIcon;
    TIconToolBtnInfo FDefaultIconInfo;
    bool FDefaultsSaved = false;
    std::unique_ptr<TPathData> FSrcIcon;
    std::unique_ptr<TPathData> FCachedIcon;
    TIconToolBtnInfo FIconInfo;
    int32_t FToolID = 0, FActiveTID = 0, FParentLayoutID = 0, FPopupLayoutID = 0;
    float FHotLevel = 0;
    QString FToolName, FToolHint;
    uint32_t FActionID = 0;
    int32_t FParentTID = 0;
    TIconBtnPB* FSubBtn = nullptr;
    QString FOrigToolHint;
    TNotifyEvent FOnMouseEnter, FOnMouseLeave, FOnMouseDown;
};

// The balloon outline: 40 high with round ends and a tail at the lower left down to y = 50, moved
// by (0.5, 0.5); null when w <= 40 or h <= 40 (h is only tested).
std::unique_ptr<TPathData> BuildBalloonPath(float w, float h);
