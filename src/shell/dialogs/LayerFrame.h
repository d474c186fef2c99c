#pragma once
// The layers panel of the tool box: one row per item of the layer tree (a layer, then its shapes
// while it is expanded) with cell buttons for visibility, lock, expand, the shape's kind or colour
// and its cutting tool, and the item's name, renamed in place by a double press. Rows are reordered
// by dragging. The panel only draws and hit-tests; every change of the model is made by the layer
// tree, and the panel passes it on through the tree's two notification events. Positions are
// logical units of the paint box, y down; the row height is LayerCellHeight.
#include "foundation/base/MouseData.h"
#include "foundation/base/ReleaseObjClass.h"
#include "platform/Types.h"
#include <QRgb>
#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QPainter;
class QScrollArea;
class TLayerTree;
class TPaintBoxWidget;

// Hit codes of a row's parts.
enum TLayerHit : int32_t {
    lhNone = 0,    // an empty part of the row
    lhVisible = 1, // visibility button
    lhLock = 2,    // lock button
    lhExpand = 3,  // expand button (layers)
    lhKind = 4,    // kind or colour box (shapes)
    lhName = 5,    // the name
    lhTool = 6     // the cutting tool's dot (shapes)
};

// How a row is painted; computed apart from the drawing so that it can be checked.
struct TLayerRowLook {
    QRgb Background = 0;
    int32_t VisIcon = 0;
    float VisOpacity = 0;
    int32_t LockIcon = 2;
    float LockOpacity = 0;
    int32_t ExpandIcon = -1; // layers only
    int32_t KindIcon = -1;   // -1: a colour box instead
    uint32_t KindColor = 0;
    uint32_t ToolColor = 0; // 0: no dot
    float ToolOpacity = 1;
    QString Name;
    QRgb NameColor = 0;
    bool Bold = false;
    bool ActiveMark = false; // the active layer's pen follows the name
    bool TopLine = false;
};

// Draws icon Index of the panel's icon list into Box (logical units) at an opacity, in Ink (ARGB).
void DrawLayerIcon(QPainter& P, int32_t Index, const QRectF& Box, qreal Opacity, uint32_t Ink);

class TFrameLayers : public QWidget {
public:
    using TCellClickProc = std::function<void(int32_t Index, int32_t SubIndex, TPointF Pt)>;
    using TCellRightClickProc = std::function<void(TPointF ScreenPt)>;

    explicit TFrameLayers(QWidget* parent = nullptr);
    ~TFrameLayers() override;

    // The model (the program's layer tree unless another is set; null shows no rows).
    TLayerTree* Tree() const { return FTree; }
    void SetTree(TLayerTree* Tree);
    // Sizes the paint box to the rows and repaints; the owner calls it after the tree was rebuilt.
    void RefreshLayers();
    int32_t RowCount() const;
    // The part at a point of the paint box and its row (-1 off the rows).
    int32_t HitTest(float X, float Y, int32_t& Row) const;
    TLayerRowLook RowLook(int32_t Row) const;

    float LayerCellHeight = 30;
    bool IsDARK = false;
    // The icons' colour; 0 follows the scheme (light grey when dark, dark grey otherwise).
    uint32_t IconColor = 0;
    TCellClickProc OnClickToolNotify;
    TCellRightClickProc OnRightClickNotify;

    void pbLayersMouseDown(Qt::MouseButton Button, TShiftState Shift, float X, float Y);
    void pbLayersMouseMove(TShiftState Shift, float X, float Y);
    void pbLayersMouseUp(Qt::MouseButton Button, TShiftState Shift, float X, float Y);
    void sbLayersMouseDown();
    void EditNameExit();

    bool IsPressed() const { return FMD; }
    bool HasMoved() const { return FHasMoved; }
    int32_t FirstIndex() const { return FFirstIndex; }
    int32_t HotCellIndex() const { return FHotCellIndex; }
    bool EditShowing() const { return FEditShowing; }
    // The row under rename; -1 after Escape.
    int32_t EditNameTag() const { return FEditTag; }

    QScrollArea* sbLayers;
    TPaintBoxWidget* pbLayers;
    QLineEdit* EditName;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pbLayersPaint(QPainter& P);
    void PaintRow(QPainter& P, int32_t Row);
    void NotifyTreeChanged();
    void NotifySelChanged();
    void OpenRename(int32_t Row);
    int32_t RowOfRenamedItem() const;
    void FollowRenamedItem();
    QRectF NameBox(int32_t Row) const;
    void FitPaintBoxWidth();
    uint32_t Ink() const;

    TLayerTree* FTree = nullptr;
    bool FMD = false;
    bool FHasMoved = false;
    float FFirstX = 0, FFirstY = 0;
    int32_t FFirstIndex = -1;
    int32_t FHotCellIndex = -1;
    bool FEditShowing = false;
    int32_t FEditTag = -1;
    // The document item under rename (a share): rows shift when the tree is rebuilt while the edit
    // is open, and the item may leave the document meanwhile.
    TRefPtr<TRefObj> FEditSrc;
    bool FEditIsLayer = false;
};
