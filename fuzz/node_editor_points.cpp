// Fuzz target: a stored curve's points (12 bytes each: x, y as little-endian floats, then the
// flag word) turned into the node editor's lists and written back. Flags in odd places must give
// fewer nodes, never a crash; the source curve must stay as it was; what the editor writes it must
// read back the same.
#include "editor/nodes/NodeEditor.h"
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

float ReadF(const uint8_t* p)
{
    uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &u, 4);
    return std::isfinite(f) ? f : 0.0f;
}

bool SamePoints(const TBezierCurve* a, const TBezierCurve* b)
{
    if (a->PtCount() != b->PtCount())
        return false;
    for (int32_t i = 0; i < a->PtCount(); ++i)
        if (a->GetPurePt(i)->Flag != b->GetPurePt(i)->Flag)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TBezierCurvePtr src = NewBezierCurve();
    src->BeginUpdate();
    for (size_t i = 0; i + 12 <= size && i < 12 * 256; i += 12) {
        const int32_t flag = int32_t(uint32_t(data[i + 8]) | uint32_t(data[i + 9]) << 8);
        src->AddPurePt({ReadF(data + i), ReadF(data + i + 4)}, flag);
    }
    src->EndUpdate();
    TBezierCurvePtr before = src->Clone();

    TNodeEditState e(src.get());
    (void)e.BuildCurveStateChange();
    if (!SamePoints(src.get(), before.get()) || !SamePoints(e.SrcCurve(), before.get()))
        std::abort(); // the source changed
    if (TBezierCurvePtr out = e.BuildCurrentBezierCurve()) {
        TNodeEditState again(out.get());
        TBezierCurvePtr out2 = again.BuildCurrentBezierCurve();
        if (!out2 || !SamePoints(out.get(), out2.get()))
            std::abort(); // written points do not read back the same
    }
    return 0;
}
