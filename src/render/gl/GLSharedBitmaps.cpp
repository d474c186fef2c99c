/*
 * Holds the shared bitmaps under their integer ids in a single list that is created when Instance
 * is first called.
 */
#include "render/gl/GLSharedBitmaps.h"

TSharedGLBitmapList& TSharedGLBitmapList::Instance()
{
    static TSharedGLBitmapList list;
    return list;
}

void TSharedGLBitmapList::RegisterBitmap(int32_t BitmapID, ISharedGLBMRef SBM)
{
    FLookup.Remove(BitmapID);
    if (SBM)
        FLookup.Add(BitmapID, std::move(SBM));
}

ISharedGLBMRef TSharedGLBitmapList::UnregisterBitmap(int32_t BitmapID)
{
    // Must be fetched before the removal, as the id finds nothing afterwards.
    ISharedGLBMRef item = FLookup.Find(BitmapID);
    FLookup.Remove(BitmapID);
    return item;
}

ISharedGLBMRef TSharedGLBitmapList::Find(int32_t BitmapID) const { return FLookup.Find(BitmapID); }

void TSharedGLBitmapList::Reset()
{
    FLookup.Clear();
    FNextID = 1;
}
