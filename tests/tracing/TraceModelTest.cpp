// The trace model's stages on bitmaps the tests draw: trace, smooth, filters, offset and weld,
// bleed colour, view zoom, display masks, abort and failures caught at the entry points.
#include "TraceFixtures.h"
#include "tracing/ContourTraceModel.h"
#include "weld/job/GeoContourManager.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <tuple>

namespace {
bool TraceAndSmooth(TContourTraceModel& m, const QImage& im)
{
    m.SetSrcBM(im);
    return m.PerformTrace() && m.PerformSmooth();
}

// Every node of every curve: curve index, place and kind.
std::vector<std::tuple<int, float, float, int>> CurveNodes(const TCompoundGeo* cg)
{
    std::vector<std::tuple<int, float, float, int>> out;
    for (int32_t i = 0; cg && i < cg->GeoCount(); ++i)
        for (int32_t n = 0; n < cg->GetGeoCurve(i)->NodeCount(); ++n) {
            const TCurvePt* c = cg->GetGeoCurve(i)->GetNode(n);
            out.emplace_back(i, c->Pt.X, c->Pt.Y, int(c->ct));
        }
    return out;
}
} // namespace

// A 200 x 200 white PNG with a black disc of radius 50: one curve of one contour, bounds within
// 1 pixel of (50, 50)-(150, 150) and area within 2 % of pi 50^2. At the opaque default tolerance
// 16 (mask tolerance 25) the antialiased rim down to 6 % ink counts as artwork, which puts the
// outline about half a pixel outside the circle: 2.5 % there.
TEST(TraceModel, DiscBecomesOneSmoothedContour)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(tracefix::DiscImage(200, 200, 100, 100, 50).save(&buf, "PNG"));
    QImage png;
    ASSERT_TRUE(png.loadFromData(bytes, "PNG"));
    for (const auto& [tol, rel] : {std::pair{16, 0.025}, std::pair{22, 0.02}, std::pair{64, 0.02}}) {
        TContourTraceModel m;
        m.CurrTol255 = uint8_t(tol);
        ASSERT_TRUE(TraceAndSmooth(m, png));
        ASSERT_TRUE(m.AutoGeos());
        ASSERT_EQ(m.AutoGeos()->GeoCount(), 1);
        TGeoCurve* g = m.AutoGeos()->GetGeoCurve(0);
        ASSERT_EQ(g->ContourCount(), 1);
        EXPECT_NEAR(g->GetContour(0)->JobArea(), M_PI * 2500, rel * M_PI * 2500) << "tolerance " << tol;
        const TBounds2D b = g->RawBounds();
        EXPECT_NEAR(b.Min.X, 50, 1) << "tolerance " << tol;
        EXPECT_NEAR(b.Min.Y, 50, 1) << "tolerance " << tol;
        EXPECT_NEAR(b.Max.X, 150, 1) << "tolerance " << tol;
        EXPECT_NEAR(b.Max.Y, 150, 1) << "tolerance " << tol;
        ASSERT_TRUE(m.GeoMan()->RawGeo());
        EXPECT_EQ(m.GeoMan()->RawGeo()->GeoCount(), 1);
        EXPECT_FALSE(m.AbortFlag());
    }
}

TEST(TraceModel, NoisyLogoKeepsItsShapesAndHoles)
{
    TContourTraceModel m;
    m.CurrTol255 = 64; // mask tolerance 50: the +-20 noise on white stays background
    ASSERT_TRUE(TraceAndSmooth(m, tracefix::NoisyLogo(300, 300, 20, 7)));
    ASSERT_TRUE(m.AutoGeos());
    ASSERT_EQ(m.AutoGeos()->GeoCount(), 3);
    std::vector<int> contours;
    for (int i = 0; i < 3; ++i)
        contours.push_back(m.AutoGeos()->GetGeoCurve(i)->ContourCount());
    std::sort(contours.begin(), contours.end());
    EXPECT_EQ(contours, (std::vector<int>{1, 2, 2}));
    // Without holes only the outer contours stay.
    m.WantHoles = false;
    m.ProcessNewSrcGeos();
    for (int i = 0; i < m.AutoGeos()->GeoCount(); ++i) {
        EXPECT_EQ(m.AutoGeos()->GetGeoCurve(i)->ContourCount(), 1);
        EXPECT_GT(m.AutoGeos()->GetGeoCurve(i)->GetContour(0)->JobArea(), 0);
    }
}

