#pragma once
// The text fit dialog: edits one compose shape, text on an arc or text along a path, with a live
// preview in which the arc's centre, radius and start angle or the path text's offset and start
// position can be dragged. Values in shape units are shown times the frame's scale; lengths show
// as lengths in the user's unit, the angle in degrees and percentages as plain numbers. The form
// holds the caller's reference of the object it edits.
#include "foundation/geometry/MatrixClass.h"
#include "platform/Types.h"
#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class TValueEdit;
class TFontListGrid;
class TPaintBoxWidget;
class TTextComposeShape;
class TTextComposeArc;
class TTextComposePath;

// Draws the document behind the preview: the painter, the paint box's rectangle and the view
// matrix (job millimetres to preview pixels).
using TRenderJobBackgroundProc = std::function<void(QPainter& aCanvas, const QRect& VR, const IMatrix& aVM)>;

class TTextFitDlg : public QDialog {
public:
    explicit TTextFitDlg(QWidget* parent = nullptr);
    ~TTextFitDlg() override;

    void Connect(TTextComposeShape* ATextObj);
    TTextComposeShape* TextObj() const { return FTextObj; }
    // Keeps the object without a reference of its own; the previous one is released.
    void SetTextObj(TTextComposeShape* v);
    void SetOnRenderBG(TRenderJobBackgroundProc p) { FOnRenderBG = std::move(p); }
    void UpdateUsrLng(const QString& aLID, const QString& aPrvTxt);

    // The controls' values into the object, then a rebuild and repaint (not while updating).
    void ApplyControls();
    void DoZoomAll();
    void DoZoomIn();
    void DoZoomOut();
    // Mouse on the preview in paint-box pixels; shift holds the snapping off (angle) or on
    // (start position).
    void PreviewMouseDown(const TPointF& pt);
    void PreviewMouseMove(const TPointF& pt, bool shift);
    void PreviewMouseUp(const TPointF& pt);
    void PreviewMouseEnter();
    void PreviewMouseLeave();
    void PaintPreview(QPainter& p);

    int HotNode() const { return FHotNode; }
    float JScale() const { return FJScale; }
    float ViewScale() const { return FVS; }
    TPointF ViewOffset() const { return {FVSX, FVSY}; }
    bool Painted() const { return FPainted; }
    // Preview pixels of a job point.
    TPointF JobToScreen(const TPointF& job) const;
    TPointF ScreenToJob(const TPointF& scr) const;
    TFontListGrid* FontGrid() const { return FFontGrid.get(); }

    TPaintBoxWidget* Preview;
    QPushButton* DZoomIn;
    QPushButton* DZoomOut;
    QPushButton* DZoomAll;
    QCheckBox* cWireframe;
    QCheckBox* cDrwBG;
    QCheckBox* cAutoWeld;
    QTabBar* TabSet;
    QStackedWidget* Pages;
    QWidget* LayoutProps;
    QWidget* LayoutArc;
    QWidget* LayoutPath;
    QWidget* LayoutFonts;
    QCheckBox* cUsrLngFilter;
    QLineEdit* EditNav;
    QScrollArea* sbGrid;
    QWidget* pbGrid;
    QLabel* lbFontCount;
    TValueEdit* csEditFontSize;
    QPushButton* dBold;
    QPushButton* dItalic;
    QPushButton* dApply;
    QPushButton* dCancel;
    // Arc panel.
    QPlainTextEdit* MemoArcText;
    TValueEdit* csRadius;
    TValueEdit* csAngle;
    TValueEdit* csArcBasePos;
    QCheckBox* cArcCentered;
    QComboBox* cbArcStyle;
    TPaintBoxWidget* imgArcStyle;
    TValueEdit* csArcBotAdj;
    TValueEdit* csLineSpace;
    // Path panel.
    QLineEdit* EditPathText;
    TValueEdit* csPathOS;
    TValueEdit* csPathStartPos;
    TValueEdit* csBasePosPath;
    QCheckBox* cFlipPath;
    QCheckBox* cPathCentered;

private:
    TTextComposeArc* Arc() const;
    TTextComposePath* PathObj() const;
    void FillControls();
    void Rebuild();
    void FontSelected();
    void FilterChanged();
    void ToggleFace(bool bold);
    int HitTest(const TPointF& pt) const;
    void DragTo(const TPointF& pt, bool shift);
    QTransform ShapeToScreen() const;
    TPointF ScreenToShape(const TPointF& scr) const;
    TPointF ArcStartHandle() const;
    bool PathStartHandle(TPointF& job) const;

    TTextComposeShape* FTextObj = nullptr;
    int FUpdateCount = 0;
    bool FPainted = false;
    int FHotNode = 0;
    float FJScale = 1, FJScaleInv = 1;
    float FVS = 1, FVSX = 0, FVSY = 0;
    bool FMD = false;
    bool FMouseOver = false;
    TPointF FFirstPt{0, 0};
    TRenderJobBackgroundProc FOnRenderBG;
    std::unique_ptr<TFontListGrid> FFontGrid;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void ShowFontCount();
};
