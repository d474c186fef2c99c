#pragma once
// "Select Color": the small modal list of the design's colours (ARGB, shown opaque) as swatches with
// their names. A row is 24 px high; a click picks a row, a double click picks it and accepts, Esc or
// Cancel answer mrCancel. The chosen colour is the sample's fill (opaque).
#include <QDialog>
#include <cstdint>
#include <vector>

class QLabel;
class QScrollArea;
class QWidget;

class TColorPickDlg : public QDialog {
public:
    static constexpr int32_t RowHeight = 24;

    explicit TColorPickDlg(QWidget* parent = nullptr);

    // The highlight is cleared; the paint box grows to one row per colour.
    void SetJobColors(std::vector<uint32_t> TL);
    const std::vector<uint32_t>& ColList() const { return FColList; }
    // The highlighted row; -1 for none.
    int32_t ActiveCol = -1;
    // The sample and its name (the colour is shown and answered opaque).
    void SetSample(uint32_t Col);
    uint32_t SampleColor() const { return FSample; }
    QWidget* pbJobCols() const { return FPaintBox; }
    QLabel* SampleName() const { return FSampleName; }

    // Paint box events (logical pixels of the paint box).
    void pbJobColsPaint(class QPainter& P);
    void pbJobColsMouseDown(float Y);
    void pbJobColsDblClick();
    void dAcceptClick() { done(1); }
    void dCancelClick() { done(2); }

protected:
    void keyPressEvent(class QKeyEvent* e) override;

private:
    std::vector<uint32_t> FColList;
    uint32_t FSample = 0xFF000000;
    QWidget* FPaintBox = nullptr;
    QWidget* FSampleBox = nullptr;
    QLabel* FSampleName = nullptr;
    QScrollArea* FScroll = nullptr;
};