// The bounds of the smoothed curves, of the filters' working copy of each (its points move before
// it is read again) and of the kept curves are read by nothing, so none is worked out: only the
// contour manager's copies work theirs out (one a curve on the calling thread). Bounds asked for
// are worked out then; the kept curves are those of FilterGeoCopy and RemoveSmallSegs.
TEST(TraceModel, SmoothingAndFiltersWorkOutOnlyTheContourManagersBounds)
{
    TContourTraceModel m;
    m.Workers = 1;
    m.CurrTol255 = 64;
    m.SetSrcBM(tracefix::NoisyLogo(300, 300, 20, 7));
    ASSERT_TRUE(m.PerformTrace());
    int64_t before = TGeoCurve::BoundsWorkedOut();
    ASSERT_TRUE(m.PerformSmooth());
    ASSERT_TRUE(m.AutoGeos() && m.GeoMan()->RawGeo());
    const int32_t keptCount = m.AutoGeos()->GeoCount(), managed = m.GeoMan()->RawGeo()->GeoCount();
    EXPECT_EQ(keptCount, 3);
    EXPECT_EQ(TGeoCurve::BoundsWorkedOut() - before, managed);
    const std::vector<std::tuple<int, float, float, int>> kept = CurveNodes(m.AutoGeos());
    before = TGeoCurve::BoundsWorkedOut();
    m.ProcessNewSrcGeos();
    ASSERT_TRUE(m.AutoGeos() && m.GeoMan()->RawGeo());
    EXPECT_EQ(TGeoCurve::BoundsWorkedOut() - before, managed);
    // Asked for, the smoothed and the kept curves' bounds hold every contour's.
    TCompoundGeo* smoothed = m.Tracer()->ImageGeos.front().Get();
    std::vector<TGeoCurve*> asked;
    for (TCompoundGeo* cg : {smoothed, m.AutoGeos()})
        for (int32_t i = 0; i < cg->GeoCount(); ++i)
            asked.push_back(cg->GetGeoCurve(i));
    for (size_t i = 0; i < asked.size(); ++i) {
        TGeoCurve* g = asked[i];
        const TBounds2D b = g->RawBounds();
        for (int32_t k = 0; k < g->ContourCount(); ++k) {
            const TBounds2D c = g->GetContour(k)->RawBounds();
            EXPECT_TRUE(b.Min.X <= c.Min.X && b.Min.Y <= c.Min.Y && b.Max.X >= c.Max.X && b.Max.Y >= c.Max.Y) << i;
        }
    }
    EXPECT_EQ(CurveNodes(m.AutoGeos()), kept);
    // Each kept curve as the public filter makes it.
    TCompoundGeo* src = smoothed;
    ASSERT_EQ(src->GeoCount(), m.AutoGeos()->GeoCount());
    for (int32_t i = 0; i < src->GeoCount(); ++i) {
        auto copy = TContourTraceModel::FilterGeoCopy(src->GetGeoCurve(i), m.WantHoles, TContourTraceModel::kAutoMinArea);
        ASSERT_TRUE(copy);
        TContourTraceModel::SmoothFilterGeo(copy.get(), 0.05f);
        auto g = TContourTraceModel::RemoveSmallSegs(copy.get(), 0.25f);
        ASSERT_TRUE(g);
        auto one = MakeRef<TCompoundGeo>();
        one->AddCurve(std::move(g));
        auto mine = MakeRef<TCompoundGeo>();
        mine->AddCurve(m.AutoGeos()->GetGeoCurve(i)->Clone());
        EXPECT_EQ(CurveNodes(one.Get()), CurveNodes(mine.Get())) << i;
    }
}

TEST(TraceModel, TransparentPngTracesByItsAlpha)
{
    QImage im = tracefix::DiscImage(100, 100, 50, 50, 30, true, QColor(255, 255, 255));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(im.save(&buf, "PNG"));
    QImage png;
    ASSERT_TRUE(png.loadFromData(bytes, "PNG"));
    TContourTraceModel m;
    m.SetSrcBM(png);
    EXPECT_TRUE(m.SrcHasAlpha());
    m.CurrTol255 = 64;
    ASSERT_TRUE(m.PerformTrace() && m.PerformSmooth());
    ASSERT_EQ(m.AutoGeos()->GeoCount(), 1);
    EXPECT_NEAR(m.AutoGeos()->GetGeoCurve(0)->GetContour(0)->JobArea(), M_PI * 900, M_PI * (30.75 * 30.75 - 900));
    // White ink traced by darkness is nothing.
    m.UseSrcAlpha = false;
    ASSERT_TRUE(m.PerformTrace());
    ASSERT_TRUE(m.PerformSmooth());
    EXPECT_EQ(m.AutoGeos()->GeoCount(), 0);
    EXPECT_EQ(m.GeoMan()->RawGeo(), nullptr);
}

TEST(TraceModel, SmoothingWithoutAGraphSucceedsWithNothing)
{
    TContourTraceModel m;
    EXPECT_FALSE(m.PerformTrace());  // no source
    EXPECT_FALSE(m.PerformSmooth()); // no tracer
    QImage thin(1, 40, QImage::Format_ARGB32);
    thin.fill(Qt::black);
    m.SetSrcBM(thin);
    EXPECT_FALSE(m.PerformTrace());
    EXPECT_TRUE(m.PerformSmooth());
    EXPECT_EQ(m.AutoGeos(), nullptr);
}

TEST(TraceModel, SmoothingLevelMapsToTheSplineWeight)
{
    EXPECT_NEAR(TContourTraceModel::SplineSigForLevel(0), 1, 1e-6);
    EXPECT_NEAR(TContourTraceModel::SplineSigForLevel(0.5f), 3, 1e-4);
    EXPECT_NEAR(TContourTraceModel::SplineSigForLevel(1), 500, 1e-3);
}

TEST(TraceModel, AbortedSmoothingDropsTheGeometry)
{
    TContourTraceModel m;
    ASSERT_TRUE(TraceAndSmooth(m, tracefix::DiscImage(100, 100, 50, 50, 30)));
    ASSERT_TRUE(m.AutoGeos());
    m.OnSmoothProgressEvent = [](int32_t, int32_t, bool& abort) { abort = true; };
    EXPECT_FALSE(m.PerformSmooth());
    EXPECT_TRUE(m.AbortFlag());
    EXPECT_EQ(m.AutoGeos(), nullptr);
    EXPECT_TRUE(m.Tracer()->ImageGeos.empty());
}

