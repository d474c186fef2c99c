/*
 * Keeps the screen as a background bitmap with a set of layers over it, and asks the window to
 * repaint only what changed. Changes to layers end in InvalidateArea, which passes a rectangle on
 * at once or, between BeginUpdate and EndUpdate, collects it until the outermost update closes.
 * The window then calls DoRepaintArea, which paints the background and lets each visible layer
 * draw itself. A timer advances fades through the same update path. Scrolling moves the layers
 * themselves but only records an offset for the background, which is applied when painting.
 */
#include "render/gl/GLLayerManagerClass.h"
#include "foundation/base/FloatMath.h"
#include "foundation/base/LogClass.h"
#include "render/gl/GLSharedBitmaps.h"
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <algorithm>

// ---- fade clock ----

namespace {

// A function-local static is created on first use, so the source can be set or read during static
// initialisation.
std::function<uint32_t()>& TickSource()
{
    static std::function<uint32_t()> source;
    return source;
}

// One flag for the whole process, so all layer managers share the dimmed state.
bool& DimBackgroundFlag()
{
    static bool dim = false;
    return dim;
}

TRect GLLayerManagerClassMoved(const TRect& r, int32_t dx, int32_t dy)
{
    return TRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);
}

// The product is taken in 64 bits because the area of a large rectangle may not fit in 32.
int64_t AreaOf(const TRect& r) { return int64_t(r.Right - r.Left) * int64_t(r.Bottom - r.Top); }

} // namespace

uint32_t GetTickMS()
{
    if (TickSource())
        return TickSource()();
    // A monotonic clock started by the first call.
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    // The count wraps after about 49.7 days; FadeStep subtracts unsigned values, so a wrap between
    // two readings does no harm.
    return uint32_t(timer.elapsed());
}

// An empty function brings back the built-in clock.
void SetTickMSSource(std::function<uint32_t()> source) { TickSource() = std::move(source); }

// ---- TGLLayer ----

void TGLLayer::DrawTo(TGLGraphics*, const TRect&) {}

void TGLLayer::Scrollby(int32_t Dx, int32_t Dy)
{
    FScrolled = TPoint(FScrolled.X + Dx, FScrolled.Y + Dy);
    // An invalid rectangle is the empty accumulator and must not be shifted.
    if (GLRectIsValid(FBounds))
        FBounds = GLLayerManagerClassMoved(FBounds, Dx, Dy);
}

void TGLLayer::SetFadeParams(int32_t FadeDelay, int32_t FadeStart, int32_t FadeEnd, int32_t FadeStep, bool Pulse)
{
    FCanFade = true;
    // The delay is counted from this moment, so calling this again restarts the fade from
    // FadeStart.
    FFadeTime = GetTickMS();
    FFadeDelay = FadeDelay;
    FFadeStart = FadeStart;
    FFadeEnd = FadeEnd;
    FFadeStep = FadeStep;
    FFadeLevel = FadeStart;
    FPulse = Pulse;
    FPulseDir = 1;
}

bool TGLLayer::FadeStep()
{
    // A plain fade is finished once it reaches its end level, while a pulse never finishes.
    if (!FCanFade || (!FPulse && FFadeLevel == FFadeEnd))
        return false;
    const uint32_t now = GetTickMS();
    // Unsigned subtraction survives a clock wrap: a start of 0xFFFFFFFB and a reading of 5 give 10
    // ms. Widening to 64 bits keeps the comparison with the signed delay correct, so a negative
    // delay means no wait.
    if (int64_t(uint32_t(now - FFadeTime)) < int64_t(FFadeDelay))
        return false;
    if (!FPulse) {
        FFadeLevel += FFadeStep;
        // The clamp stops at the end level in either direction. From 0 to 255 by 100 the levels
        // are 100, 200, 255. FFadeTime isn't renewed here, so the delay applies only before the
        // first step.
        FFadeLevel = FFadeStep < 0 ? std::max(FFadeLevel, FFadeEnd) : std::min(FFadeLevel, FFadeEnd);
        return true;
    }
    // Pins the level to the limit, reverses the direction and restarts the delay, so a pulse rests
    // at each end.
    const auto turn = [&](int32_t level) {
        FFadeLevel = level;
        FPulseDir = -FPulseDir;
        FFadeTime = now;
    };
    if (FPulseDir > 0) {
        FFadeLevel += FFadeStep;
        // Only passing the limit turns the pulse, not touching it. From 0 to 100 by 30 the levels
        // are 30, 60, 90, then 120 is cut to 100 and the way back begins.
        if (FFadeStep >= 0 ? FFadeLevel > FFadeEnd : FFadeLevel < FFadeEnd)
            turn(FFadeEnd);
    } else {
        FFadeLevel -= FFadeStep;
        if (FFadeStep > 0 ? FFadeLevel < FFadeStart : FFadeLevel > FFadeStart)
            turn(FFadeStart);
    }
    return true;
}

