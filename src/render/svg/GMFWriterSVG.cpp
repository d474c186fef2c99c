/*
 * Replays a metafile's records in order into a new SVG document. Pictures are stored first and
 * their ids kept in the shared pictures, so that image records can later refer to them by id.
 * Shapes, images and groups are then added one by one, and EndSaving completes the document.
 */
#include "render/svg/GMFWriterSVG.h"
#include "render/gmf/GMFClass.h"
#include "render/svg/QVSVDocument.h"
#include <QImage>

TGMFWriterSVG::TGMFWriterSVG(TGMFMetafile* AGMF) : FGMF(AGMF) {}

TGMFWriterSVG::~TGMFWriterSVG() = default;

bool TGMFWriterSVG::WriteToStream(TStream* AStream)
{
    if (!AStream || !FGMF)
        return false;
    FSVG = std::make_unique<TSVGDocQV>();
    FSVG->SetPageSize(FGMF->FPageSize.X, FGMF->FPageSize.Y);
    FSVG->BeginDocSaving(AStream);

    // Each shared picture becomes one image definition; the records sharing it share its id.
    const std::vector<TGMFImageObj*> images = FGMF->ExtractImages();
    if (!images.empty()) {
        // Ids stay in the shared pictures after a write. One left from an earlier run would make
        // the loop below skip a picture that this new document does not hold.
        for (const ISharedBM& sbm : FGMF->SharedImagesList().Images())
            if (sbm)
                sbm->SetNameID(QByteArray());
        for (TGMFImageObj* img : images) {
            // A filled id means that an earlier record has already stored the same picture.
            if (!img->FSBM || !img->FSBM->GetNameID().isEmpty())
                continue;
            const QString id = FSVG->StoreImage(img->Bitmap());
            img->FSBM->SetNameID(id.toLatin1());
        }
    }

    // Groups stay balanced so the document is well-formed: an end without a begin is dropped and
    // open groups are closed at the end.
    int openGroups = 0;
    for (int32_t i = 0; i < FGMF->Count(); ++i) {
        TGMFObj* r = FGMF->GetGItems(i);
        if (!r || r->Hidden)
            continue;
        // Clip records add nothing to the output; the clip path used for an image is the one held
        // by its own record.
        if (dynamic_cast<TGMFEndClipPath*>(r) || dynamic_cast<TGMFBeginClipPath*>(r))
            continue;
        if (auto* img = dynamic_cast<TGMFImageObj*>(r)) {
            WriteImage(*img);
        } else if (auto* s = dynamic_cast<TGMFShapeObj*>(r)) {
            FSVG->DrawPath(s->FShapePath.get(), s->FFillBrush.get(), s->FStroke.get(), s->FWindingFill, s->FGradPva);
        } else if (auto* g = dynamic_cast<TGMFBeginGroup*>(r)) {
            FSVG->AddCanvasLine(QStringLiteral("<g id=\"") + XmlEscape(g->GroupName) + QStringLiteral("\">"));
            ++openGroups;
        } else if (dynamic_cast<TGMFEndGroup*>(r) && openGroups > 0) {
            FSVG->AddCanvasLine(QStringLiteral("</g>"));
            --openGroups;
        }
    }
    for (; openGroups > 0; --openGroups)
        FSVG->AddCanvasLine(QStringLiteral("</g>"));
    FSVG->EndSaving();
    return true;
}

void TGMFWriterSVG::WriteImage(const TGMFImageObj& img)
{
    const QString useId = QString::fromLatin1(img.ImageRefID());
    // Without an id there is no stored definition to refer to, so the record is left out.
    if (useId.isEmpty())
        return;
    const QImage* bm = img.Bitmap();
    // The fallback of 1 keeps the three source corners distinct when there is no bitmap.
    const float w = bm ? float(bm->width()) : 1, h = bm ? float(bm->height()) : 1;
    // Pairs the bitmap's pixel corners with the record's frame: for 200 by 100 pixels these are
    // (0, 0), (200, 0) and (0, 100).
    const TPosVector frame = AffineFrom3Pts({{0, 0}, {w, 0}, {0, h}}, img.CalcPva(false));
    QString clipId;
    if (img.FClipPath)
        clipId = FSVG->StoreClipPath(img.FClipPath.get(), img.FClipWindingFill);
    FSVG->DrawImageUse(frame, useId, clipId);
}
