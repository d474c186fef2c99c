#include "tracing/RasterGrayTracer.h"

#include "platform/Exceptions.h"
#include "tracing/WideRows.h"
#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr const char* kRasterGrayTracerUnit = "RasterGrayTracer";
constexpr uint64_t kRasterGrayTracerOnes = 0x0101010101010101ull;

inline uint64_t RasterGrayTracerLoad8(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline void RasterGrayTracerStore8(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

#if defined(CV_WIDE_ROWS)
// The columns from 1 where prev or scan differs from its left neighbour, thirty-two columns at a
// time, written to cols from n on, scan's bytes kept to their low six bits on the way (column 0
// first). The count of words taken.
CV_WIDE_TARGET int32_t ChangeCols32(const uint8_t* prev, uint8_t* scan, int32_t W, int32_t* cols, size_t& n)
{
    int32_t i = 0;
    size_t k = n;
    const __m256i low6 = _mm256_set1_epi8(63);
    for (int32_t x = 1; x + 32 <= W; x += 32, ++i) {
        __m256i* const p = reinterpret_cast<__m256i*>(scan + x);
        const __m256i s = _mm256_and_si256(_mm256_loadu_si256(p), low6);
        _mm256_storeu_si256(p, s);
        const __m256i sameS = _mm256_cmpeq_epi8(s, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(scan + x - 1)));
        const __m256i sameP = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + x)),
                                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + x - 1)));
        for (uint32_t m = ~uint32_t(_mm256_movemask_epi8(_mm256_and_si256(sameS, sameP))); m != 0; m &= m - 1)
            cols[k++] = x + std::countr_zero(m);
    }
    n = k;
    return i;
}
#endif

} // namespace

// --- TFragment ---------------------------------------------------------------------------------

void TFragment::AddRightPt(int32_t x, int32_t y)
{
    const uint32_t p = Pack(x, y);
    const size_t n = FPts.size();
    if (n > 0 && FPts.back() == p)
        return;
    if (n >= 2) {
        const TPoint L = Unpack(FPts[n - 1]), K = Unpack(FPts[n - 2]);
        if (K.Y != L.Y && K.X == L.X && x == L.X) {
            FPts[n - 1] = Pack(L.X, y);
            return;
        }
        if (K.Y == L.Y && y == L.Y) {
            FPts[n - 1] = Pack(x, L.Y);
            return;
        }
    }
    FPts.push_back(p);
}

void TFragment::AddLeftPt(int32_t x, int32_t y)
{
    const uint32_t p = Pack(x, y);
    const size_t n = FPts.size();
    if (n > 0 && FPts.front() == p)
        return;
    if (n >= 2) {
        const TPoint L = Unpack(FPts[0]), K = Unpack(FPts[1]);
        if (K.Y != L.Y && K.X == L.X && x == L.X) {
            FPts[0] = Pack(L.X, y);
            return;
        }
        if (K.Y == L.Y && y == L.Y) {
            FPts[0] = Pack(x, L.Y);
            return;
        }
    }
    FPts.push_front(p);
}

int32_t TFragment::GetLength() const
{
    int32_t len = 0;
    for (int32_t i = 1; i < Count(); ++i) {
        const TPoint a = GetPts(i - 1), b = GetPts(i);
        len += std::abs(b.X - a.X) + std::abs(b.Y - a.Y);
    }
    return len;
}

int64_t TFragment::GetSignedArea() const
{
    if (Count() < 2)
        return 0;
    int64_t s = 0;
    for (int32_t i = 1; i < Count(); ++i) {
        const TPoint a = GetPts(i - 1), b = GetPts(i);
        s += int64_t(a.X) * b.Y - int64_t(b.X) * a.Y;
    }
    return s / 2;
}

