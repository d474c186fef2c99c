#pragma once
// The modal wizard "Create Cut Contours": three steps (mask, smoothing, offset) over one trace model,
// a paint box in device pixels with zoom, pan and the mask drawing tools, and the result handed to
// the caller (paths, offsets and widths in source pixels, y down). Tracing and smoothing run on the
// GUI thread: while they run, input reaches only the stop button (and Escape), so no command starts
// again; a failing command is logged and shown, and the wizard stays as it was before it.
#include "foundation/base/ReleaseObjClass.h"
#include "platform/Types.h"
#include <QDialog>
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QToolButton;
class ISharedGLBM;
class TContourTraceModel;
class TGPGraphicsPath;
class TNativePaintboxWrapper;
class TRenderCanvas;
class TContourTraceDlg;
class TTraceInputGuard;

// What the wizard hands back after "Finished". Owns its paths; holds the bitmap copy by reference.
class TContourResult : public TRefObj {
public:
    TContourResult();
    std::shared_ptr<ISharedGLBM> ABitmap;
    std::unique_ptr<TGPGraphicsPath> ABasePath;
    std::unique_ptr<TGPGraphicsPath> ACutPath; // null when there is no cutting contour
    float OffetVal = 0;                        // negative for an inset
    float BleedOS = 0;
    bool WantBleed = false;
    bool WantClip = false;
    bool InnerBleed = false;
    uint32_t BleedCol = 0; // $AARRGGBB

protected:
    ~TContourResult() override;
};

// The paint box: hands paint, mouse and key events to the wizard (positions in logical units of
// the box; the wizard converts them to device pixels).
class TTracePaintBox : public QWidget {
public:
    TTracePaintBox(TContourTraceDlg* owner, QWidget* parent);
    int32_t PaintCount = 0;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    TContourTraceDlg* FOwner;
};

class TContourTraceDlg : public QDialog {
public:
    // Mouse tools (the tool buttons carry these numbers).
    enum { stNone = 0, stSketch = 1, stLasso = 2, stCurve = 3, stRect = 4, stPickRemove = 5, stPickInclude = 6 };
    // Zoom and pan modes.
    enum { zpNone = 0, zpZoom = 1, zpPan = 2, zpBleedPick = 3 };
    // Steps.
    enum { vmMask = 1, vmTracing = 2, vmSmooth = 3, vmOffset = 4 };

    explicit TContourTraceDlg(QWidget* parent = nullptr);
    ~TContourTraceDlg() override;

    // Keeps the bitmap (the caller's; a shared copy), fits the view and adapts the mask controls.
    void Connect(const QImage& aSrcBM);
    // Borrow it (TRefPtr) before the form goes; null until "Finished" built one.
    TContourResult* ContourResult() const { return FContourResult.Get(); }
    TContourTraceModel* Model() const { return FTraceMan.get(); }
    TNativePaintboxWrapper* PaintWrapper() const { return FPB.get(); }
    int32_t ViewMode() const { return FViewMode; }
    int32_t SketchTool() const { return FSketchTool; }
    int32_t SketchDrawMode() const { return FSketchDrawMode; }
    int32_t ZoomPanMode() const { return FZoomPanMode; }
    bool Busy() const { return FBusy > 0; }

    // Milliseconds of a monotonic clock; tests inject their own. Null restores the steady clock.
    void SetClock(std::function<int64_t()> aClock);
    // The quiet time after the last change of "Smoothing level" before the idle pass re-smooths.
    int64_t ResmoothDelayMS = 500;
    static constexpr int64_t KProgressRepaintMS = 30;
    static constexpr int64_t KBusyIndicatorMS = 400;
    static constexpr int64_t KProgressBandMS = 100;

    // Derived values: the tolerance 1..255 of a mask tolerance 0..100, and the offset in source
    // pixels of a contour offset 0..100 for a source of W x H (negated for an inset).
    static uint8_t MaskTolerance255(int32_t v);
    static float OffsetInPixels(int32_t v, int32_t W, int32_t H, bool Inset);
    uint8_t CurrTol255() const;
    float CurrOffset() const;

    // Commands (the buttons run these; each is guarded: a failure is logged and shown).
    void BtnNextClick();
    void BtnCancelClick();
    void ReSmoothClick();
    void AbortWork();
    void IdleHandler(QObject* Sender, bool& Done);

    // Tools (Part of the view).
    void SelectTool(int32_t aTool);
    void SelectPaintMode(int32_t aMode);
    void SelectZoomPanMode(int32_t aMode);
    void UpdateMaskButtons();
    void UpdateScrollBars();
    void Refresh();
    uint32_t BleedColor() const { return FBleedCol; }
    void SetBleedColor(uint32_t c);
    uint32_t PickSwatchColor() const { return FPickSwatchCol; }

    // Paint-box events, positions in logical units of the box.
    void PaintBoxPaint(QPainter& p);
    void PaintBoxMouseDown(Qt::MouseButton btn, Qt::KeyboardModifiers mods, float x, float y);
    void PaintBoxMouseMove(Qt::MouseButtons btns, Qt::KeyboardModifiers mods, float x, float y);
    void PaintBoxMouseUp(Qt::MouseButton btn, Qt::KeyboardModifiers mods, float x, float y);
    void PaintBoxDblClick();
    void PaintBoxMouseEnter();
    void PaintBoxMouseLeave();
    void PaintBoxKeyDown(int key);
    void PaintBoxKeyUp();

