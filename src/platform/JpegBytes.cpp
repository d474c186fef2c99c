#include "platform/JpegBytes.h"

#include <cstdint>

bool JpegRunsToItsEnd(const QByteArray& b)
{
    const auto at = [&b](qsizetype i) { return uint8_t(b[i]); };
    const qsizetype n = b.size();
    if (n < 4 || at(0) != 0xFF || at(1) != 0xD8)
        return false;
    qsizetype i = 2;
    while (true) {
        while (i < n && at(i) != 0xFF) // stray bytes between segments
            ++i;
        while (i < n && at(i) == 0xFF) // fill bytes
            ++i;
        if (i >= n)
            return false;
        const uint8_t m = at(i++);
        if (m == 0xD9)
            return true;
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD8))
            continue;
        if (i + 2 > n)
            return false;
        const qsizetype len = (qsizetype(at(i)) << 8) | at(i + 1);
        if (len < 2 || i + len > n)
            return false;
        i += len;
        if (m != 0xDA)
            continue;
        // Entropy-coded data: 0xFF is followed by a stuffed 0 or a restart marker until the next marker.
        while (i + 1 < n && !(at(i) == 0xFF && at(i + 1) != 0 && !(at(i + 1) >= 0xD0 && at(i + 1) <= 0xD7)))
            ++i;
        if (i + 1 >= n)
            return false;
    }
}
