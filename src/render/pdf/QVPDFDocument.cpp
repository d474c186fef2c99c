/*
 * Writes a one-page PDF in a single forward pass: the fixed objects go out first, then shadings
 * and stored images as they are asked for, and last the resources, the remaining images, the page
 * content and the cross-reference table. Page operators gather in the canvas in memory, because
 * the content's length is written ahead of its stream. BeginDocSaving has to come before
 * StoreImgRef and the gradient calls, and EndSaving comes last. Object numbers are handed out
 * before their objects are written, which lets early objects refer to later ones.
 */
#include "render/pdf/QVPDFDocument.h"
#include "platform/Stream.h"
#include "render/pdf/QVPDFImageUtils.h"
#include <QImage>

TPDFDocQV::TPDFDocQV() : FEngine(std::make_unique<TPdfEngineQV>()), FCanvas(std::make_unique<TPdfCanvas>())
{
    // These numbers are taken before a stream is known, since the page refers to resources and
    // content that are written much later; images, shadings and functions are numbered from 7 on.
    FDocIds.InfoID = FEngine->GetUnusedObjID();
    FDocIds.RootID = FEngine->GetUnusedObjID();
    FDocIds.PagesID = FEngine->GetUnusedObjID();
    FDocIds.PageID = FEngine->GetUnusedObjID();
    FDocIds.ResourcesID = FEngine->GetUnusedObjID();
    FDocIds.ContentID = FEngine->GetUnusedObjID();
}

TPDFDocQV::~TPDFDocQV() = default;

void TPDFDocQV::SetPageSize(float AWidthMM, float AHeightMM)
{
    FPageWidthMM = AWidthMM;
    FPageHeightMM = AHeightMM;
}

void TPDFDocQV::BeginDocSaving(TStream* AStream)
{
    FEngine->BeginSaving(AStream);
    WriteSkeleton("/MediaBox [0 0 " + FormatPdfNumber(FPageWidthMM) + " " + FormatPdfNumber(FPageHeightMM) + "]");
    // Until this exists, and again once EndSaving drops it, the gradient calls return an empty
    // name. A gradient writes its objects directly to the open stream, so the maker follows
    // BeginSaving.
    FGradMaker = std::make_unique<TPdfGradientMaker>(FEngine.get());
}

void TPDFDocQV::WriteSkeleton(const QByteArray& mediaBox)
{
    TPdfEngineQV& e = *FEngine;
    e.SaveHeader();

    e.StartObj(FDocIds.InfoID, true);
    e.SaveToStream("/Producer (Brimcote PDF2 engine)");
    e.SaveToStream("/Creator (Brimcote PDF Engine 3.0)");
    e.CloseObj(true);

    e.StartObj(FDocIds.RootID, true);
    e.SaveToStream("/Type /Catalog");
    e.SaveToStream("/PageLayout /SinglePage");
    e.SaveToStream("/Pages " + PdfObjRef(FDocIds.PagesID));
    e.CloseObj(true);

    e.StartObj(FDocIds.PagesID, true);
    e.SaveToStream("/Type /Pages");
    e.SaveToStream("/Kids[" + PdfObjRef(FDocIds.PageID) + " ]");
    e.SaveToStream("/Count 1");
    e.CloseObj(true);

    e.StartObj(FDocIds.PageID, true);
    e.SaveToStream("/Type /Page");
    e.SaveToStream("/Resources " + PdfObjRef(FDocIds.ResourcesID));
    e.SaveToStream(mediaBox);
    e.SaveToStream("/Contents " + PdfObjRef(FDocIds.ContentID));
    e.SaveToStream("/StructParents 0");
    e.SaveToStream("/Parent " + PdfObjRef(FDocIds.PagesID));
    e.CloseObj(true);
}

TImgRef* TPDFDocQV::RegisterImgRef(const QImage* ABitmap, const QByteArray& ANameID)
{
    if (!ABitmap || ANameID.isEmpty())
        return nullptr;
    // Each reference has its own allocation, so the returned pointer stays valid when the vector
    // grows. Only the bitmap's address is kept: the bitmap must live until the image is written,
    // which for a merely registered one happens in WriteTail.
    auto ref = std::make_unique<TImgRef>();
    ref->RefBM = ABitmap;
    ref->NameID = ANameID;
    ref->ObjID = FEngine->GetUnusedObjID();
    FImageRefs.push_back(std::move(ref));
    return FImageRefs.back().get();
}

