#pragma once
// Draws a graphics metafile through the render canvas at a view scale (millimetres to view units).
#include <memory>

class QImage;
class QPainter;
class TGMFMetafile;
class TGMFImageObj;
class TGMFShapeObj;
class TRenderCanvas;

class TGMFRenderer {
public:
    TGMFRenderer() = default;
    ~TGMFRenderer();
    TGMFRenderer(const TGMFRenderer&) = delete;
    TGMFRenderer& operator=(const TGMFRenderer&) = delete;

    // On an active painter; its state is the same afterwards.
    void Render(TGMFMetafile* AGMF, QPainter* ACanvas, float AViewScale);
    void Render(TGMFMetafile* AGMF, QImage* ABitmap, float AViewScale);
    // On a render canvas that stays the caller's; nothing unless both are given.
    void Render(TGMFMetafile* AGMF, TRenderCanvas* ACanvas, float AViewScale);

private:
    void RenderOwned(TGMFMetafile* AGMF, std::unique_ptr<TRenderCanvas> canvas, float AViewScale);
    void DrawShape(const TGMFShapeObj& s);
    void DrawImage(const TGMFImageObj& img);

    TRenderCanvas* FCanvas = nullptr;
    std::unique_ptr<TRenderCanvas> FOwnCanvas;
    TGMFMetafile* FGMF = nullptr;
};
