/*
 * Turns a metafile into PDF page content. WriteToStream opens the document and borrows its canvas,
 * WriteContent registers the images and then sends each visible record to its writer, and the
 * document is closed even when that fails. The writers share FPDF and FPOut, which are set only
 * during a write. They emit millimetres and rely on the page matrix WriteContent sets first.
 */
#include "render/pdf/GMFWriterPDF.h"
#include "render/gmf/GMFClass.h"
#include "render/pdf/QVPDFDocument.h"
#include <QImage>

namespace {
constexpr double MMToPt = 2.834645669291339; // 72 / 25.4
}

TGMFWriterPDF::TGMFWriterPDF(TGMFMetafile* AGMF) : FGMF(AGMF) {}

TGMFWriterPDF::~TGMFWriterPDF() = default;

bool TGMFWriterPDF::WriteToStream(TStream* AStream)
{
    if (!AStream || !FGMF)
        return false;
    FDstStream = AStream;
    FPDF = std::make_unique<TPDFDocQV>();
    // A 210 x 297 mm page becomes about 595.28 x 841.89 points.
    const float pageW = float(double(FGMF->FPageSize.X) * MMToPt);
    const float pageH = float(double(FGMF->FPageSize.Y) * MMToPt);
    FPDF->SetPageSize(pageW, pageH);
    FPDF->BeginDocSaving(AStream);
    FPOut = FPDF->Canvas();

    // GRestore pairs with the GSave that WriteContent puts around the page matrix, so it must
    // precede EndSaving. FPOut belongs to the document and is cleared before it goes.
    auto finish = [this] {
        FPOut->GRestore();
        FPDF->EndSaving();
        FPOut = nullptr;
        FPDF.reset();
        FDstStream = nullptr;
    };
    try {
        WriteContent();
    } catch (...) {
        // The document is still closed, so whatever was written stays a readable file.
        try {
            finish();
        } catch (...) {
        }
        // The inner handler has ended by now, so this rethrows the error from WriteContent, not
        // one from finish.
        throw;
    }
    finish();
    return true;
}

void TGMFWriterPDF::WriteContent()
{
    // Images are named and registered before any drawing, so they take the numbers after the
    // page skeleton; records sharing a bitmap share one name and one object.
    const std::vector<TGMFImageObj*> images = FGMF->ExtractImages();
    if (!images.empty()) {
        // An empty name marks a bitmap as not yet registered in this document, so names left by an
        // earlier write must go first.
        for (const ISharedBM& sbm : FGMF->SharedImagesList().Images())
            if (sbm)
                sbm->SetNameID(QByteArray());
        for (size_t k = 0; k < images.size(); ++k) {
            TGMFImageObj* img = images[k];
            if (!img->FSBM || !img->FSBM->GetNameID().isEmpty())
                continue;
            // Numbered by position among the visible images: if the second record shares the first
            // one's bitmap, the names used are Img1 and Img3. When registration fails the name
            // stays empty and WriteImage skips the record.
            const QByteArray name = "Img" + QByteArray::number(qsizetype(k + 1));
            if (FPDF->RegisterImgRef(img->Bitmap(), name))
                img->FSBM->SetNameID(name);
        }
    }

    FPOut->GSave();
    const float k = float(MMToPt);
    // Scales to points and flips y. On a page 841.89 points high, (10, 20) mm lands at about
    // (28.35, 785.20).
    FPOut->ConcatToCTM(k, 0, 0, -k, 0, FPDF->PageHeight());
    FPOut->SetRGBColorSpace();

    // Clip sections are kept balanced: an end without a begin is dropped, open sections are closed
    // before the page matrix is.
    int openClips = 0;
    for (int32_t i = 0; i < FGMF->Count(); ++i) {
        TGMFObj* r = FGMF->GetGItems(i);
        if (!r || r->Hidden)
            continue;
        if (dynamic_cast<TGMFEndClipPath*>(r)) {
            if (openClips > 0) {
                FPOut->GRestore();
                --openClips;
            }
        } else if (auto* bc = dynamic_cast<TGMFBeginClipPath*>(r)) {
            // Saved even if WriteClip finds no path to emit, so that the section's end record has
            // a state to restore.
            FPOut->GSave();
            ++openClips;
            WriteClip(*bc);
        } else if (auto* img = dynamic_cast<TGMFImageObj*>(r)) {
            WriteImage(*img);
        } else if (auto* s = dynamic_cast<TGMFShapeObj*>(r)) {
            WriteShape(*s);
        }
    }
    for (; openClips > 0; --openClips)
        FPOut->GRestore();
}