TRect TFragment::GetBounds() const
{
    TRect r{INT_MAX, INT_MAX, -INT_MAX, -INT_MAX};
    for (uint32_t v : FPts) {
        const TPoint p = Unpack(v);
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

int32_t TFragment::GetCrossingCount(const TPoint& P) const
{
    int32_t r = 0;
    for (int32_t i = 1; i < Count(); ++i) {
        const TPoint a = GetPts(i - 1), b = GetPts(i);
        if (a.Y == b.Y || a.X >= P.X)
            continue;
        if (P.Y < std::min(a.Y, b.Y) || P.Y > std::max(a.Y, b.Y))
            continue;
        const int32_t c = (a.Y != P.Y ? 1 : 0) + (b.Y != P.Y ? 1 : 0);
        r += b.Y < a.Y ? c : -c;
    }
    return r;
}

bool TFragment::IsClosed() const { return Count() > 1 && FPts.front() == FPts.back(); }

void TFragment::PushRight(uint32_t p)
{
    const size_t n = FPts.size();
    if (n > 0 && FPts[n - 1] == p)
        return;
    if (n >= 2) {
        // A step on the line of the last one moves the last point (to p in both cases).
        const uint32_t L = FPts[n - 1], K = FPts[n - 2];
        const uint32_t lx = L & 0xFFFF, ly = L >> 16;
        if (((K >> 16) != ly && (K & 0xFFFF) == lx && (p & 0xFFFF) == lx) || ((K >> 16) == ly && (p >> 16) == ly)) {
            FPts[n - 1] = p;
            return;
        }
    }
    FPts.push_back(p);
}

void TFragment::TPtRow::Grow(size_t front, size_t back)
{
    // Half the points' number again (and a few) of room at each end beyond what is asked: an end
    // runs out again only after that many more points.
    const size_t n = size(), pad = n / 2 + 8;
    std::vector<uint32_t> buf(front + pad + n + pad + back);
    const size_t at = front + pad;
    std::copy(begin(), end(), buf.begin() + std::ptrdiff_t(at));
    FMoved += int64_t(n);
    FBuf.swap(buf);
    FBegin = at;
    FEnd = at + n;
}

void TFragment::AppendPts(const TPtRow& src, bool backwards)
{
    FPts.Room(0, src.size());
    if (backwards)
        for (const uint32_t* it = src.end(); it != src.begin();)
            PushRight(*--it);
    else
        for (uint32_t v : src)
            PushRight(v);
}

void TFragment::PushLeft(uint32_t p)
{
    // PushRight at the other end (AddLeftPt's rules for a packed point).
    const size_t n = FPts.size();
    if (n > 0 && FPts[0] == p)
        return;
    if (n >= 2) {
        const uint32_t L = FPts[0], K = FPts[1];
        const uint32_t lx = L & 0xFFFF, ly = L >> 16;
        if (((K >> 16) != ly && (K & 0xFFFF) == lx && (p & 0xFFFF) == lx) || ((K >> 16) == ly && (p >> 16) == ly)) {
            FPts[0] = p;
            return;
        }
    }
    FPts.push_front(p);
}

void TFragment::PrependPts(const TPtRow& src)
{
    FPts.Room(src.size(), 0);
    for (uint32_t v : src)
        PushLeft(v);
}

bool TFragment::TakePtsOf(TFragment& F, bool backwards, TPtRow& own)
{
    // Worth it when F is much the longer: its points stay where they are and this fragment's few
    // are added at the other end (a boundary never runs back over itself, so the points kept are
    // those of adding F's one by one).
    if (F.FPts.size() <= 2 * FPts.size() + 8)
        return false;
    own.swap(FPts);
    FPts.swap(F.FPts);
    if (backwards)
        std::reverse(FPts.begin(), FPts.end());
    return true;
}

int64_t TFragment::MergeWith(TFragment& F)
{
    TPtRow own;
    int64_t added = 0;
    if (TakePtsOf(F, false, own)) {
        // own + F: own's points added at the left end, last first.
        FPts.Room(own.size(), 0);
        for (const uint32_t* it = own.end(); it != own.begin();)
            PushLeft(*--it);
        added = int64_t(own.size());
        // F, merged away, keeps the storage of this fragment's old points for its reuse.
        own.clear();
        F.FPts.swap(own);
    } else {
        AppendPts(F.FPts, false);
        added = int64_t(F.FPts.size());
    }
    SetRightCnr(F.GetRightCnr());
    return added;
}

int64_t TFragment::MergeRightPts(TFragment& F)
{
    const bool leftCnr = F.GetLeftCnr();
    TPtRow own;
    int64_t added = 0;
    if (TakePtsOf(F, true, own)) {
        FPts.Room(own.size(), 0);
        for (const uint32_t* it = own.end(); it != own.begin();)
            PushLeft(*--it);
        added = int64_t(own.size());
        // F, merged away, keeps the storage of this fragment's old points for its reuse.
        own.clear();
        F.FPts.swap(own);
    } else {
        AppendPts(F.FPts, true);
        added = int64_t(F.FPts.size());
    }
    SetRightCnr(leftCnr);
    return added;
}

int64_t TFragment::MergeLeftPts(TFragment& F)
{
    TPtRow own;
    int64_t added = 0;
    if (TakePtsOf(F, true, own)) {
        AppendPts(own, false); // F backwards, then own
        added = int64_t(own.size());
        own.clear();
        F.FPts.swap(own);
    } else {
        PrependPts(F.FPts);
        added = int64_t(F.FPts.size());
    }
    SetLeftCnr(F.GetRightCnr());
    return added;
}

void TFragment::Reset()
{
    FPts.clear();
    FColors = 0;
    FFragStatus = 0;
    FWorkIndex = -1;
    FDead = false;
    FDest = 0;
}

void TFragment::Reverse()
{
    const bool l = GetLeftCnr(), r = GetRightCnr();
    SetLeftCnr(r);
    SetRightCnr(l);
    FColors = GetRevColors();
    std::reverse(FPts.begin(), FPts.end());
}

// --- TFragList ---------------------------------------------------------------------------------

TFragList::TFragList(int32_t aScanWidth)
    : FScanWidth(std::max(aScanWidth, 0)), FScan(size_t(FScanWidth), 0), FPrev(size_t(FScanWidth), 0),
      FNodeArray(size_t(FScanWidth)), FNodeRow(size_t(FScanWidth), -1), FCols(size_t(FScanWidth) + 1)
{
}

TFragList::~TFragList() = default;

TFragment* TFragList::GetFinalFrag(int32_t index) const
{
    if (index < 0 || index >= GetFinalCount())
        return nullptr;
    return FFinalList[size_t(index)].get();
}

// More than two colours among a node's four pixels (one bit per colour index modulo 32).
static inline bool ManyColours(const TFragNode& n)
{
    const uint32_t mask = (1u << (n.CTL & 31)) | (1u << (n.CTR & 31)) | (1u << (n.CBL & 31)) | (1u << (n.CBR & 31));
    // (Two lowest bits cleared, something left: without a popcount instruction std::popcount is a
    // library call.)
    const uint32_t rest = mask & (mask - 1);
    return (rest & (rest - 1)) != 0;
}

// Node x's colours from the row above (Prev) and this row (Scan), its slots empty.
static inline void FillNode(TFragNode& n, int32_t x, const uint8_t* Prev, const uint8_t* Scan)
{
    n.FW = n.FE = n.FN = n.FS = nullptr;
    const size_t xl = size_t(std::max(x - 1, 0));
    n.CTL = Prev[xl];
    n.CTR = Prev[size_t(x)];
    n.CBL = Scan[xl];
    n.CBR = Scan[size_t(x)];
    // Values below 2 are two colours at most.
    n.Cnr = (n.CTL | n.CTR | n.CBL | n.CBR) >= 2 && ManyColours(n);
}

TFragNode& TFragList::BuildNode(int32_t x)
{
    TFragNode& n = FNodeArray[size_t(x)];
    FNodeRow[size_t(x)] = FPassNo;
    FTouched.push_back(x);
    FillNode(n, x, FPrev.data(), FScan.data());
    return n;
}

void TFragList::ClearSlotsOf(TFragment* F)
{
    auto clearAt = [&](const TPoint& p) {
        if (p.Y != FCurrRow || p.X < 0 || p.X >= FScanWidth)
            return;
        TFragNode& n = Node(p.X);
        n.FW = n.FW == F ? nullptr : n.FW;
        n.FE = n.FE == F ? nullptr : n.FE;
        n.FN = n.FN == F ? nullptr : n.FN;
        n.FS = n.FS == F ? nullptr : n.FS;
    };
    clearAt(F->GetLeftPt());
    clearAt(F->GetRightPt());
}

// The slots of a node met after dir (0 east, 1 south, 2 west, 3 north), clockwise on screen for a
// right end, counter-clockwise for a left end; false for a fragment without a direction.
static bool Candidates(int32_t dir, bool clockwise, int (&out)[3])
{
    int idx;
    switch (dir) {
    case fdEast: idx = 0; break;
    case fdSouth: idx = 1; break;
    case fdWest: idx = 2; break;
    case fdNorth: idx = 3; break;
    default: return false;
    }
    for (int k = 1; k <= 3; ++k)
        out[k - 1] = (idx + (clockwise ? k : 4 - k)) % 4;
    return true;
}

TFragment* TFragList::MakeEdge(TFragNode& n, int32_t x, int s)
{
    std::unique_ptr<TFragment> f;
    if (!FSpare.empty()) {
        f = std::move(FSpare.back());
        FSpare.pop_back();
    } else {
        f = std::make_unique<TFragment>();
        ++FFragmentsMade;
    }
    ++FEdgesMade;
    const int32_t y = FCurrRow;
    if (s == 1) {
        f->StartSegment(x, y, x, y + 1);
        f->SetInColor(n.CBL);
        f->SetOutColor(n.CBR);
        f->SetLeftCnr(n.Cnr);
        n.FS = nullptr;
    } else if (s == 0) {
        TFragNode& m = FNodeArray[size_t(n.EastEnd)];
        f->StartSegment(x, y, n.EastEnd, y);
        f->SetInColor(n.CBR);
        f->SetOutColor(n.CTR);
        f->SetLeftCnr(n.Cnr);
        f->SetRightCnr(m.Cnr);
        n.FE = nullptr;
        m.FW = nullptr;
    } else {
        TFragNode& m = FNodeArray[size_t(n.WestEnd)];
        f->StartSegment(n.WestEnd, y, x, y);
        f->SetInColor(n.CBL);
        f->SetOutColor(n.CTL);
        f->SetLeftCnr(m.Cnr);
        f->SetRightCnr(n.Cnr);
        n.FW = nullptr;
        m.FE = nullptr;
    }
    f->FWorkIndex = int32_t(FWork.size());
    FWork.push_back(std::move(f));
    return FWork.back().get();
}

bool TFragList::JoinEdge(TFragment* F, bool rightEnd, TFragNode& n, int32_t x, int s)
{
    // As Join with the edge made: its end at this node is not at a corner (F's end is not), it
    // has two points, so its points are added one by one, and its other end's corner goes to F.
    const int32_t y = FCurrRow;
    const int64_t shifted = F->PointsShifted();
    // F's end goes on to the edge's far end (X, Y), whose corner mark it takes.
    auto mergeTo = [&](int32_t X, int32_t Y, bool Cnr) {
        if (rightEnd) {
            F->MergeTwoRight(X, Y);
            F->SetRightCnr(Cnr);
        } else {
            F->MergeTwoLeft(X, Y);
            F->SetLeftCnr(Cnr);
        }
    };
    if (s == 1) {
        // Down from here: in on its left, its right end below this row.
        const uint16_t c = uint16_t(n.CBL | (n.CBR << 8));
        if (c != (rightEnd ? F->FColors : F->GetRevColors()))
            return false;
        n.FS = nullptr;
        mergeTo(x, y + 1, false);
    } else {
        // East from here (its left end) or west (its right end): the colours read the other way.
        const bool east = s == 0;
        const uint16_t c = east ? uint16_t(n.CBR | (n.CTR << 8)) : uint16_t(n.CBL | (n.CTL << 8));
        if (c != (rightEnd == east ? F->FColors : F->GetRevColors()))
            return false;
        const int32_t end = east ? n.EastEnd : n.WestEnd;
        TFragNode& m = FNodeArray[size_t(end)];
        (east ? n.FE : n.FW) = nullptr;
        (east ? m.FW : m.FE) = nullptr;
        mergeTo(end, y, m.Cnr);
    }
    FPointsMerged += 2;
    FPointsShifted += F->PointsShifted() - shifted;
    return true;
}

bool TFragList::Join(TFragment* F, bool rightEnd)
{
    if (rightEnd && F->GetRightPt().X < F->GetLeftPt().X)
        F->Reverse();
    const TPoint E = rightEnd ? F->GetRightPt() : F->GetLeftPt();
    if (E.Y != FCurrRow || E.X < 0 || E.X >= FScanWidth)
        return false;
    TFragNode& n = Node(E.X);
    rightEnd ? F->SetRightCnr(n.Cnr) : F->SetLeftCnr(n.Cnr);
    if (n.Cnr)
        return false;
    int cands[3];
    if (!Candidates(rightEnd ? F->GetRightDir() : F->GetLeftDir(), rightEnd, cands))
        return false;
    TFragment* const ring[4] = {n.FE, n.FS, n.FW, n.FN};
    for (const int s : cands) {
        TFragment* const C = ring[s];
        if (!C || C == F)
            continue;
        if (C == &FEdgeH || C == &FEdgeV) {
            if (JoinEdge(F, rightEnd, n, E.X, s))
                return true;
            continue;
        }
        // The same colour pair continues F from C's near end; the exchanged pair runs backwards.
        const bool same = C->FColors == F->FColors, exchanged = C->FColors == F->GetRevColors();
        const bool leftAt = C->GetLeftPt() == E && !C->GetLeftCnr();
        const bool rightAt = C->GetRightPt() == E && !C->GetRightCnr();
        if (rightEnd ? !((leftAt && same) || (rightAt && exchanged)) : !((rightAt && same) || (leftAt && exchanged)))
            continue;
        ClearSlotsOf(C);
        const int64_t shifted = F->PointsShifted();
        if (rightEnd) {
            FPointsMerged += leftAt && same ? F->MergeWith(*C) : F->MergeRightPts(*C);
        } else {
            if (rightAt && same)
                C->Reverse();
            FPointsMerged += F->MergeLeftPts(*C);
        }
        FPointsShifted += F->PointsShifted() - shifted;
        C->FDead = true;
        return true;
    }
    return false;
}

void TFragList::TakeFromSlot(TFragNode& n, int32_t x, int s, TFragment* F)
{
    // F's slots once: no slot takes F again, and the ends it grows to held C's, cleared.
    if (F == &FEdgeH || F == &FEdgeV)
        F = MakeEdge(n, x, s);
    else
        ClearSlotsOf(F);
    // Join's first steps here: an end off this row joins nothing.
    const int32_t y = FCurrRow;
    for (;;) {
        if (F->GetRightPt().X < F->GetLeftPt().X)
            F->Reverse();
        if (F->GetRightPt().Y != y || !Join(F, true))
            break;
    }
    while (F->GetLeftPt().Y == y && Join(F, false)) {}
    if (F->GetLeftCnr() && F->GetRightCnr()) {
        F->FDest = 2;
    } else if (F->IsClosed()) {
        F->FFragStatus |= fsClosed;
        F->FDest = 2;
    } else {
        F->FDest = 1;
    }
    FOrder.push_back(F);
}

void TFragList::UpdateScanline(int32_t aRowNo)
{
    const int32_t y = aRowNo;
    const int32_t W = FScanWidth;
    FCurrRow = y;
    uint8_t* scanW = FScan.data();
    // The row's bytes kept to their low six bits from column from on.
    auto keepLow6 = [scanW, W](int32_t x) {
#if defined(__SSE2__)
        for (; x + 16 <= W; x += 16) {
            __m128i* const p = reinterpret_cast<__m128i*>(scanW + x);
            _mm_storeu_si128(p, _mm_and_si128(_mm_loadu_si128(p), _mm_set1_epi8(63)));
        }
#endif
        for (; x + 8 <= W; x += 8)
            RasterGrayTracerStore8(scanW + x, RasterGrayTracerLoad8(scanW + x) & (kRasterGrayTracerOnes * 63));
        for (; x < W; ++x)
            scanW[x] &= 63;
    };
    bool wide = false;
#if defined(CV_WIDE_ROWS)
    // The wide scan keeps the bytes it passes to six bits itself.
    wide = CvHasAvx2() && W >= 33;
#endif
    if (wide)
        scanW[0] &= 63;
    else
        keepLow6(0);

    // The columns of grid row y whose node has an edge above or below (the previous row or the new
    // row differs from its left neighbour): the row's horizontal edges run between them and its
    // vertical ones go down from them. The scan takes a word of columns at a time and stops only at
    // changed columns.
    const uint8_t* prev = FPrev.data();
    const uint8_t* scan = FScan.data();
    // At most one a column.
    int32_t* const cols = FCols.data();
    size_t nc = 0;
    int64_t steps = 0;
    auto change = [&](int32_t x) {
        ++steps;
        cols[nc++] = x;
    };
    // Byte k of a word is column x + k.
    auto eachByte = [](uint64_t d, int32_t x, auto&& at) {
        while (d != 0) {
            const int k = std::countr_zero(d) >> 3;
            at(x + k);
            d &= ~(uint64_t(0xFF) << (8 * k));
        }
    };
    constexpr bool kWords = std::endian::native == std::endian::little;
    if (W > 0 && (prev[0] != 0 || scan[0] != 0))
        change(0);
    int32_t x = 1;
    // Bit k of the mask is column x + k.
    [[maybe_unused]] auto eachBit = [](uint32_t m, int32_t x, auto&& at) {
        while (m != 0) {
            at(x + std::countr_zero(m));
            m &= m - 1;
        }
    };
#if defined(CV_WIDE_ROWS)
    if (wide) {
        const size_t before = nc;
        const int32_t words = ChangeCols32(prev, scanW, W, cols, nc);
        steps += words + int64_t(nc - before);
        x += 32 * words;
        keepLow6(x);
    }
#endif
#if defined(__SSE2__)
    // Sixteen columns at a time.
    auto same16 = [](const uint8_t* p) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1)));
    };
    for (; x + 16 <= W; x += 16) {
        ++steps;
        eachBit(~uint32_t(_mm_movemask_epi8(_mm_and_si128(same16(prev + x), same16(scan + x)))) & 0xFFFFu, x, change);
    }