// Fragments are smoothed side by side, but the curves hold exactly the pieces of smoothing each
// fragment in turn with the tracer's own smoother, in the same order; progress still counts the
// contours one by one, and an abort part way drops everything.
TEST(TraceModel, SmoothingManyContoursGivesThePiecesOfOneByOne)
{
    QImage im = tracefix::WhiteImage(400, 300);
    {
        QPainter p(&im);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::black);
        std::mt19937 rng(9);
        for (int i = 0; i < 60; ++i) {
            const QPointF c(20 + rng() % 360, 20 + rng() % 260);
            p.setPen(QPen(Qt::black, 2 + rng() % 3));
            p.setBrush(i % 3 == 1 ? QBrush(Qt::black) : QBrush()); // filled discs and rings with holes
            i % 3 ? p.drawEllipse(c, 6.0 + rng() % 14, 6.0 + rng() % 14)
                  : p.drawLine(c, c + QPointF(double(rng() % 80) - 40, double(rng() % 80) - 40));
        }
    }
    TContourTraceModel m;
    m.CurrTol255 = 100;
    std::vector<int32_t> seen;
    m.OnSmoothProgressEvent = [&](int32_t at, int32_t max, bool&) {
        seen.push_back(at);
        EXPECT_EQ(max, m.Tracer()->FragGroups[0]->FTotalCount);
    };
    ASSERT_TRUE(TraceAndSmooth(m, im));
    TContourImageTracer& tr = *m.Tracer();
    const TFragGraph& g = *tr.FragGroups[0];
    ASSERT_GT(g.GetContourCount(), 10);
    int nested = 0;
    for (int32_t i = 0; i < g.GetContourCount(); ++i)
        nested += g.GetContour(i)->GetChildCount();
    ASSERT_GT(nested, 5);
    ASSERT_EQ(int(seen.size()), g.FTotalCount);
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], int32_t(i + 1));
    const TCompoundGeo& geos = *tr.ImageGeos[0];
    ASSERT_EQ(geos.GeoCount(), g.GetContourCount());
    for (int32_t i = 0; i < g.GetContourCount(); ++i) {
        auto want = std::make_unique<TGeoCurve>();
        want->BeginUpdate(0.0001f);
        std::function<void(TFragContour*)> add = [&](TFragContour* C) {
            for (int32_t k = 0; k < C->GetFragCount(); ++k) {
                auto rf = tr.BuildRealFrag(C->GetFrag(k), 0.5f, tr.ShiftAdjust().X, tr.ShiftAdjust().Y);
                const TQRSplineList pieces = tr.BuildSmoothQRSplines(rf.get());
                if (!pieces.empty())
                    want->RawAppendQRSplineList(pieces, true, true);
            }
            for (int32_t k = 0; k < C->GetChildCount(); ++k)
                add(C->GetChild(k));
        };
        add(g.GetContour(i));
        want->EndUpdate();
        TGeoCurve* got = geos.GetGeoCurve(i);
        ASSERT_EQ(got->NodeCount(), want->NodeCount()) << "curve " << i;
        for (int32_t n = 0; n < got->NodeCount(); ++n) {
            EXPECT_EQ(got->GetNode(n)->Pt, want->GetNode(n)->Pt) << "curve " << i << " node " << n;
            EXPECT_EQ(got->GetNode(n)->ct, want->GetNode(n)->ct) << "curve " << i << " node " << n;
        }
    }
    // Abort at the tenth contour: no geometry, and no contour after it was reported.
    seen.clear();
    m.OnSmoothProgressEvent = [&](int32_t at, int32_t, bool& abort) {
        seen.push_back(at);
        abort = at == 10;
    };
    EXPECT_FALSE(m.PerformSmooth());
    EXPECT_TRUE(m.AbortFlag());
    EXPECT_EQ(m.AutoGeos(), nullptr);
    EXPECT_EQ(seen.size(), 10u);
}

// Smoothing and the filters after it run on worker threads; the filtered curves and the contour
// manager's copies are node for node those of one thread, whatever the count.
TEST(TraceModel, CurvesAreTheSameForEveryWorkerCount)
{
    QImage im = tracefix::WhiteImage(400, 300);
    {
        QPainter p(&im);
        p.setRenderHint(QPainter::Antialiasing);
        std::mt19937 rng(4);
        for (int i = 0; i < 80; ++i) {
            const QPointF c(20 + rng() % 360, 20 + rng() % 260);
            p.setPen(QPen(Qt::black, 2 + rng() % 4));
            p.setBrush(i % 2 ? QBrush(Qt::black) : QBrush());
            p.drawEllipse(c, 4.0 + rng() % 20, 4.0 + rng() % 20);
        }
    }
    const auto nodes = CurveNodes;
    std::vector<std::tuple<int, float, float, int>> autoOne, rawOne;
    for (const int workers : {1, 2, 3, 7, 0}) {
        TContourTraceModel m;
        m.CurrTol255 = 90;
        m.Workers = workers;
        ASSERT_TRUE(TraceAndSmooth(m, im));
        ASSERT_TRUE(m.AutoGeos());
        if (workers == 1) {
            autoOne = nodes(m.AutoGeos());
            rawOne = nodes(m.GeoMan()->RawGeo());
            ASSERT_GT(m.AutoGeos()->GeoCount(), 10);
            continue;
        }
        EXPECT_EQ(nodes(m.AutoGeos()), autoOne) << workers << " workers";
        EXPECT_EQ(nodes(m.GeoMan()->RawGeo()), rawOne) << workers << " workers";
    }
}

