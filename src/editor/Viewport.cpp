// The editing frame's viewport: zoom commands, the scroll range and the two thumb bars, the
// settling of pixel-shifted live scrolling, and the rulers drawn into the canvas. Job millimetres map
// to device pixels as job x FVS + (FVX, FVY); FVS never leaves [MinViewScale, MaxViewScale], so the
// view matrix stays finite and invertible whatever the user zooms to.
#include "editor/Viewport.h"

#include "controls/menu/AppIdleHook.h"
#include "controls/kit/GuardedCall.h"
#include "controls/kit/NativePaintboxWrapper.h"
#include "controls/panels/RulerDrw.h"
#include "document/ShapeBase.h"
#include "document/ShapeDocEditor.h"
#include "foundation/base/FloatMath.h"
#include "foundation/units/GlobalUnits.h"
#include "render/canvas/PageSizeDrawer.h"
#include "render/canvas/PrinterMetrics.h"
#include "render/gl/GLLayerManagerClass.h"
#include "render/gl/GLRepoClass.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr uint32_t ScrollBarFill = 0xFFD2D2D2;
// Accumulated pan scroll (pixels) that the idle pass turns into a real redraw.
constexpr int32_t PanSettlePixels = 20;
constexpr uint32_t ScrollThumbFill = 0xFFA8A8A8;

// Tests only for infinity and NaN. Reversed bounds pass, so callers normalise them or test
// BoundsValid themselves.
bool FiniteBounds(const TBounds2D& b)
{
    return std::isfinite(b.Min.X) && std::isfinite(b.Min.Y) && std::isfinite(b.Max.X) && std::isfinite(b.Max.Y);
}

// Positive infinity, as from a zero-sized area, becomes the largest scale. NaN and negative
// infinity fail the s > 0 test and become 1. std::clamp would hand NaN straight through, so this
// test must come first.
float ClampScale(float s)
{
    if (!std::isfinite(s))
        return s > 0 ? TViewport::MaxViewScale : 1.0f;
    return std::clamp(s, TViewport::MinViewScale, TViewport::MaxViewScale);
}

// Routes the canvas wheel and the thumb bars' pointer events to the viewport.
class TViewEventFilter : public QObject {
public:
    // The owner deletes the filter as its child. The filter itself holds plain references, so
    // viewport and hosts must live as long as pointer events can arrive.
    TViewEventFilter(QObject* owner, TViewport& view, IEditorHost& host, IViewportHost& viewHost)
        : QObject(owner), FView(view), FHost(host), FViewHost(viewHost)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Only pointer events are asked about the viewport: the others also come while the frame's
        // members are torn down before its widgets.
        const QEvent::Type t = e->type();
        if (t != QEvent::Wheel && t != QEvent::MouseButtonPress && t != QEvent::MouseMove &&
            t != QEvent::MouseButtonRelease)
            return false;
        if (t == QEvent::Wheel && watched == FHost.Canvas()) {
            auto* w = static_cast<QWheelEvent*>(e);
            // An event without a vertical part, such as a sideways tilt, is taken by its
            // horizontal delta, so it still moves the view.
            const int32_t d = w->angleDelta().y() != 0 ? w->angleDelta().y() : w->angleDelta().x();
            FHost.Guard(QStringLiteral("PaintBox1MouseWheel"), [&] { FView.CanvasMouseWheel(w->modifiers(), d); });
            return true;
        }
        const bool barX = watched == FView.ScrollBarRectX(), barY = watched == FView.ScrollbarRectY();
        if (!barX && !barY)
            return false;
        // A wheel event over a thumb bar gets this far and is no mouse event; it is left to the
        // bar's normal handling.
        auto* m = dynamic_cast<QMouseEvent*>(e);
        if (!m)
            return false;
        const float x = float(m->position().x()), y = float(m->position().y());
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            // Only the left button starts a drag, but a press of another button on the bar is
            // consumed too.
            if (m->button() == Qt::LeftButton)
                FHost.Guard(QStringLiteral("ScrollBarMouseDown"),
                            [&] { barX ? FView.ScrollBarRectXMouseDown(x) : FView.ScrollbarRectYMouseDown(y); });
            return true;
        case QEvent::MouseMove:
            FHost.Guard(QStringLiteral("ScrollBarMouseMove"), [&] {
                barX ? FView.ScrollBarRectXMouseMove(m->buttons(), x) : FView.ScrollbarRectYMouseMove(m->buttons(), y);
            });
            return true;
        case QEvent::MouseButtonRelease:
            // Both bars end their drag through the X method, which handles no axis of its own.
            FHost.Guard(QStringLiteral("ScrollBarMouseUp"), [&] { FView.ScrollBarRectXMouseUp(); });
            return true;
        default: return false;
        }
    }

private:
    TViewport& FView;
    IEditorHost& FHost;
    IViewportHost& FViewHost;
};

// One of the frame form's ruler boxes; the viewport paints it.
class TRulerBox : public QWidget {
public:
    // The form owns the box while the callback captures the viewport, so the viewport must outlive
    // the box's last paint.
    TRulerBox(QWidget* parent, const char* name, std::function<void(QPainter&, int, int)> paint)
        : QWidget(parent), FPaint(std::move(paint))
    {
        setObjectName(QString::fromLatin1(name));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        GuardedCall(objectName() + QStringLiteral(".Paint"), [&] {
            QPainter p(this);
            FPaint(p, width(), height());
        });
    }

private:
    std::function<void(QPainter&, int, int)> FPaint;
};

// Returns the bar and hands its thumb back through the last parameter. The thumb stays hidden
// until UpdateScrollBars finds something to scroll.
QWidget* MakeBar(QWidget* parent, const char* name, const char* thumbName, QWidget*& thumb)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(ScrollBarFill));
    bar->setPalette(pal);
    // Without tracking, moves would arrive only with a button down, and the mouse-move methods
    // could not change the cursor on hovering.
    bar->setMouseTracking(true);
    thumb = new QWidget(bar);
    thumb->setObjectName(QString::fromLatin1(thumbName));
    thumb->setStyleSheet(QStringLiteral("background-color: #A8A8A8; border-radius: 5px;"));
    // The bar handles the drag; the thumb only shows where it is.
    thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    thumb->hide();
    return bar;
}

} // namespace

