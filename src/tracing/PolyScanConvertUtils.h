#pragma once
// Edge table of a scan-line polygon filler in fixed point: straight edges in the pixel space of a
// byte map (y down) are walked row by row; row r samples at y = r + 127/256. Crossing positions are
// in 1/256 pixel and advance with integer steps and a 24-bit fraction carry.
#include "platform/Types.h"
#include <cstdint>
#include <vector>

struct TEdgePtRec {
    int32_t Cx = 0;  // x at the current row's sample line, 1/256 pixel
    int32_t Mi = 0;  // whole x step per row
    uint32_t Mf = 0; // fractional x step, 2^-24 of 1/256 pixel
    uint32_t Ma = 0; // fraction accumulator
    int32_t Ey = 0;  // last row crossed
    int32_t Dir = 0; // +1 running down, -1 running up
    int32_t XDir = 0;
    TEdgePtRec* Next = nullptr;
};

class TActiveEdgeList {
public:
    explicit TActiveEdgeList(int32_t aHeight);
    ~TActiveEdgeList();
    TActiveEdgeList(const TActiveEdgeList&) = delete;
    TActiveEdgeList& operator=(const TActiveEdgeList&) = delete;

    void AddLine(const TPointF& Pt1, const TPointF& Pt2);
    void InsertEdge(TEdgePtRec*& RowHead, TEdgePtRec* Edge);
    void AdvanceCurrentRow(int32_t y);
    void FreeActiveRow();
    void ClearScanlines();
    void FreeScanline(int32_t y);

    const std::vector<TEdgePtRec*>& FActiveRow() const { return FActive; }
    int32_t FHeight;
    int32_t FMinY;
    int32_t FMaxY;

private:
    std::vector<TEdgePtRec*> FScanlines;
    std::vector<TEdgePtRec*> FActive;
};
