// Whole traces of bitmaps the tests draw: discs, rings, transparent pictures, masks, colour picks,
// abort and the bounds of what is traced.
#include "TraceFixtures.h"
#include "tracing/ByteMap.h"
#include "tracing/ContourImageClass.h"
#include "tracing/ContourImageTracer.h"
#include "tracing/ContourTraceBrush.h"
#include "curves/GeoCurveClass.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {
struct Traced {
    TRefPtr<TContourImageTracer> tr = MakeRef<TContourImageTracer>();
    std::unique_ptr<TFragList> fl;
    std::unique_ptr<TFragGraph> g;
};

Traced Trace(const QImage& im, const TReleaseList* blobs = nullptr, int level = 2)
{
    Traced t;
    t.tr->TraceLevel = level;
    IContourImageList list{std::make_shared<TContourImage32>(im, false, -1)};
    t.tr->BeginTrace(list, blobs);
    t.fl = t.tr->TraceImage(list.front());
    t.g = t.tr->BuildFragGroup(t.fl.get());
    return t;
}

// One top-level contour with its children smoothed into one curve, in source pixels.
std::unique_ptr<TGeoCurve> Smooth(Traced& t, TFragContour* C)
{
    auto curve = std::make_unique<TGeoCurve>();
    curve->BeginUpdate(0.0001f);
    const TPointF sa = t.tr->ShiftAdjust();
    std::function<void(TFragContour*)> add = [&](TFragContour* c) {
        for (int i = 0; i < c->GetFragCount(); ++i) {
            auto rf = t.tr->BuildRealFrag(c->GetFrag(i), 1.0f / t.tr->TraceLevel, sa.X, sa.Y);
            curve->RawAppendQRSplineList(t.tr->BuildSmoothQRSplines(rf.get()), true, true);
        }
        for (int i = 0; i < c->GetChildCount(); ++i)
            add(c->GetChild(i));
    };
    add(C);
    curve->EndUpdate();
    return curve;
}

// A release list holding one rectangle shape of value v.
std::unique_ptr<TReleaseList> OneShape(const TRectF& r, uint8_t v)
{
    auto list = std::make_unique<TReleaseList>();
    auto p = std::make_unique<TGPGraphicsPath>();
    p->AddRectF(r);
    list->Add(new TMaskBlob(std::move(p), v));
    return list;
}

TBounds2D FragBoundsInSource(const Traced& t, const TFragment* f)
{
    const TRect b = f->GetBounds();
    const TPointF sa = t.tr->ShiftAdjust();
    const float vs = 1.0f / t.tr->TraceLevel;
    return {{b.Left * vs + sa.X, b.Top * vs + sa.Y}, {b.Right * vs + sa.X, b.Bottom * vs + sa.Y}};
}
} // namespace

// A 200 x 200 white picture with a black disc of radius 50: one curve of one contour, area within
// 2 % of pi 50^2, bounds within 1 pixel of (50, 50)-(150, 150).
TEST(ImageTracer, DiscTracesToOneRoundContour)
{
    QImage png;
    ASSERT_TRUE(png.loadFromData(
        [] {
            QByteArray bytes;
            QBuffer buf(&bytes);
            buf.open(QIODevice::WriteOnly);
            tracefix::DiscImage(200, 200, 100, 100, 50).save(&buf, "PNG");
            return bytes;
        }(),
        "PNG"));
    for (int level : {1, 2, 3, 4}) {
        Traced t = Trace(png, nullptr, level);
        ASSERT_TRUE(t.g);
        ASSERT_EQ(t.g->GetContourCount(), 1) << "level " << level;
        auto curve = Smooth(t, t.g->GetContour(0));
        ASSERT_EQ(curve->ContourCount(), 1);
        // Level 2 (the trace model's) is held to 2 %; the other levels erode by 1 / level pixel
        // instead of one half, so their outline may lie up to 0.75 pixel off the circle.
        const double tol = level == 2 ? 0.02 * M_PI * 2500 : M_PI * (50.75 * 50.75 - 2500);
        EXPECT_NEAR(std::fabs(curve->GetContour(0)->JobArea()), M_PI * 2500, tol) << "level " << level;
        const TBounds2D b = curve->RawBounds();
        EXPECT_NEAR(b.Min.X, 50, 1) << "level " << level;
        EXPECT_NEAR(b.Min.Y, 50, 1) << "level " << level;
        EXPECT_NEAR(b.Max.X, 150, 1) << "level " << level;
        EXPECT_NEAR(b.Max.Y, 150, 1) << "level " << level;
    }
}

