#pragma once
// Raster tracing on the pixel-corner grid (x right, y down; pixel (c, r) covers (c, r)-(c+1, r+1)).
// Rows of 6-bit colour indices are fed one at a time; boundaries between colours become axis-aligned
// fragments holding only their corner points, joined row by row and finished when they close or
// both ends stop at a corner where more than two colours meet. Also the grey row resampler that
// enlarges and thresholds the rows, and the nesting of the closed fragments into contours.
// Coordinates are packed into 16 bits each, so the enlarged width and height stay below 65536.
#include "platform/Types.h"
#include "tracing/ByteMap.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Direction codes: +x, +y, -x, -y.
enum : int32_t { fdEast = 1, fdSouth = 2, fdWest = 4, fdNorth = 8 };

enum TFragStatusBit : uint8_t { fsLeftCnr = 1, fsRightCnr = 2, fsClosed = 4 };

class TFragment {
public:
    int32_t Count() const { return int32_t(FPts.size()); }
    void AddLeftPt(int32_t x, int32_t y);
    void AddRightPt(int32_t x, int32_t y);
    // AddRightPt of (x1, y1), then of (x2, y2), on an empty fragment.
    void StartSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        const uint32_t a = Pack(x1, y1), b = Pack(x2, y2);
        FPts.push_back(a);
        if (b != a)
            FPts.push_back(b);
    }
    // (-1, -1) when empty or out of range.
    TPoint GetPts(int32_t index) const
    {
        return index < 0 || index >= Count() ? TPoint{-1, -1} : Unpack(FPts[size_t(index)]);
    }
    TPoint GetLeftPt() const { return FPts.empty() ? TPoint{-1, -1} : Unpack(FPts.front()); }
    TPoint GetRightPt() const { return FPts.empty() ? TPoint{-1, -1} : Unpack(FPts.back()); }
    // Direction from an end point to its neighbour (0 with fewer than two points).
    int32_t GetLeftDir() const { return FPts.size() < 2 ? 0 : DirOf(FPts[0], FPts[1]); }
    int32_t GetRightDir() const
    {
        const size_t n = FPts.size();
        return n < 2 ? 0 : DirOf(FPts[n - 1], FPts[n - 2]);
    }
    int32_t GetLength() const;
    int64_t GetSignedArea() const; // 64 bits: loops near the coordinate limit exceed 32
    // Left, top, right, bottom of the points (right and bottom inclusive).
    TRect GetBounds() const;
    int32_t GetCrossingCount(const TPoint& P) const;
    bool IsClosed() const;

    uint16_t FColors = 0; // In colour in the low byte, Out colour in the high byte
    uint8_t FFragStatus = 0;
    int32_t GetInColor() const { return FColors & 0xFF; }
    int32_t GetOutColor() const { return FColors >> 8; }
    void SetInColor(int32_t c) { FColors = uint16_t((FColors & 0xFF00) | (c & 0xFF)); }
    void SetOutColor(int32_t c) { FColors = uint16_t((FColors & 0x00FF) | ((c & 0xFF) << 8)); }
    uint16_t GetRevColors() const { return uint16_t((FColors >> 8) | ((FColors & 0xFF) << 8)); }
    bool GetLeftCnr() const { return FFragStatus & fsLeftCnr; }
    bool GetRightCnr() const { return FFragStatus & fsRightCnr; }
    void SetLeftCnr(bool v) { SetBit(fsLeftCnr, v); }
    void SetRightCnr(bool v) { SetBit(fsRightCnr, v); }
    bool GetClosedFlag() const { return FFragStatus & fsClosed; }

    // F's points added at the right end (backwards for MergeRightPts) or, backwards, at the left
    // end. F may be left without points. They answer how many points went one by one (the shorter
    // fragment's: the longer one's points stay in place).
    int64_t MergeWith(TFragment& F);
    int64_t MergeRightPts(TFragment& F);
    int64_t MergeLeftPts(TFragment& F);
    void Reverse();
    // The points of a fragment (x1, y1), (x2, y2) as MergeWith or MergeRightPts add them (at the
    // right end, in that order) or as MergeLeftPts does (at the left end, in that order), where
    // (x1, y1) is this fragment's end point there, so adding it leaves the points alone.
    void MergeTwoRight(int32_t x2, int32_t y2)
    {
        FPts.Room(0, 2);
        PushRight(Pack(x2, y2));
    }
    void MergeTwoLeft(int32_t x2, int32_t y2)
    {
        FPts.Room(2, 0);
        PushLeft(Pack(x2, y2));
    }
    // Empty, as new, keeping the point storage for reuse.
    void Reset();
    // Points moved to make room at the left end (or copied as the storage grew for it) since made.
    int64_t PointsShifted() const { return FPts.Moved(); }

    // Work state of the row builder.
    int32_t FWorkIndex = -1;
    bool FDead = false;
    int8_t FDest = 0;