TViewport::TViewport(IEditorHost& Host, IViewportHost& ViewHost) : FHost(Host), FViewHost(ViewHost) {}

TViewport::~TViewport() = default;

// Builds the timers, bars and ruler boxes and needs the host's form and canvas to exist already.
// The timers have no parent and belong to the viewport; their connections use the frame object as
// context, so they end with it.
void TViewport::Setup()
{
    QObject* owner = FViewHost.FrameObject();
    FThumbSettleTimer = std::make_unique<QTimer>();
    FThumbSettleTimer->setInterval(100);
    QObject::connect(FThumbSettleTimer.get(), &QTimer::timeout, owner, [this] {
        FHost.Guard(QStringLiteral("Timer1Timer"), [&] {
            TLayerManager* lm = FHost.LayerMan();
            // During a drag the picture is only shifted. Once the shift reaches 20 pixels on
            // either axis, a real redraw fills the strip that was uncovered.
            if (FThumbDrag && lm && (std::abs(lm->ScrollOffsetX()) >= 20 || std::abs(lm->ScrollOffsetY()) >= 20))
                SettleLiveScroll();
        });
    });
    FResizeSettleTimer = std::make_unique<QTimer>();
    FResizeSettleTimer->setInterval(100);
    // CanvasResized restarts this timer at each step of a resize, so the background is rebuilt
    // once, 100 ms after the last step.
    FResizeSettleTimer->setSingleShot(true);
    QObject::connect(FResizeSettleTimer.get(), &QTimer::timeout, owner,
                     [this] { FHost.Guard(QStringLiteral("Timer2Timer"), [&] { dResizeBGClick(); }); });

    // The thumb bars stay on the frame's own form: docking moves only the canvas and the key catcher.
    QWidget* form = FHost.Host();
    QWidget* thumb = nullptr;
    FScrollBarX = MakeBar(form, "ScrollBarRectX", "ScrollThumbX", thumb);
    FScrollThumbX = thumb;
    FScrollBarY = MakeBar(form, "ScrollbarRectY", "ScrollThumbY", thumb);
    FScrollThumbY = thumb;
    FScrollThumbY->setCursor(Qt::PointingHandCursor);
    const int w = form->width(), h = form->height();
    // The bars are 17 pixels thick and leave the corner free. On an 800 x 600 form the X bar is at
    // (0, 583) with 783 x 17, and the Y bar at (783, 0) with 17 x 583.
    FScrollBarX->setGeometry(0, h - 17, w - 17, 17);
    FScrollBarY->setGeometry(w - 17, 0, 17, h - 17);
    FTopRulerBox = new TRulerBox(form, "pbTopRuler", [this](QPainter& p, int w, int h) { pbTopRulerPaint(p, w, h); });
    FTopRulerBox->setGeometry(25, 0, w - 42, 25);
    FLeftRulerBox =
        new TRulerBox(form, "pbLeftRuler", [this](QPainter& p, int w, int h) { pbLeftRulerPaint(p, w, h); });
    FLeftRulerBox->setGeometry(0, 25, 25, h - 42);
    auto* filter = new TViewEventFilter(owner, *this, FHost, FViewHost);
    FHost.Canvas()->installEventFilter(filter);
    FScrollBarX->installEventFilter(filter);
    FScrollBarY->installEventFilter(filter);
}

// A NaN or infinite argument leaves the whole view as it was. Only the scale is limited; the
// offsets may take any finite value.
void TViewport::SetViewTransform(float Scale, float X, float Y)
{
    if (!std::isfinite(Scale) || !std::isfinite(X) || !std::isfinite(Y))
        return;
    FVS = std::clamp(Scale, MinViewScale, MaxViewScale);
    FVX = X;
    FVY = Y;
    NewViewMatrix();
    FHost.doRedraw();
}

// Both pointers are null afterwards, so code that can run later has to test them first.
void TViewport::FreeTimers()
{
    FThumbSettleTimer.reset();
    FResizeSettleTimer.reset();
}

// Built anew from the three fields at each call, so it also reflects changes that NewViewMatrix
// has not yet passed on.
IMatrix TViewport::ScreenVM() const { return TMatrixObj::Create(FVS, FVS, FVX, FVY); }

// Hands the current scale and offsets to the layer maker. Methods that write FVS, FVX or FVY
// directly need this call afterwards, or the layers are drawn with the old matrix. The zoom
// handler hears only a changed whole percentage, so panning does not call it.
void TViewport::NewViewMatrix()
{
    if (TRepoLayerMaker* repo = FHost.Repo())
        repo->SetScreenVM(ScreenVM());
    if (FOnZoomPercent) {
        const int32_t percent = ZoomPercent();
        if (percent != FZoomPercentSaid) {
            FZoomPercentSaid = percent;
            FOnZoomPercent(percent);
        }
    }
}

int32_t TViewport::ZoomPercent() const
{
    const QWidget* canvas = FHost.Canvas();
    const double dpi = canvas && canvas->logicalDpiX() > 0 ? canvas->logicalDpiX() : 96.0;
    // 100 percent means that a job millimetre covers a millimetre of screen by its logical DPI. At
    // 96 DPI and pixel ratio 1 that is 96 / 25.4 = 3.78 pixels, so an FVS of 7.56 reads as 200
    // percent. The upper limit below keeps the result within int32_t.
    const double realSize = dpi / 25.4 * (canvas ? canvas->devicePixelRatioF() : 1.0); // device px per mm
    return int32_t(std::lround(std::clamp(double(FVS) / realSize * 100, 0.0, 1e9)));
}

void TViewport::SetOnZoomPercent(std::function<void(int32_t)> Handler)
{
    FOnZoomPercent = std::move(Handler);
    // ZoomPercent is at least 0, so -1 never matches and the new handler is told the current value
    // at once.
    FZoomPercentSaid = -1;
    NewViewMatrix();
}

// Scale and offsets grow together, so the picture keeps its place. With Ratio 2, FVS 4 and FVX
// 100, job x 10 moves from 140 to 280, twice as far. This holds as long as the scale is not
// clamped. Only the fields change; the caller passes the matrix on.
void TViewport::RescaleForScreen(float Ratio)
{
    FVS = std::clamp(FVS * Ratio, MinViewScale, MaxViewScale);
    FVX *= Ratio;
    FVY *= Ratio;
}

