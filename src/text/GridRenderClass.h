#pragma once
// A grid of equal cells painted into a widget that scrolls inside a parent (a scroll area's
// viewport): only the visible rows are painted, the owner draws each cell's contents through a
// callback, the active cell is framed and clicks are reported by cell index. Pixels are logical.
#include <QObject>
#include <QRectF>
#include <functional>

class QPainter;
class QWidget;

class TGridRender : public QObject {
public:
    using TGridCellRenderProc = std::function<void(int CellIndex, QPainter& Canvas, const QRectF& CellRect)>;
    using TGridCellClickProc = std::function<void(int CellIndex)>;

    // Columns below 1 become 1.
    TGridRender(int ACellW, int ACellH, int ACellCols);
    // Detaches the paint box; the callbacks are cleared.
    ~TGridRender() override;

    int CellH() const { return FCellH; }
    int CellW() const { return FCellW; }
    int CellCols() const { return FCellCols; }
    QWidget* ClientPB() const { return FClientPB; }
    // Moves the paint and mouse handling to the widget; its parent becomes ClientPBPar.
    void SetClientPB(QWidget* pb);
    QWidget* ClientPBPar() const { return FClientPBPar; }
    int CellCount() const { return FCellcount; }
    // Sizes the paint box to the rows the cells need and repaints.
    void SetCellCount(int v);
    int ActiveCell() const { return FActiveCell; }
    void SetActiveCell(int v) { FActiveCell = v; }
    uint32_t BGColor() const { return FBGColor; }
    void SetBGColor(uint32_t v) { FBGColor = v; }
    bool DontDrawActiveFrame() const { return FDontDrawActiveFrame; }
    void SetDontDrawActiveFrame(bool v) { FDontDrawActiveFrame = v; }

    TGridCellRenderProc OnCellRender;
    TGridCellClickProc OnCellClick;

    // The cell under a point of the paint box; -1 for none.
    int CellAt(double x, double y) const;
    // The rows [first, last] that the parent shows; false when nothing is to be painted.
    bool VisibleRows(int& first, int& last) const;
    void Paint(QPainter& p);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PaintRow(QPainter& p, int row, double scale);

    int FCellH;
    int FCellCols;
    int FCellW;
    QWidget* FClientPB = nullptr;
    int FCellcount = 0;
    int FActiveCell = -1;
    uint32_t FBGColor = 0xFFFFFFFF;
    QWidget* FClientPBPar = nullptr;
    bool FDontDrawActiveFrame = false;
};