private:
    void SetBit(uint8_t b, bool v) { FFragStatus = uint8_t(v ? (FFragStatus | b) : (FFragStatus & ~b)); }
    static uint32_t Pack(int32_t x, int32_t y) { return (uint32_t(y & 0xFFFF) << 16) | uint32_t(x & 0xFFFF); }
    static TPoint Unpack(uint32_t v) { return {int32_t(v & 0xFFFF), int32_t(v >> 16)}; }
    static int32_t DirOf(uint32_t a, uint32_t b)
    {
        const uint32_t ax = a & 0xFFFF, bx = b & 0xFFFF, ay = a >> 16, by = b >> 16;
        return (bx > ax ? fdEast : bx < ax ? fdWest : 0) + (by > ay ? fdSouth : by < ay ? fdNorth : 0);
    }
    // Packed points with room kept before the first and after the last, so that adding at either
    // end moves no point until that end's room runs out; then the points move once, to the middle
    // of storage twice their number.
    class TPtRow {
    public:
        size_t size() const { return FEnd - FBegin; }
        bool empty() const { return FEnd == FBegin; }
        uint32_t* begin() { return FBuf.data() + FBegin; }
        uint32_t* end() { return FBuf.data() + FEnd; }
        const uint32_t* begin() const { return FBuf.data() + FBegin; }
        const uint32_t* end() const { return FBuf.data() + FEnd; }
        uint32_t& operator[](size_t i) { return FBuf[FBegin + i]; }
        uint32_t operator[](size_t i) const { return FBuf[FBegin + i]; }
        uint32_t& front() { return FBuf[FBegin]; }
        uint32_t& back() { return FBuf[FEnd - 1]; }
        uint32_t front() const { return FBuf[FBegin]; }
        uint32_t back() const { return FBuf[FEnd - 1]; }
        // Points moved to make room so far.
        int64_t Moved() const { return FMoved; }
        void push_back(uint32_t v)
        {
            if (FEnd == FBuf.size())
                Room(0, 1);
            FBuf[FEnd++] = v;
        }
        void push_front(uint32_t v)
        {
            if (FBegin == 0)
                Room(1, 0);
            FBuf[--FBegin] = v;
        }
        // At least front points of room before the first and back after the last.
        void Room(size_t front, size_t back)
        {
            if (FBegin < front || FBuf.size() - FEnd < back)
                Grow(front, back);
        }
        void Grow(size_t front, size_t back);
        // Empty, keeping the storage, with its room split between the two ends.
        void clear() { FBegin = FEnd = FBuf.size() / 2; }
        void swap(TPtRow& o)
        {
            FBuf.swap(o.FBuf);
            std::swap(FBegin, o.FBegin);
            std::swap(FEnd, o.FEnd);
        }

    private:
        std::vector<uint32_t> FBuf;
        size_t FBegin = 0, FEnd = 0;
        int64_t FMoved = 0;
    };
    // AddRightPt for packed points, and the points of src in order (or backwards) as one by one.
    void PushRight(uint32_t p);
    void AppendPts(const TPtRow& src, bool backwards);
    // AddLeftPt for packed points, and of each point of src in order.
    void PushLeft(uint32_t p);
    void PrependPts(const TPtRow& src);
    // When F is much longer: moves this fragment's points to own and takes F's (reversed when
    // backwards) in their place; false (nothing moved) otherwise.
    bool TakePtsOf(TFragment& F, bool backwards, TPtRow& own);
    TPtRow FPts;
};

struct TFragNode {
    TFragment* FW = nullptr;
    TFragment* FE = nullptr;
    TFragment* FN = nullptr;
    TFragment* FS = nullptr;
    // The far end's column of the row's horizontal edge held unmade in FW or FE.
    int32_t WestEnd = 0, EastEnd = 0;
    bool Cnr = false;
    uint8_t CTL = 0, CTR = 0, CBL = 0, CBR = 0;
};

class TFragList {
public:
    explicit TFragList(int32_t aScanWidth);
    ~TFragList();
    TFragList(const TFragList&) = delete;
    TFragList& operator=(const TFragList&) = delete;