TEST(ImageTracer, RingNestsItsHoleAndOuterIsPositive)
{
    Traced t = Trace(tracefix::RingImage(160, 160, 80, 80, 60, 30));
    ASSERT_EQ(t.g->GetContourCount(), 1);
    ASSERT_EQ(t.g->GetContour(0)->GetChildCount(), 1);
    auto curve = Smooth(t, t.g->GetContour(0));
    ASSERT_EQ(curve->ContourCount(), 2);
    // Outer contour positive, hole negative; each outline within half a pixel of its circle (the
    // low tolerance of 22 counts the antialiased rim as ink, so the hole comes out smaller).
    EXPECT_NEAR(curve->GetContour(0)->JobArea(), M_PI * 3600, M_PI * (60.5 * 60.5 - 3600));
    EXPECT_NEAR(curve->GetContour(1)->JobArea(), -M_PI * 900, M_PI * (30.5 * 30.5 - 900));
}

TEST(ImageTracer, TransparentPictureTracesByAlpha)
{
    // Light grey ink on a transparent ground: invisible by darkness, solid by alpha.
    const QImage im = tracefix::DiscImage(120, 120, 60, 60, 30, true, QColor(250, 250, 250));
    Traced byAlpha = Trace(im);
    ASSERT_EQ(byAlpha.g->GetContourCount(), 1);
    auto t = MakeRef<TContourImageTracer>();
    t->TraceAlpha = false;
    IContourImageList list{std::make_shared<TContourImage32>(im, false, -1)};
    t->BeginTrace(list, nullptr);
    auto fl = t->TraceImage(list.front());
    ASSERT_TRUE(fl);
    EXPECT_EQ(fl->GetFinalCount(), 0);
}

TEST(ImageTracer, TooSmallPicturesGiveNothing)
{
    auto t = MakeRef<TContourImageTracer>();
    for (QSize s : {QSize(1, 50), QSize(50, 1), QSize(1, 1)}) {
        QImage im(s, QImage::Format_ARGB32);
        im.fill(Qt::black);
        IContourImageList list{std::make_shared<TContourImage32>(im, false, -1)};
        t->BeginTrace(list, nullptr);
        EXPECT_EQ(t->TraceImage(list.front()), nullptr);
    }
    EXPECT_EQ(t->TraceImage(nullptr), nullptr);
    EXPECT_EQ(t->BuildFragGroup(nullptr), nullptr);
    EXPECT_EQ(t->BuildRealFrag(nullptr, 1, 0, 0), nullptr);
}

TEST(ImageTracer, LevelOutsideRangeTracesAtOneAndShiftFollows)
{
    for (int level : {0, 5}) {
        Traced t = Trace(tracefix::DiscImage(60, 60, 30, 30, 15), nullptr, level);
        EXPECT_EQ(t.tr->TraceLevel, 1);
        EXPECT_EQ(t.tr->ShiftAdjust(), TPointF(-1.0f, -3.0f));
        EXPECT_EQ(t.g->GetContourCount(), 1);
    }
}

TEST(ImageTracer, ShapesTouchingTheBottomAreTracedToTheEdge)
{
    QImage im = tracefix::WhiteImage(40, 40);
    {
        QPainter p(&im);
        p.fillRect(10, 20, 20, 20, Qt::black); // rows 20..39, touching the bottom
    }
    Traced t = Trace(im);
    ASSERT_EQ(t.fl->GetFinalCount(), 1);
    const TBounds2D b = FragBoundsInSource(t, t.fl->GetFinalFrag(0));
    // Tight tracing erodes by one enlarged pixel (half a source pixel) and blurs: within 1 pixel.
    EXPECT_NEAR(b.Max.Y, 40, 1.0);
    EXPECT_NEAR(b.Min.Y, 20, 1.0);
    EXPECT_NEAR(b.Min.X, 10, 1.0);
    EXPECT_NEAR(b.Max.X, 30, 1.0);
}

