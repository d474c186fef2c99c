#pragma once
// Pairs of boxes that overlap within a tolerance, found by a sweep over x instead of testing every
// pair. The weld engines use it to compare only contours whose bounds meet; the test is exactly
// BoundsOverlapTol's (normalized bounds; a box with a NaN coordinate meets every box).
#include "foundation/geometry/Geometry2D.h"
#include <cstdint>
#include <utility>
#include <vector>

// A uniform grid over the boxes finite[] name (finite, not empty): cells about as fine as a
// typical box (the median of their larger sides, plus pad), at most about four per box.
struct TBoxGridFrame {
    double X0 = 0, Y0 = 0, Cell = 1;
    size_t Nx = 0, Ny = 0;
    size_t CellX(double x) const;
    size_t CellY(double y) const;
};
TBoxGridFrame BoxGridFrame(const std::vector<TBounds2D>& boxes, const std::vector<int32_t>& finite, double pad);

// Every pair (i, j), i < j, of boxes[] with BoundsOverlapTol(boxes[i], boxes[j], tol), in
// increasing order of i, then j (the order of a double loop over all pairs).
std::vector<std::pair<int32_t, int32_t>> OverlappingBoxPairs(const std::vector<TBounds2D>& boxes, float tol);

// For boxes sorted by Min.X (no NaN): calls visit(i, js) for each i with the ascending indices
// j > i that a sweep over x reaches (Min.X of j not above Max.X of i + xTol, in float as the weld
// sweeps compute it) and whose y range comes within yTol of i's. Neighbours the caller tests
// without bounds must be added by the caller. False (nothing visited) when a coordinate is NaN.
template <class Visit>
bool ForEachSweepCandidate(const std::vector<TBounds2D>& boxes, float xTol, double yTol, Visit visit);

// Implementation detail of ForEachSweepCandidate: horizontal bands of boxes, each band's entries in
// ascending index order in one flat list, asked box by box in ascending order (each band keeps a
// cursor past the boxes already asked).
class TSweepCandidates {
public:
    // False when a coordinate is NaN or the y extent is not finite. Keeps a reference to boxes,
    // which must outlive the calls to Of unchanged.
    bool Build(const std::vector<TBounds2D>& boxes, float xTol, double yTol);
    size_t Size() const { return FBoxes ? FBoxes->size() : 0; }
    // The candidates of box i, ascending; i must grow from call to call.
    void Of(size_t i, std::vector<int32_t>& js);

private:
    static constexpr uint32_t NotFirstBand = 0x80000000u;
    struct TEntry {
        TEntry() {} // left unset: every entry is written once
        TEntry(uint32_t index, float minX, float minY, float maxY) : Index(index), MinX(minX), MinY(minY), MaxY(maxY) {}
        uint32_t Index; // with NotFirstBand when the box is entered in a lower band too
        float MinX, MinY, MaxY;
    };
    uint32_t BandOf(double y) const;
    const std::vector<TBounds2D>* FBoxes = nullptr;
    float FXTol = 0;
    double FYTol = 0, FY0 = 0, FH = 1;
    size_t FBands = 0;
    std::vector<size_t> FStart, FCursor; // band b holds FEntries[FStart[b] .. FStart[b + 1])
    std::vector<TEntry> FEntries;
};

// The candidates of every box at once, as offsets into one list.
bool SweepCandidates(const std::vector<TBounds2D>& boxes, float xTol, double yTol, std::vector<int32_t>& first,
                     std::vector<int32_t>& items);

template <class Visit>
bool ForEachSweepCandidate(const std::vector<TBounds2D>& boxes, float xTol, double yTol, Visit visit)
{
    TSweepCandidates sweep;
    if (!sweep.Build(boxes, xTol, yTol))
        return false;
    std::vector<int32_t> js;
    for (size_t i = 0; i < sweep.Size(); ++i) {
        sweep.Of(i, js);
        visit(int32_t(i), js);
    }
    return true;
}

// A uniform grid over points, for "which points lie in this box" without a scan of every point in
// the box's x range. Point i keeps its index; points with a NaN coordinate are left out (they lie
// in no box).
class TPointBoxGrid {
public:
    explicit TPointBoxGrid(const std::vector<TPointF>& pts);
    // Ascending indices of a superset of the points with lo.X <= x <= hi.X and lo.Y <= y <= hi.Y
    // (compared in double); the caller applies its own exact test to each. Ascending false leaves
    // them in the grid's order (cell by cell), for a caller whose answer does not hang on it.
    void Query(double loX, double loY, double hiX, double hiY, std::vector<int32_t>& out,
               bool Ascending = true) const;
    // The indices Query(..., false) lists, in its order, handed to visit(index) one by one instead
    // (no list is filled); visit returns false to stop. False when it stopped.
    template <class Visit>
    bool ForEachIn(double loX, double loY, double hiX, double hiY, Visit visit) const
    {
        if (FNX == 0 || loX != loX || loY != loY || hiX != hiX || hiY != hiY || hiX < loX || hiY < loY)
            return true;
        const size_t cx0 = CellX(loX), cx1 = CellX(hiX), cy0 = CellY(loY), cy1 = CellY(hiY);
        for (size_t cy = cy0; cy <= cy1; ++cy)
            for (size_t cx = cx0; cx <= cx1; ++cx) {
                const size_t k = cy * FNX + cx;
                for (int32_t i = FStart[k]; i < FStart[k + 1]; ++i)
                    if (!visit(FItems[size_t(i)]))
                        return false;
            }
        return true;
    }

private:
    size_t CellX(double x) const;
    size_t CellY(double y) const;
    double FX0 = 0, FY0 = 0, FH = 1;
    size_t FNX = 0, FNY = 0;
    std::vector<int32_t> FStart; // cell k holds FItems[FStart[k] .. FStart[k + 1])
    std::vector<int32_t> FItems;
};