// ---- TVectorLayer ----

TVectorLayer::~TVectorLayer() = default;

std::unique_ptr<TGLCanvasEx> TVectorLayer::StartRecording(float aScale)
{
    auto cex = std::make_unique<TGLCanvasEx>();
    cex->BeginRecording(aScale);
    return cex;
}

void TVectorLayer::EndRecording(std::unique_ptr<TGLCanvasEx> aCex)
{
    if (!aCex)
        return;
    // The new list replaces the previous recording. A null canvas has returned earlier and leaves
    // the old one in place.
    FGLPrims = aCex->EndRecording();
    aCex.reset();
    // Primitive bounds leave out pen widths, so a 2-pixel margin is added to take in thin strokes.
    FBounds = FGLPrims ? GLRectInflate(FGLPrims->Bounds(), 2) : GLEmptyAccumRect;
}

bool TVectorLayer::SetGroupVisible(int32_t GID, bool Value, TRect& R)
{
    R = TRect(0, 0, -1, -1);
    return FGLPrims && FGLPrims->SetGroupVis(GID, Value, R);
}

bool TVectorLayer::SetGroupEraseItem(int32_t GID, TRect& R)
{
    R = GLEmptyAccumRect;
    return FGLPrims && FGLPrims->SetGroupEraseItem(GID, R);
}

void TVectorLayer::DrawTo(TGLGraphics* GR, const TRect& ClipArea)
{
    // The overlap test uses the layer's overall bounds; once it passes, the whole list is replayed
    // without testing single primitives.
    if (!GR || !FGLPrims || !GLRectsOverlap(FBounds, ClipArea) || FadedOut())
        return;
    FGLPrims->RenderTo(GR);
}

void TVectorLayer::Scrollby(int32_t Dx, int32_t Dy)
{
    // The primitives hold absolute positions, so they move along with the layer bounds.
    if (FGLPrims)
        FGLPrims->Offset(Dx, Dy);
    if (GLRectIsValid(FBounds)) // the empty accumulator stays as it is
        FBounds = GLLayerManagerClassMoved(FBounds, Dx, Dy);
}

// ---- TAlphaLayer, TGDILayer ----

void TAlphaLayer::SetLayerData(ISharedGLBMRef aSharedBM, const TRect& BR)
{
    FSharedBM = std::move(aSharedBM);
    FBounds = BR;
}

void TAlphaLayer::DrawTo(TGLGraphics* GR, const TRect& ClipArea)
{
    if (!GR || FadedOut() || !FSharedBM || !FSharedBM->BM() || !FSharedBM->BM()->BM())
        return;
    if (!GLRectsOverlap(FBounds, ClipArea))
        return;
    // A fade level of 51 gives an opacity of 0.2. A layer without fade settings is drawn opaque.
    const float alpha = FCanFade ? float(FFadeLevel) / 255.0f : 1.0f;
    GR->IntDrawBitmap(FSharedBM->BM(), FBounds.Left + FScrolled.X, FBounds.Top + FScrolled.Y, alpha);
}

void TAlphaLayer::Scrollby(int32_t Dx, int32_t Dy)
{
    // Only the bounds move. DrawTo adds FScrolled to them, so changing both here would shift the
    // bitmap twice.
    if (GLRectIsValid(FBounds))
        FBounds = GLLayerManagerClassMoved(FBounds, Dx, Dy);
}

void TGDILayer::SetLayerData(TDrawOffscreenProc OnDrawOffscreen, const TRect& BR)
{
    FDrawOffscreen = std::move(OnDrawOffscreen);
    FBounds = BR;
}

void TGDILayer::DrawTo(TGLGraphics* GR, const TRect& ClipArea)
{
    // The callback receives the clip area and not the layer bounds, and does the drawing itself.
    if (GR && GLRectsOverlap(FBounds, ClipArea) && FDrawOffscreen)
        FDrawOffscreen(GR, ClipArea);
}

// ---- builders ----

