// A ".cut" job file (job info, tool colours, mark and cut shapes as path text) read and sent
// through the whole cut pipeline: flattening, blade offset, ordering and the cutter commands.
#include "FuzzSupport.h"
#include "cutting/CutGeoClass.h"
#include "cutting/KestoCutMaker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    QStringList lines = fuzz::Utf8(data, size).split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    TCutfileGeoRef geo = TCutfileGeo::ReadFromSL(&lines);
    if (!geo)
        return 0;
    (void)geo->FullBounds();
    QStringList written;
    geo->WriteToSL(&written);
    // A shape of a single point is read but not written (nothing to cut): only a job with a real
    // shape must read back.
    bool drawable = false;
    for (const auto& c : geo->ContourList())
        drawable = drawable || (c->Path() && c->Path()->Count() > 1);
    if (drawable)
        fuzz::Check(bool(TCutfileGeo::ReadFromSL(&written)), "written cut job does not read back");
    TKestoCutMaker m;
    m.SetBladeOffsetMM(size % 2 ? 0.25f : 0.0f);
    m.SetOverCut(size % 3 ? 0.5f : 0.0f);
    m.SetCuttingOrder(int32_t(size % 5));
    (void)m.BuildPltFile(geo.Get());
    return 0;
}
