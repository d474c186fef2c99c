#pragma once
// A graphics metafile as an SVG 1.1 document in millimetres: shapes as styled paths, each shared
// picture once as a base64 PNG definition placed by use elements, named groups as g elements.
#include <memory>

class TGMFMetafile;
class TGMFImageObj;
class TSVGDocQV;
class TStream;

class TGMFWriterSVG {
public:
    explicit TGMFWriterSVG(TGMFMetafile* AGMF);
    ~TGMFWriterSVG();
    // Writes the whole document; false for a null stream or metafile. Every write starts from a new
    // document (definitions and ids of an earlier write are not carried over).
    bool WriteToStream(TStream* AStream);
    // The document writer of the last write (null before the first).
    TSVGDocQV* SVG() const { return FSVG.get(); }

private:
    void WriteImage(const TGMFImageObj& img);

    TGMFMetafile* FGMF;
    std::unique_ptr<TSVGDocQV> FSVG;
};
