// Fuzz target: the check that a JPEG file's markers run whole to its end-of-image marker. It must
// not read past the bytes, and bytes after a whole file do not change its answer.
#include "platform/JpegBytes.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray b(reinterpret_cast<const char*>(data), qsizetype(size));
    if (JpegRunsToItsEnd(b) && !JpegRunsToItsEnd(b + QByteArray("\xFF\x00 trailing", 11)))
        std::abort(); // what follows the end-of-image marker is never read
    return 0;
}