// Fragments are smoothed as the trace finishes them, with the smoothing level the model has then;
// the smoothing stage takes those pieces only while the level holds, and the curves are the same
// either way.
TEST(TraceModel, FragmentsAreSmoothedWhileTracingWhenTheLevelHolds)
{
    QImage im = tracefix::WhiteImage(300, 300);
    {
        QPainter p(&im);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::black);
        std::mt19937 rng(12);
        for (int i = 0; i < 40; ++i)
            p.drawEllipse(QPointF(20 + rng() % 260, 20 + rng() % 260), 4.0 + rng() % 16, 4.0 + rng() % 16);
    }
    const auto nodes = CurveNodes;
    auto alone = [&](float level) {
        TContourTraceModel m;
        m.Workers = 1;
        m.SmoothValue = level;
        EXPECT_TRUE(TraceAndSmooth(m, im));
        EXPECT_EQ(m.SmoothedWhileTracing(), 0);
        return nodes(m.AutoGeos());
    };
    struct Case {
        const char* name;
        float levelAtTrace, levelAtSmooth;
        bool early;
    };
    for (const Case& c : {Case{"same level", 0.6f, 0.6f, true}, Case{"level changed", 0.6f, 0.3f, false},
                          Case{"other level", 0.2f, 0.2f, true}}) {
        TContourTraceModel m;
        m.Workers = 3;
        m.SmoothValue = c.levelAtTrace;
        m.SetSrcBM(im);
        ASSERT_TRUE(m.PerformTrace()) << c.name;
        m.SmoothValue = c.levelAtSmooth;
        ASSERT_TRUE(m.PerformSmooth()) << c.name;
        const int32_t all = m.Tracer()->FragGroups[0]->FTotalCount;
        ASSERT_GT(all, 20) << c.name;
        EXPECT_EQ(m.SmoothedWhileTracing(), c.early ? all : 0) << c.name;
        const auto want = alone(c.levelAtSmooth);
        EXPECT_EQ(nodes(m.AutoGeos()), want) << c.name;
        // Smoothing again smooths afresh.
        ASSERT_TRUE(m.PerformSmooth()) << c.name;
        EXPECT_EQ(m.SmoothedWhileTracing(), 0) << c.name;
        EXPECT_EQ(nodes(m.AutoGeos()), want) << c.name;
    }
}

// A trace that fails part way, with fragments already on the smoothing workers, stops them before
// its fragments go; the model keeps its earlier trace and smooths it as before.
TEST(TraceModel, FailingTraceStopsTheWorkersItHandedFragmentsTo)
{
    QImage im = tracefix::WhiteImage(300, 400);
    {
        QPainter p(&im);
        p.setBrush(Qt::black);
        for (int y = 10; y < 390; y += 12)
            for (int x = 10; x < 290; x += 12)
                p.drawRect(x, y, 6, 6);
    }
    for (const int failAt : {60, 200, 390}) {
        TContourTraceModel m;
        m.Workers = 4;
        ASSERT_TRUE(TraceAndSmooth(m, tracefix::DiscImage(100, 100, 50, 50, 30)));
        TContourImageTracer* before = m.Tracer();
        m.SetSrcBM(im);
        m.OnTraceProgressEvent = [&](const IContourImage&, int32_t y, bool&) {
            if (y == failAt)
                throw std::runtime_error("row lost");
        };
        EXPECT_FALSE(m.PerformTrace()) << failAt;
        EXPECT_TRUE(m.LastError().contains(QStringLiteral("row lost"))) << failAt;
        EXPECT_EQ(m.Tracer(), before) << failAt;
        EXPECT_TRUE(m.PerformSmooth()) << failAt;
        EXPECT_EQ(m.SmoothedWhileTracing(), 0) << failAt;
        ASSERT_TRUE(m.AutoGeos()) << failAt;
        EXPECT_EQ(m.AutoGeos()->GeoCount(), 1) << failAt;
    }
}

TEST(TraceModel, AbortedTraceReportsFalseAndKeepsTheHalfTraced)
{
    TContourTraceModel m;
    m.SetSrcBM(tracefix::DiscImage(100, 100, 50, 50, 30));
    m.OnTraceProgressEvent = [](const IContourImage&, int32_t y, bool& abort) { abort = y >= 50; };
    EXPECT_FALSE(m.PerformTrace());
    EXPECT_TRUE(m.AbortFlag());
    ASSERT_EQ(m.Tracer()->FragGroups.size(), 1u);
    EXPECT_EQ(m.Tracer()->FragGroups[0]->GetContourCount(), 1);
}