void TViewport::RepaintRulerBoxes()
{
    // The canvas rulers are drawn by its paint pass; the form's boxes paint themselves.
    if (FHost.Canvas() && FRulersShown)
        FHost.Canvas()->update();
    if (FTopRulerBox)
        FTopRulerBox->update();
    if (FLeftRulerBox)
        FLeftRulerBox->update();
}

// Does nothing unless a log is open, so callers need not test for it.
void TViewport::AddScrollLog(const QString& S)
{
    if (FLog)
        FLog->append(S);
}

// --- Scroll area --------------------------------------------------------------------------------------

TBounds2D TViewport::GetPageScrollArea() const
{
    TPageDrawer* pd = FHost.GetPageDrawer();
    if (!pd)
        return InvalidBounds;
    TBounds2D b = RectFToBounds(pd->InnerArea());
    // Extra room in job millimetres, so the page can be scrolled a little past its edges; the
    // Min.Y side gets the most.
    b.Min.X -= 20;
    b.Min.Y -= 35;
    b.Max.X += 20;
    b.Max.Y += 20;
    return b;
}

// Shapes lying off the page widen the area, so they can be reached by scrolling and are included
// in a zoom to all.
TBounds2D TViewport::GetScrollArea() const
{
    TBounds2D b = GetPageScrollArea();
    if (const TRefList* list = FHost.ShapeList())
        for (int32_t i = 0; i < list->Count(); ++i)
            b = BoundsUnion(b, ShapeAt(*list, i)->JobBounds());
    return b;
}

// --- Zoom ------------------------------------------------------------------------------------------------

void TViewport::FitBoundsToView(const TBounds2D& B, float W, float H)
{
    const TBounds2D b = BoundsInflate(BoundsNormalize(B), 5);
    if (!FiniteBounds(b))
        return;
    const float bw = BoundsWidth(b), bh = BoundsHeight(b);
    // The smaller ratio lets both directions fit, and the other is centred. Inflated bounds of 100
    // x 50 in a view of 800 x 600 give min(8, 12) = 8; the height then takes 400 pixels, so 100
    // are left above and below.
    const float s = ClampScale(std::min(SafeDivS(W, bw), SafeDivS(H, bh)));
    FVS = s;
    FVX = -s * b.Min.X + (W - s * bw) / 2;
    FVY = -s * b.Min.Y + (H - s * bh) / 2;
}

// Sets only the scale and offsets; the caller follows with NewViewMatrix and a redraw. Without a
// paint box or with bounds that are not finite, the view stays as it is.
void TViewport::ZoomToBounds(const TBounds2D& B)
{
    TNativePaintboxWrapper* pb = FViewHost.PaintBox();
    if (!pb || !FiniteBounds(B))
        return;
    // 20 device pixels of margin at the old scale.
    const TBounds2D b = BoundsInflate(BoundsNormalize(B), SafeDivS(20, FVS));
    if (!FiniteBounds(b))
        return;
    const float W = float(pb->NativeWidth()), H = float(pb->NativeHeight());
    const float bw = BoundsWidth(b), bh = BoundsHeight(b);
    const float s = ClampScale(std::min(SafeDivS(W, bw), SafeDivS(H, bh)));
    // Centre the middle of B: at a clamped scale B no longer fills the view.
    const float cx = (b.Min.X + b.Max.X) / 2, cy = (b.Min.Y + b.Max.Y) / 2;
    FVS = s;
    FVX = W / 2 - s * cx;
    FVY = H / 2 - s * cy;
}

// Fits page, mat, paper and shapes into the canvas and redraws. False means that there was nothing
// to draw on or too little room. Inside a batch it only notes the request and returns true, so
// true does not prove that the view has already changed.
bool TViewport::doZoomAll(float pad)
{
    (void)pad; // callers pass 0, 25 or -20; the fit is the same
    QWidget* canvas = FHost.Canvas();
    if (!FViewHost.PaintBox() || !canvas)
        return false;
    if (FBatch > 0) {
        FZoomAllHeld = true;
        return true;
    }
    ++FZoomAllFits;
    FVS = 1;
    FVX = 0;
    FVY = 0;
    TPageDrawer* pd = FHost.GetPageDrawer();
    TBounds2D b = InvalidBounds;
    if (pd) {
        pd->ApplyCurrPageMediaSettings();
        if (pd->UseMat())
            b = RectFToBounds(pd->MatBounds());
        // With a mat in use, the paper sets only the lower edge and the mat's other three edges
        // stay. Without one, the paper's own bounds count. Both leave 5 mm below the paper.
        if (pd->UsePaper()) {
            const TRectF pb = pd->PaperBounds();
            if (BoundsValid(b))
                b.Max.Y = pb.Bottom + 5;
            else {
                b = RectFToBounds(pb);
                b.Max.Y += 5;
            }
        }
    }
    b = BoundsInflate(BoundsUnion(GetScrollArea(), b), 10);
    const float s = float(canvas->devicePixelRatioF());
    const float W = float(canvas->width()) * s, H = float(canvas->height()) * s;
    const bool cut = FHost.IsCutMode();
    // Part of the canvas is kept free, and more of its width in cut mode. For a canvas of 1000 x
    // 800 at pixel ratio 1, the fit gets 720 x 690 normally and 640 x 740 in cut mode.
    const float w = cut ? W - 360 * s : W - 10 - 270 * s;
    const float h = cut ? H - 40 * s - 20 : H - 10 - 100 * s;
    const float m = cut ? 0 : 10;
    if (w < 50 || h < 50)
        return false;
    FitBoundsToView(b, w, h);
    // The fit was worked out from the corner (0, 0); these shifts move the picture into the free
    // part. Outside cut mode they come to 10 across and 8 down, in cut mode to 30 across, and 25
    // down if a mat is used.
    FVX += m;
    if (cut) {
        if (pd && pd->UseMat())
            FVY += 25;
        FVX += 30;
    } else {
        FVY += m - 2;
    }
    NewViewMatrix();
    RepaintRulerBoxes();
    FHost.doRedraw();
    UpdateScrollBars();
    return true;
}