std::unique_ptr<TAlphaLayer> CreateBitmapLayer(int32_t aLID, int32_t BitmapID, const TPointF& Pt, bool FadeIn)
{
    ISharedGLBMRef sbm = TSharedGLBitmapList::Instance().Find(BitmapID);
    if (!sbm || !sbm->BM())
        return nullptr;
    const int32_t x = RoundCurrent(Pt.X), y = RoundCurrent(Pt.Y);
    const int32_t w = sbm->BM()->GetWidth(), h = sbm->BM()->GetHeight();
    auto layer = std::make_unique<TAlphaLayer>(aLID, ltFloating);
    // Centres the bitmap on the point. Halves are cut to whole pixels: a width of 15 at x 100
    // spans 93 to 108.
    layer->SetLayerData(sbm, GLLayerManagerClassMoved(TRect(0, 0, w, h), x - w / 2, y - h / 2));
    if (FadeIn)
        layer->SetDefault_FadeIn_Params();
    return layer;
}

std::unique_ptr<TAlphaLayer> CreateBitmapTextLayer(const QString& ws, int32_t aLID, int32_t BitmapID, const TPointF& Pt)
{
    ISharedGLBMRef sbm = TSharedGLBitmapList::Instance().Find(BitmapID);
    if (!sbm || !sbm->BM())
        return nullptr;
    const TGLBitmap* icon = sbm->BM();
    const int32_t x = RoundCurrent(Pt.X), y = RoundCurrent(Pt.Y);
    const int32_t w = icon->GetWidth(), h = icon->GetHeight();
    const TRect br = GLLayerManagerClassMoved(TRect(0, 0, w, h), x - w / 2, y - h / 2);

    float tw = 0, th = 0;
    {
        // The probe bitmap exists only to measure the text. If no graphics can be made, the text
        // size stays 0.
        TGLBitmap probe;
        probe.SetSize(10, 10);
        if (auto gr = TGLGraphics::CreateFromBitmap(&probe))
            gr->MeasureText(ws, tw, th);
    }
    // The extra 8 leaves 4 pixels on each side of the text.
    const int32_t W = RoundCurrent(tw) + w + 8;
    const int32_t H = std::max(RoundCurrent(th + 4), h);
    // Zero or negative: how far the layer must start above the icon when the text is taller. An
    // icon height of 16 and a text height of 20 give H 24 and v -4, so the icon is drawn at y 4
    // and the layer starts 4 higher, which keeps the icon centred on the point.
    const int32_t v = h < H ? (h - H) / 2 : 0;

    auto bm = std::make_unique<TGLBitmap>();
    bm->SetSize(W, H);
    bm->Draw(0, -v, icon);
    // The text is centred on its own middle, just past the icon and the 4-pixel gap. The graphics
    // is gone before the bitmap is handed to the layer.
    if (auto gr = TGLGraphics::CreateFromBitmap(bm.get()))
        gr->DrawText(ws, TPointF(float(w + 4) + tw / 2, float(H) / 2), 0xFF0080FF, 0, 1, 1, 0);

    auto layer = std::make_unique<TAlphaLayer>(aLID, ltFloating);
    layer->SetLayerData(TSharedGLBM::Create(std::move(bm)), TRect(br.Left, br.Top + v, br.Left + W, br.Top + v + H));
    return layer;
}

// ---- TLayerManager ----

TLayerManager::TLayerManager() : FFadeTimer(std::make_unique<QTimer>())
{
    // A tick every 50 ms, so fade steps advance at most about 20 times a second.
    FFadeTimer->setInterval(50);
    // A timer slot must not let an exception into the event loop: the tick is logged and skipped.
    QObject::connect(FFadeTimer.get(), &QTimer::timeout, [this] {
        try {
            FadeTimerTick();
        } catch (const std::exception& e) {
            LogMsg(QStringLiteral("Fade tick failed: %1").arg(QString::fromUtf8(e.what())), false);
        } catch (...) {
            LogMsg(QStringLiteral("Fade tick failed"), false);
        }
    });
    FFadeTimer->start();
}

TLayerManager::~TLayerManager()
{
    // The timer stops before the layers go, so no tick can walk a list that is being freed.
    FFadeTimer->stop();
    FreeAllLayers();
}

bool TLayerManager::DimBackground() { return DimBackgroundFlag(); }