TEST(ImageTracer, AbortReturnsLoopsClosedAtTheRowsTracedSoFar)
{
    const QImage im = tracefix::DiscImage(200, 200, 100, 100, 50);
    auto t = MakeRef<TContourImageTracer>();
    int calls = 0;
    t->OnTraceProgressEvent = [&](const IContourImage&, int32_t y, bool& abort) {
        ++calls;
        if (y == 100)
            abort = true;
    };
    IContourImageList list{std::make_shared<TContourImage32>(im, false, -1)};
    t->BeginTrace(list, nullptr);
    auto fl = t->TraceImage(list.front());
    ASSERT_TRUE(fl);
    EXPECT_TRUE(t->AbortFlag);
    ASSERT_EQ(fl->GetFinalCount(), 1);
    const TFragment* f = fl->GetFinalFrag(0);
    EXPECT_TRUE(f->FFragStatus & fsClosed);
    Traced view;
    view.tr = t;
    const TBounds2D b = FragBoundsInSource(view, f);
    // Rows up to 99 were fed; the resampler lags two rows: the half disc ends near row 97.
    EXPECT_NEAR(b.Max.Y, 97.75, 1.0);
    EXPECT_NEAR(b.Min.Y, 50, 1.0);
    EXPECT_EQ(calls, 102); // the start call and rows 0..100
}

TEST(ImageTracer, RemoveMaskCutsTheShapeWhereItWasPainted)
{
    const QImage im = tracefix::DiscImage(200, 200, 100, 100, 50);
    const auto lower = OneShape(TRectF(0, 100, 200, 200), 254); // the lower half removed
    Traced t = Trace(im, lower.get());
    ASSERT_EQ(t.g->GetContourCount(), 1);
    const TBounds2D b = FragBoundsInSource(t, t.g->GetContour(0)->GetFrag(0));
    EXPECT_NEAR(b.Max.Y, 100, 0.5);
    EXPECT_NEAR(b.Min.Y, 50, 1.0);
    // A cut down the middle lines up with the traced outline across too.
    const auto right = OneShape(TRectF(100, 0, 200, 200), 254);
    Traced tr = Trace(im, right.get());
    ASSERT_EQ(tr.g->GetContourCount(), 1);
    const TBounds2D br = FragBoundsInSource(tr, tr.g->GetContour(0)->GetFrag(0));
    EXPECT_NEAR(br.Max.X, 100, 0.5);
    EXPECT_NEAR(br.Min.X, 50, 1.0);
    // An include rectangle outside the disc adds a square of its own.
    const auto inc = OneShape(TRectF(5, 5, 25, 25), 255);
    Traced t2 = Trace(im, inc.get());
    ASSERT_EQ(t2.g->GetContourCount(), 2);
    // A shape outside the picture is not selected: the trace is the unmasked one.
    const auto outside = OneShape(TRectF(300, 300, 400, 400), 255);
    Traced t3 = Trace(im, outside.get());
    Traced plain = Trace(im);
    ASSERT_EQ(t3.fl->GetFinalCount(), plain.fl->GetFinalCount());
    EXPECT_EQ(t3.fl->GetFinalFrag(0)->GetBounds(), plain.fl->GetFinalFrag(0)->GetBounds());
}

