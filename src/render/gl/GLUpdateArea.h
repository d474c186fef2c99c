#pragma once
// Pending repaint areas of the drawing view: disjoint integer rectangles (exclusive right and
// bottom edges) clipped to the view, merged with neighbours where they line up, handed out one at
// a time.
#include "platform/Types.h"
#include <memory>
#include <vector>

class TUpdateArea {
public:
    TUpdateArea(const TRect& aRect, int32_t aID) : FArea(aRect), FID(aID) {}
    const TRect& Area() const { return FArea; }
    // Positive: an ordinary area; negative: an area handed out after all ordinary ones.
    int32_t ID() const { return FID; }

private:
    friend class TUpdateList;
    TRect FArea;
    int32_t FID;
};

class TUpdateList {
public:
    TUpdateList() = default;

    void SetSize(int32_t NewWidth, int32_t NewHeight, bool UpdateAreas);
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    int Pending() const { return int(FPendinglist.size()); }
    const std::vector<std::unique_ptr<TUpdateArea>>& pendinglist() const { return FPendinglist; }

    // Adds a rectangle to repaint; with DoLast it is handed out after the ordinary areas.
    void AddArea(const TRect& aRect, bool DoLast);
    // Cuts aRect out of every pending area.
    void RemoveArea(const TRect& aRect);
    void RemoveAll();
    void InvalidateAll();
    // Covers the view with square tiles (handed out last); a size of 0 or less does nothing.
    void InvalidateAllTiles(int32_t Tilesize);
    // The area with the greatest id, removed (the caller owns it); nullptr when none is pending.
    std::unique_ptr<TUpdateArea> GetPendingArea();
    // The area GetPendingArea would hand out, left in place.
    TUpdateArea* PeekArea() const;
    // Moves the pending areas with the view content; with AddVoid the uncovered strips are added.
    void Translate(int32_t Dx, int32_t Dy, bool AddVoid);

private:
    int BestIndex() const;

    std::vector<std::unique_ptr<TUpdateArea>> FPendinglist;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FNextID = 1;
};
