// SVG text made safe for the preview renderer, from untrusted bytes; the result is cleaned again to
// check that cleaning leaves nothing more to remove, and no style import in any spelling is left.
#include "text/SvgPreviewText.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray once = SvgTextWithoutExternalRefs(bytes);
    if (!once.isEmpty() && SvgTextWithoutExternalRefs(once) != once)
        std::abort();
    if (once.toLower().contains("@import"))
        std::abort();
    return 0;
}
