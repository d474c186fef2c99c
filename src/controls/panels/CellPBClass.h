#pragma once
// The paint box that draws one side-panel cell (an icon above a caption), and the panel-wide
// drawing state that the side panel writes and every cell's painter reads. Pixels of the cell.
#include "controls/panels/CellClass.h"
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

// The icon's outline as SVG path text for an icon name; empty for a name it does not know.
using TIconPathDataProviderFunc = std::function<QString(const QString& sIconName)>;

struct TCellDrawState {
    bool CellDesignMode = false;
    float CellSlideValue = 1.0f;
    float CellIconAlphaIdle = 0, CellIconAlphaHot = 0;
    float CellTextAlphaIdle = 0, CellTextAlphaHot = 0;
};
// The process-wide state (one side panel per program).
TCellDrawState& CellDrawState();

class TCellPB : public QWidget {
public:
    using TNotifyEvent = std::function<void(TCellPB* Sender)>;
    explicit TCellPB(QWidget* parent = nullptr);
    ~TCellPB() override;

    TCellObj* Cell() const { return FCell.get(); }
    void SetCell(std::unique_ptr<TCellObj> cell);
    const QString& IconName() const { return FIconName; }
    void SetIconName(const QString& name);
    const QString& Text() const { return FText; }
    void SetText(const QString& text);
    const QString& OrigText() const { return FOrigText; }
    void SetOrigText(const QString& v) { FOrigText = v; }
    void SetOnGetIconPathData(TIconPathDataProviderFunc f) { FOnGetIconPathData = std::move(f); }
    int32_t CellIndex() const { return FCellIndex; }
    void SetCellIndex(int32_t v) { FCellIndex = v; }
    float CellScale() const { return FCellScale; }
    void SetCellScale(float x);
    uint32_t CellColor() const { return FCellColor; }
    void SetCellColor(uint32_t c);
    float HoverLevel() const { return FHoverLevel; }
    void SetHoverLevel(float v);
    void RecalcCellSize();

    // The caption as an outline: bold, word-wrapped, centred, top-aligned; null for an empty text.
    // A cell laid out for one caption line keeps the caption on one line, scaled down to fit.
    std::unique_ptr<TPathData> BuildCaptionPath(const QString& text) const;
    bool OneLineCaption() const { return FOneLineCaption; }
    void SetOneLineCaption(bool v) { FOneLineCaption = v; }
    // The scale the last caption built was drawn at to fit the cell (1: its full size).
    double CaptionFit() const { return FCaptionFit; }
    // The lines the last caption built was laid out in, also those past the caption's room.
    int CaptionLines() const { return FCaptionLines; }
    // In design mode a hit needs the point inside the icon and caption areas (left edge at 0).
    bool PointInObjectLocal(float X, float Y) const;

    void SetOnMouseDown(TNotifyEvent e) { FOnMouseDown = std::move(e); }
    void SetOnMouseEnter(TNotifyEvent e) { FOnMouseEnter = std::move(e); }
    void SetOnMouseLeave(TNotifyEvent e) { FOnMouseLeave = std::move(e); }
    void SetOnMouseMove(TNotifyEvent e) { FOnMouseMove = std::move(e); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    bool FOneLineCaption = false;
    mutable double FCaptionFit = 1;
    mutable int FCaptionLines = 0;
    QString FText;
    QString FIconName;
    std::unique_ptr<TCellObj> FCell;
    float FCellScale = 0;
    uint32_t FCellColor = 0xFFFFFFFF;
    int32_t FCellIndex = 0;
    [[maybe_unused]] float FAlpha = 1.0f; // kept with its start value; no painter reads it yet
    [[maybe_unused]] float FTextAlpha = -1.0f;
    float FHoverLevel = 0;
    TIconPathDataProviderFunc FOnGetIconPathData;
    QString FOrigText;
    TNotifyEvent FOnMouseDown, FOnMouseEnter, FOnMouseLeave, FOnMouseMove;
};
