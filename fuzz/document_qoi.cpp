// Fuzz target: the QOI picture decoder of the design-document body.
#include "document/files/QoiCodec.h"
#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QImage img = QoiDecode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!img.isNull())
        QoiEncode(img);
    return 0;
}
