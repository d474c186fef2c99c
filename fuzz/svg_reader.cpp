// SVG text read from untrusted bytes: the reader, the pre-processing and the metafile tree,
// then the tree drawn once (flat colours are rendered while it is built).
#include "text/SVGMetafileClassHelper.h"
#include "text/SVGXMLUtils.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        TSvgReader reader;
        if (reader.LoadFromBuffer(bytes) && reader.RootElement())
            reader.GetViewbox(800, 600);
    }
    {
        TRefPtr<TSvgXmlObj> xml = TRefPtr<TSvgXmlObj>::Adopt(new TSvgXmlObj(bytes));
        xml->RemoveAdobeaipfs();
        xml->ExtractImages();
        xml->ReplacePatternImages();
        xml->ReplaceImageShapes();
        QByteArray out;
        xml->WriteText(out);
    }
    for (bool withImages : {false, true}) {
        TRefPtr<TMSvgObj> tree = LoadSvgMetafile(bytes, GetSvgStreamDpi(bytes), withImages);
        if (tree) {
            tree->ColorBounds();
            tree->HasImages();
        }
    }
    TSvgSizeReader sr(90);
    sr.LoadJobSize(bytes);
    return 0;
}
