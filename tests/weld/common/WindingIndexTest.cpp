// Winding counts through the segment boxes of long contours against the segment-by-segment sum,
// in both engines: random self-crossing rings of lines and arcs, probed at random points, at their
// vertices and control points, and on the grid lines through them (where quadrants change).
#include "weld/qrseg/QRSegUtils.h"
#include "weld/qseg/curveclass.h"
#include <gtest/gtest.h>
#include <random>

namespace {

struct TWindingIndexRing {
    std::vector<TPointF> pts, ctrl; // ctrl[i] is the arc's control point from pts[i], or NaN for a line
};

// Vertices on a coarse lattice half of the time, so that many share an x or a y with each other
// and with the probes.
TWindingIndexRing RandomRing(std::mt19937& rng, int n)
{
    std::uniform_int_distribution<int> c(100000, 900000), lattice(2, 18), arc(0, 2);
    auto coord = [&](bool onLattice) { return float(onLattice ? lattice(rng) * 50000 : c(rng)); };
    TWindingIndexRing r;
    for (int i = 0; i < n; ++i) {
        const bool onLattice = i % 2 == 0;
        TPointF p(coord(onLattice), coord(onLattice));
        while (!r.pts.empty() && p == r.pts.back())
            p = TPointF(coord(false), coord(false));
        r.pts.push_back(p);
        r.ctrl.push_back(arc(rng) == 0 ? TPointF(coord(onLattice), coord(false)) : TPointF(NAN, NAN));
    }
    return r;
}

std::vector<TPointF> Probes(std::mt19937& rng, const TWindingIndexRing& r)
{
    std::uniform_int_distribution<int> c(90000, 910000);
    std::uniform_int_distribution<size_t> k(0, r.pts.size() - 1);
    std::vector<TPointF> p;
    std::uniform_int_distribution<int> lattice(2, 18);
    for (int i = 0; i < 150; ++i) {
        p.emplace_back(float(c(rng)), float(c(rng)));
        p.emplace_back(float(lattice(rng) * 50000), float(lattice(rng) * 50000));
        p.emplace_back(float(lattice(rng) * 50000), float(c(rng)));
    }
    for (int i = 0; i < 150; ++i) {
        const TPointF& v = r.pts[k(rng)];
        const TPointF& w = std::isnan(r.ctrl[k(rng)].X) ? r.pts[k(rng)] : r.ctrl[k(rng)];
        p.push_back(v);
        p.push_back(w);
        p.emplace_back(v.X, float(c(rng)));
        p.emplace_back(float(c(rng)), v.Y);
        p.emplace_back(v.X, w.Y);
    }
    return p;
}

TEST(WindingIndex, RationalQuadraticContoursCountAsSegmentBySegment)
{
    std::mt19937 rng(5150);
    for (int trial = 0; trial < 12; ++trial) {
        const TWindingIndexRing r = RandomRing(rng, 40 + trial * 30);
        qrseg::TSegList L;
        for (size_t i = 0; i < r.pts.size(); ++i) {
            const TPointF& a = r.pts[i];
            const TPointF& b = r.pts[(i + 1) % r.pts.size()];
            if (std::isnan(r.ctrl[i].X))
                L.AddLine(a, b, 1);
            else
                L.AddQSpline(a, r.ctrl[i], b, 0.6f + 0.1f * float(i % 5), 1);
        }
        L.CloseCurrentContour();
        L.RebuildContourlist();
        ASSERT_EQ(L.ContourList().size(), 1u);
        qrseg::TSegContour* c = L.ContourList().front().get();
        ASSERT_GE(size_t(c->Count()), TWindingTree<qrseg::TQRSegment>::MinSegs);
        for (const TPointF& p : Probes(rng, r)) {
            c->SetWindingIndex(false);
            const int32_t plain = c->GetWindingCount(p);
            c->SetWindingIndex(true);
            EXPECT_EQ(c->GetWindingCount(p), plain) << "trial " << trial << " at " << p.X << "," << p.Y;
        }
        c->SetWindingIndex(false);
    }
}

TEST(WindingIndex, PlainQuadraticContoursCountAsSegmentBySegment)
{
    std::mt19937 rng(6160);
    for (int trial = 0; trial < 12; ++trial) {
        const TWindingIndexRing r = RandomRing(rng, 40 + trial * 30);
        curveclass::TCurveList L;
        for (size_t i = 0; i < r.pts.size(); ++i) {
            const TPointF& a = r.pts[i];
            const TPointF& b = r.pts[(i + 1) % r.pts.size()];
            if (std::isnan(r.ctrl[i].X))
                L.AddLine(a, b, 0);
            else
                L.AddQSpline(a, r.ctrl[i], b, 0);
        }
        L.CloseCurrentContour();
        L.RebuildContourlist();
        ASSERT_EQ(L.FContourlist.size(), 1u);
        curveclass::TCurveContour* c = L.FContourlist.front().get();
        ASSERT_GE(size_t(c->Count()), TWindingTree<curveclass::TQSegment>::MinSegs);
        for (const TPointF& p : Probes(rng, r)) {
            c->SetWindingIndex(false);
            const int32_t plain = c->GetWindingCount(p);
            c->SetWindingIndex(true);
            EXPECT_EQ(c->GetWindingCount(p), plain) << "trial " << trial << " at " << p.X << "," << p.Y;
        }
        c->SetWindingIndex(false);
    }
}

} // namespace
