#pragma once
// The layered drawing view: vector layers replaying a display list, alpha layers blending a
// shared bitmap (with fades), layers drawn by their owner, and the manager that keeps them by id,
// collects repaint areas and paints an area over the background.
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLGraphics.h"
#include "render/gl/GLUpdateArea.h"
#include <QString>
#include <functional>
#include <map>
#include <memory>

class QTimer;

// Milliseconds since the first call (the fade clock).
uint32_t GetTickMS();
// Tests replace the fade clock; an empty function restores the real one.
void SetTickMSSource(std::function<uint32_t()> source);

enum TLayerType { ltNone, ltStatic, ltFloating, ltTop };

class TGLLayer {
public:
    TGLLayer(int32_t aLID, TLayerType aLType) : FID(aLID), FLayerType(aLType) {}
    virtual ~TGLLayer() = default;
    TGLLayer(const TGLLayer&) = delete;
    TGLLayer& operator=(const TGLLayer&) = delete;

    // True when the appearance changed and the bounds need repainting.
    virtual bool DoFade() { return false; }
    virtual void DrawTo(TGLGraphics* GR, const TRect& ClipArea);
    virtual void Scrollby(int32_t Dx, int32_t Dy);

    int32_t LID() const { return FID; }
    TLayerType LayerType() const { return FLayerType; }
    void SetLayerType(TLayerType v) { FLayerType = v; }
    const TRect& Bounds() const { return FBounds; }
    void SetBounds(const TRect& v) { FBounds = v; }
    bool CanScroll() const { return FCanScroll; }
    void SetCanScroll(bool v) { FCanScroll = v; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }
    bool CanFade() const { return FCanFade; }
    int32_t FadeDelay() const { return FFadeDelay; }
    void SetFadeDelay(int32_t v) { FFadeDelay = v; }
    int32_t FadeLevel() const { return FFadeLevel; }
    const TPoint& Scrolled() const { return FScrolled; }

    // Starts a fade now: level FadeStart, moving by FadeStep per tick towards FadeEnd after
    // FadeDelay ms; with Pulse it bounces between the two.
    void SetFadeParams(int32_t FadeDelay, int32_t FadeStart, int32_t FadeEnd, int32_t FadeStep, bool Pulse);

protected:
    // One fade tick of the vector and alpha layers.
    bool FadeStep();
    bool FadedOut() const { return FCanFade && FFadeLevel == 0; }

    int32_t FID;
    TLayerType FLayerType;
    TRect FBounds;
    TPoint FScrolled;
    bool FCanScroll = true;
    bool FVisible = true;
    bool FCanFade = false;
    uint32_t FFadeTime = 0;
    int32_t FFadeDelay = 0;
    int32_t FFadeStart = 0, FFadeEnd = 0;
    int32_t FFadeLevel = 0;
    int32_t FFadeStep = 0;
    bool FPulse = false;
    int32_t FPulseDir = 0;
};

class TVectorLayer : public TGLLayer {
public:
    using TGLLayer::TGLLayer;
    ~TVectorLayer() override;

    // A new recorder that has begun recording; hand it back with EndRecording.
    std::unique_ptr<TGLCanvasEx> StartRecording(float aScale);
    // The recorder's list replaces the display list; Bounds becomes its bounds grown by 2.
    void EndRecording(std::unique_ptr<TGLCanvasEx> aCex);
    TGLPrimList* GLMetafile() const { return FGLPrims.get(); }
    bool SetGroupVisible(int32_t GID, bool Value, TRect& R);
    bool SetGroupEraseItem(int32_t GID, TRect& R);

    bool DoFade() override { return FadeStep(); }
    void DrawTo(TGLGraphics* GR, const TRect& ClipArea) override;
    void Scrollby(int32_t Dx, int32_t Dy) override;

private:
    std::unique_ptr<TGLPrimList> FGLPrims;
};

class TAlphaLayer : public TGLLayer {
public:
    using TGLLayer::TGLLayer;

    // The bitmap is drawn unscaled at BR's top-left corner.
    void SetLayerData(ISharedGLBMRef aSharedBM, const TRect& BR);
    const ISharedGLBMRef& SharedBM() const { return FSharedBM; }
    // Invisible for a second, then rising by 15 per tick to opaque.
    void SetDefault_FadeIn_Params() { SetFadeParams(1000, 0, 255, 15, false); }

    bool DoFade() override { return FadeStep(); }
    void DrawTo(TGLGraphics* GR, const TRect& ClipArea) override;
    void Scrollby(int32_t Dx, int32_t Dy) override;

protected:
    ISharedGLBMRef FSharedBM;
};

using TDrawOffscreenProc = std::function<void(TGLGraphics* GR, const TRect& ClipArea)>;

// A layer its owner draws directly into the view's graphics.
class TGDILayer : public TAlphaLayer {
public:
    using TAlphaLayer::TAlphaLayer;
    void SetLayerData(TDrawOffscreenProc OnDrawOffscreen, const TRect& BR);
    void DrawTo(TGLGraphics* GR, const TRect& ClipArea) override;

private:
    TDrawOffscreenProc FDrawOffscreen;
};

enum THitZone { hzNone, hzBounds, hzInside, hzEdge, hzNode };

// What lies under the mouse, as the editing tools answer it.
struct TFocusInfo {
    std::unique_ptr<TGLLayer> FlashLayer;
    int32_t FocusCursor = 0;
    QString Description;
    THitZone FocusZone = hzNone;
};