TEST(ImageTracer, ColourPicksIncludeAndRemove)
{
    TColorMatchObj m(0xFF102030u, 10, true);
    int32_t v = 0;
    EXPECT_TRUE(m.MatchTol(0xFF10203Au, v)); // exactly 10 away
    EXPECT_EQ(v, 100);
    EXPECT_FALSE(m.MatchTol(0xFF10203Bu, v));
    TColorMatchList picks;
    picks.push_back(std::make_unique<TColorMatchObj>(0xFFFF0000u, 50, true));
    picks.push_back(std::make_unique<TColorMatchObj>(0xFFF00000u, 30, false));
    auto t = MakeRef<TContourImageTracer>();
    uint8_t val = 0;
    EXPECT_FALSE(t->MatchColor(0xFFFF0000u, val)); // no list
    t->ColMatchList = &picks;
    ASSERT_TRUE(t->MatchColor(0xFFFF0000u, val)); // both match: the later remove pick decides
    EXPECT_EQ(val, 255);
    ASSERT_TRUE(t->MatchColor(0xFFFF2800u, val)); // only the include pick (about 43 from the remove pick)
    EXPECT_EQ(val, 0);

    // A red disc removed by a pick leaves only the black square.
    QImage im = tracefix::DiscImage(120, 120, 40, 60, 25, false, QColor(255, 0, 0));
    {
        QPainter p(&im);
        p.fillRect(80, 40, 30, 30, Qt::black);
    }
    TColorMatchList removeRed;
    removeRed.push_back(std::make_unique<TColorMatchObj>(0xFFFF0000u, 60, false));
    auto tr = MakeRef<TContourImageTracer>();
    tr->ColMatchList = &removeRed;
    IContourImageList list{std::make_shared<TContourImage32>(im, false, -1)};
    tr->BeginTrace(list, nullptr);
    auto fl = tr->TraceImage(list.front());
    auto g = tr->BuildFragGroup(fl.get());
    // The disc's antialiased rim is pinkish and partly outside the pick: allow rim specks, but the
    // big contour left must be the square.
    int big = 0;
    for (int i = 0; i < g->GetContourCount(); ++i)
        if (std::abs(g->GetContour(i)->GetArea()) > 400)
            ++big;
    EXPECT_EQ(big, 1);
}

TEST(ImageTracer, RealFragmentOfAUnitSquare)
{
    auto fl = tracefix::TraceRows({"....", "..1.", "...."});
    auto t = MakeRef<TContourImageTracer>();
    const TFragment* f = fl->GetFinalFrag(0); // square (3,1)-(4,2)
    auto rf = t->BuildRealFrag(f, 0.5f, -0.5f, -2.25f);
    ASSERT_TRUE(rf);
    EXPECT_EQ(rf->GetCount(), 5);
    EXPECT_TRUE(rf->FClosed);
    // Corner (4, 6) maps to (1.5, 0.75).
    TFragment big;
    big.AddRightPt(4, 6);
    big.AddRightPt(5, 6);
    big.AddRightPt(5, 7);
    big.AddRightPt(4, 7);
    big.AddRightPt(4, 6);
    big.FColors = 1;
    auto r2 = t->BuildRealFrag(&big, 0.5f, -0.5f, -2.25f);
    EXPECT_EQ(r2->FRawPts[0], TPointF(1.5f, 0.75f));
}

// Grey rows and mask rows come in blocks and windows; a budget of a few rows per block must give
// the very fragments of a single block, colour picks and painted shapes included.
// The grey block and the mask window are written in full before they are read, so a trace clears
// no more than the resampler's few enlarged rows, whatever the picture's size; a map sized with
// SetSize still reads 0 in every byte it gained.
TEST(ImageTracer, GreyBlockAndMaskWindowAreNotClearedBeforeLoading)
{
    for (int side : {300, 600}) {
        const QImage im = tracefix::DiscImage(side, side, side / 2, side / 2, side / 4);
        const auto blobs = OneShape(TRectF(10, 10, 40, 40), 255);
        for (int level : {1, 2, 4}) {
            for (const TReleaseList* b : std::vector<const TReleaseList*>{nullptr, blobs.get()}) {
                const int64_t before = TByteMap::ZeroFilledBytes();
                Traced t = Trace(im, b, level);
                ASSERT_TRUE(t.g);
                // The painted square is traced beside the disc.
                EXPECT_EQ(t.g->GetContourCount(), b ? 2 : 1) << side << " level " << level;
                const int64_t rowBytes = int64_t(side) * level + 4;
                EXPECT_LE(TByteMap::ZeroFilledBytes() - before, rowBytes * (4 + level))
                    << side << " level " << level << (b ? " masked" : "");
            }
        }
    }
    TByteMap m(3, 2);
    m.Clear(7);
    m.SetSize(4, 3);
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(m.Bits()[i], 0) << i;
    const int64_t before = TByteMap::ZeroFilledBytes();
    m.SetSize(5, 4);
    EXPECT_EQ(TByteMap::ZeroFilledBytes() - before, 20 - 12);
    TByteMap u;
    EXPECT_TRUE(u.SetSizeUnfilled(64, 64));
    EXPECT_FALSE(u.SetSizeUnfilled(64, 64));
    EXPECT_EQ(u.Width(), 64);
    EXPECT_EQ(u.Height(), 64);
    EXPECT_EQ(TByteMap::ZeroFilledBytes() - before, 20 - 12);
}

