/*
 * Streams an image's grey rows through a resampler and a threshold into the fragment builder, then
 * offers the later steps on finished fragments: grouping, unit-step float chains and smoothed
 * pieces. BeginTrace comes first, since it clears the last run and stores the mask shapes that
 * TraceImage reads. TraceImage, BuildFragGroup and BuildRealFrag return their results to the
 * caller; the member lists are cleared here, not filled. TraceLevel and TightTrace are shared
 * state: they set both the enlarged grid and the offset from ShiftAdjust, so they must not change
 * between tracing an image and converting its fragments.
 */
#include "tracing/ContourImageTracer.h"

#include "foundation/geometry/MatrixClass.h"
#include "tracing/ContourTraceBrush.h"
#include "tracing/ByteMap.h"
#include <algorithm>
#include <cmath>
#include <new>

namespace {
// Fragment points hold 16-bit coordinates.
constexpr int64_t kMaxGrid = 65535;
} // namespace

bool TColorMatchObj::MatchTol(uint32_t aColor, int32_t& MatchValue) const
{
    const int32_t dr = int32_t((aColor >> 16) & 0xFF) - int32_t((RefColor >> 16) & 0xFF);
    const int32_t dg = int32_t((aColor >> 8) & 0xFF) - int32_t((RefColor >> 8) & 0xFF);
    const int32_t db = int32_t(aColor & 0xFF) - int32_t(RefColor & 0xFF);
    MatchValue = dr * dr + dg * dg + db * db;
    // Squared distances are compared, so no root is needed, and the product is taken in 64 bits so
    // that a large range cannot overflow. With a range of 10, a colour off by 6, 8 and 0 gives 36
    // + 64 = 100 and still matches.
    return int64_t(MatchRange) * MatchRange >= MatchValue;
}

TContourImageTracer::TContourImageTracer() : FRCS(std::make_unique<TRealContourSmoother>())
{
    TRealContourSmoother& s = *FRCS;
    s.FLapCount = 0;
    s.FSplineSig = 3.0f;
    s.FChordLevel = 2.0f;
    s.FQSTol = 0.1f;
    s.FQSFlat = 0.01f;
    s.FEdgeTol = 0.012f;
    s.FFlatTol = 0.015f;
    s.FMaxSep = 30.0f;
    s.FMaxDev = 16.0f;
    s.FMaxAngle = 1.5707964f;
}

TContourImageTracer::~TContourImageTracer() = default;

void TContourImageTracer::BeginTrace(const IContourImageList& aImages, const TReleaseList* aBlobs)
{
    SrcImages = aImages;
    // The shapes are borrowed, so the list has to outlive the TraceImage calls that follow.
    BlobList = aBlobs;
    FragGroups.clear();
    ImageFrags.clear();
    ImageGeos.clear();
    FHasLists = false;
    AbortFlag = false;
    // The union starts from an empty rectangle at the origin, so the origin always belongs to it:
    // a single image spanning 10 to 50 gives 0 to 50.
    FullArea = TRect(0, 0, 0, 0);
    for (const IContourImage& im : SrcImages) {
        if (!im)
            continue;
        const TRect b = im->GetBounds();
        FullArea.Left = std::min(FullArea.Left, b.Left);
        FullArea.Top = std::min(FullArea.Top, b.Top);
        FullArea.Right = std::max(FullArea.Right, b.Right);
        FullArea.Bottom = std::max(FullArea.Bottom, b.Bottom);
    }
    if (FullArea.Width() > 1 && FullArea.Height() > 1 && !SrcImages.empty())
        FHasLists = true;
}

bool TContourImageTracer::AllocGrayBlock(TByteMap& block, int32_t w, int32_t h, int64_t budget)
{
    if (w <= 0 || h <= 0)
        return false;
    // The budget sets the row count, held between one row and the image height, so even a budget
    // smaller than one row asks for one. A width of 1000 with the default budget gives 67108 rows,
    // and each failed allocation halves that, to 33554 and so on.
    int32_t rows = int32_t(std::min<int64_t>(std::max<int64_t>(1, budget / w), h));
    while (rows >= 1) {
        try {
            block.SetSizeUnfilled(w, rows);
            return true;
        } catch (const std::bad_alloc&) {
            block.Delete();
            if (rows == 1)
                break;
            rows /= 2;
        }
    }
    return false;
}

