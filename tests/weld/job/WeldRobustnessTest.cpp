// Random closed curves of lines and quadratics (self-crossing, with tiny and doubled-back pieces)
// through every front end: the operations must return (nil or a curve), never crash or hang, and
// leave their sources unchanged. Fixed seeds.
#include "weld/job/CurveConverters.h"
#include "weld/job/GeoContourManager.h"
#include "weld/job/GeoWelder.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include <gtest/gtest.h>
#include <random>

namespace {
std::unique_ptr<TGeoCurve> RandomCurve(std::mt19937& rng)
{
    std::uniform_real_distribution<float> pos(0, 50);
    std::uniform_int_distribution<int> kind(0, 9), count(2, 9);
    auto g = std::make_unique<TGeoCurve>(nullptr);
    g->BeginUpdate(1e-4f);
    const int contours = 1 + kind(rng) % 2;
    for (int c = 0; c < contours; ++c) {
        TPointF last{pos(rng), pos(rng)};
        const TPointF first = last;
        g->RawLineto(last);
        const int n = count(rng);
        for (int i = 0; i < n; ++i) {
            const int k = kind(rng);
            TPointF next{pos(rng), pos(rng)};
            if (k == 0)
                next = {last.X + 0.001f, last.Y}; // a tiny piece
            if (k == 1 && i > 0)
                next = first; // back to the start in the middle
            if (k < 5)
                g->RawLineto(next);
            else
                g->RawCurveto(last, {pos(rng), pos(rng)}, next, k == 9 ? 0.7f : 1.0f);
            last = next;
        }
        g->CloseCurrentContour(true);
    }
    g->EndUpdate();
    return g;
}
} // namespace

TEST(WeldRobustness, RandomCurvesThroughEveryFrontEnd)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 40; ++round) {
        auto g = RandomCurve(rng);
        const TCurvePtArray before = g->Nodes();
        SCOPED_TRACE(round);
        {
            TGeoWelder w;
            (void)w.AltWeldGeo(g.get());
            (void)w.SimpleWeldGeo(g.get());
            (void)w.SelfWeldGeo(g.get());
            (void)w.SelfWeldGeo1(g.get());
            try {
                (void)w.OffsetGeo(g.get(), round % 2 ? 1.0f : -1.0f, 0.01f, curveclass::osRound);
            } catch (const std::exception&) {
                // engine failures reach the caller of this operation; they must not crash
            }
        }
        auto geos = MakeRef<TCompoundGeo>();
        geos->AddCurve(g->Clone());
        geos->AddCurve(RandomCurve(rng));
        {
            TGeoWelder w;
            try {
                (void)w.SimpleWeldGeos(geos.Get(), 0);
            } catch (const std::exception&) {
            }
            TGeoWelder w2;
            (void)w2.OffsetGeos(geos.Get(), 0.5f, 0.01f, curveclass::osNormal);
        }
        TGeoContourManager m;
        (void)m.Geo_OffsetWeld(g.get(), round % 3 ? 0.7f : -0.7f, round % 2);
        (void)m.Geo_SelfWeldQuick(g.get(), ClipperLib::pftNonZero, false);
        (void)m.RemoveInnerHoles(g.get());
        (void)CompoundGeoOffsetWeld(geos.Get(), 0.5f, true, false, true);
        EXPECT_EQ(g->Nodes().size(), before.size());
    }
}
