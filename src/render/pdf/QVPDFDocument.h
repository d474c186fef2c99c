#pragma once
// A one-page PDF 1.5 document: information dictionary, catalog, page tree, page, resources and
// content stream, with registered images and the shadings built while the content is written.
#include "render/pdf/QVPDFCanvas.h"
#include "render/pdf/QVPDFEngine.h"
#include "render/pdf/QVPDFShadingUtils.h"
#include <QByteArray>
#include <memory>
#include <vector>

class QImage;
class TStream;

struct TImgRef {
    const QImage* RefBM = nullptr; // not owned
    QByteArray NameID;
    int32_t ObjID = 0;
    bool Saved = false;
};

struct TPDFDocStrucObjID {
    int32_t InfoID = 0;
    int32_t RootID = 0;
    int32_t PagesID = 0;
    int32_t PageID = 0;
    int32_t ResourcesID = 0;
    int32_t ContentID = 0;
};

class TPDFDocQV {
public:
    // Takes the object numbers 1 to 6 for the skeleton.
    TPDFDocQV();
    ~TPDFDocQV();
    TPDFDocQV(const TPDFDocQV&) = delete;
    TPDFDocQV& operator=(const TPDFDocQV&) = delete;

    // The media box size, in the unit the caller uses (points for the metafile writer).
    void SetPageSize(float AWidthMM, float AHeightMM);
    // Writes the header and objects 1 to 4.
    void BeginDocSaving(TStream* AStream);
    // Null for a null bitmap or an empty name; otherwise the image takes the next object number and
    // is listed in the resources and written by EndSaving.
    TImgRef* RegisterImgRef(const QImage* ABitmap, const QByteArray& ANameID);
    // Registers and writes the image at once.
    TImgRef* StoreImgRef(const QImage* ABitmap, const QByteArray& ANameID);
    QByteArray BuildLinearGradient(const TPointF& Pt1, const TPointF& Pt2, const TGradientPoints* GPoints);
    QByteArray BuildRadialGradient(const TPointF& cPt, float Rad, const TGradientPoints* GPoints);
    // Writes the resources, the images, the content stream, the cross-reference table and trailer.
    void EndSaving();
    // Diagnostic: the skeleton with a fixed page and content (a red ellipse, and the registered
    // image "Img1" when there is one) written to AStream.
    void TestSaveDoc(TStream* AStream);

    TPdfCanvas* Canvas() const { return FCanvas.get(); }
    TPdfEngineQV* Engine() const { return FEngine.get(); }
    const TPDFDocStrucObjID& DocIds() const { return FDocIds; }
    float PageWidth() const { return FPageWidthMM; }
    float PageHeight() const { return FPageHeightMM; }

private:
    void WriteImage(TImgRef& ref);
    void WriteSkeleton(const QByteArray& mediaBox);
    void WriteTail(const QByteArray& content);
    void WriteXObjects();

    std::vector<std::unique_ptr<TImgRef>> FImageRefs;
    std::unique_ptr<TPdfEngineQV> FEngine;
    float FPageHeightMM = 210;
    float FPageWidthMM = 297;
    TPDFDocStrucObjID FDocIds;
    std::unique_ptr<TPdfCanvas> FCanvas;
    std::unique_ptr<TPdfGradientMaker> FGradMaker;
};
