// Cutter command text (".plt": "U x,y", "D x,y", "PU", "PD", "SP") read back into contours, then
// ordered, split into bands and blade-compensated as a job's raw geometry is.
#include "FuzzSupport.h"
#include "cutting/BladeOffseter.h"
#include "cutting/SimpleContour.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 64 * 1024)
        return 0;
    const int32_t units = int32_t(int8_t(data[0]));
    TSimpleContourList L;
    if (!L.LoadFromPltFileNew(fuzz::Bytes(data + 1, size - 1), units))
        return 0;
    (void)L.Bounds();
    TBladeOffseter b;
    b.SetBladeOffset(0.25f);
    b.SetOverCut(0.5f);
    b.SetPlotterXUnitsPerMM(40);
    b.SetPlotterYUnitsPerMM(40);
    b.SetSnapToPlotterUnits(data[0] & 1);
    TPointF bladeVec(1, 0);
    for (int32_t i = 0; i < L.ContourCount(); ++i) {
        TSimpleContour* c = L.GetContour(i);
        c->RemoveDuplicatePts(0.025f);
        if (c->Count() >= 2)
            (void)b.ApplyBladeOffset(c, bladeVec);
    }
    TSimpleContourList again;
    (void)again.LoadFromPltFile(fuzz::Utf8(data + 1, size - 1).split(QLatin1Char('\n')));
    return 0;
}