TPointF TContourImageTracer::ShiftAdjust() const
{
    // From the resampler's geometry: enlarged column 1 + i s + k holds source pixel i at t = k / s
    // (level 1 copies pixel j to column j + 1 as the larger levels do), so a column edge X lies at
    // X / s + 1/2 - 3 / (2 s); rows lag two source rows, so a row edge Y lies at
    // Y / s - 3/2 - 1 / (2 s), and eroded rows one enlarged row later still.
    if (TraceLevel < 1 || TraceLevel > 4)
        return {0, 0};
    const double s = TraceLevel;
    // The result is in source pixels. At level 2 it is -0.25 across and, with TightTrace, -2.25
    // down (-1.75 without). TraceImage can lower TraceLevel, so ask for this after the trace, not
    // before.
    return {float(0.5 - 1.5 / s), float(-1.5 - (TightTrace ? 1.5 : 0.5) / s)};
}

bool TContourImageTracer::MatchColor(uint32_t aColor, uint8_t& Value)
{
    return ColMatchList && MatchColorInList(*ColMatchList, aColor, Value);
}

bool MatchColorInList(const TColorMatchList& L, uint32_t aColor, uint8_t& Value)
{
    const TColorMatchObj* hit = nullptr;
    for (const auto& m : L) {
        int32_t mv = 0;
        if (m && m->MatchTol(aColor, mv) && mv < 196608)
            hit = m.get();
    }
    // Value is left untouched when no pick matches, so the caller's grey level can stand.
    if (!hit)
        return false;
    Value = hit->IsFG ? 0 : 255;
    return true;
}

