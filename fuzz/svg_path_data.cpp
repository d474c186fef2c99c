// SVG path data ("d" attributes) from untrusted bytes, parsed and written out.
#include "text/SvgPath.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TSvgPath p;
    p.Parse(bytes);
    auto pd = p.BuildPathData();
    for (int i = 0; i < p.Count(); ++i) {
        TSvgSubPath* sp = p.GetPath(i);
        for (int k = 0; k < sp->Count(); ++k)
            sp->GetSeg(k)->GetLastCtrlPt();
    }
    return 0;
}