// A centred bitmap layer from the shared bitmap registry; nullptr when the id is not registered.
std::unique_ptr<TAlphaLayer> CreateBitmapLayer(int32_t aLID, int32_t BitmapID, const TPointF& Pt, bool FadeIn);
// The registered icon centred on Pt with the text in blue to its right.
std::unique_ptr<TAlphaLayer> CreateBitmapTextLayer(const QString& ws, int32_t aLID, int32_t BitmapID,
                                                   const TPointF& Pt);

using TOnInvalidateGLScreenAreaProc = std::function<void(const TRect& R)>;
using TOnRealtimeBackfillBGAreaProc = std::function<void(TGLGraphics* GR, const TRect& R)>;

// The compositor of the drawing view. It never paints by itself: repaint requests go out through
// OnInvalidateRepaint and come back as DoRepaintArea from the owner's paint handler.
class TLayerManager {
public:
    TLayerManager();
    ~TLayerManager();
    TLayerManager(const TLayerManager&) = delete;
    TLayerManager& operator=(const TLayerManager&) = delete;

    void SetWindowSize(int32_t NewWidth, int32_t NewHeight, float aScale, bool ClearLayers);
    TRect ClientArea() const { return TRect(0, 0, FScreenWidth, FScreenHeight); }
    // The finished background: a drawing its owner still does in steps is finished first.
    TGLBitmap* Background() const
    {
        if (FOnFinishBackground)
            FOnFinishBackground();
        return FBGImage.get();
    }
    // The background as far as it is drawn (for its owner, which draws it).
    TGLBitmap* BackgroundAsDrawn() const { return FBGImage.get(); }
    // Called before the background's pixels are read or drawn over by anyone but its owner.
    void SetOnFinishBackground(std::function<void()> p) { FOnFinishBackground = std::move(p); }
    bool WantBGImage() const { return FWantBGImage; }
    void SetWantBGImage(bool value);
    TUpdateList& UpdateQueue() { return FUpdateList; }
    int32_t ScrollOffsetX() const { return FScrollOffsetX; }
    int32_t ScrollOffsetY() const { return FScrollOffsetY; }
    uint32_t BackFillColor() const { return FBackfillColor; }
    void SetBackFillColor(uint32_t v) { FBackfillColor = v; }
    void SetOnInvalidateRepaint(TOnInvalidateGLScreenAreaProc p) { FOnInvalidateRepaint = std::move(p); }
    void SetOnRealtimeBackfillBGArea(TOnRealtimeBackfillBGAreaProc p) { FOnRealtimeBackfillBGArea = std::move(p); }
    QTimer* FadeTimer() const { return FFadeTimer.get(); }

    void BeginUpdate();
    void EndUpdate();
    void InvalidateArea(const TRect& R);
    void FlushArea(const TRect& R);
    void RedrawAll();
    void BackgroundUpdated(const TRect& R);

    TGLLayer* Findlayer(int32_t aLID) const;
    TGLLayer* GetLayerItem(int32_t Index) const;
    int32_t LayerCount() const { return int32_t(FLayerList.size()); }
    // Adds, replaces (NewLayer) or removes (nullptr) the layer under aLID, taking ownership. A
    // negative id turns the dimmed background on (-1) or off and repaints everything.
    void UpdateLayer(int32_t aLID, std::unique_ptr<TGLLayer> NewLayer, bool Redraw);
    // The same for a layer changed in place (a vector layer recorded again).
    void RefreshLayer(int32_t aLID, bool Redraw);
    void SetLayerVisibility(int32_t aLID, bool Value, bool Redraw);
    bool SetLayerGroupVis(int32_t LID, int32_t GID, bool Value, bool Redraw, TRect& R);
    bool SetLayerGroupEraseItem(int32_t LID, int32_t GID, bool Redraw, TRect& R);
    void ClearAllLayers(bool Redraw);
    void CommitLayertoBackground(int32_t aLID, bool KillLayer, bool Redraw);
    void UpdateBGArea(int32_t Dx, int32_t Dy, const TGLBitmap* aBitmap, bool Redraw);

    void MouseScroll(int32_t Dx, int32_t Dy, bool Redraw);
    void ClearMouseScroll();
    void ScrollLayers(int32_t Dx, int32_t Dy, bool Redraw, bool DoRollBG);

    // Paints the background (or backfill) and the visible layers over R.
    void DoRepaintArea(TGLGraphics* GR, const TRect& R);
    // One fade tick: every visible layer fades; changed ones are repainted in one batch.
    void FadeTimerTick();

    // The dimmed background switch shared by all managers.
    static bool DimBackground();

private:
    void Replace(int32_t aLID, TGLLayer* Old, std::unique_ptr<TGLLayer> NewLayer, bool Redraw, bool same);
    void Backfill(TGLGraphics* GR, const TRect& strip);
    void FreeAllLayers() { FLayerList.clear(); }

    int32_t FScreenWidth = 0;
    int32_t FScreenHeight = 0;
    std::unique_ptr<TGLBitmap> FBGImage;
    std::map<int32_t, std::unique_ptr<TGLLayer>> FLayerList; // ascending id
    TUpdateList FUpdateList;
    int32_t FUpdateCount = 0;
    std::unique_ptr<QTimer> FFadeTimer;
    TOnInvalidateGLScreenAreaProc FOnInvalidateRepaint;
    bool FWantBGImage = false;
    int32_t FScrollOffsetX = 0;
    int32_t FScrollOffsetY = 0;
    uint32_t FBackfillColor = 0xFFFFFFFF;
    TOnRealtimeBackfillBGAreaProc FOnRealtimeBackfillBGArea;
    std::function<void()> FOnFinishBackground;
};
