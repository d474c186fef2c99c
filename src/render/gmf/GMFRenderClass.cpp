/*
 * Walks a metafile's records in list order and paints the shapes and images among them. The
 * painter and image overloads wrap their target in a canvas of their own and go through
 * RenderOwned to the canvas overload, which does the drawing. DrawShape and DrawImage paint on
 * FCanvas, so they work only once that overload has set it.
 */
#include "render/gmf/GMFRenderClass.h"
#include "render/gmf/GMFClass.h"
#include "render/canvas/RenderCanvas.h"
#include <QImage>
#include <QPainter>

// Defined here because the header only forward-declares TRenderCanvas, and the owning pointer
// needs the full type to delete it.
TGMFRenderer::~TGMFRenderer() = default;

void TGMFRenderer::Render(TGMFMetafile* AGMF, QPainter* ACanvas, float AViewScale)
{
    if (!ACanvas)
        return;
    RenderOwned(AGMF, std::make_unique<TRenderCanvas>(ACanvas), AViewScale);
}

void TGMFRenderer::Render(TGMFMetafile* AGMF, QImage* ABitmap, float AViewScale)
{
    if (!ABitmap || ABitmap->isNull())
        return;
    RenderOwned(AGMF, std::make_unique<TRenderCanvas>(ABitmap), AViewScale);
}

void TGMFRenderer::RenderOwned(TGMFMetafile* AGMF, std::unique_ptr<TRenderCanvas> canvas, float AViewScale)
{
    FOwnCanvas = std::move(canvas);
    // Runs on an exception as well, so FCanvas is not left pointing at the destroyed canvas.
    struct Release {
        TGMFRenderer* r;
        ~Release()
        {
            r->FOwnCanvas.reset();
            r->FCanvas = nullptr;
        }
    } release{this};
    const int state = FOwnCanvas->SaveState();
    Render(AGMF, FOwnCanvas.get(), AViewScale);
    FOwnCanvas->RestoreState(state);
}

void TGMFRenderer::Render(TGMFMetafile* AGMF, TRenderCanvas* ACanvas, float AViewScale)
{
    if (!AGMF || !ACanvas || !ACanvas->Canvas())
        return;
    FCanvas = ACanvas;
    FGMF = AGMF;
    QPainter* p = ACanvas->Canvas();
    const int state = ACanvas->SaveState();
    try {
        // Qt applies the left factor first: millimetres are scaled, then placed by the caller's
        // transform. At scale 2 on a painter moved by (100, 50), point (10, 10) lands at (120,
        // 70); the reverse order would give (220, 120).
        p->setTransform(QTransform::fromScale(AViewScale, AViewScale) * p->transform());
        for (int32_t i = 0; i < AGMF->Count(); ++i) {
            TGMFObj* r = AGMF->GetGItems(i);
            if (auto* img = dynamic_cast<TGMFImageObj*>(r))
                DrawImage(*img);
            else if (auto* s = dynamic_cast<TGMFShapeObj*>(r))
                DrawShape(*s);
        }
    } catch (...) {
        ACanvas->RestoreState(state);
        FGMF = nullptr;
        throw;
    }
    ACanvas->RestoreState(state);
    FGMF = nullptr;
}

void TGMFRenderer::DrawShape(const TGMFShapeObj& s)
{
    const TPathData* path = s.FShapePath.get();
    if (!path)
        return;
    if (const TBrush* fill = s.FFillBrush.get()) {
        if (fill->Kind == TBrushKind::Gradient) {
            // FGradPva holds three corner points, while PosVecToMatrixObj takes an origin and two
            // vectors, as with FJTM below, hence the conversion.
            const TPosVector gm = AffineFrom3Pts(IdentityPosVector, s.FGradPva);
            FCanvas->FillPathGR(path, fill, 1, MatrixObjToMatrix(PosVecToMatrixObj(gm)), false);
        } else {
            FCanvas->FillPath(path, *fill, 1, s.FWindingFill);
        }
    }
    if (s.FStroke)
        FCanvas->DrawPath(path, *s.FStroke, 1);
}

void TGMFRenderer::DrawImage(const TGMFImageObj& img)
{
    const QImage* bm = img.Bitmap();
    if (!bm)
        return;
    const TRectF bounds(0, 0, float(bm->width()), float(bm->height()));
    const bool clipped = img.FClipPath != nullptr;
    // The clip path is in millimetres, so it is set apart from the pixel matrix passed with the
    // bitmap.
    if (clipped)
        FCanvas->ClipPath(img.FClipPath.get(), img.FClipWindingFill);
    FCanvas->DrawBitmapAffine(bm, bounds, bounds, MatrixObjToMatrix(PosVecToMatrixObj(img.FJTM)), 1);
    if (clipped)
        FCanvas->PopClip();
}