TEST(ImageTracer, BlockwiseLoadingGivesTheSameFragments)
{
    QImage im = tracefix::NoisyLogo(64, 300, 10, 3);
    {
        QPainter p(&im);
        p.fillRect(5, 150, 20, 30, QColor(255, 0, 0));
    }
    TColorMatchList picks;
    picks.push_back(std::make_unique<TColorMatchObj>(0xFFFF0000u, 40, false));
    const auto blobs = OneShape(TRectF(30, 200, 60, 260), 255);
    auto run = [&](int64_t budget) {
        auto t = MakeRef<TContourImageTracer>();
        t->BlockBudget = budget;
        t->ColMatchList = &picks;
        IContourImageList list{std::make_shared<TContourImage32>(im, false, -1)};
        t->BeginTrace(list, blobs.get());
        return t->TraceImage(list.front());
    };
    auto whole = run(67108864), blocks = run(64 * 7); // 7 grey rows, 2 mask rows per window
    ASSERT_TRUE(whole && blocks);
    ASSERT_EQ(whole->GetFinalCount(), blocks->GetFinalCount());
    ASSERT_GT(whole->GetFinalCount(), 2);
    for (int i = 0; i < whole->GetFinalCount(); ++i) {
        const TFragment *a = whole->GetFinalFrag(i), *b = blocks->GetFinalFrag(i);
        ASSERT_EQ(a->Count(), b->Count());
        for (int k = 0; k < a->Count(); ++k)
            EXPECT_EQ(a->GetPts(k), b->GetPts(k));
    }
}

// Smoothing keeps the corners of a rectangle sharp: the area is the product of the sides. Bounds:
// tight tracing at mid-grey takes 0.75 pixel off each side (one eroded enlarged pixel and the half
// sample at the edge), so they are held to 0.75 around that inset.
TEST(ImageTracer, RectangleKeepsSharpCorners)
{
    QImage im = tracefix::WhiteImage(200, 160);
    {
        QPainter p(&im);
        p.fillRect(40, 40, 120, 80, Qt::black);
    }
    auto t = MakeRef<TContourImageTracer>();
    t->DefTol = 128;
    IContourImageList list{std::make_shared<TContourImage32>(im, false, -1)};
    t->BeginTrace(list, nullptr);
    auto fl = t->TraceImage(list.front());
    auto g = t->BuildFragGroup(fl.get());
    ASSERT_EQ(g->GetContourCount(), 1);
    const TPointF sa = t->ShiftAdjust();
    auto rf = t->BuildRealFrag(g->GetContour(0)->GetFrag(0), 0.5f, sa.X, sa.Y);
    auto curve = std::make_unique<TGeoCurve>();
    curve->BeginUpdate(0.0001f);
    curve->RawAppendQRSplineList(t->BuildSmoothQRSplines(rf.get()), true, true);
    curve->EndUpdate();
    const TBounds2D b = curve->RawBounds();
    EXPECT_NEAR(b.Min.X, 40.75, 0.25);
    EXPECT_NEAR(b.Max.X, 159.25, 0.25);
    EXPECT_NEAR(b.Min.Y, 40.75, 0.25);
    EXPECT_NEAR(b.Max.Y, 119.25, 0.25);
    // Rounded corners of radius 3 would lose (4 - pi) 9 = 7.7 square pixels each.
    const double a = curve->GetContour(0)->JobArea();
    EXPECT_NEAR(a, double(BoundsWidth(b)) * BoundsHeight(b), 4.0);
    EXPECT_LT(curve->NodeCount(), 40); // a few pieces, not one per pixel step
}

