// Small random curves (lines and quadratics, crossing, overlapping, degenerate, far out) through
// every weld and offset front end.
#include "FuzzSupport.h"
#include "GeoFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 2048)
        return 0;
    FuzzedDataProvider in(data, size);
    const int op = in.ConsumeIntegral<uint8_t>();
    const float offsets[] = {0.5f, -0.5f, 2.0f, -3.0f, 0.01f, 25.0f, -0.2f, 1.0f};
    const float offset = offsets[in.ConsumeIntegral<uint8_t>() % 8];
    auto g = fuzz::Curve(in);
    std::unique_ptr<TGeoCurve> other;
    if (in.remaining_bytes() > 8)
        other = fuzz::Curve(in);
    const TCurvePtArray before = g->Nodes();
    fuzz::WeldOrOffset(op, g.get(), other.get(), offset);
    fuzz::Check(g->Nodes().size() == before.size(), "an operation changed its source curve");
    return 0;
}