    int32_t ScanWidth() const { return FScanWidth; }
    // The row the caller fills before each UpdateScanline.
    uint8_t* FScanBuff() { return FScan.data(); }
    void UpdateScanline(int32_t aRowNo);
    int32_t GetFinalCount() const { return int32_t(FFinalList.size()); }
    TFragment* GetFinalFrag(int32_t index) const;
    int32_t GetCurrCount() const { return int32_t(FCurrList.size()); }
    // Fragments allocated so far; fragments merged away are reused for later rows.
    int64_t FragmentsMade() const { return FFragmentsMade; }
    // Steps of the boundary scan over the rows so far (a word of columns, or one change).
    int64_t ScanSteps() const { return FScanSteps; }
    // A row's new edges made fragments of their own: those that came first at their node in the join
    // pass (the rest were added as points to the fragments they continue).
    int64_t EdgesMade() const { return FEdgesMade; }
    // Points added one by one when fragments were joined.
    int64_t PointsMerged() const { return FPointsMerged; }
    // Points moved to make room at fragments' left ends when they were joined.
    int64_t PointsShifted() const { return FPointsShifted; }
    int32_t FCurrRow = 0;
    int32_t FSrcRef = 0;
    TPoint FOriginPt;
    // Called with each fragment as it joins the finished ones.
    std::function<void(const TFragment*)> OnFinal;

private:
    // The node of grid point x on the current grid row, built from the two rows on first use.
    TFragNode& Node(int32_t x)
    {
        return FNodeRow[size_t(x)] == FPassNo ? FNodeArray[size_t(x)] : BuildNode(x);
    }
    TFragNode& BuildNode(int32_t x);
    TFragment*& SlotFor(TFragNode& n, int32_t dir)
    {
        return dir == fdEast ? n.FE : dir == fdSouth ? n.FS : dir == fdWest ? n.FW : n.FN;
    }
    void ClearSlotsOf(TFragment* F);
    // F taken from its slot in the join pass: made when unmade, joined at both ends, then ordered.
    void TakeFromSlot(TFragNode& n, int32_t x, int s, TFragment* F);
    // The row's new edge held unmade in slot s (0 east, 1 south, 2 west) of node n at column x, as
    // a fragment in the row's work (its slots cleared).
    TFragment* MakeEdge(TFragNode& n, int32_t x, int s);
    // Adds the unmade edge in slot s of node n (at F's end) to F at that end when it continues F.
    bool JoinEdge(TFragment* F, bool rightEnd, TFragNode& n, int32_t x, int s);
    // Extends F at one end by the fragment that continues it there (freed by the caller's pass); F's
    // own slots are cleared by the caller.
    bool Join(TFragment* F, bool rightEnd);

    int32_t FScanWidth;
    // Slot marks of the row's new edges not made fragments: a horizontal run between two changed
    // columns (in the west slot of its right end and the east slot of its left) or a vertical step
    // down from a node (its south slot).
    TFragment FEdgeH, FEdgeV;
    std::vector<uint8_t> FScan;
    std::vector<uint8_t> FPrev;
    std::vector<TFragNode> FNodeArray;
    std::vector<int64_t> FNodeRow; // pass each node was last built in
    int64_t FPassNo = 0;
    std::vector<int32_t> FTouched; // nodes built on the current grid row

    std::vector<std::unique_ptr<TFragment>> FCurrList;
    std::vector<std::unique_ptr<TFragment>> FFinalList;
    std::vector<std::unique_ptr<TFragment>> FSpare; // merged away, kept for reuse
    std::vector<std::unique_ptr<TFragment>> FWork;  // the row's fragments, open and new
    std::vector<int32_t> FCols;     // the row's changed columns, in order
    std::vector<int32_t> FJoinCols; // nodes to join at, when ends lie off the changed columns
    std::vector<TFragment*> FOrder;
    int64_t FFragmentsMade = 0;
    int64_t FScanSteps = 0;
    int64_t FEdgesMade = 0;
    int64_t FPointsMerged = 0;
    int64_t FPointsShifted = 0;
};

// Enlarges grey rows by 1 to 4 with a uniform cubic B-spline and thresholds them (optionally under
// a painted mask row, optionally eroded by a cross). Output row k after source row j stands for
// source row j - 2 + k / scale.
class TResampleMap {
public:
    TResampleMap(int32_t aPureWidth, int32_t aScale);

    int32_t FColTol = 22;
    int32_t PureWidth() const { return FPureWidth; }
    int32_t Scale() const { return FScale; }
    int32_t ScaleWidth() const { return FScaleWidth; }

