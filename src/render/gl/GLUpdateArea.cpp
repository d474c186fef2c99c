/*
 * Tracks which rectangles of a view still have to be repainted. AddArea clips a rectangle to the
 * view, then either merges it into a pending one or cuts its pixels out of the others and appends
 * it, so the new area shares no pixels with them. GetPendingArea hands the areas out by highest
 * id, and a negative id marks work that can wait. Translate moves the pending areas along with
 * scrolled content. The size has to be set first, because a view of zero size clips everything
 * away.
 */
#include "render/gl/GLUpdateArea.h"
#include <algorithm>

namespace {

constexpr int32_t kMergeSearch = 51;     // newest areas looked at for a merge
constexpr int32_t kMaxMergeSize = 10000; // wider or higher rectangles are never merged

// Differences are taken in 64 bits so that extreme coordinates cannot overflow. Inverted
// rectangles count as empty.
bool HasPixels(const TRect& r) { return int64_t(r.Right) - r.Left >= 1 && int64_t(r.Bottom) - r.Top >= 1; }

bool Contains(const TRect& outer, const TRect& inner)
{
    return outer.Left <= inner.Left && outer.Top <= inner.Top && outer.Right >= inner.Right &&
           outer.Bottom >= inner.Bottom;
}

bool TouchOrOverlap(const TRect& a, const TRect& b)
{
    return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

// Rectangles that do not meet give an inverted result, so callers check it with HasPixels.
TRect Intersection(const TRect& a, const TRect& b)
{
    return TRect(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom));
}

// Grows A by C when they line up edge to edge, or takes C when C holds A.
bool Absorb(TRect& a, const TRect& c)
{
    // A merge never adds pixels that neither rectangle had: (0,0,10,10) and (0,10,10,25) become
    // (0,0,10,25), while a partial overlap is refused.
    if (a.Left == c.Left && a.Right == c.Right) {
        if (a.Bottom == c.Top) {
            a.Bottom = c.Bottom;
            return true;
        }
        if (a.Top == c.Bottom) {
            a.Top = c.Top;
            return true;
        }
    }
    if (a.Top == c.Top && a.Bottom == c.Bottom) {
        if (a.Right == c.Left) {
            a.Right = c.Right;
            return true;
        }
        if (a.Left == c.Right) {
            a.Left = c.Left;
            return true;
        }
    }
    if (Contains(c, a)) {
        a = c;
        return true;
    }
    return false;
}

} // namespace

void TUpdateList::SetSize(int32_t NewWidth, int32_t NewHeight, bool UpdateAreas)
{
    const bool changed = NewWidth != FWidth || NewHeight != FHeight;
    FWidth = NewWidth;
    FHeight = NewHeight;
    // Without UpdateAreas the pending rectangles keep their old extents, even where they now lie
    // outside the view.
    if (changed && UpdateAreas)
        InvalidateAll();
}

void TUpdateList::AddArea(const TRect& aRect, bool DoLast)
{
    if (!HasPixels(aRect))
        return;
    const TRect c = Intersection(aRect, TRect(0, 0, FWidth, FHeight));
    if (!HasPixels(c))
        return;
    // A rectangle already covered by one pending area adds nothing, and that area keeps its place
    // in the order.
    for (const auto& a : FPendinglist)
        if (Contains(a->FArea, c))
            return;

    if (c.Width() <= kMaxMergeSize && c.Height() <= kMaxMergeSize) {
        const int count = int(FPendinglist.size());
        // Newest first: with 60 areas pending, indexes 59 down to 9 are tried.
        for (int i = count - 1; i >= std::max(0, count - kMergeSearch); --i) {
            TRect grown = FPendinglist[size_t(i)]->FArea;
            if (!Absorb(grown, c))
                continue;
            // Taken out of the list first, or RemoveArea would cut up the very area being grown.
            // It keeps its id, so DoLast has no effect on a merge.
            std::unique_ptr<TUpdateArea> area = std::move(FPendinglist[size_t(i)]);
            FPendinglist.erase(FPendinglist.begin() + i);
            RemoveArea(grown);
            area->FArea = grown;
            FPendinglist.push_back(std::move(area));
            return;
        }
    }

    RemoveArea(c);
    FPendinglist.push_back(std::make_unique<TUpdateArea>(c, DoLast ? -FNextID : FNextID));
    ++FNextID;
}

