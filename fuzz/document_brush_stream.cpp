// Fuzz target: the component stream of a brush as stored in a design-document body.
#include "document/files/BrushStream.h"
#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray b(reinterpret_cast<const char*>(data), qsizetype(size));
    if (auto fill = FillBrushFromComponentStream(b))
        FillBrushToComponentStream(*fill, fill->DefaultKind);
    if (auto stroke = StrokeBrushFromComponentStream(b))
        StrokeBrushToComponentStream(*stroke, stroke->DefaultKind);
    return 0;
}