void TGMFWriterPDF::WriteClip(const TGMFClipObj& c)
{
    if (!c.FClipPath || c.FClipPath->IsEmpty())
        return; // "W n" needs a path
    AddPathToPdfCanvas(c.FClipPath.get(), FPOut);
    // A PDF clip can only shrink until the state is restored, so callers save the state first.
    FPOut->DoClip(c.FClipWindingFill);
}

void TGMFWriterPDF::WriteImage(const TGMFImageObj& img)
{
    const QByteArray name = img.ImageRefID();
    if (name.isEmpty())
        return;
    FPOut->GSave();
    if (img.FClipPath)
        WriteClip(img);
    // PDF draws an image into the unit square with its top row at y = 1, hence the flipped
    // corners. Corners (10, 30), (30, 30), (10, 20) give the matrix 20 0 0 -10 10 30, whose
    // negative height cancels the page flip. The clip comes earlier because it is in millimetres,
    // not in this square.
    const TPosVector p = img.CalcPva(true);
    FPOut->ConcatToCTM(p.WidthVec.X - p.OriginPt.X, p.WidthVec.Y - p.OriginPt.Y, p.HeightVec.X - p.OriginPt.X,
                       p.HeightVec.Y - p.OriginPt.Y, p.OriginPt.X, p.OriginPt.Y);
    FPOut->ExecuteXObject(name);
    FPOut->GRestore();
}

void TGMFWriterPDF::WriteShape(const TGMFShapeObj& s)
{
    const TPathData* path = s.FShapePath.get();
    if (!path || path->IsEmpty())
        return; // painting operators need a path
    bool filled = false;
    bool isGradient = false;
    QByteArray shading;
    bool radial = false;
    if (const TBrush* fill = s.FFillBrush.get()) {
        if (fill->Kind == TBrushKind::Gradient) {
            isGradient = true;
            const TPosVector& g = s.FGradPva;
            if (fill->Gradient.Style == TGradientStyle::Radial) {
                radial = true;
                // Built in the unit square and stretched over the gradient corners when painted,
                // so it can become an ellipse. Corners (10, 10), (50, 10), (10, 30) give centre
                // (30, 20) and half axes 20 and 10. The linear kind takes its axis in millimetres
                // directly.
                shading = FPDF->BuildRadialGradient({0.5f, 0.5f}, 0.5f, &fill->Gradient.Points);
            } else {
                shading = FPDF->BuildLinearGradient(g.OriginPt, g.WidthVec, &fill->Gradient.Points);
            }
        } else {
            FPOut->SetFillCol(fill->Color);
            filled = true;
        }
    }
    const TStrokeBrush* stroke = s.FStroke.get();
    if (stroke) {
        FPOut->SetStrokeCol(stroke->Color);
        FPOut->SetLineWidth(stroke->Thickness);
        std::vector<float> dash;
        if (stroke->Dash == TStrokeDash::Custom && stroke->CustomDash.size() > 1)
            for (float d : stroke->CustomDash)
                dash.push_back(d * stroke->Thickness);
        // Sent even when empty, since the previous shape's dash would otherwise stay in force.
        // Entries {4, 2} at thickness 0.5 are written as 2 and 1.
        FPOut->SetDash(dash);
    }
    if (!filled && !isGradient && !stroke)
        return;
    if (isGradient) {
        if (!shading.isEmpty()) {
            // A shading fills the whole current clip, so the path serves as the clip. Restoring
            // drops that clip and the radial matrix before the outline is drawn.
            FPOut->GSave();
            AddPathToPdfCanvas(path, FPOut);
            FPOut->DoClip(s.FWindingFill);
            if (radial) {
                const TPosVector& g = s.FGradPva;
                FPOut->ConcatToCTM(g.WidthVec.X - g.OriginPt.X, g.WidthVec.Y - g.OriginPt.Y,
                                   g.HeightVec.X - g.OriginPt.X, g.HeightVec.Y - g.OriginPt.Y, g.OriginPt.X,
                                   g.OriginPt.Y);
            }
            FPOut->ExecuteShading(shading);
            FPOut->GRestore();
        }
        if (stroke) {
            // Clipping used up the path, so the stroke needs it again.
            AddPathToPdfCanvas(path, FPOut);
            FPOut->ClosePathStroke();
        }
        return;
    }
    AddPathToPdfCanvas(path, FPOut);
    if (filled && stroke)
        FPOut->DoFillStroke(s.FWindingFill);
    else if (filled)
        FPOut->DoFill(s.FWindingFill);
    else
        FPOut->Stroke();
}
