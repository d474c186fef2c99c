#pragma once
// A graphics metafile as a one-page PDF 1.5 file: the page in points, content drawn in millimetres
// under one y-flipping page matrix.
#include <memory>

class TGMFMetafile;
class TGMFClipObj;
class TGMFImageObj;
class TGMFShapeObj;
class TPDFDocQV;
class TPdfCanvas;
class TStream;

class TGMFWriterPDF {
public:
    explicit TGMFWriterPDF(TGMFMetafile* AGMF);
    ~TGMFWriterPDF();
    // False, nothing written, for a null stream or metafile. Each write makes a new document.
    bool WriteToStream(TStream* AStream);

private:
    void WriteContent();
    void WriteClip(const TGMFClipObj& c);
    void WriteImage(const TGMFImageObj& img);
    void WriteShape(const TGMFShapeObj& s);

    TStream* FDstStream = nullptr;
    TGMFMetafile* FGMF;
    std::unique_ptr<TPDFDocQV> FPDF;
    TPdfCanvas* FPOut = nullptr;
};
