// Typed expressions with units ("1 1/2 in + 3 mm", "(2+3)*4cm") as the number fields parse them.
#include "FuzzSupport.h"
#include "foundation/text/NumParser.h"
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 512)
        return 0;
    TNumParser p;
    p.SetUseSizeUnits(data[0] & 1);
    if (data[0] & 2)
        p.SetCustomUnits({{QStringLiteral("pt"), 25.4 / 72}});
    const QString text = fuzz::Utf8(data + 1, size - 1);
    if (p.ParseString(text, (data[0] & 4) ? 25.4 : 1.0))
        fuzz::Check(std::isfinite(p.Value()), "parsed value not finite");
    return 0;
}