void TLayerManager::SetWindowSize(int32_t NewWidth, int32_t NewHeight, float, bool ClearLayers)
{
    // Pending areas belong to the old window size and are dropped.
    FUpdateList.RemoveAll();
    FUpdateList.SetSize(NewWidth, NewHeight, false);
    FScreenWidth = NewWidth;
    FScreenHeight = NewHeight;
    if (FWantBGImage) {
        // A window without area, such as a minimised one, gives up its background bitmap; a later
        // call with a real size creates it again.
        if (NewWidth <= 0 || NewHeight <= 0) {
            FBGImage.reset();
        } else {
            if (!FBGImage)
                FBGImage = std::make_unique<TGLBitmap>();
            FBGImage->SetSize(NewWidth, NewHeight);
        }
    }
    if (ClearLayers)
        FreeAllLayers();
}

void TLayerManager::SetWantBGImage(bool value)
{
    FWantBGImage = value;
    if (!value) {
        FBGImage.reset();
        return;
    }
    if (!FBGImage)
        FBGImage = std::make_unique<TGLBitmap>();
    FBGImage->SetSize(FScreenWidth, FScreenHeight);
}

void TLayerManager::BeginUpdate()
{
    // Only the outermost update clears the list; a nested one must keep the areas collected so
    // far.
    if (FUpdateCount <= 0)
        FUpdateList.RemoveAll();
    ++FUpdateCount;
}

void TLayerManager::EndUpdate()
{
    --FUpdateCount;
    if (FUpdateCount > 0)
        return;
    // Resetting to 0 absorbs an unmatched EndUpdate. It comes before the flush, so an area
    // invalidated from the repaint callback is passed on directly.
    FUpdateCount = 0;
    while (std::unique_ptr<TUpdateArea> a = FUpdateList.GetPendingArea())
        FlushArea(a->Area());
}

void TLayerManager::InvalidateArea(const TRect& R)
{
    if (FUpdateCount > 0)
        FUpdateList.AddArea(R, false);
    else
        FlushArea(R);
}

void TLayerManager::FlushArea(const TRect& R)
{
    if (FOnInvalidateRepaint)
        FOnInvalidateRepaint(R);
}

void TLayerManager::RedrawAll()
{
    // The full client area covers everything pending, so the collected areas are dropped.
    FUpdateList.RemoveAll();
    FlushArea(ClientArea());
}

void TLayerManager::BackgroundUpdated(const TRect& R) { InvalidateArea(R); }

TGLLayer* TLayerManager::Findlayer(int32_t aLID) const
{
    const auto it = FLayerList.find(aLID);
    return it == FLayerList.end() ? nullptr : it->second.get();
}

TGLLayer* TLayerManager::GetLayerItem(int32_t Index) const
{
    if (Index < 0 || Index >= LayerCount())
        return nullptr;
    // The index counts in list order, so it shifts when layers are added or removed and should not
    // be stored.
    return std::next(FLayerList.begin(), Index)->second.get();
}

void TLayerManager::UpdateLayer(int32_t aLID, std::unique_ptr<TGLLayer> NewLayer, bool Redraw)
{
    // Negative IDs are commands, not layers: -1 dims the background and any other negative value
    // ends the dimming. NewLayer is then discarded unused.
    if (aLID < 0) {
        DimBackgroundFlag() = aLID == -1;
        FlushArea(ClientArea()); // at once, even inside an update
        return;
    }
    Replace(aLID, Findlayer(aLID), std::move(NewLayer), Redraw, false);
}

void TLayerManager::RefreshLayer(int32_t aLID, bool Redraw)
{
    // The layer stays in place; only its visible bounds are invalidated.
    if (TGLLayer* l = Findlayer(aLID))
        Replace(aLID, l, nullptr, Redraw, true);
}

