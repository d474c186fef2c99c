#pragma once
// An ordered chain of warps (index 0 applied first) with its own stream: magic, count, version,
// then per warp its id, length and the warp's own stream. The stream is outside input.
#include "document/WarpShape.h"

class TWarpStack : public TRefObj {
public:
    TWarpStack() = default;

    int32_t Count() const { return FWarpList.Count(); }
    // Null out of range.
    TWarpShape* GetWarp(int32_t index) const;
    // Appends the warp, taking over the caller's share (nothing for null).
    void PushWarp(TWarpShape* aWarp);
    // Removes the warp only when it is the last one.
    void PopWarp(TWarpShape* aWarp);
    // Appends every warp of AStack with a share of its own.
    void PushTo(const TWarpStack* AStack);
    // Undoes a PushTo of AStack.
    void PopFrom(const TWarpStack* AStack);
    TRefPtr<TWarpStack> Clone() const;
    // The point through every warp to warped job space; with ApplyLastJtm false the last warp
    // leaves it in its own warped pure space.
    TPointF CompoundWarpForCurves(const TPointF& AJobPt, bool ApplyLastJtm) const;
    // Null for an empty stack.
    std::unique_ptr<TMemoryStream> SaveToStream() const;
    // Appends the stored warps; false on any fault (warps read before it stay).
    bool LoadFromStream(TStream* Stream);

    static constexpr int32_t StackMagic = int32_t(0x8D53071B);

protected:
    ~TWarpStack() override = default;

private:
    TReleaseList FWarpList;
};