void TViewport::EndBatch()
{
    // Only the end of the outermost batch runs what was held. A surplus call at depth 0 does
    // nothing.
    if (FBatch > 0 && --FBatch == 0)
        RunHeld();
}

// Carries out the requests held during a batch, a zoom to all before a plain redraw. Several
// requests of one kind have merged into a single flag, so each runs once.
void TViewport::RunHeld()
{
    if (!FZoomAllHeld && !FRedrawHeld)
        return;
    // The flags are cleared before the work, so a request made while it runs is not wiped out
    // afterwards.
    const bool zoom = std::exchange(FZoomAllHeld, false);
    bool redraw = std::exchange(FRedrawHeld, false);
    // With the depth left above 0, doZoomAll would only set its flag again. The old depth comes
    // back on both ways out, so a batch that is still open can end properly even after an
    // exception.
    const int32_t depth = std::exchange(FBatch, 0);
    try {
        // A held zoom to all that cannot fit still draws: its caller's redraw waited on it.
        if (zoom)
            redraw = !doZoomAll(0);
        if (redraw)
            FHost.doRedraw();
    } catch (...) {
        FBatch = depth;
        throw;
    }
    FBatch = depth;
}

// True tells the caller to skip its redraw, because the end of the batch will do it.
bool TViewport::HoldRedraw()
{
    if (FBatch == 0)
        return false;
    FRedrawHeld = true;
    return true;
}

// Crops Fraction of the view from each side, divided by the screen scale, and zooms to the rest.
// In a paint box of 1000 x 1000 at scale 1, 0.15 leaves 700 pixels; with ZoomToBounds' 20-pixel
// margins that is 740, so the scale grows by about 1000 / 740 = 1.35.
void TViewport::doZoomIn(float Fraction)
{
    TNativePaintboxWrapper* pb = FViewHost.PaintBox();
    if (!pb || pb->Scale() <= 0)
        return;
    const float f = Fraction / pb->Scale();
    const float W = float(pb->NativeWidth()), H = float(pb->NativeHeight());
    const float dx = W * f, dy = H * f;
    ZoomToBounds(ScreenVM()->InvtoBounds(dx, dy, W - dx, H - dy));
    NewViewMatrix();
    FViewHost.RenderBackground(pb->NativeRect());
    RepaintRulerBoxes();
    FHost.doRedraw();
}

// The reverse of doZoomIn: the visible area grows on each side by a padding in pixels, not by a
// fraction. In a paint box of 1000 x 1000 at scale 1, 50 gives 1100 pixels, 1140 with the margins,
// so the scale falls to about 0.88 of its value.
void TViewport::doZoomOut(float Padding)
{
    TNativePaintboxWrapper* pb = FViewHost.PaintBox();
    if (!pb || pb->Scale() <= 0)
        return;
    if (FVS == 0)
        FVS = 1;
    const float p = Padding / pb->Scale();
    const float W = float(pb->NativeWidth()), H = float(pb->NativeHeight());
    ZoomToBounds(ScreenVM()->InvtoBounds(-p, -p, W + p, H + p));
    NewViewMatrix();
    FViewHost.RenderBackground(pb->NativeRect());
    RepaintRulerBoxes();
    FHost.RefreshSelectionLayers(true);
}

void TViewport::CanvasMouseWheel(Qt::KeyboardModifiers Shift, int32_t WheelDelta)
{
    if (WheelDelta == 0)
        return;
    // Shift is tested first, so Shift with Ctrl zooms. Without Shift, Ctrl moves the view sideways
    // and a plain wheel moves it up or down. Only the sign of the delta counts: each event moves
    // 64 pixels, however large its delta is.
    if (Shift & Qt::ShiftModifier) {
        if (WheelDelta > 0)
            doZoomIn(0.07f);
        else
            doZoomOut(20);
        return;
    }
    const float step = WheelDelta > 0 ? 64.0f : -64.0f;
    if (Shift & Qt::ControlModifier)
        FVX += step;
    else
        FVY += step;
    NewViewMatrix();
    FHost.doRedraw();
}

// The closing zoom to all also brings the new colour to the screen, so the user's zoom and
// position are not kept.
void TViewport::SetCurrBGColor(uint32_t Value)
{
    FCurrBGColor = Value;
    if (FHost.LayerMan())
        FHost.LayerMan()->SetBackFillColor(Value);
    doZoomAll(25);
}

// --- Scroll bars and live scrolling -----------------------------------------------------------------------

void TViewport::UpdateScrollBars()
{
    QWidget* canvas = FHost.Canvas();
    if (!canvas || !FScrollBarX || !FScrollBarY)
        return;
    // In view coordinates, where 0 is the left or top edge of the canvas; a negative minimum
    // therefore means content scrolled out on that side.
    TBounds2D e = ScreenVM()->toBounds(GetScrollArea());
    if (!BoundsValid(e) || !FiniteBounds(e)) {
        // A scale of 0 also makes the mouse-move methods ignore a drag.
        FScrollXScale = FScrollYScale = 0;
        FScrollThumbX->hide();
        FScrollThumbY->hide();
        return;
    }
    // Half the content's size is added on each side, so it can be scrolled well away from the
    // edge: content from 100 to 500 gives a range from -100 to 700.
    const float ew = BoundsWidth(e) / 2, eh = BoundsHeight(e) / 2;
    e.Min.X -= ew;
    e.Max.X += ew;
    e.Min.Y -= eh;
    e.Max.Y += eh;
    auto one = [](float lo, float hi, float view, QWidget* bar, QWidget* thumb, bool horz, float& scale) {
        const float t = std::min(lo, 0.0f), v = std::max(hi, view);
        const int barLen = horz ? bar->width() : bar->height();
        // When the range does not reach past the view there is nothing to scroll. A bar under 20
        // pixels could not hold the smallest thumb.
        if ((t == 0 && v == view) || barLen < 20) {
            thumb->hide();
            scale = 0;
            return;
        }
        // 20 pixels are set aside as the thumb's least length. With a range from -100 to 700, a
        // view of 500 and a bar of 420, L is 400 and D is 800: one bar pixel stands for 2 view
        // pixels, and the thumb starts at 50 with a length of 270. At the end of the range it
        // meets the bar's end exactly.
        const float L = float(barLen - 20), D = v - t;
        scale = D / L;
        const int pos = int(std::lround(-L * t / D));
        const int len = int(std::lround(view * L / D + 20));
        thumb->hide();
        if (horz)
            thumb->setGeometry(pos, 1, len, 16);
        else
            thumb->setGeometry(1, pos, 16, len);
        thumb->show();
    };
    one(e.Min.X, e.Max.X, float(canvas->width()), FScrollBarX, FScrollThumbX, true, FScrollXScale);
    one(e.Min.Y, e.Max.Y, float(canvas->height()), FScrollBarY, FScrollThumbY, false, FScrollYScale);
}

