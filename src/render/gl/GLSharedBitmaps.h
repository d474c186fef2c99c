#pragma once
// The process-wide registry of view bitmaps by integer id.
#include "foundation/hub/LookupList.h"
#include "render/gl/GLGraphics.h"

class TSharedGLBitmapList {
public:
    // The one registry of the process.
    static TSharedGLBitmapList& Instance();

    // Replaces any entry under BitmapID; nullptr only removes it.
    void RegisterBitmap(int32_t BitmapID, ISharedGLBMRef SBM);
    // The entry (nullptr when absent), removed.
    ISharedGLBMRef UnregisterBitmap(int32_t BitmapID);
    ISharedGLBMRef Find(int32_t BitmapID) const;
    int32_t GetNextID() { return FNextID++; }
    void ClearAll() { FLookup.Clear(); }
    // Empty registry and first id 1 again (tests).
    void Reset();

private:
    TLookupInterfaceList<ISharedGLBM> FLookup;
    int32_t FNextID = 1;
};