std::unique_ptr<TFragList> TContourImageTracer::TraceImage(const IContourImage& ci)
{
    if (!ci || ci->Width() <= 1 || ci->Height() <= 1)
        return nullptr;
    const TRect ib = ci->GetBounds();
    const TBounds2D ibf = RectToBounds(ib);
    const int32_t H = ci->Height(), PW = ci->Width();
    if (TraceLevel < 1 || TraceLevel > 4)
        TraceLevel = 1;
    // Lowers the level until the enlarged grid fits: a width of 30000 needs 120004 columns at
    // level 4 and 90004 at level 3, but 60004 at level 2, which fits. The 3 added to the height
    // covers the flush rows at the end. The lowered level stays in the member, where ShiftAdjust
    // reads it.
    while (TraceLevel > 1 && (int64_t(PW) * TraceLevel + 4 > kMaxGrid || (int64_t(H) + 3) * TraceLevel + 2 > kMaxGrid))
        --TraceLevel;
    if (int64_t(PW) + 4 > kMaxGrid || int64_t(H) + 5 > kMaxGrid)
        return nullptr;
    const bool UseAlpha = TraceAlpha && ci->HasAlpha();
    const TPoint org = ci->GetOrigin();
    const TPoint scaledOrg{org.X * TraceLevel, org.Y * TraceLevel};
    IContourColorMatcher* matcher = ColMatchList ? this : nullptr;

    // The block may hold fewer rows than the image; the main loop then refills it as it goes.
    TByteMap block;
    if (!AllocGrayBlock(block, PW, H, BlockBudget))
        return nullptr;
    if (OnTraceProgressEvent)
        OnTraceProgressEvent(ci, 0, AbortFlag);
    int32_t blockStart = 0;
    int32_t blockRows = ci->LoadGrayData(block, 0, UseAlpha, matcher);
    if (blockRows <= 0)
        return nullptr;
    int32_t loaded = blockRows;

    TResampleMap rs(PW, TraceLevel);
    rs.FColTol = DefTol;
    const int32_t s = rs.Scale(), W = rs.ScaleWidth();

    std::vector<const TMaskBlob*> sel;
    // The list order is kept, because shapes are painted one after another and a later one can
    // overwrite an earlier one.
    if (BlobList && BoundsNotEmpty(ibf))
        for (int32_t i = 0; i < BlobList->Count(); ++i) {
            const auto* b = BlobList->ItemAs<TMaskBlob>(i);
            if (b && b->Path() && BoundsOverlapTol(b->Bounds(), ibf, 0))
                sel.push_back(b);
        }

    // Mask window: rows start .. start + R - 1 of the enlarged mask. Source points map onto the
    // columns and rows at which the resampler thresholds their content (the inverse of the shift
    // adjustment, and one enlarged row earlier when eroding, since the eroded row comes out one
    // row late), so the painted shapes line up with the traced outlines.
    TByteMap maskWin;
    bool useMask = false;
    int32_t winStart = 0;
    const TPointF sa = ShiftAdjust();
    auto renderWindow = [&](int32_t start) {
        winStart = start;
        maskWin.Clear(0);
        // At level 2 with TightTrace and the origin at 0, dx is 0.5 and dy is 4.5 - 1 = 3.5, so
        // source point (10, 10) lands at (20.5, 23.5) of the enlarged mask. Subtracting start then
        // makes that mask row the first row of the window.
        const float dx = -sa.X * s, dy = -sa.Y * s - (TightTrace ? 1.0f : 0.0f);
        const IMatrix M = TMatrixObj::Create(
            TViewMatrix(float(s), 0, 0, float(s), -(float(org.X) * s - dx), -(float(org.Y) * s - dy + float(start))));
        for (const TMaskBlob* b : sel)
            TMaskBlobStack::RenderBlob(b, M, &maskWin);
    };
    if (!sel.empty() && W > 0 && AllocGrayBlock(maskWin, W + 2, H * s + 1, BlockBudget)) {
        useMask = true;
        renderWindow(0);
    }

    auto FL = std::make_unique<TFragList>(W);
    FL->FOriginPt = scaledOrg;
    FL->OnFinal = OnFragmentDone;
    // On a failure whoever is handed the fragments hears of it before they go.
    struct TFailNotice {
        // Declared after the fragment list and so destroyed before it, which lets the listener
        // drop its pointers while the fragments still exist. It stays armed until the end of the
        // function, so it fires when an exception unwinds the trace. The early returns above
        // happen before any fragment is made and send no notice.
        const std::function<void(const TFragment*)>& Listener;
        bool Armed = true;
        ~TFailNotice()
        {
            if (Armed && Listener)
                Listener(nullptr);
        }
    } failNotice{OnFragmentDone};
    int32_t maskCounter = 0, outRow = 0;
    // Turns one resampled source row into s enlarged rows, each thresholded under its mask row and
    // passed to the builder. The mask and output counters run on across calls, so rows must be
    // emitted strictly in order.
    auto emitRows = [&] {
        for (int32_t k = 0; k < s; ++k) {
            const uint8_t* mrow = nullptr;
            if (useMask) {
                // The window moves on when its last row is reached, so neighbouring windows share
                // one row: with 101 rows from 0, row 100 triggers a new window starting at 100.
                if (maskCounter >= winStart + maskWin.Height() - 1 && maskWin.Height() > 1)
                    renderWindow(maskCounter);
                if (maskCounter - winStart < maskWin.Height()) {
                    uint8_t* r = maskWin.Row(maskCounter - winStart);
                    // Index W is valid because the window was allocated W + 2 wide.
                    r[0] = r[W] = r[W - 1] = 0;
                    mrow = r;
                }
                ++maskCounter;
            }
            if (TightTrace)
                rs.RawLoadExternalScanBuffSBA(k, mrow, FL->FScanBuff(), W);
            else
                rs.RawLoadExternalScanBuff(k, mrow, FL->FScanBuff(), W);
            // The builder needs background in the first and last column whatever the mask says.
            FL->FScanBuff()[0] = FL->FScanBuff()[W - 1] = 0;
            FL->UpdateScanline(outRow++);
        }
    };
    bool complete = true;
    for (int32_t j = 0; j < H; ++j) {
        if (OnTraceProgressEvent) {
            OnTraceProgressEvent(ci, j, AbortFlag);
            if (AbortFlag) {
                complete = false;
                break;
            }
        }
        // Reads the next block when the current one is used up. With 250 rows and blocks of 100,
        // loads happen at rows 0, 100 and 200.
        if (j >= loaded) {
            blockStart = j;
            blockRows = ci->LoadGrayData(block, j, UseAlpha, matcher);
            loaded += std::max(blockRows, 0);
        }
        // A load that yields no rows ends the trace here, with the fragments found so far.
        if (j - blockStart >= blockRows) {
            complete = false;
            break;
        }
        // The same three steps, in this order, must come before each emitRows, which reads the
        // rebuilt scan buffer.
        rs.LoadPureBuffGray(block.Row(j - blockStart));
        rs.AddNextGrayScanRow();
        rs.RebuildScanBuff();
        emitRows();
    }
    if (complete) {
        // Background rows flush the resampler's lag of two source rows, and one more lets the blur
        // reach past the last row as far as it reaches above the first.
        std::vector<uint8_t> zeros(size_t(PW), 0);
        for (int r = 0; r < 3; ++r) {
            rs.LoadPureBuffGray(zeros.data());
            rs.AddNextGrayScanRow();
            rs.RebuildScanBuff();
            emitRows();
        }
    }
    // The closing background row is sent after a stopped trace too, so shapes do not run off the
    // last emitted row. A stopped trace therefore returns a partial list, not null, and callers
    // tell it apart by AbortFlag or by their own means.
    std::fill(FL->FScanBuff(), FL->FScanBuff() + W, uint8_t(0));
    FL->UpdateScanline(outRow);
    failNotice.Armed = false;
    return FL;
}