#endif
    if constexpr (kWords)
        for (; x + 8 <= W; x += 8) {
            ++steps;
            eachByte((RasterGrayTracerLoad8(prev + x) ^ RasterGrayTracerLoad8(prev + x - 1)) |
                         (RasterGrayTracerLoad8(scan + x) ^ RasterGrayTracerLoad8(scan + x - 1)),
                     x, change);
        }
    for (; x < W; ++x)
        if (prev[x] != prev[x - 1] || scan[x] != scan[x - 1])
            change(x);
    FScanSteps += steps;

    // Nodes of grid row y: those of the changed columns now, others on first use (only where the
    // rows break the border rule).
    ++FPassNo;
    FTouched.assign(cols, cols + nc);
    for (size_t i = 0; i < nc; ++i) {
        // BuildNode's work for the changed columns, in line.
        const int32_t c = cols[i];
        TFragNode& n = FNodeArray[size_t(c)];
        FNodeRow[size_t(c)] = FPassNo;
        FillNode(n, c, prev, scan);
    }
    std::vector<std::unique_ptr<TFragment>>& work = FWork;
    work.clear();
    std::swap(work, FCurrList);
    for (size_t i = 0; i < work.size(); ++i) {
        TFragment* f = work[i].get();
        f->FWorkIndex = int32_t(i);
        f->FDead = false;
        f->FDest = 0;
        const TPoint L = f->GetLeftPt(), R = f->GetRightPt();
        if (L.Y == y && L.X >= 0 && L.X < W && f->GetLeftDir() != 0) {
            SlotFor(Node(L.X), f->GetLeftDir()) = f;
            f->SetLeftCnr(Node(L.X).Cnr);
        }
        if (R.Y == y && R.X >= 0 && R.X < W && f->GetRightDir() != 0) {
            SlotFor(Node(R.X), f->GetRightDir()) = f;
            f->SetRightCnr(Node(R.X).Cnr);
        }
    }
    // The row's new edges held in their slots unmade: a horizontal run between two changed columns
    // where the rows differ (in below, out above), a vertical step below a changed column where the
    // new row does (in on its left). They become fragments only where nothing they continue comes
    // first; otherwise their points are added to the fragment that meets them.
    for (size_t i = 0; i < nc; ++i) {
        const int32_t c = cols[i];
        TFragNode& n = FNodeArray[size_t(c)];
        if (i + 1 < nc && n.CTR != n.CBR) {
            const int32_t e = cols[i + 1];
            TFragNode& m = FNodeArray[size_t(e)];
            n.FE = &FEdgeH;
            n.EastEnd = e;
            m.FW = &FEdgeH;
            m.WestEnd = c;
        }
        if (c > 0 && n.CBL != n.CBR)
            n.FS = &FEdgeV;
    }

    // Join pass, column by column.
    const int32_t* joinCols = cols;
    size_t nj = nc;
    if (FTouched.size() > nc) {
        FJoinCols.assign(FTouched.begin(), FTouched.end());
        std::sort(FJoinCols.begin(), FJoinCols.end());
        joinCols = FJoinCols.data();
        nj = FJoinCols.size();
    }
    std::vector<TFragment*>& order = FOrder;
    order.clear();
    for (size_t j = 0; j < nj; ++j) {
        const int32_t x = joinCols[j];
        TFragNode& n = FNodeArray[size_t(x)];
        // West, north, east, south.
        if (n.FW)
            TakeFromSlot(n, x, 2, n.FW);
        if (n.FN)
            TakeFromSlot(n, x, 3, n.FN);
        if (n.FE)
            TakeFromSlot(n, x, 0, n.FE);
        if (n.FS)
            TakeFromSlot(n, x, 1, n.FS);
    }
    bool leftover = false;
    for (int32_t x : FTouched) {
        TFragNode& n = FNodeArray[size_t(x)];
        if (n.FW || n.FE || n.FN || n.FS) {
            leftover = true;
            n.FW = n.FE = n.FN = n.FS = nullptr;
        }
    }
    for (TFragment* F : order) {
        std::unique_ptr<TFragment>& own = work[size_t(F->FWorkIndex)];
        if (F->FDead || !own)
            continue;
        if (F->FDest == 2) {
            FFinalList.push_back(std::move(own));
            if (OnFinal)
                OnFinal(F);
        } else {
            FCurrList.push_back(std::move(own));
        }
    }
    // Fragments that had no end on this row (only when the rows break the border rule) stay open.
    for (auto& own : work)
        if (own && !own->FDead)
            FCurrList.push_back(std::move(own));
    // What is left was merged into others.
    for (auto& own : work)
        if (own) {
            own->Reset();
            FSpare.push_back(std::move(own));
        }
    work.clear();

    std::swap(FScan, FPrev);
    ++FCurrRow;
    CV_ASSERT_MSG(!leftover, kRasterGrayTracerUnit, QStringLiteral("Not all Fragments processed"));
}