TEST(TraceModel, FailuresAreCaughtReportedAndLeaveTheModelAsItWas)
{
    TContourTraceModel m;
    ASSERT_TRUE(TraceAndSmooth(m, tracefix::DiscImage(100, 100, 50, 50, 30)));
    TContourImageTracer* before = m.Tracer();
    TCompoundGeo* geos = m.AutoGeos();
    QString reported;
    m.OnError = [&](const QString& e) { reported = e; };
    m.OnTraceProgressEvent = [](const IContourImage&, int32_t y, bool&) {
        if (y == 20)
            throw std::runtime_error("disk on fire");
    };
    EXPECT_NO_THROW(EXPECT_FALSE(m.PerformTrace()));
    EXPECT_TRUE(reported.contains(QStringLiteral("disk on fire")));
    EXPECT_EQ(m.Tracer(), before);
    EXPECT_EQ(m.AutoGeos(), geos);
    m.OnTraceProgressEvent = nullptr;
    reported.clear();
    m.OnSmoothProgressEvent = [](int32_t, int32_t, bool&) { throw std::runtime_error("smoother broke"); };
    EXPECT_NO_THROW(EXPECT_FALSE(m.PerformSmooth()));
    EXPECT_TRUE(reported.contains(QStringLiteral("smoother broke")));
    EXPECT_EQ(m.AutoGeos(), geos);
    EXPECT_EQ(m.Tracer()->ImageGeos.size(), 1u);
}

TEST(TraceModel, FilterCopiesDropSmallContoursAndHoles)
{
    auto ring = std::make_unique<TGeoCurve>();
    ring->BeginUpdate(0.0001f);
    ring->RawAddCircle({50, 50}, 40);
    ring->RawAddCircle({50, 50}, 20);
    ring->RawAddCircle({5, 5}, 2);
    ring->EndUpdate();
    ASSERT_EQ(ring->ContourCount(), 3);
    // RawAddCircle winds every circle the same way; make the inner one a hole.
    ring->GetContour(1)->ReverseDirection();
    ring->Rebuild();
    ASSERT_LT(ring->GetContour(1)->JobArea(), 0);
    auto all = TContourTraceModel::FilterGeoCopy(ring.get(), true, 100);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->ContourCount(), 2); // the small circle (area 12.6) goes
    auto outer = TContourTraceModel::FilterGeoCopy(ring.get(), false, 100);
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->ContourCount(), 1);
    // A curve that starts with a hole gives nothing without holes.
    auto holeFirst = std::make_unique<TGeoCurve>();
    holeFirst->BeginUpdate(0.0001f);
    holeFirst->RawAddCircle({50, 50}, 20);
    holeFirst->EndUpdate();
    holeFirst->GetContour(0)->ReverseDirection();
    holeFirst->Rebuild();
    EXPECT_EQ(TContourTraceModel::FilterGeoCopy(holeFirst.get(), false, 1), nullptr);
    EXPECT_EQ(TContourTraceModel::FilterGeoCopy(nullptr, true, 1), nullptr);
}

// After smoothing, contours (outlines and holes alike) under 100 square pixels of traced area go:
// the rule reads the traced outline, not the picture's pixels. At mid-grey a hard edge is traced
// 0.75 pixel inside the ink, so a square of side s is traced with side s - 1.5, and a square hole
// of side h with h + 1.5 less about 2 square pixels in each corner, where the blur of the ink on
// three sides lifts the grey over the tolerance (a convex corner stays square): sides 11 and 12
// trace to 90.25 and 110.25 square pixels, holes 8 and 9 to 82.25 and 102.25, either side of the
// limit. At the opaque default tolerance 16 a hard edge is traced 0.25 pixel outside: the dot of an
// i of 10 x 10 pixels traces to 110.25 and stays, one of 9 x 9 to 90.25 and goes. Areas within 4
// plus 1 % (smoothing moves a long side by up to 0.15 pixel).
TEST(TraceModel, SmoothedContoursUnderTheMinimumAreaAreLeftOut)
{
    struct Case {
        int side, hole;               // pixels; hole 0: none
        std::vector<double> expected; // signed areas of the contours kept, in order
        int tol = 128;
    };
    const double big = 38.5 * 38.5;
    const Case cases[] = {
        {11, 0, {}},             // mid-grey: 90.25, goes
        {12, 0, {110.25}},       // stays
        {40, 8, {big}},          // the hole traces to 82.25 and goes
        {40, 9, {big, -102.25}}, // the hole stays
        {9, 0, {}, 16},          // opaque default: 90.25, goes
        {10, 0, {110.25}, 16},   // the dot of an i stays
    };
    for (const Case& c : cases) {
        QImage im = tracefix::WhiteImage(60, 60);
        {
            QPainter p(&im);
            p.fillRect(10, 10, c.side, c.side, Qt::black);
            if (c.hole)
                p.fillRect(10 + (c.side - c.hole) / 2, 10 + (c.side - c.hole) / 2, c.hole, c.hole, Qt::white);
        }
        TContourTraceModel m;
        m.CurrTol255 = uint8_t(c.tol);
        ASSERT_TRUE(TraceAndSmooth(m, im));
        // The trace itself keeps every contour; the filter comes after smoothing.
        ASSERT_EQ(m.Tracer()->FragGroups[0]->GetContourCount(), 1) << "side " << c.side;
        EXPECT_EQ(m.Tracer()->FragGroups[0]->GetContour(0)->GetChildCount(), c.hole ? 1 : 0) << "hole " << c.hole;
        std::vector<double> areas;
        for (int i = 0; m.AutoGeos() && i < m.AutoGeos()->GeoCount(); ++i) {
            const TGeoCurve* g = m.AutoGeos()->GetGeoCurve(i);
            for (int k = 0; k < g->ContourCount(); ++k)
                areas.push_back(g->GetContour(k)->JobArea());
        }
        ASSERT_EQ(areas.size(), c.expected.size()) << "side " << c.side << " hole " << c.hole << " tolerance " << c.tol;
        for (size_t i = 0; i < areas.size(); ++i)
            EXPECT_NEAR(areas[i], c.expected[i], 4.0 + 0.01 * std::fabs(c.expected[i]))
                << "side " << c.side << " hole " << c.hole << " contour " << i;
    }
}

