#pragma once
// The editing frame's viewport: the view transform (screen = job x ViewScale + (ViewX, ViewY) in
// device pixels), zoom commands, the scroll range and the two thumb bars on the frame's form, the
// settling of pixel-shifted live scrolling and panning, the resize settling, and the rulers (drawn
// into the canvas, and the form's own ruler boxes). The frame owns it (`TEditingFrame::View()`).
#include "editor/view/DrawingView.h"
#include "editor/view/EditorHost.h"
#include "editor/view/PointerState.h"
#include "foundation/base/MouseData.h"
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

class QObject;
class QPainter;
class QTimer;
class QWidget;
class TGLGraphics;
class TLayerManager;
class TNativePaintboxWrapper;
class TPageDrawer;
class TRepoLayerMaker;

// What the viewport uses of the frame beyond IEditorHost.
class IViewportHost {
public:
    virtual ~IViewportHost() = default;
    // The frame as the owner of the idle hook (shared with its pointer handlers) and of the event
    // filter of the canvas and the thumb bars.
    virtual QObject* FrameObject() = 0;
    virtual TNativePaintboxWrapper* PaintBox() const = 0;
    virtual void RenderBackground(const TRect& R) = 0;
    virtual void RealtimeBackfill(TGLGraphics* GR, const TRect& R) = 0;
    virtual void doZoommode() = 0;
};

class TViewport final : public IDrawingView {
public:
    TViewport(IEditorHost& Host, IViewportHost& ViewHost);
    ~TViewport();
    TViewport(const TViewport&) = delete;
    TViewport& operator=(const TViewport&) = delete;

    // The frame's set-up: the settle timers, the thumb bars and ruler boxes on the form, and the
    // event filter of the canvas wheel and the bars.
    void Setup();
    // The frame's tear-down: the timers go (nothing settles after it).
    void FreeTimers();

    // --- View transform and zoom ------------------------------------------------------------------
    // The view scale stays within [MinViewScale, MaxViewScale] device pixels per millimetre.
    static constexpr float MinViewScale = 0.001f;
    static constexpr float MaxViewScale = 10000.0f;
    float ViewScale() const override { return FVS; }
    // Sets the view directly: scale (clamped to the range above) and offset in device pixels.
    void SetViewTransform(float Scale, float X, float Y);
    float ViewX() const { return FVX; }
    float ViewY() const { return FVY; }
    // Job millimetres to device pixels.
    IMatrix ScreenVM() const override;
    // Hands the view matrix to the transform box.
    void NewViewMatrix();
    // The screen scale changed by Ratio: the same job area stays in view.
    void RescaleForScreen(float Ratio);
    // Whether the view was fitted (and drawn): not while the canvas is too small. Inside a batch it
    // is held (true) and done once as the batch ends.
    bool doZoomAll(float pad) override;
    // Fits done by zoom to all (held ones not counted until they run).
    int64_t ZoomAllFits() const { return FZoomAllFits; }
    // The zoom in percent of the design's real size on the screen (the canvas's dots per inch).
    int32_t ZoomPercent() const;
    // Called with ZoomPercent() when the view changes it (the zoom percentage label).
    void SetOnZoomPercent(std::function<void(int32_t)> Handler);

    // --- Batches --------------------------------------------------------------------------------------
    // While a batch is open, zoom to all and the frame's redraws are held and done once when the
    // outermost batch ends (a zoom to all that cannot fit then redraws instead). A batch spans no
    // event processing: the canvas's paint pass runs what is held first all the same.
    void BeginBatch() { ++FBatch; }
    void EndBatch();
    // Runs what a batch holds now (the batch stays open).
    void RunHeld();
    // True (and the redraw held) inside a batch.
    bool HoldRedraw();
    class TBatch {
    public:
        explicit TBatch(TViewport& V) : FV(V), FUnwinding(std::uncaught_exceptions()) { FV.BeginBatch(); }
        // While an exception unwinds, a failure of the held work is dropped (that one goes on).
        ~TBatch() noexcept(false)
        {
            if (std::uncaught_exceptions() <= FUnwinding) {
                FV.EndBatch();
                return;
            }
            try {
                FV.EndBatch();
            } catch (...) {
            }
        }
        TBatch(const TBatch&) = delete;
        TBatch& operator=(const TBatch&) = delete;

    private:
        TViewport& FV;
        int FUnwinding;
    };
    void doZoomIn(float Fraction);
    void doZoomOut(float Padding);
    void ZoomToBounds(const TBounds2D& B);
    void FitBoundsToView(const TBounds2D& B, float W, float H);
    TBounds2D GetScrollArea() const;
    TBounds2D GetPageScrollArea() const;
    // Wheel: Shift zooms, otherwise 64 px per notch, horizontally while Ctrl is held.
    void CanvasMouseWheel(Qt::KeyboardModifiers Shift, int32_t WheelDelta);
    uint32_t CurrBGColor() const { return FCurrBGColor; }
    void SetCurrBGColor(uint32_t Value);

    // --- Zoom actions (installed by the frame) ------------------------------------------------------
    void DoZoomModeAction(QObject*);
    void DoZoomInAction(QObject*);
    void DoZoomOutAction(QObject*);
    void DoZoomToAllAction(QObject*);
    void DoZoomToSelAction(QObject*);

