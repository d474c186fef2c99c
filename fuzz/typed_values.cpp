// Values typed into the number fields (lengths, positions, angles, point sizes) in every unit, and
// their display text typed back.
#include "FuzzSupport.h"
#include "foundation/units/GlobalUnits.h"
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 512)
        return 0;
    // Made once and kept for the life of the process; the three settings below are set again on
    // each run from the first byte.
    static TWorkSpace* ws = new TWorkSpace();
    // The remainder keeps the cast within 0 to utCustom. The same byte supplies the two switches:
    // 0x10 turns on fractions only, 0x30 both.
    ws->SetUnitType(TUnitType(data[0] % (utCustom + 1)));
    ws->SetDisplayFractions(data[0] & 0x10);
    ws->SetIgnorePointSizes(data[0] & 0x20);
    const QString text = fuzz::Utf8(data + 1, size - 1);
    double v = 0;
    if (ws->StrToMM(text, v))
        fuzz::Check(std::isfinite(v), "length not finite");
    if (ws->StrToJobLength(text, v)) {
        fuzz::Check(std::isfinite(v), "job length not finite");
        // The display text is typed back, but neither the result nor the value is compared with v.
        double back = 0;
        (void)ws->StrToJobLength(ws->JobToEditableText(v, true), back);
        (void)ws->LenToStr(v, udoUnits);
    }
    if (ws->StrToJobPosX(text, v))
        (void)ws->PosXtoStr(v, udoUnits | udoEditable);
    if (ws->StrToJobPosY(text, v))
        (void)ws->PosYtoStr(v, udoUnits);
    if (ws->StrToAngle(text, v))
        (void)ws->AngleToStr(v, udoUnits);
    if (ws->StrToPointSize(text, v))
        (void)ws->PointSizeToStr(v, udoUnits);
    (void)ws->StrToJobUnits(text, v);
    return 0;
}
