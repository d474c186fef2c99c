// SVG path text ("M x,y L ... Z") as a shape's path data reads it.
#include "FuzzSupport.h"
#include "platform/PathData.h"
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    TPathData p;
    const bool ok = p.FromSvg(fuzz::Utf8(data, size));
    for (const TPathPoint& e : p.Entries())
        fuzz::Check(std::isfinite(e.Point.X) && std::isfinite(e.Point.Y), "path point not finite");
    if (ok) {
        // What was read writes back to text that reads the same.
        TPathData q;
        fuzz::Check(q.FromSvg(p.ToSvg()), "written path text does not read back");
        fuzz::Check(q.Count() == p.Count(), "path text round trip changes the entry count");
    }
    (void)p.GetBounds();
    return 0;
}