    // --- Pointer work of the frame's handlers ---------------------------------------------------------
    // Mode 13 drag step: the view moves by (DX, DY) device pixels and the layer bitmaps shift.
    void PanBy(int32_t DX, int32_t DY);
    // Settles a pan's shifted bitmaps: always with Force, else once the shift reaches 20 px.
    void SettlePanScroll(bool Force);
    // The idle handler of a pan (subscribed by the frame under its own owner).
    void PanSettleIdle(QObject* Sender, bool& Done);
    // Mode 17 release: a click zooms in (Shift: out), a drag zooms to Band; back to object mode
    // unless the preferences keep the zoom tool.
    void ZoomModeRelease(TPointerState& Pointer, TShiftState Shift, const TBounds2D& Band);
    // A drag of a ruler grip (Pointer.Mode 3 left ruler, 4 top ruler) to P.
    void RulerDrag(TPointerState& Pointer, const TPointF& P);

    // --- Scroll bars and live scrolling ---------------------------------------------------------------
    void UpdateScrollBars();
    void ScrollIdle(QObject* Sender, bool& Done);
    void SettleLiveScroll();
    void ScrollBarRectXMouseDown(float X);
    void ScrollBarRectXMouseMove(Qt::MouseButtons Buttons, float X);
    void ScrollbarRectYMouseDown(float Y);
    void ScrollbarRectYMouseMove(Qt::MouseButtons Buttons, float Y);
    void ScrollBarRectXMouseUp();
    QWidget* ScrollBarRectX() const { return FScrollBarX; }
    QWidget* ScrollbarRectY() const { return FScrollBarY; }
    QWidget* ScrollThumbY() const { return FScrollThumbY; }
    float ScrollXScale() const { return FScrollXScale; }
    float ScrollYScale() const { return FScrollYScale; }
    // Diagnostic controls: scroll log on or off, thumb settle interval (ms).
    void ScrollLogCheckChange(bool Checked);
    void ThumbSettleIntervalChange(double Value);
    // A line of the scroll log while one is kept.
    void AddScrollLog(const QString& S) override;

    // --- Resize settling ----------------------------------------------------------------------------------
    void CanvasResized();
    // From the canvas's docking on, a resize settles 100 ms after the last change.
    void ArmResizeSettling() { FResizeArmed = true; }
    // True while a resize waits for its settling step (which draws the layers again).
    bool ResizeSettlePending() const;
    // Settles a pending resize at once.
    void SettleResizeNow();
    void dResizeBGClick();

    // --- Rulers ---------------------------------------------------------------------------------------------
    bool RulersShown() const { return FRulersShown; }
    void SetRulersShown(bool v);
    void DrawLeftRuler(QPainter& Canvas, int32_t W, int32_t H, float Scale);
    void DrawTopRuler(QPainter& Canvas, int32_t W, int32_t H, float Scale);
    TRect GetLeftRulerGrip() const;
    TRect GetTopRulerGrip() const;
    bool IsOverLeftRulerGrip(float X, float Y) const override;
    bool IsOverTopRulerGrip(float X, float Y) const override;
    float GetRulerPageHeight() const;
    int32_t RulerOffsetX = 0; // device pixels, >= 0
    int32_t RulerOffsetY = 0;
    // The frame form's own ruler boxes (they stay on the form when the canvas docks).
    QWidget* pbTopRuler() const { return FTopRulerBox; }
    QWidget* pbLeftRuler() const { return FLeftRulerBox; }
    void pbTopRulerPaint(QPainter& Canvas, int32_t W, int32_t H);
    void pbLeftRulerPaint(QPainter& Canvas, int32_t W, int32_t H);
    float RulerY = 0; // pointer marker of the form's vertical ruler

    // The canvas (while it shows rulers) and the form's ruler boxes paint again.
    void RepaintRulerBoxes();

private:
    IEditorHost& FHost;
    IViewportHost& FViewHost;
    float FVS = 1;
    float FVX = 0;
    float FVY = 0;
    uint32_t FCurrBGColor = 0xFFFFFFFF;
    std::unique_ptr<QTimer> FThumbSettleTimer;  // settles a thumb drag while CheckBox3 is on
    std::unique_ptr<QTimer> FResizeSettleTimer; // coalesces resizes
    QPointer<QWidget> FScrollBarX;
    QPointer<QWidget> FScrollBarY;
    QPointer<QWidget> FScrollThumbX;
    QPointer<QWidget> FScrollThumbY;
    QPointer<QWidget> FTopRulerBox;
    QPointer<QWidget> FLeftRulerBox;
    float FScrollXScale = 0;
    float FScrollYScale = 0;
    bool FThumbDrag = false;
    float FThumbFirstX = 0;
    float FThumbFirstY = 0;
    std::unique_ptr<QStringList> FLog;
    bool FRulersShown = true;
    bool FResizeArmed = false;        // set once the canvas is docked: resizes go through FResizeSettleTimer
    bool FThumbSettleEnabled = false; // CheckBox3
    int32_t FBatch = 0;
    bool FZoomAllHeld = false;
    bool FRedrawHeld = false;
    int64_t FZoomAllFits = 0;
    std::function<void(int32_t)> FOnZoomPercent;
    int32_t FZoomPercentSaid = -1;
};