TEST(TraceModel, SmallSegmentsAreRemovedAndNearPointsMerged)
{
    auto g = std::make_unique<TGeoCurve>();
    g->BeginUpdate(0.0001f);
    g->RawLineto({0, 0});
    g->RawLineto({10, 0});
    g->RawLineto({10.1f, 0.05f});
    g->RawLineto({10, 10});
    g->RawLineto({0, 10});
    g->CloseCurrentContour(true);
    g->EndUpdate();
    auto r = TContourTraceModel::RemoveSmallSegs(g.get(), 0.25f);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->ContourCount(), 1);
    EXPECT_NEAR(r->GetContour(0)->JobArea(), 100, 1.0); // the 0.11 long step went; area kept
    EXPECT_LT(r->NodeCount(), g->NodeCount());
    auto s = g->Clone();
    TContourTraceModel::SmoothFilterGeo(s.get(), 0.2f);
    EXPECT_EQ(s->GetNode(1)->Pt, s->GetNode(2)->Pt);
}

TEST(TraceModel, OffsetWeldGrowsAndDropsInnerHoles)
{
    TContourTraceModel m;
    auto cg = MakeRef<TCompoundGeo>();
    auto ring = std::make_unique<TGeoCurve>();
    ring->BeginUpdate(0.0001f);
    ring->RawAddCircle({100, 100}, 50);
    ring->RawAddCircle({100, 100}, 20);
    ring->EndUpdate();
    ring->GetContour(1)->ReverseDirection();
    ring->Rebuild();
    cg->AddCurve(std::move(ring));
    auto grown = m.FilterOffsetAndWeldGeos(cg.Get(), 5, 10, true, true);
    ASSERT_TRUE(grown);
    ASSERT_EQ(grown->ContourCount(), 2);
    // Outer radius 55, hole radius 15; flattening and offset tolerances: within 1 %.
    float outerA = 0, holeA = 0;
    for (int i = 0; i < 2; ++i) {
        const float a = grown->GetContour(i)->JobArea();
        (std::fabs(a) > 5000 ? outerA : holeA) = std::fabs(a);
    }
    EXPECT_NEAR(outerA, M_PI * 55 * 55, 0.01 * M_PI * 55 * 55);
    EXPECT_NEAR(holeA, M_PI * 15 * 15, 0.01 * M_PI * 15 * 15);
    auto noHoles = m.FilterOffsetAndWeldGeos(cg.Get(), 5, 10, true, false);
    ASSERT_TRUE(noHoles);
    EXPECT_EQ(noHoles->ContourCount(), 1);
    // Below the manager's flatness threshold the filtered input comes back as it was.
    auto same = m.FilterOffsetAndWeldGeos(cg.Get(), 0.05f, 10, true, true);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->ContourCount(), 2);
    EXPECT_NEAR(std::fabs(same->GetContour(0)->JobArea()), M_PI * 2500, 0.01 * M_PI * 2500);
    EXPECT_EQ(m.FilterOffsetAndWeldGeos(nullptr, 5, 10, true, true), nullptr);
}

TEST(TraceModel, BaseGeometryAndBleedColour)
{
    TContourTraceModel m;
    // A green square with a 10-pixel border of uniform blue inside it.
    QImage im = tracefix::WhiteImage(120, 120);
    {
        QPainter p(&im);
        p.fillRect(20, 20, 80, 80, QColor(0, 0, 200));
        p.fillRect(35, 35, 50, 50, QColor(0, 160, 0));
    }
    ASSERT_TRUE(TraceAndSmooth(m, im));
    m.MinArea = 10;
    auto base = m.BuildBaseGeo();
    ASSERT_TRUE(base);
    EXPECT_NEAR(std::fabs(base->GetContour(0)->JobArea()), 6400, 0.02 * 6400);
    EXPECT_EQ(m.EstimateBleedColorFromGeo(), 0xFF0000C8u);
    // Filtered away entirely: no base, no colour.
    m.MinArea = 200;
    EXPECT_EQ(m.BuildBaseGeo(), nullptr);
    EXPECT_EQ(m.EstimateBleedColorFromGeo(), 0u);
}

TEST(TraceModel, ZoomFitsWithAMarginAndZoomStepsKeepTheCentre)
{
    TContourTraceModel m;
    m.SetViewWidth(540);
    m.SetViewHeight(340);
    m.ZoomToBounds(TRectF(0, 0, 100, 50));
    EXPECT_FLOAT_EQ(m.VS, 5);
    EXPECT_FLOAT_EQ(m.VSX, 20);
    EXPECT_FLOAT_EQ(m.VSY, 45);
    const TPointF c = m.GetVM()->InvtoPt(270, 170);
    m.ZoomIn();
    EXPECT_NEAR(m.VS, 5 * 680.0 / 540, 1e-4);
    EXPECT_TRUE(corvane::test::Near(m.GetVM()->InvtoPt(270, 170), c, 1e-3));
    m.ZoomOut();
    EXPECT_NEAR(m.VS, 5, 1e-4);
    EXPECT_TRUE(corvane::test::Near(m.GetVM()->InvtoPt(270, 170), c, 1e-3));
}