// Replaces the shifted picture by a properly drawn one. The drag has already changed FVX and FVY,
// so the layer manager's shift must be cleared before drawing, or the same move would count twice.
void TViewport::SettleLiveScroll()
{
    if (!FHost.LayerMan() || !FViewHost.PaintBox())
        return;
    FHost.LayerMan()->ClearMouseScroll();
    NewViewMatrix();
    FViewHost.RenderBackground(FViewHost.PaintBox()->NativeRect());
    RepaintRulerBoxes();
    UpdateScrollBars();
    FHost.RefreshSelectionLayers(true);
}

// Runs in idle time while the X bar is pressed: that bar's mouse down subscribes it and the mouse
// up removes it. Like the timer, it waits for a shift of 20 pixels.
void TViewport::ScrollIdle(QObject*, bool&)
{
    TLayerManager* lm = FHost.LayerMan();
    if (!lm)
        return;
    AddScrollLog(QStringLiteral("onidle ") + QString::number(lm->ScrollOffsetX()));
    if (std::abs(lm->ScrollOffsetX()) >= 20 || std::abs(lm->ScrollOffsetY()) >= 20)
        FHost.Guard(QStringLiteral("ScrollIdle"), [&] { SettleLiveScroll(); });
}

void TViewport::ScrollBarRectXMouseDown(float X)
{
    FLog = std::make_unique<QStringList>();
    AddScrollLog(QStringLiteral("md"));
    AppIdleSubscribe(FViewHost.FrameObject(), TIdleEvent(this, &TViewport::ScrollIdle));
    FThumbFirstX = std::round(X);
    // The press starts a drag only if it hits the visible thumb. Elsewhere on the bar FThumbDrag
    // stays false and later moves change nothing.
    FThumbDrag = FScrollThumbX && !FScrollThumbX->isHidden() && X >= FScrollThumbX->x() &&
                 X <= FScrollThumbX->x() + FScrollThumbX->width();
    if (FThumbSettleEnabled)
        FThumbSettleTimer->start();
}

// Notes only the starting point and whether the thumb was hit. The idle pass and the timer are not
// started here; the shared mouse up settles the shift.
void TViewport::ScrollbarRectYMouseDown(float Y)
{
    FThumbFirstY = std::round(Y);
    FThumbDrag = FScrollThumbY && !FScrollThumbY->isHidden() && Y >= FScrollThumbY->y() &&
                 Y <= FScrollThumbY->y() + FScrollThumbY->height();
}

void TViewport::ScrollBarRectXMouseMove(Qt::MouseButtons Buttons, float X)
{
    if (!FScrollBarX || !FScrollThumbX)
        return;
    if (!(Buttons & Qt::LeftButton)) {
        // The thumb lets mouse events through to the bar, so its own cursor would not appear; the
        // bar has to show it in its place.
        const bool over = !FScrollThumbX->isHidden() && FScrollThumbX->geometry().contains(int(X), 5);
        FScrollBarX->setCursor(over ? FScrollThumbX->cursor() : QCursor(Qt::ArrowCursor));
        return;
    }
    if (!FThumbDrag || FScrollXScale == 0 || !FHost.LayerMan())
        return;
    const float a = std::round(X);
    float d = a - FThumbFirstX;
    if (d != 0)
        AddScrollLog(QStringLiteral("mm ") + QString::number(a));
    const float x = float(FScrollThumbX->x());
    // Keeps the thumb within the bar, from 0 to the bar's width less the thumb's.
    d = std::clamp(d, -x, float(FScrollBarX->width() - FScrollThumbX->width()) - x);
    // The pointer's real position is stored even when the step was clamped, so after overshooting
    // the end the thumb follows again as soon as the pointer turns back.
    FThumbFirstX = a;
    const float old = x * FScrollXScale;
    FScrollThumbX->move(int(x + d), FScrollThumbX->y());
    // Measured from where the thumb really landed after rounding to whole pixels, so picture and
    // thumb do not drift apart. With a scale of 2.5, a thumb going from 10 to 14 gives k = 35 - 25
    // = 10. The picture moves the opposite way, hence the minus signs below.
    const int32_t k = int32_t(std::lround(float(FScrollThumbX->x()) * FScrollXScale - old));
    FVX -= float(k);
    FHost.LayerMan()->MouseScroll(-k, 0, true);
    RepaintRulerBoxes();
}

void TViewport::ScrollbarRectYMouseMove(Qt::MouseButtons Buttons, float Y)
{
    if (!FScrollBarY || !FScrollThumbY)
        return;
    if (!(Buttons & Qt::LeftButton)) {
        const bool over = !FScrollThumbY->isHidden() && FScrollThumbY->geometry().contains(5, int(Y));
        FScrollBarY->setCursor(over ? FScrollThumbY->cursor() : QCursor(Qt::ArrowCursor));
        return;
    }
    if (!FThumbDrag || FScrollYScale == 0 || !FHost.LayerMan())
        return;
    const float a = std::round(Y);
    float d = a - FThumbFirstY;
    const float y = float(FScrollThumbY->y());
    d = std::clamp(d, -y, float(FScrollBarY->height() - FScrollThumbY->height()) - y);
    FThumbFirstY = a;
    const float old = y * FScrollYScale;
    FScrollThumbY->move(FScrollThumbY->x(), int(y + d));
    // Worked out as for the X bar, from the thumb's whole-pixel position after the move.
    const int32_t k = int32_t(std::lround(float(FScrollThumbY->y()) * FScrollYScale - old));
    FVY -= float(k);
    FHost.LayerMan()->MouseScroll(0, -k, true);
    RepaintRulerBoxes();
}