void TLayerManager::Replace(int32_t aLID, TGLLayer* Old, std::unique_ptr<TGLLayer> NewLayer, bool Redraw, bool same)
{
    // A missing or hidden layer counts as an empty rectangle, so it causes no repaint.
    const auto visibleBounds = [](const TGLLayer* l) { return l && l->Visible() ? l->Bounds() : TRect(0, 0, 0, 0); };
    TRect oldR, newR;
    if (same) {
        oldR = newR = visibleBounds(Old);
    } else {
        std::unique_ptr<TGLLayer> old;
        if (Old) {
            // The old layer is moved out before its slot is erased, so its bounds can still be
            // read below.
            old = std::move(FLayerList[aLID]);
            FLayerList.erase(aLID);
        }
        oldR = visibleBounds(old.get());
        newR = visibleBounds(NewLayer.get());
        if (NewLayer)
            FLayerList[aLID] = std::move(NewLayer);
        // old is freed here
    }
    if (!Redraw)
        return;
    const bool oldEmpty = GLRectIsEmpty(oldR), newEmpty = GLRectIsEmpty(newR);
    if (oldEmpty) {
        if (!newEmpty)
            InvalidateArea(newR);
    } else if (newEmpty) {
        InvalidateArea(oldR);
    } else {
        TRect u = oldR;
        GLRectUnionInto(newR, u);
        // Two distant rectangles are cheaper apart: 10 by 10 at x 0 and x 100 cover 200 pixels
        // against 1100 for their union. At x 0 and x 5 the union is only 150, so one area is sent.
        if (AreaOf(oldR) + AreaOf(newR) < AreaOf(u)) {
            InvalidateArea(oldR);
            InvalidateArea(newR);
        } else {
            InvalidateArea(u);
        }
    }
}

void TLayerManager::SetLayerVisibility(int32_t aLID, bool Value, bool Redraw)
{
    TGLLayer* l = Findlayer(aLID);
    if (!l || l->Visible() == Value)
        return;
    l->SetVisible(Value);
    if (Redraw && !GLRectIsEmpty(l->Bounds()))
        InvalidateArea(l->Bounds());
}

bool TLayerManager::SetLayerGroupVis(int32_t LID, int32_t GID, bool Value, bool Redraw, TRect& R)
{
    R = TRect(0, 0, -1, -1);
    auto* l = dynamic_cast<TVectorLayer*>(Findlayer(LID));
    TRect changed;
    // The group's flag is set even when the layer is hidden. The result is then false and R stays
    // empty, because nothing changes on screen.
    if (!l || !l->SetGroupVisible(GID, Value, changed) || !l->Visible())
        return false;
    R = changed;
    if (Redraw && !GLRectIsEmpty(R))
        InvalidateArea(R);
    return true;
}

bool TLayerManager::SetLayerGroupEraseItem(int32_t LID, int32_t GID, bool Redraw, TRect& R)
{
    R = TRect(0, 0, -1, -1);
    auto* l = dynamic_cast<TVectorLayer*>(Findlayer(LID));
    TRect changed;
    // As with SetLayerGroupVis, a hidden layer still takes the new flags but reports no change.
    if (!l || !l->SetGroupEraseItem(GID, changed) || !l->Visible())
        return false;
    R = changed;
    if (Redraw && !GLRectIsEmpty(R))
        InvalidateArea(R);
    return true;
}

void TLayerManager::ClearAllLayers(bool Redraw)
{
    if (!Redraw) {
        FreeAllLayers();
        return;
    }
    BeginUpdate();
    // Each call removes one layer and records its area. The ID is taken afresh every time because
    // the removal invalidates the iterator.
    while (!FLayerList.empty())
        UpdateLayer(FLayerList.rbegin()->first, nullptr, true);
    EndUpdate();
}

void TLayerManager::CommitLayertoBackground(int32_t aLID, bool KillLayer, bool Redraw)
{
    TGLLayer* l = Findlayer(aLID);
    if (!l || !FWantBGImage || !Background())
        return;
    // The layer is its own clip area, so all of it is painted into the bitmap, whether or not it
    // is visible.
    if (auto gr = TGLGraphics::CreateFromBitmap(FBGImage.get()))
        l->DrawTo(gr.get(), l->Bounds());
    // The bounds must be read before the erase below frees the layer.
    if (Redraw)
        InvalidateArea(l->Bounds());
    if (KillLayer)
        FLayerList.erase(aLID);
}

void TLayerManager::UpdateBGArea(int32_t Dx, int32_t Dy, const TGLBitmap* aBitmap, bool Redraw)
{
    if (!aBitmap || !Background())
        return;
    FBGImage->Draw(Dx, Dy, aBitmap);
    if (Redraw)
        InvalidateArea(TRect(Dx, Dy, Dx + aBitmap->GetWidth(), Dy + aBitmap->GetHeight()));
}

void TLayerManager::MouseScroll(int32_t Dx, int32_t Dy, bool Redraw)
{
    if (Dx == 0 && Dy == 0)
        return;
    // The bitmap isn't moved; DoRepaintArea draws it shifted by this running total.
    FScrollOffsetX += Dx;
    FScrollOffsetY += Dy;
    ScrollLayers(Dx, Dy, Redraw, false);
}

