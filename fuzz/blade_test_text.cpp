// The blade calibration pattern as the cutter tests read it (commands mirrored against the frame
// size) and the typed result code.
#include "FuzzSupport.h"
#include "shell/cutter/CutterTestText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const QByteArray text = fuzz::Bytes(data, size);
    const QByteArray out = FlipBladeTestText(text);
    // Mirroring rewrites numbers only: every command keeps its end mark.
    for (const char mark : {' ', '!', ';'})
        fuzz::Check(out.count(mark) == text.count(mark), "a command lost or gained its end mark");
    fuzz::Check(FlipBladeTestText(out).count(',') == text.count(','), "commas changed");
    if (size <= 64) {
        for (const bool large : {false, true}) {
            const float o = BladeTestResultToOffset(fuzz::Utf8(data, size), large);
            fuzz::Check(o == 0 || (o >= (large ? 0.6f : 0.2f) && o <= (large ? 0.975f : 0.575f)),
                        "blade offset outside the pattern's range");
        }
    }
    return 0;
}