TImgRef* TPDFDocQV::StoreImgRef(const QImage* ABitmap, const QByteArray& ANameID)
{
    TImgRef* ref = RegisterImgRef(ABitmap, ANameID);
    if (!ref)
        return nullptr;
    // Sets Saved, so WriteTail passes over this image and its object is not written twice.
    WriteImage(*ref);
    return ref;
}

void TPDFDocQV::WriteImage(TImgRef& ref)
{
    // The object number is already handed out, so the object is always written: a picture whose
    // pixels cannot be read becomes one transparent pixel.
    const QImage* bm = ref.RefBM;
    QImage blank;
    // Tries the same conversion the packer performs, because the packer returns without writing
    // the object when it fails.
    if (!bm || bm->isNull() || bm->convertToFormat(QImage::Format_ARGB32_Premultiplied).isNull()) {
        blank = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        bm = &blank;
    }
    WriteImageObject(ref.ObjID, ref.NameID, bm, FEngine.get());
    ref.Saved = true;
}

QByteArray TPDFDocQV::BuildLinearGradient(const TPointF& Pt1, const TPointF& Pt2, const TGradientPoints* GPoints)
{
    return FGradMaker ? FGradMaker->BuildLinearGradient(Pt1, Pt2, GPoints) : QByteArray();
}

QByteArray TPDFDocQV::BuildRadialGradient(const TPointF& cPt, float Rad, const TGradientPoints* GPoints)
{
    return FGradMaker ? FGradMaker->BuildRadialGradient(cPt, Rad, GPoints) : QByteArray();
}

void TPDFDocQV::EndSaving()
{
    TPdfEngineQV& e = *FEngine;
    // The resources wait until now because the shading links grow with each gradient built while
    // the page is drawn.
    e.StartObj(FDocIds.ResourcesID, true);
    e.SaveToStream("/ProcSet [/PDF /ImageB /ImageC]");
    WriteXObjects();
    if (!e.ShadingLinks().isEmpty())
        e.SaveToStream("/Shading <<" + e.ShadingLinks() + ">>");
    e.CloseObj(true);
    WriteTail(FCanvas->Text());
    FGradMaker.reset();
}

void TPDFDocQV::WriteXObjects()
{
    if (FImageRefs.empty())
        return;
    FEngine->SaveToStream("/XObject <<");
    for (const auto& r : FImageRefs)
        FEngine->SaveToStream("/" + r->NameID + " " + PdfObjRef(r->ObjID));
    FEngine->SaveToStream(">>");
}

void TPDFDocQV::WriteTail(const QByteArray& content)
{
    TPdfEngineQV& e = *FEngine;
    for (const auto& r : FImageRefs)
        if (!r->Saved)
            WriteImage(*r);

    e.StartObj(FDocIds.ContentID, true);
    // Length counts the content bytes alone. The line end after the stream keyword and the line
    // feed before endstream lie outside it, so the content is saved without a CR LF of its own.
    e.SaveToStream("/Length " + QByteArray::number(content.size()));
    e.StartObjStream();
    e.SaveToStream(content, false);
    e.CloseStreamAndObj();

    e.SaveXREFAndTrailer(FDocIds.RootID, FDocIds.InfoID);
    e.EndSaving();
}

void TPDFDocQV::TestSaveDoc(TStream* AStream)
{
    TPdfEngineQV& e = *FEngine;
    e.BeginSaving(AStream);
    WriteSkeleton("/MediaBox [0 0 600 1000.23]");
    e.StartObj(FDocIds.ResourcesID, true);
    e.SaveToStream("/ProcSet [/PDF /Text /ImageB /ImageC /ImageI]");
    WriteXObjects();
    e.SaveToStream("/Group <</CS /DeviceRGB /S /Transparency /Type /Group >>");
    e.CloseObj(true);

    TPdfCanvas c;
    c.GSave();
    // Scales what follows by 0.6: the box from (100, 100) to (500, 400) lands at (60, 60) to (300,
    // 240).
    c.ConcatToCTM(0.6f, 0, 0, 0.6f, 0, 0);
    c.SetFillCol(0xFFFF0000);
    c.Ellipse(100, 100, 400, 300);
    c.Fill();
    c.GRestore();
    // The picture only when it is listed, so the page names no missing resource.
    for (const auto& r : FImageRefs)
        if (r->NameID == "Img1") {
            c.GSave();
            c.Add("249.65 0 0 182.24 105.39 314.72 cm");
            c.ExecuteXObject("Img1");
            c.GRestore();
            break;
        }
    WriteTail(c.Text());
}