// Ends the drag of either bar. The timer and the idle pass stop before the last settling, which
// also covers a remainder below 20 pixels.
void TViewport::ScrollBarRectXMouseUp()
{
    if (FThumbSettleTimer)
        FThumbSettleTimer->stop();
    AppIdleUnsubscribe(FViewHost.FrameObject());
    AddScrollLog(QStringLiteral("mu"));
    FLog.reset();
    FThumbDrag = false;
    SettleLiveScroll();
}

// --- Resize ---------------------------------------------------------------------------------------------

void TViewport::CanvasResized()
{
    // Until FResizeArmed is set, size changes of the canvas start nothing.
    if (!FResizeArmed || !FResizeSettleTimer)
        return;
    FResizeSettleTimer->stop();
    FResizeSettleTimer->start();
}

bool TViewport::ResizeSettlePending() const { return FResizeSettleTimer && FResizeSettleTimer->isActive(); }

void TViewport::SettleResizeNow()
{
    // Stopped first, so that a pending timer does not rebuild the background a second time.
    FResizeSettleTimer->stop();
    dResizeBGClick();
}

// Takes over the paint box's new size: the layer manager gets the size and screen scale first, and
// only then is the background drawn into it.
void TViewport::dResizeBGClick()
{
    TNativePaintboxWrapper* pb = FViewHost.PaintBox();
    TLayerManager* lm = FHost.LayerMan();
    if (!lm || !pb)
        return;
    lm->SetBackFillColor(0xFFD8D8D8);
    FHost.Host()->setWindowTitle(QString::number(pb->NativeWidth()) + QStringLiteral(" x ") +
                                 QString::number(pb->NativeHeight()) + QStringLiteral("  ") +
                                 QString::number(pb->Scale()));
    lm->SetWindowSize(pb->NativeWidth(), pb->NativeHeight(), pb->Scale(), true);
    // The callback captures the viewport, so the layer manager must not call it after the viewport
    // is gone.
    lm->SetOnRealtimeBackfillBGArea([this](TGLGraphics* GR, const TRect& R) { FViewHost.RealtimeBackfill(GR, R); });
    // The new background bitmap starts blank: draw it again.
    FViewHost.RenderBackground(pb->NativeRect());
}

// --- Rulers ---------------------------------------------------------------------------------------------

void TViewport::SetRulersShown(bool v)
{
    // One flag governs the ruler boxes, the scroll bars and, outside cut mode, the ruler grips.
    // The canvas is repainted because its own paint pass draws rulers too.
    FRulersShown = v;
    for (QWidget* w : {FTopRulerBox.data(), FLeftRulerBox.data()})
        if (w)
            w->setVisible(v);
    if (FScrollBarX)
        FScrollBarX->setVisible(v);
    if (FScrollBarY)
        FScrollBarY->setVisible(v);
    if (FHost.Canvas())
        FHost.Canvas()->update();
}

float TViewport::GetRulerPageHeight() const { return GetCurrPaperSize().PageHeightMM; }

namespace {

// Steps and labels from the workspace; WithUnit adds its unit symbol as the caption.
void SetupRulerText(TRulerDrw& r, bool WithUnit)
{
    TWorkSpace& ws = GlobalWorkSpace();
    r.OnCalcRulerStep = [&ws](double v, double& step, int32_t& ticks) { ws.CalcRulerStep(v, step, ticks); };
    r.OnFormatRulerText = [&ws](double v) { return ws.FormatRulerText(v); };
    if (WithUnit)
        r.UnitDesc = ws.UnitSymbol();
}

// The job x range under device x 0 to Len, lowest first.
void HorzJobRange(const IMatrix& vm, int32_t Len, float& x0, float& x1)
{
    x0 = vm->InvtoPt(0, 0).X;
    x1 = vm->InvtoPt(float(Len), 0).X;
    if (x1 < x0)
        std::swap(x0, x1);
}

void OutlineGrip(QPainter& c, const TRect& g)
{
    // The grip methods return an empty rectangle when there is no room, and then nothing is drawn.
    if (g.Right <= g.Left || g.Bottom <= g.Top)
        return;
    c.save();
    c.setBrush(Qt::NoBrush);
    c.setPen(QPen(QColor::fromRgba(0xFF808080), 1));
    // The half-pixel inset puts the one-pixel line on pixel centres, so the outline stays sharp
    // and inside the grip.
    c.drawRect(QRectF(g.Left + 0.5, g.Top + 0.5, g.Right - g.Left - 1, g.Bottom - g.Top - 1));
    c.restore();
}

} // namespace

void TViewport::DrawLeftRuler(QPainter& Canvas, int32_t W, int32_t H, float Scale)
{
    const float c = std::max(Scale, 1.0f);
    // The strip is 25 pixels wide at screen scale 1 and 38 at 1.5 (37.5 rounded).
    const int32_t d = int32_t(std::lround(c * 25));
    if (W < d || H < d || !FViewHost.PaintBox() || !FHost.Canvas())
        return;
    // RulerDrag adds to the offset without a limit, so it is brought back here until the strip
    // lies within the canvas. The inner max keeps the upper limit from going below 0 on a narrow
    // canvas, which std::clamp does not allow.
    RulerOffsetX =
        std::clamp(RulerOffsetX, 0,
                   std::max(0, int32_t(std::lround((FHost.Canvas()->width() - 25) * FViewHost.PaintBox()->Scale()))));
    const bool cut = FHost.IsCutMode();
    const TRect strip(RulerOffsetX, 0, RulerOffsetX + d, H);
    Canvas.fillRect(QRect(strip.Left, strip.Top, d, H), QColor::fromRgba(cut ? 0xB0000000 : 0xB0FFFFFF));
    TBMBox box(&Canvas, strip, true);
    const IMatrix vm = ScreenVM();
    // The box stands upright, so its Width runs along the height of the strip.
    const float y0 = vm->InvtoPt(0, 0).Y, y1 = vm->InvtoPt(0, float(box.Width())).Y;
    const float h = GetRulerPageHeight();
    TRulerDrw r;
    SetupRulerText(r, false);
    box.BeginUpdate();
    // Subtracting from the page height makes the ruler count upwards from the page's lower edge:
    // on a page 600 mm high, job y 600 reads 0 and job y 0 reads 600. The strip's lower end comes
    // first because it has the smaller value.
    r.RenderThemeRulerTo(cut, &box, h - y1, h - y0, 0, c);
    box.EndUpdate();
    OutlineGrip(Canvas, GetLeftRulerGrip());
}

