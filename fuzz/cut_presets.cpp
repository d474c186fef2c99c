// Cut presets (16 comma-separated fields) and the tool-colour lines of a cut job that carry them.
#include "FuzzSupport.h"
#include "cutting/CutGeoClass.h"
#include "cutting/CutPresetClass.h"
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString text = fuzz::Utf8(data, size);
    TPresetData p;
    if (p.Decode(text)) {
        for (float v : {p.BladeComp, p.OverCutVal, p.FoldLineGap, p.DashLength, p.DashGap})
            fuzz::Check(std::isfinite(v), "preset value not finite");
        // ReEncode has to come before the second decode, which reads its text from PresetValue.
        p.ReEncode();
        TPresetData q;
        fuzz::Check(q.Decode(p.PresetValue), "re-encoded preset does not decode");
        (void)q.GetCustomDesc();
        (void)p.Clone();
    }
    // The same text is tried as a tool-colour line whether or not it decoded as a preset, so one
    // input can exercise both readers.
    if (auto tc = TContourToolColor::LoadFromString(text))
        (void)tc->WriteToString();
    return 0;
}