// Resets only the background offset; layers stay where scrolling has put them.
void TLayerManager::ClearMouseScroll()
{
    FScrollOffsetX = 0;
    FScrollOffsetY = 0;
}

void TLayerManager::ScrollLayers(int32_t Dx, int32_t Dy, bool Redraw, bool)
{
    if (Dx == 0 && Dy == 0)
        return;
    for (auto& [id, l] : FLayerList)
        if (l->CanScroll())
            l->Scrollby(Dx, Dy);
    // Areas still waiting for a flush must follow the content they describe.
    FUpdateList.Translate(Dx, Dy, true);
    if (Redraw)
        RedrawAll();
}

void TLayerManager::Backfill(TGLGraphics* GR, const TRect& strip)
{
    // A handler takes over completely, even for an empty strip; the plain fill with a navy frame
    // is used only without one.
    if (FOnRealtimeBackfillBGArea) {
        FOnRealtimeBackfillBGArea(GR, strip);
        return;
    }
    if (GLRectIsEmpty(strip))
        return;
    GR->IntFillRect(FBackfillColor, strip);
    TGLPen navy(0xFF000080, 1);
    GR->IntDrawRect(&navy, strip);
}

void TLayerManager::DoRepaintArea(TGLGraphics* GR, const TRect& Rin)
{
    if (!GR)
        return;
    // The clamp keeps the area inside the screen, and a negative screen size counts as 0. A
    // request wholly outside collapses to no width or height and ends below.
    const TRect R(
        std::clamp(Rin.Left, 0, std::max(FScreenWidth, 0)), std::clamp(Rin.Top, 0, std::max(FScreenHeight, 0)),
        std::clamp(Rin.Right, 0, std::max(FScreenWidth, 0)), std::clamp(Rin.Bottom, 0, std::max(FScreenHeight, 0)));
    if (R.Right - R.Left < 1 || R.Bottom - R.Top < 1)
        return;

    if (FWantBGImage && FBGImage && FBGImage->BM()) {
        const TRect img = FBGImage->Bounds();
        if (FScrollOffsetX != 0 || FScrollOffsetY != 0) {
            TRect src;
            // The screen area is moved back by the offset to find which part of the bitmap it
            // shows. On a 100 by 100 screen and bitmap scrolled by 10 in X, src runs from 0 to 90
            // and dst from 10 to 100, leaving 0 to 10 to backfill.
            if (GLRectIntersect(src, GLLayerManagerClassMoved(R, -FScrollOffsetX, -FScrollOffsetY), img) &&
                !GLRectIsEmpty(src)) {
                const TRect dst = GLLayerManagerClassMoved(src, FScrollOffsetX, FScrollOffsetY);
                GR->DrawBitmap(FBGImage.get(), src, dst, 1);
                // Top and bottom strips take the full width; left and right only the height of
                // dst, so no corner is filled twice.
                const TRect strips[4] = {
                    TRect(R.Left, R.Top, R.Right, dst.Top),
                    TRect(R.Left, dst.Bottom, R.Right, R.Bottom),
                    TRect(R.Left, dst.Top, dst.Left, dst.Bottom),
                    TRect(dst.Right, dst.Top, R.Right, dst.Bottom),
                };
                for (const auto& s : strips)
                    if (GLRectIsValid(s))
                        Backfill(GR, s);
            } else {
                // The bitmap has been scrolled entirely out of this area.
                Backfill(GR, R);
            }
        } else {
            TRect part;
            if (GLRectIntersect(part, R, img) && !GLRectIsEmpty(part)) {
                if (DimBackgroundFlag()) {
                    // White goes down first, so the picture drawn over it at a quarter strength
                    // looks pale.
                    GR->IntFillRect(0xFFFFFFFF, part);
                    GR->DrawBitmap(FBGImage.get(), part, part, 0.25f);
                } else {
                    GR->DrawBitmap(FBGImage.get(), part, part, 1);
                }
            }
        }
    }

    // Layers later in the list are painted over earlier ones.
    for (auto& [id, l] : FLayerList)
        if (l->Visible())
            l->DrawTo(GR, R);
}

void TLayerManager::FadeTimerTick()
{
    // Areas from all fading layers are gathered and flushed together at the end of the tick.
    BeginUpdate();
    try {
        for (auto& [id, l] : FLayerList)
            if (l->Visible() && l->DoFade())
                InvalidateArea(l->Bounds());
    } catch (...) {
        EndUpdate(); // the update is closed also when a layer raises
        throw;
    }
    EndUpdate();
}