void TViewport::DrawTopRuler(QPainter& Canvas, int32_t W, int32_t H, float Scale)
{
    const float c = std::max(Scale, 1.0f);
    const int32_t d = int32_t(std::lround(c * 25));
    if (W < d || H < d || !FViewHost.PaintBox() || !FHost.Canvas())
        return;
    RulerOffsetY =
        std::clamp(RulerOffsetY, 0,
                   std::max(0, int32_t(std::lround((FHost.Canvas()->height() - 25) * FViewHost.PaintBox()->Scale()))));
    const bool cut = FHost.IsCutMode();
    // The ruler stops short of the right edge by 300 pixels at scale 1, or 340 in cut mode: a
    // width of 1200 leaves 900 or 860. GetTopRulerGrip uses the same two numbers, so change them
    // together.
    const int32_t len = W - int32_t(std::lround(c * (cut ? 340 : 300)));
    if (len < 2)
        return;
    const TRect strip(0, RulerOffsetY, len, RulerOffsetY + d);
    Canvas.fillRect(QRect(strip.Left, strip.Top, len, d), QColor::fromRgba(cut ? 0xB0000000 : 0xB0FFFFFF));
    TBMBox box(&Canvas, strip, false);
    float x0, x1;
    HorzJobRange(ScreenVM(), box.Width(), x0, x1);
    TRulerDrw r;
    SetupRulerText(r, true);
    box.BeginUpdate();
    r.RenderThemeRulerTo(cut, &box, x0, x1, 0, c);
    box.EndUpdate();
    OutlineGrip(Canvas, GetTopRulerGrip());
}

namespace {
// V pixels of the screen in the paint box's device pixels.
int32_t ScreenPx(const TNativePaintboxWrapper& pb, int32_t v) { return int32_t(std::lround(pb.Scale() * float(v))); }
} // namespace

// A small handle near the strip's lower end. At scale 1, with offset 0 and a height of 800, it
// spans x 4 to 13 and y 792 to 796. Drawing and hit test both take it from here, so they agree.
TRect TViewport::GetLeftRulerGrip() const
{
    TNativePaintboxWrapper* pb = FViewHost.PaintBox();
    if (!pb)
        return TRect(0, 0, 0, 0);
    const int32_t d = int32_t(std::lround(pb->Scale() * 25));
    if (pb->NativeWidth() < d || pb->NativeHeight() < d)
        return TRect(0, 0, 0, 0);
    const TRect s(RulerOffsetX, 0, RulerOffsetX + d, pb->NativeHeight());
    // Its place and size at the screen's scale, as the ruler's.
    return TRect(s.Left + ScreenPx(*pb, 4), s.Bottom - ScreenPx(*pb, 8), s.Right - ScreenPx(*pb, 12),
                 s.Bottom - ScreenPx(*pb, 4));
}

// Sits at the right end of the top strip. At scale 1, width 1200 and offset 0, outside cut mode,
// the strip is 900 long and the grip spans x 895 to 898 and y 7 to 16.
TRect TViewport::GetTopRulerGrip() const
{
    TNativePaintboxWrapper* pb = FViewHost.PaintBox();
    if (!pb)
        return TRect(0, 0, 0, 0);
    const int32_t d = int32_t(std::lround(pb->Scale() * 25));
    if (pb->NativeWidth() < d || pb->NativeHeight() < d)
        return TRect(0, 0, 0, 0);
    const int32_t len = pb->NativeWidth() - int32_t(std::lround(pb->Scale() * (FHost.IsCutMode() ? 340 : 300)));
    const TRect s(0, RulerOffsetY, len, RulerOffsetY + d);
    return TRect(s.Right - ScreenPx(*pb, 5), s.Top + ScreenPx(*pb, 7), s.Right - ScreenPx(*pb, 2),
                 s.Bottom - ScreenPx(*pb, 9));
}

namespace {
// The right and lower edges do not belong to the grip, and an empty grip is never hit.
bool GripHas(const TRect& g, float X, float Y)
{
    if (g.Right <= g.Left || g.Bottom <= g.Top)
        return false;
    const long x = std::lround(X), y = std::lround(Y);
    return x >= g.Left && x < g.Right && y >= g.Top && y < g.Bottom;
}
} // namespace

bool TViewport::IsOverLeftRulerGrip(float X, float Y) const
{
    // In cut mode the grip responds even when the rulers are switched off.
    if (!FRulersShown && !FHost.IsCutMode())
        return false;
    return GripHas(GetLeftRulerGrip(), X, Y);
}

bool TViewport::IsOverTopRulerGrip(float X, float Y) const
{
    if (!FRulersShown && !FHost.IsCutMode())
        return false;
    return GripHas(GetTopRulerGrip(), X, Y);
}

// --- Zoom actions ---------------------------------------------------------------------------------------

void TViewport::DoZoomModeAction(QObject*)
{
    FHost.Guard(QStringLiteral("AID_ZoomMode"), [&] { FViewHost.doZoommode(); });
}

void TViewport::DoZoomInAction(QObject*)
{
    FHost.Guard(QStringLiteral("AID_ZoomIn"), [&] { doZoomIn(0.15f); });
}

void TViewport::DoZoomOutAction(QObject*)
{
    FHost.Guard(QStringLiteral("AID_ZoomOut"), [&] { doZoomOut(50); });
}

void TViewport::DoZoomToAllAction(QObject*)
{
    FHost.Guard(QStringLiteral("AID_ZoomToAll"), [&] { doZoomAll(0); });
}

void TViewport::DoZoomToSelAction(QObject*)
{
    FHost.Guard(QStringLiteral("AID_ZoomToSel"), [&] {
        const TBounds2D b = FHost.GetSelectedJobBounds();
        // With nothing selected, or no valid bounds, the view stays as it is.
        if (FHost.SelCount() == 0 || !BoundsValid(b) || !FViewHost.PaintBox())
            return;
        ZoomToBounds(b);
        NewViewMatrix();
        RepaintRulerBoxes();
        FHost.doRedraw();
        UpdateScrollBars();
    });
}