TEST(TraceModel, ToleranceLayerShowsBrushOverrides)
{
    TContourTraceModel m;
    QImage im = tracefix::WhiteImage(100, 100);
    {
        QPainter p(&im);
        p.fillRect(0, 0, 50, 100, QColor(155, 155, 155)); // grey level 100 on the left
    }
    m.SetSrcBM(im);
    m.SetViewWidth(140);
    m.SetViewHeight(140);
    m.ZoomToAll(); // VS 1, source at (20, 20)
    m.ValidateZoom();
    m.ValidateABMap();
    ASSERT_TRUE(m.AMask());
    EXPECT_EQ(m.AMask()->Value(30, 50), 100);
    EXPECT_EQ(m.AMask()->Value(100, 50), 0);
    EXPECT_EQ(m.AMask()->Value(5, 5), 96);
    auto tint = m.BuildTolLayer(50, TMaskDisplayMode::RedBlueTint);
    ASSERT_TRUE(tint);
    EXPECT_EQ(tint->pixel(30, 50), 0xFF0000FFu);  // kept
    EXPECT_EQ(tint->pixel(100, 50), 0xFFFFA0A0u); // background
    EXPECT_EQ(tint->pixel(5, 5), 0u);             // outside the source
    // Committed shapes: a remove square over the grey and a tolerance-100 square over both.
    auto add = [&](TRectF r, uint8_t v) {
        auto p = std::make_unique<TGPGraphicsPath>();
        p->AddRectF(r);
        m.MaskStack()->BlobList().Add(new TMaskBlob(std::move(p), v));
    };
    add(TRectF(0, 0, 20, 20), 254);
    add(TRectF(0, 60, 100, 80), 100);
    m.RebuildBMask();
    ASSERT_TRUE(m.BMask());
    auto t2 = m.BuildTolLayer(50, TMaskDisplayMode::BlackWhite);
    EXPECT_EQ(t2->pixel(25, 25), 0xFF000000u);  // removed, whatever its grey level
    EXPECT_EQ(t2->pixel(30, 90), 0xFFFFFFFFu);  // locked 100, grey 100: included
    EXPECT_EQ(t2->pixel(100, 90), 0xFF000000u); // locked 100, grey 0: removed
    auto grid = m.BuildTolLayer(50, TMaskDisplayMode::ImgGridBG);
    EXPECT_EQ(qAlpha(grid->pixel(30, 50)), 0);
    EXPECT_EQ(grid->pixel(100, 50) | 0x00000000u, (((100 - 20) / 16) % 2 != (50 / 16) % 2) ? 0xFFB0B0B0u : 0xFFD8D8D8u);
}

// A picture shown smaller than its pixels (VS 0.4) keeps its lines one pixel wide in the view and
// in the mask the tolerance layer is drawn from: five vertical and five horizontal lines, 21 pixels
// apart so that they fall at every phase of the view's 2.5-pixel step, each show as a run at or over
// the default tolerance 16 across the middle row and the middle column.
TEST(TraceModel, ThinLinesStayInTheViewWhenThePictureIsShownSmaller)
{
    for (const bool transparent : {false, true}) {
        QImage im = tracefix::WhiteImage(400, 300, transparent);
        {
            QPainter p(&im);
            for (int i = 0; i < 5; ++i) {
                p.fillRect(100 + 21 * i, 0, 1, 300, Qt::black);
                p.fillRect(0, 80 + 21 * i, 400, 1, Qt::black);
            }
        }
        TContourTraceModel m;
        m.SetSrcBM(im);
        m.SetViewWidth(200);
        m.SetViewHeight(160);
        m.ZoomToAll();
        ASSERT_FLOAT_EQ(m.VS, 0.4f);
        m.ValidateZoom();
        m.ValidateABMap();
        ASSERT_TRUE(m.AMask());
        const TRect a = m.ViewArea();
        // Runs of mask values >= 16 along a row (or a column) of the view area, and of view pixels
        // darker than 255 - 16 (opaque only: the transparent picture is drawn over white).
        auto runs = [&](bool row, int at, auto&& on) {
            int n = 0;
            bool in = false;
            for (int k = row ? a.Left : a.Top; k < (row ? a.Right : a.Bottom); ++k) {
                const bool v = row ? on(k, at) : on(at, k);
                n += v && !in;
                in = v;
            }
            return n;
        };
        auto mask = [&](int x, int y) { return m.AMask()->Value(x, y) >= 16; };
        auto view = [&](int x, int y) { return qGray(m.ViewBM().pixel(x, y)) < 255 - 16; };
        // The middle row crosses the vertical lines only (the horizontal ones lie above it), the
        // middle column left of the vertical lines crosses the horizontal ones only.
        const int midRow = a.Top + (a.Bottom - a.Top) * 5 / 6, leftCol = a.Left + (a.Right - a.Left) / 8;
        EXPECT_EQ(runs(true, midRow, mask), 5) << "transparent " << transparent;
        EXPECT_EQ(runs(false, leftCol, mask), 5) << "transparent " << transparent;
        if (!transparent) {
            EXPECT_EQ(runs(true, midRow, view), 5);
            EXPECT_EQ(runs(false, leftCol, view), 5);
        }
    }
}

