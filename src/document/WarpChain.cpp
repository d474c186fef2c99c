/*
 * Keeps warps in a fixed order, sends points through them and stores them as a counted stream. The
 * list holds one share of each warp, so pushing hands a share over and popping gives it back.
 * PushTo and PopFrom form a pair that extends a stack for a while and restores it, while cloning
 * and loading append through the same PushWarp.
 */
#include "document/WarpChain.h"

#include "platform/Stream.h"

TWarpShape* TWarpStack::GetWarp(int32_t index) const
{
    if (index < 0 || index >= FWarpList.Count())
        return nullptr;
    return FWarpList.ItemAs<TWarpShape>(index);
}

void TWarpStack::PushWarp(TWarpShape* aWarp)
{
    if (aWarp)
        FWarpList.Add(aWarp);
}

void TWarpStack::PopWarp(TWarpShape* aWarp)
{
    const int32_t n = FWarpList.Count();
    if (!aWarp || n == 0 || FWarpList.Items(n - 1) != aWarp)
        return;
    FWarpList.Extract(n - 1)->Release();
}

void TWarpStack::PushTo(const TWarpStack* AStack)
{
    if (!AStack)
        return;
    for (int32_t i = 0; i < AStack->Count(); ++i)
        PushWarp(TRefObj::Borrow(AStack->GetWarp(i)));
}

void TWarpStack::PopFrom(const TWarpStack* AStack)
{
    if (!AStack)
        return;
    // Runs backwards because PopWarp takes off nothing but the last entry: after A, B were pushed,
    // B must go before A can.
    for (int32_t i = AStack->Count() - 1; i >= 0; --i)
        PopWarp(AStack->GetWarp(i));
}

TRefPtr<TWarpStack> TWarpStack::Clone() const
{
    auto copy = MakeRef<TWarpStack>();
    for (int32_t i = 0; i < Count(); ++i)
        if (TWarpShape* w = GetWarp(i))
            copy->PushWarp(w->Clone().Detach());
    return copy;
}

TPointF TWarpStack::CompoundWarpForCurves(const TPointF& AJobPt, bool ApplyLastJtm) const
{
    TPointF p = AJobPt;
    const int32_t n = Count();
    for (int32_t i = 0; i < n; ++i) {
        const TWarpShape* w = GetWarp(i);
        if (!w)
            continue;
        // Each following warp expects job space, so only the last may stop short of it. With three
        // warps and ApplyLastJtm false, 0 and 1 use the Dest function and 2 does not. An empty
        // stack returns the point unchanged.
        p = (i < n - 1 || ApplyLastJtm) ? w->JobWarpDestPtFunc(p) : w->JobWarpPtFunc(p);
    }
    return p;
}

std::unique_ptr<TMemoryStream> TWarpStack::SaveToStream() const
{
    if (Count() == 0)
        return nullptr;
    auto ms = std::make_unique<TMemoryStream>();
    ms->WriteI32(StackMagic);
    ms->WriteI32(Count());
    ms->WriteI32(1);
    for (int32_t i = 0; i < Count(); ++i) {
        const TWarpShape* w = GetWarp(i);
        auto body = w->SaveToStream();
        const QByteArray bytes = body ? body->Data() : QByteArray();
        ms->WriteI32(w->WarpID());
        ms->WriteI32(int32_t(bytes.size()));
        ms->WriteBytes(bytes);
    }
    return ms;
}

bool TWarpStack::LoadFromStream(TStream* Stream)
{
    // Twelve bytes are the three 32-bit header values.
    if (!Stream || Stream->Remaining() < 12)
        return false;
    const int32_t magic = Stream->ReadI32();
    const int32_t count = Stream->ReadI32();
    const int32_t version = Stream->ReadI32();
    if (magic != StackMagic || count < 1 || count > 99 || version < 1)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        if (Stream->Remaining() < 8)
            return false;
        const int32_t id = Stream->ReadI32();
        const int32_t len = Stream->ReadI32();
        TWarpShapeClass cls = nullptr;
        if (!WarpShapeRegistry().GetRegisteredWarpClass(id, cls))
            return false;
        // The length is checked against what is there before anything is copied.
        if (len < 0 || len > Stream->Remaining())
            return false;
        // The warp reads from a stream of exactly len bytes, so one that reads less cannot shift
        // the start of the next entry.
        TMemoryStream entry(Stream->ReadBytes(len));
        auto warp = TWarpShape::LoadWarpFromStream(&entry);
        if (!warp)
            return false;
        PushWarp(warp.Detach());
    }
    return true;
}