// --- The form's own ruler boxes --------------------------------------------------------------------------

void TViewport::pbTopRulerPaint(QPainter& Canvas, int32_t W, int32_t H)
{
    Canvas.fillRect(QRect(0, 0, W, H), QColor::fromRgba(0xFF404040));
    TBMBox box(&Canvas, TRect(0, 0, W, H), false);
    float x0, x1;
    HorzJobRange(ScreenVM(), box.Width(), x0, x1);
    TRulerDrw r;
    SetupRulerText(r, true);
    box.BeginUpdate();
    r.RenderRulerTo(&box, x0, x1, 0);
    box.EndUpdate();
}

void TViewport::pbLeftRulerPaint(QPainter& Canvas, int32_t W, int32_t H)
{
    Canvas.fillRect(QRect(0, 0, W, H), Qt::white);
    TBMBox box(&Canvas, TRect(0, 0, W, H), true);
    const IMatrix vm = ScreenVM();
    TRulerDrw r;
    SetupRulerText(r, false);
    box.BeginUpdate();
    // Here the range runs from the strip's lower end to its upper end in plain job y, without the
    // conversion to the page's lower edge that DrawLeftRuler makes.
    r.RenderThemeRulerTo(false, &box, vm->InvtoPt(0, float(box.Width())).Y, vm->InvtoPt(0, 0).Y, 0, 1);
    box.EndUpdate();
    // The pointer marker.
    const int y = int(std::lround(RulerY));
    Canvas.setPen(QPen(QColor::fromRgba(0xFF000080), 1));
    Canvas.drawLine(0, y, W, y);
}

// --- Pan, zoom mode and ruler drags of the pointer handlers -------------------------------------------------

void TViewport::PanBy(int32_t DX, int32_t DY)
{
    // The view offsets and the layer manager's pixel shift change by the same amount, so the
    // picture follows the pointer at once and a later redraw lands in the same place. The scale is
    // unchanged, so no zoom report is needed.
    FVX += float(DX);
    FVY += float(DY);
    if (TRepoLayerMaker* repo = FHost.Repo())
        repo->SetScreenVM(ScreenVM());
    if (TLayerManager* lm = FHost.LayerMan())
        lm->MouseScroll(DX, DY, true);
}

void TViewport::SettlePanScroll(bool Force)
{
    TLayerManager* lm = FHost.LayerMan();
    if (!lm)
        return;
    const int32_t sx = lm->ScrollOffsetX(), sy = lm->ScrollOffsetY();
    if (sx == 0 && sy == 0)
        return;
    // Without Force, small shifts are left to add up: (19, 19) waits, while (20, 0) is redrawn. A
    // caller that ends a pan uses Force to settle the remainder.
    if (!Force && std::abs(sx) < PanSettlePixels && std::abs(sy) < PanSettlePixels)
        return;
    // The offsets already contain the pan, so the shift has to be cleared before drawing.
    lm->ClearMouseScroll();
    FHost.doRedraw();
}

void TViewport::PanSettleIdle(QObject*, bool& Done)
{
    SettlePanScroll(false);
    Done = true;
}

// Ends a press in zoom mode: a click zooms in, or out with Shift, and a longer drag zooms to Band.
// A release without a noted press is ignored.
void TViewport::ZoomModeRelease(TPointerState& Pointer, TShiftState Shift, const TBounds2D& Band)
{
    if (!Pointer.Down)
        return;
    Pointer.Down = false;
    const float dx = Pointer.LastPt.X - Pointer.FirstPt.X, dy = Pointer.LastPt.Y - Pointer.FirstPt.Y;
    // The limit is 8 job millimetres at the current scale, so at FVS 4 a movement under 32 pixels
    // counts as a click. Squared lengths are compared, which saves the root.
    const float click = 8 * FVS;
    if (dx * dx + dy * dy < click * click) {
        if (Shift & ssShift)
            doZoomOut(50);
        else
            doZoomIn(0.15f);
    } else {
        ZoomToBounds(Band);
        NewViewMatrix();
        FHost.doRedraw();
    }
    if (TRepoLayerMaker* repo = FHost.Repo())
        repo->SetScreenVM(ScreenVM());
    RepaintRulerBoxes();
    FHost.RefreshSelectionLayers(true);
    UpdateScrollBars();
    // Zoom mode lasts for one zoom only, unless the document's preferences ask to keep it.
    TShapeDocEditor* ed = FHost.DocEditor();
    if (!ed || !ed->Prefs().KeepDrawZoom)
        FHost.SetEditMode(TEditMode::Object);
}

void TViewport::RulerDrag(TPointerState& Pointer, const TPointF& P)
{
    // The rulers clamp their offsets when they draw.
    if (Pointer.Mode == 3) {
        // Mode 3 moves the left ruler sideways; any other mode moves the top ruler up or down. The
        // start point advances with each handled move, so h is only the step since then.
        const float x = std::round(P.X);
        const int32_t h = int32_t(std::lround(x - Pointer.FirstX));
        if (h == 0)
            return;
        Pointer.FirstX = x;
        RulerOffsetX += h;
        // The step has already been added, so nothing is lost by skipping the update: the paint
        // still due will use the new offset. This keeps fast moves from piling up repaints.
        if (!FHost.HasPainted())
            return;
        FHost.SetHasPainted(false);
    } else {
        const float y = std::round(P.Y);
        const int32_t h = int32_t(std::lround(y - Pointer.FirstY));
        if (h == 0)
            return;
        Pointer.FirstY = y;
        RulerOffsetY += h;
    }
    if (QWidget* canvas = FHost.Canvas())
        canvas->update();
}

// --- Diagnostic controls ---------------------------------------------------------------------------------

void TViewport::ScrollLogCheckChange(bool Checked)
{
    // Dropping the old log first means that a newly checked box starts with an empty one.
    FLog.reset();
    if (Checked)
        FLog = std::make_unique<QStringList>();
}

void TViewport::ThumbSettleIntervalChange(double Value)
{
    // Accepts 1 ms to one hour. Other values, NaN included, leave the interval as it was, and so
    // does a call after FreeTimers.
    if (FThumbSettleTimer && std::isfinite(Value) && Value >= 1 && Value <= 3600000)
        FThumbSettleTimer->setInterval(int(std::lround(Value)));
}