// Where the trace model's trace (level 2, tight) puts hard-edged ink, with exact edges: enlarged
// pixels are half a source pixel wide and centred on their samples, so edges lie a quarter pixel off
// the ink's pixel corners. At tolerance 16 the blur's sixth of ink half a pixel outside counts, and
// after the erosion every edge is a quarter pixel outside; at 64 the half ink on the edge counts and
// edges are a quarter inside; at 128 it does not, and edges are three quarters inside. A corner loses
// its enlarged pixel where both of its neighbours are under the tolerance (one sixth of a half: 21),
// a one-pixel dot or line goes under the erosion at mid-grey. Areas are signed: holes negative.
TEST(ImageTracer, HardEdgesLieWhereTheToleranceAndErosionPutThem)
{
    struct Loop {
        double x0, x1, y0, y1, area;
    };
    struct Case {
        const char* name;
        QRect ink, hole; // hole: an empty rectangle for none
        int tol;
        std::vector<Loop> loops; // by area, largest first
    };
    const QRect sq(20, 20, 10, 10), dot(20, 20, 1, 1), line(10, 20, 40, 1), ring(10, 10, 40, 40), hole(20, 20, 20, 20);
    const Case cases[] = {
        {"square", sq, {}, 16, {{19.75, 30.25, 19.75, 30.25, 110.25}}},
        {"square", sq, {}, 22, {{19.75, 30.25, 19.75, 30.25, 109.25}}},
        {"square", sq, {}, 64, {{20.25, 29.75, 20.25, 29.75, 90.25}}},
        {"square", sq, {}, 128, {{20.75, 29.25, 20.75, 29.25, 72.25}}},
        {"dot", dot, {}, 16, {{19.75, 21.25, 19.75, 21.25, 2.25}}},
        {"dot", dot, {}, 64, {{20.25, 20.75, 20.25, 20.75, 0.25}}},
        {"dot", dot, {}, 128, {}},
        {"line", line, {}, 16, {{9.75, 50.25, 19.75, 21.25, 60.75}}},
        {"line", line, {}, 64, {{10.25, 49.75, 20.25, 20.75, 19.75}}},
        {"line", line, {}, 128, {}},
        {"ring", ring, hole, 16, {{9.75, 50.25, 9.75, 50.25, 1640.25}, {20.25, 39.75, 20.25, 39.75, -379.25}}},
        {"ring", ring, hole, 64, {{10.25, 49.75, 10.25, 49.75, 1560.25}, {19.75, 40.25, 19.75, 40.25, -417.25}}},
        {"ring", ring, hole, 128, {{10.75, 49.25, 10.75, 49.25, 1482.25}, {19.25, 40.75, 19.25, 40.75, -454.25}}},
    };
    for (const Case& c : cases) {
        QImage im = tracefix::WhiteImage(60, 60);
        {
            QPainter p(&im);
            p.fillRect(c.ink, Qt::black);
            if (!c.hole.isEmpty())
                p.fillRect(c.hole, Qt::white);
        }
        auto t = MakeRef<TContourImageTracer>();
        t->DefTol = uint8_t(c.tol);
        IContourImageList list{std::make_shared<TContourImage32>(im, false, -1)};
        t->BeginTrace(list, nullptr);
        auto fl = t->TraceImage(list.front());
        ASSERT_TRUE(fl);
        const TPointF sa = t->ShiftAdjust();
        std::vector<Loop> got;
        for (int i = 0; i < fl->GetFinalCount(); ++i) {
            auto rf = t->BuildRealFrag(fl->GetFinalFrag(i), 0.5f, sa.X, sa.Y);
            Loop l{1e9, -1e9, 1e9, -1e9, 0};
            const auto& P = rf->FRawPts;
            for (size_t k = 0; k + 1 < P.size(); ++k) {
                l.x0 = std::min<double>(l.x0, P[k].X), l.x1 = std::max<double>(l.x1, P[k].X);
                l.y0 = std::min<double>(l.y0, P[k].Y), l.y1 = std::max<double>(l.y1, P[k].Y);
                l.area += (double(P[k].X) * P[k + 1].Y - double(P[k + 1].X) * P[k].Y) / 2;
            }
            got.push_back(l);
        }
        std::sort(got.begin(), got.end(), [](const Loop& a, const Loop& b) { return a.area > b.area; });
        const std::string at = std::string(c.name) + " tolerance " + std::to_string(c.tol);
        ASSERT_EQ(got.size(), c.loops.size()) << at;
        for (size_t i = 0; i < got.size(); ++i) {
            // Multiples of a quarter: exact in floats.
            EXPECT_EQ(got[i].x0, c.loops[i].x0) << at << " loop " << i;
            EXPECT_EQ(got[i].x1, c.loops[i].x1) << at << " loop " << i;
            EXPECT_EQ(got[i].y0, c.loops[i].y0) << at << " loop " << i;
            EXPECT_EQ(got[i].y1, c.loops[i].y1) << at << " loop " << i;
            EXPECT_EQ(got[i].area, c.loops[i].area) << at << " loop " << i;
        }
    }
}

