// Warp chains, single warps and warp meshes read from untrusted bytes, then used.
#include "document/warp/WarpChain.h"
#include "document/warp/WarpMesh.h"
#include "platform/Stream.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        // Each block opens its own stream over the same bytes, so what one loader consumes does
        // not shift the start of the next.
        TMemoryStream ms(bytes);
        auto st = MakeRef<TWarpStack>();
        // No result is tested here, so the calls below run on whatever the load left in the stack,
        // be it complete, partial or empty.
        st->LoadFromStream(&ms);
        st->CompoundWarpForCurves({10, 20}, true);
        for (int32_t i = 0; i < st->Count(); ++i) {
            TWarpShape* w = st->GetWarp(i);
            w->PureWarpFunc(50, 150);
            w->JobBounds();
        }
        auto trigs = st->BuildRawTrigMeshForImg(16, 16, false, IdentityPosVector, true, 4);
        TWarpStack::CalcTrigBounds(trigs.get());
        st->SaveToStream();
    }
    {
        TMemoryStream ms(bytes);
        // Unlike the stack, a single warp or mesh comes from a factory call that may yield
        // nothing, and is used only if there is one.
        if (auto w = TWarpShape::LoadWarpFromStream(&ms)) {
            w->RebuildGeo();
            w->SaveToStream();
        }
    }
    {
        TMemoryStream ms(bytes);
        if (auto m = TWarpMesh::LoadMeshFromStream(&ms)) {
            m->RecalcDestSize();
            TMemoryStream out;
            m->SaveToStream(&out);
        }
    }
    return 0;
}
