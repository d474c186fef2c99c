// Site lists for the cutting order, as a hostile job file can make them: ends and bounds anywhere
// (at infinity, not a number, turned inside out, far out of the float range a frame can place),
// copies stacked many times over, and figures nested many deep. Each ordering step is run as indexed
// and, on lists small enough, as the scan over every node it replaces; both must give the same
// order, keep every site and the fixed ends, and stay within work linear in the sites, or about
// n log n for the push over nested copies (counted, never timed).
// Input: a method byte, a kind byte (bit 0: sites from bounds, else from their two ends; bit 1: the
// copies nested rather than stacked), a repeat byte (each record stands for that many copies, at
// least one; nested, copy k is grown by k on every side), then records of four floats.
#include "FuzzSupport.h"
#include "cutting/order/SiteList.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

TSiteList Make(const std::vector<std::array<float, 4>>& records, bool bounds, bool nest, int repeat)
{
    TSiteList L;
    L.AddSite(TPointF(0, 0), TPointF(0, 0), -1);
    int32_t id = 0;
    for (const auto& r : records)
        for (int k = 0; k < repeat; ++k) {
            const float g = nest ? float(k) : 0.0f;
            if (bounds) {
                const TBounds2D b{{r[0] - g, r[1] - g}, {r[2] + g, r[3] + g}};
                L.AddSiteB(b, b, id++);
            } else {
                L.AddSite(TPointF(r[0] - g, r[1] - g), TPointF(r[2] + g, r[3] + g), id++);
            }
        }
    L.AddSite(TPointF(0, 100), TPointF(0, 100), -1);
    return L;
}

void ExpectSame(TSiteList& a, TSiteList& b)
{
    fuzz::Check(a.Nodecount() == b.Nodecount(), "a site was lost or made");
    for (int32_t i = 0; i < a.Nodecount(); ++i)
        fuzz::Check(a.GetNode(i)->ID() == b.GetNode(i)->ID() && a.GetNode(i)->Flipped() == b.GetNode(i)->Flipped(),
                    "indexed order differs from the scan");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 64 * 1024)
        return 0;
    const int method = data[0] % 4;
    const bool bounds = data[1] & 1, nest = data[1] & 2;
    const int repeat = std::max<int>(data[2], 1);
    std::vector<std::array<float, 4>> records((size - 3) / 16);
    if (records.size() * size_t(repeat) > 20000)
        return 0;
    for (size_t k = 0; k < records.size(); ++k)
        std::memcpy(records[k].data(), data + 3 + 16 * k, 16);
    TSiteList fast = Make(records, bounds, nest, repeat);
    const int32_t n = fast.Nodecount();
    const uint64_t push = TSiteList::ContainerPushSteps(), offered = TSiteList::IndexEntriesOffered();
    switch (method) {
    case 0: fast.PushOuterContainersDown(); break;
    case 1: fast.CalcPath_MinDist(); break;
    case 2: fast.CalcPath_MinB_YPages(50); break;
    default: fast.CalcPath_EngravingDiag(); break;
    }
    fuzz::Check(fast.Nodecount() == n && fast.GetNodeID(0) == -1, "the start site moved or a site was lost");
    // Stacked copies cost what as many distinct sites cost: records times copies, not their square.
    const uint64_t pairs = uint64_t(records.size() * records.size()) * 8;
    if (repeat > 1 && !nest && (method == 0 || method == 3))
        fuzz::Check(TSiteList::ContainerPushSteps() - push + TSiteList::IndexEntriesOffered() - offered <=
                        pairs + uint64_t(n) * 64,
                    "stacked copies cost work beyond the copies");
    // Nested copies cost the push about n log n, not the pairs of a nest (n^2 / 2 for one nest).
    if (repeat > 1 && nest && method == 0)
        fuzz::Check(TSiteList::ContainerPushSteps() - push <= pairs + uint64_t(16 * n * (std::log2(n) + 1)),
                    "nested copies cost the push work beyond n log n");
    if (n <= 3000) {
        TSiteList ref = Make(records, bounds, nest, repeat);
        switch (method) {
        case 0: ref.PushOuterContainersDownScan(); break;
        case 1: ref.CalcPath_MinDistScan(); break;
        case 2: ref.CalcPath_MinB_YPagesScan(50); break;
        default: ref.CalcPath_EngravingDiagScan(); break;
        }
        ExpectSame(fast, ref);
    }
    return 0;
}