// The traced outline of a centred disc is centred at every level, tight or not (the offsets follow
// from the enlargement; 0.01 for float rounding).
TEST(ImageTracer, OutlinesAreCentredAtEveryLevel)
{
    const QImage im = tracefix::DiscImage(200, 200, 100, 100, 50);
    for (int level = 1; level <= 4; ++level)
        for (bool tight : {true, false}) {
            auto t = MakeRef<TContourImageTracer>();
            t->DefTol = 128;
            t->TraceLevel = level;
            t->TightTrace = tight;
            IContourImageList list{std::make_shared<TContourImage32>(im, false, -1)};
            t->BeginTrace(list, nullptr);
            auto fl = t->TraceImage(list.front());
            ASSERT_EQ(fl->GetFinalCount(), 1);
            const TPointF sa = t->ShiftAdjust();
            auto rf = t->BuildRealFrag(fl->GetFinalFrag(0), 1.0f / level, sa.X, sa.Y);
            TBounds2D b = InvalidBounds;
            for (const TPointF& p : rf->FRawPts)
                b = BoundsAddPt(b, p);
            EXPECT_NEAR((b.Min.X + b.Max.X) / 2, 100, 0.01) << "level " << level << " tight " << tight;
            EXPECT_NEAR((b.Min.Y + b.Max.Y) / 2, 100, 0.01) << "level " << level << " tight " << tight;
        }
}

// Fragment points hold 16-bit coordinates: a picture too wide for the level is traced at a lower
// one, and one too wide for any level is not traced at all.
TEST(ImageTracer, VeryWidePicturesTraceAtALowerLevelOrNotAtAll)
{
    QImage wide(40000, 3, QImage::Format_ARGB32);
    wide.fill(Qt::white);
    {
        QPainter p(&wide);
        p.fillRect(39000, 1, 20, 1, Qt::black);
    }
    auto t = MakeRef<TContourImageTracer>();
    t->DefTol = 128;
    IContourImageList list{std::make_shared<TContourImage32>(wide, false, -1)};
    t->BeginTrace(list, nullptr);
    t->TightTrace = false; // a one-pixel line survives only without erosion
    auto fl = t->TraceImage(list.front());
    ASSERT_TRUE(fl);
    EXPECT_EQ(t->TraceLevel, 1);
    ASSERT_EQ(fl->GetFinalCount(), 1);
    EXPECT_EQ(fl->GetFinalFrag(0)->GetBounds().Left, 39001); // column j + 1 at level 1
    QImage tooWide(70000, 2, QImage::Format_ARGB32);
    tooWide.fill(Qt::black);
    IContourImageList l2{std::make_shared<TContourImage32>(tooWide, false, -1)};
    t->BeginTrace(l2, nullptr);
    EXPECT_EQ(t->TraceImage(l2.front()), nullptr);
}

// Ink reaching the top and the bottom edge is traced as far beyond (or inside) the bottom as the
// top: the blur reaches half a source pixel past the last row as it does past the first.
TEST(ImageTracer, InkAtTopAndBottomEdgesIsTracedSymmetrically)
{
    QImage im = tracefix::WhiteImage(30, 40);
    QPainter(&im).fillRect(5, 0, 20, 40, Qt::black);
    for (int level : {1, 2, 3, 4})
        for (bool tight : {false, true}) {
            auto t = MakeRef<TContourImageTracer>();
            t->TraceLevel = level;
            t->TightTrace = tight;
            Traced tr;
            tr.tr = t;
            IContourImageList list{std::make_shared<TContourImage32>(im, false, -1)};
            t->BeginTrace(list, nullptr);
            tr.fl = t->TraceImage(list.front());
            ASSERT_EQ(tr.fl->GetFinalCount(), 1);
            const TBounds2D b = FragBoundsInSource(tr, tr.fl->GetFinalFrag(0));
            // Exact in floats: both are multiples of 1 / level.
            EXPECT_NEAR(b.Min.Y - 0, 40 - b.Max.Y, 1e-4) << "level " << level << " tight " << tight;
        }
}