std::unique_ptr<TFragGraph> TContourImageTracer::BuildFragGroup(const TFragList* FL) const
{
    if (!FL)
        return nullptr;
    auto G = std::make_unique<TFragGraph>();
    G->FSrcRef = FL->FSrcRef;
    G->FOriginPt = FL->FOriginPt;
    G->FTotalCount = FL->GetFinalCount();
    // Each final fragment starts as a contour of its own; nesting is worked out once all of them
    // are in.
    for (int32_t i = 0; i < FL->GetFinalCount(); ++i) {
        auto C = std::make_unique<TFragContour>();
        C->AddFrag(FL->GetFinalFrag(i));
        G->AddContour(std::move(C));
    }
    // The child lists need the full set of contours, so they are built before the nested ones are
    // taken off the list.
    G->BuildChildLists();
    G->DropNestedFromList();
    return G;
}

// Expands the corner points of a fragment into one point per unit step, scaled by VS and shifted
// by OX and OY. Corners (0,0), (3,0), (3,2) have length 5 and give 6 points.
std::unique_ptr<TRealFragment> TContourImageTracer::BuildRealFrag(const TFragment* F, float VS, float OX,
                                                                  float OY) const
{
    if (!F || F->GetLength() < 1)
        return nullptr;
    const int32_t n = F->GetLength() + 1;
    TPoint2DArray pts(static_cast<size_t>(n));
    const bool forward = F->FColors == 1;
    // Fragments whose FColors is not 1 are written from the back of the array, which reverses
    // their direction.
    int32_t idx = forward ? 0 : n - 1;
    auto put = [&](int32_t x, int32_t y) {
        if (idx >= 0 && idx < n)
            pts[size_t(idx)] = {float(x) * VS + OX, float(y) * VS + OY};
        idx += forward ? 1 : -1;
    };
    TPoint p = F->GetPts(0);
    put(p.X, p.Y);
    for (int32_t i = 1; i < F->Count(); ++i) {
        const TPoint q = F->GetPts(i);
        const int32_t dx = q.X - p.X, dy = q.Y - p.Y, u = std::abs(dx) + std::abs(dy);
        int32_t x = p.X, y = p.Y;
        for (int32_t k = 0; k < u; ++k) {
            // Relies on each side being horizontal or vertical: 3 across and 0 down gives u = 3
            // and steps of 1 and 0, while a slanted side would divide down to 0. Repeated corners
            // give u = 0 and skip the loop, so nothing is divided by zero.
            x += dx / u;
            y += dy / u;
            put(x, y);
        }
        p = q;
    }
    return std::make_unique<TRealFragment>(F->FColors, (F->FFragStatus & fsClosed) != 0, std::move(pts));
}

TQRSplineList TContourImageTracer::BuildSmoothQRSplines(TRealFragment* RF)
{
    if (!FRCS)
        return {};
    // Uses the tracer's own smoother, so parallel callers should take the static function with a
    // copy each.
    return SmoothQRSplines(*FRCS, RF);
}

TQRSplineList TContourImageTracer::SmoothQRSplines(TRealContourSmoother& S, TRealFragment* RF)
{
    if (!RF)
        return {};
    // The mini-contour smoother is a fallback for chains from which the normal one gets no curve;
    // if both come back empty, so does the result.
    TCubicBezierArray bza = S.SmoothClosedContour(RF);
    if (bza.empty())
        bza = S.SmoothMiniContour(RF);
    if (bza.empty())
        return {};
    return S.BuildQSplines(bza);
}

void TContourImageTracer::DiscardGeo(bool DiscardFrags)
{
    ImageGeos.clear();
    if (DiscardFrags) {
        // Groups are built from the fragments, so they go first.
        FragGroups.clear();
        ImageFrags.clear();
    }
}