    void LoadPureBuffGray(const uint8_t* row);
    void AddNextGrayScanRow();
    void RebuildScanBuff();
    // dst holds dstLen bytes; rows outside 0..scale - 1 fail the consistency check.
    void LoadExternalScanBuff(int32_t yindex, uint8_t* dst, int32_t dstLen) const;
    void LoadExternalScanBuffXpad(int32_t yindex, int32_t xoffset, uint8_t* dst, int32_t dstLen) const;
    void RawLoadExternalScanBuff(int32_t yindex, const uint8_t* maskrow, uint8_t* dst, int32_t dstLen) const;
    void RawLoadExternalScanBuffXpad(int32_t yindex, int32_t xoffset, const uint8_t* maskrow, uint8_t* dst,
                                     int32_t dstLen) const;
    void LoadExternalScanBuffSBA(int32_t yindex, uint8_t* dst, int32_t dstLen);
    void RawLoadExternalScanBuffSBA(int32_t yindex, const uint8_t* maskrow, uint8_t* dst, int32_t dstLen);

    const uint8_t* GrayScan(int32_t i) const { return FGrayScans[size_t(i)]; }
    // Enlarged values blended one at a time (the rest went eight or sixteen at once, or were
    // uniform stretches).
    int64_t ScalarBlends() const { return FScalarBlends; }
    // Blank enlarged rows left as they were, the row they went into being blank already (zeros at
    // either end of a row are likewise not written again where the row holds them).
    int64_t UniformRowsKept() const { return FUniformRowsKept; }
    const uint8_t* ScanRow(int32_t k) const { return FScanBuff.Row(k); }

private:
    void CheckRow(int32_t yindex) const;
    void CycleSBA();
    void WriteSBAtoScanBuf(uint8_t* dst, int32_t dstLen) const;

    int32_t FPureWidth = 0;
    int32_t FScale = 1;
    int32_t FScaleWidth = 0;
    std::vector<uint8_t> FPureBuff;
    TByteMap FGrayBuff;
    uint8_t* FGrayScans[4] = {nullptr, nullptr, nullptr, nullptr};
    // Source pixels at the start and at the end of each of FGrayScans whose enlarged columns are
    // known to hold 0.
    int32_t FZeroHead[4] = {0, 0, 0, 0};
    int32_t FZeroTail[4] = {0, 0, 0, 0};
    int64_t FUniformRowsKept = 0;
    TByteMap FScanBuff;
    std::vector<uint8_t> FSBA[3];
    int32_t FSBAIndex[3] = {0, 1, 2}; // window rows: oldest, middle, newest
    int64_t FScalarBlends = 0;
};

class TFragContour {
public:
    void AddFrag(TFragment* F) { FFragList.push_back(F); }
    int32_t GetFragCount() const { return int32_t(FFragList.size()); }
    TFragment* GetFrag(int32_t i) const { return FFragList[size_t(i)]; }
    // Cached after the first call (the nesting asks many times per contour).
    int64_t GetArea()
    {
        if (FArea == 0)
            FArea = ComputeArea();
        return FArea;
    }
    TRect GetBoundRect()
    {
        if (!FBoundsValid)
            ComputeBoundRect();
        return FBoundRect;
    }
    TPoint GetStartPt() const;
    int32_t GetWindingCountAt(const TPoint& P);
    bool IsChild(TFragContour* aContour);
    void AddChild(TFragContour* aContour);
    void ClearChildlist() { FChildList.clear(); }
    int32_t GetChildCount() const { return int32_t(FChildList.size()); }
    TFragContour* GetChild(int32_t i) const { return i >= 0 && i < GetChildCount() ? FChildList[size_t(i)] : nullptr; }
    void GroupSubChildLists();

    int32_t FColorNo = 0;
    int32_t FFlag = 0;
    TFragContour* FParent = nullptr;

private:
    int64_t ComputeArea() const;
    void ComputeBoundRect();
    std::vector<TFragment*> FFragList;
    std::vector<TFragContour*> FChildList;
    bool FBoundsValid = false;
    TRect FBoundRect;
    int64_t FArea = 0;
};

class TFragGraph {
public:
    TFragGraph() = default;
    TFragGraph(const TFragGraph&) = delete;
    TFragGraph& operator=(const TFragGraph&) = delete;

    // Takes the contour over.
    TFragContour* AddContour(std::unique_ptr<TFragContour> C);
    void BuildChildLists();
    // Keeps only the contours without a parent in the contour list (the graph still owns all).
    void DropNestedFromList();
    int32_t GetContourCount() const { return int32_t(FContours.size()); }
    TFragContour* GetContour(int32_t i) const { return FContours[size_t(i)]; }

    int32_t FSrcRef = 0;
    TPoint FOriginPt;
    int32_t FTotalCount = 0;

private:
    std::vector<TFragContour*> FContours;
    std::vector<std::unique_ptr<TFragContour>> FOwned;
};
