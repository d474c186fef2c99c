// SVG text from untrusted bytes all the way to document shapes: the metafile tree converted with
// and without layer colours and native fills, kept and given up, and the design-library road.
#include "render/canvas/SVGMetafileClass.h"
#include "render/canvas/SharedBitmapClass.h"
#include "text/SVGMetafileClassHelper.h"
#include "text/SvgShapeConverter.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (TRefPtr<TMSvgObj> tree = LoadSvgMetafile(bytes, GetSvgStreamDpi(bytes), true)) {
        for (bool layers : {false, true})
            for (bool native : {false, true})
                (void)ConvertSvgTree(tree.Get(), layers, native);
        // Given up, the tree goes part by part as it converts.
        (void)ConvertSvgTree(std::move(tree), true, true);
    }
    (void)ImportSvgShapes(bytes, 90, true);
    SharedImages().Clear();
    return 0;
}
