/*
 * Turns polygon outlines into x crossings for each row. AddLine files an edge under the first row
 * whose sample line it crosses, and AdvanceCurrentRow moves that row's edges into the active list,
 * stepping those already there. Edges are owned by whichever list holds them, so rows must be
 * visited one by one in rising order for the crossings to be right.
 */
#include "tracing/PolyScanConvertUtils.h"

#include <algorithm>
#include <cmath>

namespace {
// Nearest integer, halves to even (the default rounding mode).
inline int64_t Nearest(double v) { return int64_t(std::nearbyint(v)); }
} // namespace

TActiveEdgeList::TActiveEdgeList(int32_t aHeight)
    : FHeight(aHeight - 1), FMinY(aHeight + 1), FMaxY(0), FScanlines(size_t(std::max(aHeight, 0)), nullptr)
{
}

TActiveEdgeList::~TActiveEdgeList()
{
    FreeActiveRow();
    ClearScanlines();
}

void TActiveEdgeList::InsertEdge(TEdgePtRec*& RowHead, TEdgePtRec* Edge)
{
    Edge->Next = RowHead;
    RowHead = Edge;
}

void TActiveEdgeList::AddLine(const TPointF& Pt1, const TPointF& Pt2)
{
    if (Pt1 == Pt2 || !std::isfinite(Pt1.X) || !std::isfinite(Pt1.Y) || !std::isfinite(Pt2.X) || !std::isfinite(Pt2.Y))
        return;
    const bool down = Pt1.Y <= Pt2.Y;
    const TPointF& T = down ? Pt1 : Pt2;
    const TPointF& B = down ? Pt2 : Pt1;
    // Far outside the map the fixed point would overflow; such coordinates are clamped (the walk
    // then only sees rows inside the map anyway).
    auto fy = [](float y) { return int64_t(2 * Nearest(std::clamp(double(y), -4.0e6, 4.0e6) * 128) - 127); };
    auto fx = [](float x) { return int64_t(Nearest(std::clamp(double(x), -4.0e6, 4.0e6) * 256) - 127); };
    // In these units row r samples at 256 * r. fy gives odd values only, so an end never lies
    // exactly on a sample line.
    const int64_t tY = fy(T.Y), bY = fy(B.Y), tX = fx(T.X), bX = fx(B.X);
    if (bY <= 0)
        return;
    const int64_t dx = bX - tX, dy = bY - tY;
    const int64_t ey = bY / 256;
    int64_t firstRow;
    int64_t cx;
    // An edge from above the map is cut at row 0: (1, 0) to (3, 2) gives tY = -127, tX = 129, dx =
    // dy = 512, so cx = 256.
    if (tY < 0) {
        firstRow = 0;
        cx = tX - Nearest(double(tY) * double(dx) / double(dy));
    } else {
        firstRow = tY / 256 + 1;
        // An edge lying between two sample lines crosses no row.
        if (firstRow > FHeight || ey < firstRow)
            return;
        cx = tX + (dx * (256 - (tY % 256))) / dy;
    }
    if (firstRow > FHeight || dy == 0)
        return;
    auto* e = new TEdgePtRec;
    e->Cx = int32_t(cx);
    if (dx != 0) {
        const double s = double(dx) / double(dy);
        // Mi truncates towards zero and Mf holds the size of the rest; a step of -1.5 gives Mi =
        // -1 and Mf = 8388608, and XDir later signs the carry.
        e->Mi = int32_t(std::trunc(256 * s));
        double ip;
        e->Mf = uint32_t(Nearest(std::modf(256 * std::fabs(s), &ip) * 16777216.0));
    }
    e->Ma = 0;
    e->XDir = int32_t(dx);
    e->Ey = int32_t(std::min<int64_t>(ey, INT32_MAX));
    e->Dir = down ? 1 : -1;
    InsertEdge(FScanlines[size_t(firstRow)], e);
    FMinY = std::min(FMinY, int32_t(firstRow));
    FMaxY = std::max(FMaxY, e->Ey);
}

void TActiveEdgeList::AdvanceCurrentRow(int32_t y)
{
    if (y > FHeight || y < 0)
        return;
    size_t k = 0;
    for (TEdgePtRec* e : FActive) {
        if (e->Ey < y) {
            delete e;
            continue;
        }
        // Only edges from earlier rows step; those added below already have Cx for row y.
        if (e->XDir != 0) {
            e->Cx += e->Mi;
            e->Ma += e->Mf;
            if (e->Ma >= 16777216u) {
                e->Ma -= 16777216u;
                e->Cx += e->XDir > 0 ? 1 : -1;
            }
        }
        FActive[k++] = e;
    }
    FActive.resize(k);
    for (TEdgePtRec* e = FScanlines[size_t(y)]; e;) {
        TEdgePtRec* nx = e->Next;
        e->Next = nullptr;
        FActive.push_back(e);
        e = nx;
    }
    // The active list owns these edges now; a head left here would have them deleted twice.
    FScanlines[size_t(y)] = nullptr;
    // Edges may cross between rows, so the order is renewed each time.
    std::sort(FActive.begin(), FActive.end(), [](const TEdgePtRec* a, const TEdgePtRec* b) { return a->Cx < b->Cx; });
}

void TActiveEdgeList::FreeActiveRow()
{
    for (TEdgePtRec* e : FActive)
        delete e;
    FActive.clear();
    FMinY = FHeight + 1;
    FMaxY = 0;
}

void TActiveEdgeList::FreeScanline(int32_t y)
{
    if (y < 0 || y >= int32_t(FScanlines.size()))
        return;
    for (TEdgePtRec* e = FScanlines[size_t(y)]; e;) {
        TEdgePtRec* nx = e->Next;
        delete e;
        e = nx;
    }
    FScanlines[size_t(y)] = nullptr;
}

void TActiveEdgeList::ClearScanlines()
{
    for (int32_t y = 0; y < int32_t(FScanlines.size()); ++y)
        FreeScanline(y);
    FMinY = FHeight + 1;
    FMaxY = 0;
}