    // Controls (object names as the members).
    QWidget* ToolBar;
    QToolButton* btnPan;
    QToolButton* btnZoom;
    QToolButton* btnZoomIn;
    QToolButton* btnZoomOut;
    QToolButton* btnViewAll;
    QToolButton* btnUndo;
    QToolButton* btnRedo;
    QToolButton* btnWireframe;
    TTracePaintBox* PaintBox;
    QScrollBar* sbHorz;
    QScrollBar* sbVert;
    QToolButton* btnCorner;
    QProgressBar* ProgressBar;
    QLabel* lbHint;
    QWidget* BusyIndicator;
    QPushButton* btnStop;
    QStackedWidget* MyTabs;
    QPushButton* btnCancel;
    QPushButton* btnNext;
    // Mask step.
    QSlider* tbMaskTol;
    QSpinBox* sbMaskTol;
    QLabel* lbOpacity;
    QSlider* tbOpacity;
    QCheckBox* cbShowGrid;
    QLabel* lbGridNote;
    QCheckBox* swUseArtMask;
    QCheckBox* cbColorRange;
    QWidget* ColorRangePanel;
    QLabel* lbColorNote;
    QToolButton* btnPickRemove;
    QToolButton* btnPickInclude;
    QSlider* tbColorTol;
    QLabel* lbColorTol;
    QLabel* PickSwatch;
    QToolButton* btnDelPick;
    QCheckBox* cbDrawTools;
    QWidget* DrawToolsPanel;
    QLabel* lbDrawNote;
    QToolButton* btnSketch;
    QToolButton* btnLasso;
    QToolButton* btnCurve;
    QToolButton* btnRect;
    QRadioButton* rbRemove;
    QRadioButton* rbInclude;
    QPushButton* btnInvert;
    QPushButton* btnResetAll;
    // Smoothing step.
    QSlider* tbSmooth;
    QSpinBox* sbSmooth;
    QSlider* tbMinArea;
    QSpinBox* sbMinArea;
    QCheckBox* cbHoles;
    QPushButton* btnResmooth;
    // Offset step.
    QSlider* tbOffset;
    QSpinBox* sbOffset;
    QCheckBox* cbInset;
    QCheckBox* cbOSHoles;
    QCheckBox* cbBleed;
    QWidget* BleedPanel;
    QToolButton* BleedColorBox;
    QToolButton* btnBleedPick;
    QSpinBox* sbBleedOS;
    QCheckBox* cbInnerBleed;
    QCheckBox* cbClip;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    friend class TTracePaintBox;
    void BuildControls();
    void WireControls();
    // Runs a command; a failure is logged, shown through the dialog service and goes no further.
    void RunCommand(const char* what, const std::function<void()>& f);
    void ShowError(const QString& msg);
    void ShowPendingError();
    int64_t Now() const;

    void AdaptMaskControls(bool hasAlpha);
    void ShowStepButtons();
    void DoTrace();
    void DoSmooth();
    void ComputeCutContour();
    void DoFinished();
    void BeginProgress(int32_t aMax);
    void EndProgress();
    // Repaints and lets the stop button through, at most every KProgressRepaintMS.
    void ProgressTick(bool& abort);
    void TraceProgress(int32_t y, bool& abort);
    void SmoothProgress(int32_t pos, int32_t max, bool& abort);
    void SetViewSizeFromWrapper();
    void ValidatePaintBoxSize();

    // View (Part of the view and mask tools file).
    void DrawMaskStep(TRenderCanvas& cv);
    void DrawToolOverlay(TRenderCanvas& cv);
    void DrawOffsetPreview(TRenderCanvas& cv);
    void DrawRubberRect(TRenderCanvas& cv, const TRect& r, uint32_t col, bool dashed);
    void DrawLoupe(TRenderCanvas& cv);
    TPointF PointerNativePos(float x, float y) const;
    TPointF ImagePt(float sx, float sy) const;
    bool SourcePixel(float ix, float iy, uint32_t& argb) const;
    uint8_t PaintValue() const;
    void ForgetLast();
    void FinishPolygon();
    void AddColorPick(float ix, float iy);
    void DeleteLastPick();
    void MaskUndo();
    void MaskRedo();
    void InvertLastDrawing();
    void ResetAllMasks();
    void ZoomBtnPressed();
    void ZoomBtnReleased();
    void PanBtnPressed();
    void PanBtnReleased();
    void CornerPressed();
    void CornerReleased();
    void ScrollHorz(int v);
    void ScrollVert(int v);
    void ColorRangeChanged();
    void DrawToolsChanged();
    void UseArtMaskChanged();
    void ShowGridChanged();
    void ColorTolChanged();

    QImage FSrcBM;
    std::unique_ptr<TNativePaintboxWrapper> FPB;
    std::unique_ptr<TContourTraceModel> FTraceMan;
    std::unique_ptr<TTraceInputGuard> FInputGuard;
    TRefPtr<TContourResult> FContourResult;
    std::function<int64_t()> FClock;
    int32_t FViewMode = vmMask;
    int32_t FSketchTool = stNone;
    int32_t FSketchDrawMode = 1;
    int32_t FZoomPanMode = zpNone;
    float FFirstX = -1000, FFirstY = -1000, FLastX = -1000, FLastY = -1000;
    float FLastNx = 0, FLastNy = 0;
    TRect FLastRect;
    bool FMD = false;
    bool FMouseOver = false;
    bool FZoomWasDown = false, FPanWasDown = false, FCornerZoomWasDown = false;
    int32_t FUpdatingScreen = 0;
    bool FPainting = false;
    int32_t FBusy = 0;
    bool FNeedResmooth = false;
    int64_t FSmoothTimer = 0;
    bool FNeedOS = false;
    int64_t FProgressTotalTimer = 0, FProgressTimer = 0;
    TRectF FProgressRect;
    bool FProgressShown = false;
    bool FAbortRequested = false;
    QString FPendingError;
    uint32_t FBleedCol = 0xFFFFFFFFu;
    uint32_t FPickSwatchCol = 0;
    QTimer* FShowTimer = nullptr;
};