// The averaged view is kept while the view only moves, and made anew for a new picture of the same
// size: after panning it shows the same picture shifted, after SetSrcBM the new one.
TEST(TraceModel, TheShrunkViewFollowsPanningAndANewPicture)
{
    auto halfBlack = [](bool left) {
        QImage im = tracefix::WhiteImage(400, 300);
        QPainter(&im).fillRect(left ? 0 : 200, 0, 200, 300, Qt::black);
        return im;
    };
    TContourTraceModel m;
    m.SetSrcBM(halfBlack(true));
    m.SetViewWidth(200);
    m.SetViewHeight(160);
    m.ZoomToAll();
    m.ValidateZoom();
    const TRect a = m.ViewArea();
    const int y = (a.Top + a.Bottom) / 2, left = a.Left + 10, right = a.Right - 10;
    EXPECT_LT(qGray(m.ViewBM().pixel(left, y)), 16);
    EXPECT_GT(qGray(m.ViewBM().pixel(right, y)), 239);
    m.VSX += 7;
    m.InvalidateZoom();
    m.ValidateZoom();
    EXPECT_LT(qGray(m.ViewBM().pixel(left + 7, y)), 16) << "panned";
    EXPECT_GT(qGray(m.ViewBM().pixel(right + 7 < 200 ? right + 7 : right, y)), 239) << "panned";
    m.SetSrcBM(halfBlack(false));
    m.SetViewWidth(200);
    m.SetViewHeight(160);
    m.ZoomToAll();
    m.ValidateZoom();
    EXPECT_GT(qGray(m.ViewBM().pixel(left, y)), 239) << "the new picture";
    EXPECT_LT(qGray(m.ViewBM().pixel(right, y)), 16) << "the new picture";
}

TEST(TraceModel, CheckerGridAndGeometryLayer)
{
    QImage im(40, 40, QImage::Format_ARGB32);
    TContourTraceModel::RenderCheckerGrid(im, 20, 40);
    EXPECT_EQ(im.pixel(0, 0), qRgb(255, 255, 255));  // agree: 8 * 40 = 320 -> 255
    EXPECT_EQ(im.pixel(16, 0), qRgb(160, 160, 160)); // differ: 8 * 20
    TContourTraceModel m;
    EXPECT_EQ(m.BuildGeoLayer(0.5f), nullptr);
    ASSERT_TRUE(TraceAndSmooth(m, tracefix::DiscImage(100, 100, 50, 50, 30)));
    m.SetViewWidth(140);
    m.SetViewHeight(140);
    m.ZoomToAll();
    m.ValidateZoom();
    m.SetGeoRes(m.FilterOffsetAndWeldGeos(m.AutoGeos(), 4, 10, true, true));
    auto layer = m.BuildGeoLayer(0.5f);
    ASSERT_TRUE(layer);
    EXPECT_EQ(qAlpha(layer->pixel(70, 70)), 128); // inside the cut: translucent white
    EXPECT_EQ(layer->pixel(5, 5), 0xFF909090u);   // outside the cut: grey
}

TEST(TraceModel, ViewAndLivePreviewOfTheShapeInProgress)
{
    TContourTraceModel m;
    m.SetSrcBM(tracefix::DiscImage(100, 50, 50, 25, 20));
    m.SetViewWidth(540);
    m.SetViewHeight(340);
    m.ZoomToAll();
    EXPECT_EQ(m.FullArea, TRect(0, 0, 100, 50));
    m.ValidateZoom();
    EXPECT_TRUE(m.ViewMapped());
    EXPECT_EQ(m.ViewArea(), TRect(20, 45, 520, 295)); // VS 5
    ASSERT_TRUE(m.MaskStack()->ScreenVM());
    m.ValidateABMap();
    ASSERT_TRUE(m.AMask());
    EXPECT_EQ(m.BMask(), nullptr); // no committed shapes
    // A stroke in progress shows in C only; committing moves it into B.
    m.MaskStack()->BeginSketch(m.GetVM(), 254);
    m.MaskStack()->AddSketchPt(270, 170, false); // the disc's centre on screen
    m.RebuildCMask();
    ASSERT_TRUE(m.CMask());
    EXPECT_EQ(m.CMask()->Value(270, 170), 254);
    const TMaskBlob* b = m.MaskStack()->EndSketch();
    m.AddToBMask(b);
    ASSERT_TRUE(m.BMask());
    EXPECT_EQ(m.BMask()->Value(270, 170), 254);
    m.ClearCMask();
    EXPECT_EQ(m.CMask(), nullptr);
    // The painted spot (radius 10 device pixels = 2 source pixels) is cut out of the trace.
    m.CurrTol255 = 64;
    ASSERT_TRUE(m.PerformTrace() && m.PerformSmooth());
    ASSERT_EQ(m.Tracer()->FragGroups[0]->GetContourCount(), 1);
    EXPECT_EQ(m.Tracer()->FragGroups[0]->GetContour(0)->GetChildCount(), 1);
    ASSERT_EQ(m.AutoGeos()->GeoCount(), 1);
    EXPECT_EQ(m.AutoGeos()->GetGeoCurve(0)->ContourCount(), 1); // a hole under 100 square pixels is filtered
    m.InvalidateZoom();
    EXPECT_EQ(m.AMask(), nullptr);
    EXPECT_FALSE(m.ViewMapped());
}