void TUpdateList::RemoveArea(const TRect& r)
{
    std::vector<std::unique_ptr<TUpdateArea>> kept;
    kept.reserve(FPendinglist.size() + 4);
    for (auto& a : FPendinglist) {
        const TRect& A = a->FArea;
        // Needed for correctness, not just speed: the top piece reaches down to r.Top, so for an r
        // lying further below it would extend past A.
        if (!TouchOrOverlap(A, r)) {
            kept.push_back(std::move(a));
            continue;
        }
        // Full-width strips above and below, then the parts left and right between them. Cutting
        // (40,40,60,60) from (0,0,100,100) leaves (0,0,100,40), (0,60,100,100), (0,40,40,60) and
        // (60,40,100,60).
        const TRect pieces[4] = {
            TRect(A.Left, A.Top, A.Right, r.Top),
            TRect(A.Left, r.Bottom, A.Right, A.Bottom),
            TRect(A.Left, std::max(A.Top, r.Top), r.Left, std::min(A.Bottom, r.Bottom)),
            TRect(r.Right, std::max(A.Top, r.Top), A.Right, std::min(A.Bottom, r.Bottom)),
        };
        for (const auto& p : pieces)
            if (HasPixels(p))
                kept.push_back(std::make_unique<TUpdateArea>(p, a->FID));
    }
    FPendinglist = std::move(kept);
}

void TUpdateList::RemoveAll() { FPendinglist.clear(); }

void TUpdateList::InvalidateAll()
{
    RemoveAll();
    AddArea(TRect(0, 0, FWidth, FHeight), false);
}

void TUpdateList::InvalidateAllTiles(int32_t Tilesize)
{
    if (Tilesize <= 0)
        return;
    RemoveAll();
    // The 64-bit counters keep the additions from overflowing. When the size is an exact multiple
    // of Tilesize the last step is empty, and AddArea drops it.
    for (int64_t y = 0; y <= FHeight; y += Tilesize)
        for (int64_t x = 0; x <= FWidth; x += Tilesize) {
            const int64_t r = std::min<int64_t>(x + Tilesize, FWidth), b = std::min<int64_t>(y + Tilesize, FHeight);
            AddArea(TRect(int32_t(x), int32_t(y), int32_t(r), int32_t(b)), true);
        }
}

// Highest id wins: of 5, 7 and -6 the order is 7, 5, -6. Normal areas thus go newest first, and
// postponed ones oldest first. Pieces of one area share an id, and the first in the list is taken.
int TUpdateList::BestIndex() const
{
    int best = -1;
    for (int i = 0; i < int(FPendinglist.size()); ++i)
        if (best < 0 || FPendinglist[size_t(i)]->FID > FPendinglist[size_t(best)]->FID)
            best = i;
    return best;
}

// The caller becomes the owner and the area is no longer pending, so it has to be added again if
// the repaint is not done.
std::unique_ptr<TUpdateArea> TUpdateList::GetPendingArea()
{
    const int i = BestIndex();
    if (i < 0)
        return nullptr;
    std::unique_ptr<TUpdateArea> a = std::move(FPendinglist[size_t(i)]);
    FPendinglist.erase(FPendinglist.begin() + i);
    return a;
}

// The list keeps ownership; the pointer can dangle after the next change to the list.
TUpdateArea* TUpdateList::PeekArea() const
{
    const int i = BestIndex();
    return i < 0 ? nullptr : FPendinglist[size_t(i)].get();
}

void TUpdateList::Translate(int32_t Dx, int32_t Dy, bool AddVoid)
{
    if (Dx == 0 && Dy == 0)
        return;
    const TRect view(0, 0, FWidth, FHeight);
    std::vector<std::unique_ptr<TUpdateArea>> kept;
    for (auto& a : FPendinglist) {
        // In a view 100 wide moved by Dx = 10, an area from 0 to 30 is widened to start at -10 and
        // lands on 0 to 40, leaving no gap at the left edge.
        TRect r = a->FArea;
        // Areas at the edge the content leaves keep reaching it after the move.
        if (Dx > 0 && r.Left == 0)
            r.Left = -Dx;
        else if (Dx < 0 && r.Right == FWidth)
            r.Right = FWidth - Dx;
        if (Dy > 0 && r.Top == 0)
            r.Top = -Dy;
        else if (Dy < 0 && r.Bottom == FHeight)
            r.Bottom = FHeight - Dy;
        r = Intersection(TRect(r.Left + Dx, r.Top + Dy, r.Right + Dx, r.Bottom + Dy), view);
        if (!HasPixels(r))
            continue;
        a->FArea = r;
        kept.push_back(std::move(a));
    }
    FPendinglist = std::move(kept);
    if (!AddVoid)
        return;
    // Where the old view lands; the strips around it are uncovered. A 100 by 80 view moved by
    // (10,-5) gives (10,-5,110,75), so the bottom and left strips are added and AddArea drops the
    // two empty ones.
    const TRect s(Dx, Dy, FWidth + Dx, FHeight + Dy);
    AddArea(TRect(0, 0, FWidth, s.Top), false);
    AddArea(TRect(0, s.Bottom, FWidth, FHeight), false);
    AddArea(TRect(0, s.Top, s.Left, s.Bottom), false);
    AddArea(TRect(s.Right, s.Top, FWidth, s.Bottom), false);
}
