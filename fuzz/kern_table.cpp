// A font's 'kern' table (fonts are outside input: installed or embedded in a design).
#include "FuzzSupport.h"
#include "foundation/ui/PlatformExtensionsFT.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto pairs = TPlatformExtensionsFT::ParseKernTable(fuzz::Bytes(data, size));
    fuzz::Check(pairs.size() <= size / 6, "more kerning pairs than the table holds");
    TVirtKPArray kpa;
    for (const TGlyphKernPair& p : pairs)
        kpa.push_back({char16_t(p.Left), char16_t(p.Right), p.Value, p.Left, p.Right});
    TPlatformExtensionsFT::SortKernPairs(kpa);
    return 0;
}
