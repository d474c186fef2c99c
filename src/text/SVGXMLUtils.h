#pragma once
// XML pre-processing of an imported SVG text before the reader sees it: empties design programs'
// private data, moves embedded base64 raster images into an image list and turns image elements
// and image-pattern fills into rect elements carrying the image's index ("qvimageindex").
// The text is hostile: entities as the reader takes them, images decoded under a pixel limit.
#include "foundation/base/ReleaseObjClass.h"
#include "render/canvas/SVGMetafileClass.h"
#include <QByteArray>
#include <atomic>
#include <memory>
#include <vector>

class QImage;
namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

inline constexpr int64_t kSvgMaxImagePixels = 40LL * 1000 * 1000; // one embedded image
// All images of a document share the design picture budget (BodyMaxPicturePixels): a document whose
// pictures declare more is refused.
inline constexpr int64_t kSvgMaxTotalImagePixels = 128LL * 1000 * 1000;

class TSvgImageList {
public:
    // -1 for null; else wraps the bitmap (taking it over) and returns its index.
    int32_t AddImage(std::unique_ptr<QImage> bm);
    // Null for a bad index.
    ISharedMSvgBM GetImage(int32_t index) const;
    int32_t Count() const { return int32_t(FList.size()); }
    void FreeAll() { FList.clear(); }

private:
    std::vector<ISharedMSvgBM> FList;
};

class TSvgXmlObj : public TRefObj {
public:
    // Parses the text (as UTF-8); a text that is not well-formed XML leaves no document.
    explicit TSvgXmlObj(const QByteArray& text);

    bool HasDocument() const { return FDoc != nullptr; }
    TSvgImageList& SvgImages() { return FImageList; }

    void RemoveAdobeaipfs();
    // Number of images taken out of the text. Stops at the first image whose declared size would
    // take the decoded pixels past kSvgMaxTotalImagePixels (PicturesOverBudget then says so), and
    // before the next image once *cancel (see SetCancel) reads true.
    int32_t ExtractImages();
    void SetCancel(const std::atomic<bool>* cancel) { FCancel = cancel; }
    bool PicturesOverBudget() const { return FPicturesOverBudget; }
    // Pictures left in the text because their declared size is over kSvgMaxImagePixels.
    int32_t PicturesOverCap() const { return FPicturesOverCap; }
    // Pictures linked from outside the text (a file or an address), never read; each becomes a box.
    int32_t PicturesLinked() const { return FPicturesLinked; }
    void ReplacePatternImages();
    void ReplaceImageShapes();
    // The document as text; false without a document.
    bool WriteText(QByteArray& text) const;
    // Elements of defs visited so far looking for ids.
    int64_t DefsNodesWalked() const { return FDefsWalked; }

protected:
    ~TSvgXmlObj() override;

private:
    bool ExtractNodeImage(pugi::xml_node& node);
    void ReplacePatternNode(pugi::xml_node& node, pugi::xml_node& defs);
    // The first node of defs (depth first) with the id; through FDefsIds while the pattern
    // replacement runs, so that many fills naming ids do not each walk all of defs.
    pugi::xml_node FindDefsNode(const QByteArray& id, pugi::xml_node& defs) const;

    struct TDefsIds;
    std::unique_ptr<TDefsIds> FDefsIds;
    mutable int64_t FDefsWalked = 0;

    std::unique_ptr<pugi::xml_document> FDoc;
    const std::atomic<bool>* FCancel = nullptr;
    TSvgImageList FImageList;
    int64_t FDecodedPixels = 0;
    bool FPicturesOverBudget = false;
    int32_t FPicturesOverCap = 0;
    int32_t FPicturesLinked = 0;
};

// A raster image of a base64 data URI (JPEG or PNG prefix), decoded when its size is within
// maxPixels; null otherwise. isPng tells which prefix was taken; *declared (when given) gets the size
// the header states (invalid when there is no raster header).
std::unique_ptr<QImage> DecodeImageDataUri(const QByteArray& href, bool& isPng, int64_t maxPixels = kSvgMaxImagePixels,
                                           QSize* declared = nullptr);
// The style text without its "fill=" declaration.
QByteArray RemoveStyleFill(const QByteArray& style);
