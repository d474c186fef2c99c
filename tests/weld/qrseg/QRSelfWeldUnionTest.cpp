// The rational engine's self-weld of one self-crossing ring: its contours of final winding count 0
// are the boundary of the region the ring winds round (counter-clockwise), as Clipper's union of
// the same polygon gives it. Stars {n/k} whose neighbouring edges run within the snap distance of
// each other snap crossings together into junctions that move piece ends across other pieces.
#include "weld/qrseg/QRSegUtils.h"
#include "weld/StarFixtures.h"
#include <clipper.hpp>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace qrseg;

namespace qrselfweld {

constexpr float kSelfWeldScale = 1024; // field units to grid units

ClipperLib::Path GridPath(const std::vector<TPointF>& pts)
{
    ClipperLib::Path p;
    for (const TPointF& q : pts)
        p.emplace_back(ClipperLib::cInt(std::llround(q.X * kSelfWeldScale)),
                       ClipperLib::cInt(std::llround(q.Y * kSelfWeldScale)));
    return p;
}

double AreaOf(const ClipperLib::Paths& ps)
{
    double a = 0;
    for (const auto& p : ps)
        a += ClipperLib::Area(p);
    return a;
}

double Perimeter(const ClipperLib::Paths& ps)
{
    double l = 0;
    for (const auto& p : ps)
        for (size_t i = 0; i < p.size(); ++i) {
            const auto& a = p[i];
            const auto& b = p[(i + 1) % p.size()];
            l += std::hypot(double(b.X - a.X), double(b.Y - a.Y));
        }
    return l;
}

struct Case {
    std::string name;
    std::vector<TPointF> pts; // field units
};

std::vector<TPointF> TracedTwice(std::vector<TPointF> p)
{
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i)
        p.push_back(p[i]);
    return p;
}

} // namespace qrselfweld

TEST(QRSelfWeldUnion, SelfCrossingRingsGiveClippersUnion)
{
    using namespace qrselfweld;
    const std::vector<Case> cases = {
        {"{500/7} r 480", startest::StarPolygonPoints(500, 7, 480, 5000)},
        {"{500/7} r 960", startest::StarPolygonPoints(500, 7, 960, 5000)},
        {"{200/7} r 300", startest::StarPolygonPoints(200, 7, 300, 5000)},
        {"{1000/7} r 960", startest::StarPolygonPoints(1000, 7, 960, 5000)},
        {"{5000/7} r 4800", startest::StarPolygonPoints(5000, 7, 4800, 5000)},
        {"{50/7} r 1000", startest::StarPolygonPoints(50, 7, 1000, 5000)},
        {"{7/3} r 300", startest::StarPolygonPoints(7, 3, 300, 5000)},
        {"pentagram", startest::StarPolygonPoints(5, 2, 300, 5000)},
        {"figure eight", {{4000, 4000}, {6000, 6000}, {6000, 4000}, {4000, 6000}}},
        {"square traced twice", TracedTwice({{4000, 4000}, {6000, 4000}, {6000, 6000}, {4000, 6000}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSegList L;
        startest::AddScaledRing(L, c.pts, kSelfWeldScale);
        ASSERT_EQ(L.ContourList().size(), 1u);
        TSegWelder W;
        auto R = W.SelfWeldContour(L.ContourList()[0].get());
        ASSERT_TRUE(R);
        ClipperLib::Paths got;
        for (auto& rc : R->ContourList()) {
            if (rc->GetFinalWindingCount() != 0)
                continue;
            ClipperLib::Path p;
            for (TQRSegment* s : rc->List()) {
                ASSERT_TRUE(s->IsLine());
                p.emplace_back(ClipperLib::cInt(std::llround(s->FStartPt.X)),
                               ClipperLib::cInt(std::llround(s->FStartPt.Y)));
            }
            got.push_back(std::move(p));
        }
        ClipperLib::Paths expect;
        {
            ClipperLib::Clipper cl;
            cl.AddPath(GridPath(c.pts), ClipperLib::ptSubject, true);
            cl.Execute(ClipperLib::ctUnion, expect, ClipperLib::pftPositive, ClipperLib::pftPositive);
        }
        ClipperLib::Paths diff;
        {
            ClipperLib::Clipper cl;
            cl.AddPaths(got, ClipperLib::ptSubject, true);
            cl.AddPaths(expect, ClipperLib::ptClip, true);
            cl.Execute(ClipperLib::ctXor, diff, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        }
        // Junction snapping moves each point by less than the snap distance.
        const double tol = Perimeter(expect) * SnapDist;
        EXPECT_EQ(got.size(), expect.size());
        EXPECT_NEAR(AreaOf(got), AreaOf(expect), tol);
        double xorArea = 0;
        for (const auto& p : diff)
            xorArea += std::fabs(ClipperLib::Area(p));
        EXPECT_LT(xorArea, tol);
    }
}

// The even-odd weld of one-lap stars {n/7} of 1,000 to 2,000 points on a grid as fine as the
// geometry welder's frame gives them: a chain of spans that comes back to its first span's far
// junction closes there (it used to take the first span back and leave another chain open, and
// the weld failed). The region is Clipper's even-odd union up to the snap distance along the rim.
TEST(QRSelfWeldUnion, EvenOddWeldClosesEveryChainOnOneLapStars)
{
    using namespace qrselfweld;
    const struct {
        int n;
        double r;
    } stars[] = {{1000, 1500}, {1500, 1440}, {2000, 1920}, {2000, 3000}};
    for (const auto& s : stars) {
        const std::string name = "{" + std::to_string(s.n) + "/7} r " + std::to_string(int(s.r));
        const auto pts = startest::StarPolygonPoints(s.n, 7, s.r, s.r + 200);
        const float scale = float(16777216.0 / (5 * (2 * s.r + 400))); // a frame five times the star
        TSegList L;
        startest::AddScaledRing(L, pts, scale);
        TSegWelder W;
        std::unique_ptr<TSegList> R;
        EXPECT_NO_THROW(R = W.AlternateWeld(&L)) << name;
        ASSERT_TRUE(R) << name;
        ClipperLib::Paths got, in(1), expect;
        for (auto& rc : R->ContourList()) {
            ClipperLib::Path p;
            for (TQRSegment* q : rc->List())
                p.emplace_back(ClipperLib::cInt(std::llround(q->FStartPt.X)), ClipperLib::cInt(std::llround(q->FStartPt.Y)));
            got.push_back(std::move(p));
        }
        for (const TPointF& q : pts)
            in[0].emplace_back(ClipperLib::cInt(std::llround(q.X * scale)), ClipperLib::cInt(std::llround(q.Y * scale)));
        ClipperLib::Clipper cl;
        cl.AddPaths(in, ClipperLib::ptSubject, true);
        cl.Execute(ClipperLib::ctUnion, expect, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        const double band = 2 * M_PI * s.r * scale * SnapDist; // the rim's length by the snap distance
        EXPECT_NEAR(std::fabs(AreaOf(got)), std::fabs(AreaOf(expect)), band) << name;
    }
}

// Junction snapping moves piece ends by up to a few snap distances; on a one-lap star, whose
// neighbouring edges run closer than that, an end can move across another piece where no junction
// stands. The even-odd weld must still hand back rings that do not cross themselves (beyond a grid
// unit).
TEST(QRSelfWeldUnion, EvenOddWeldRingsDoNotCrossThemselvesOnOneLapStars)
{
    const struct {
        int n, k;
        double r;
    } stars[] = {{1000, 7, 960}, {1001, 5, 2000}, {2000, 7, 3000}, {5000, 3, 5000}};
    for (const auto& s : stars) {
        const std::string name = "{" + std::to_string(s.n) + "/" + std::to_string(s.k) + "} r " + std::to_string(int(s.r));
        const auto pts = startest::StarPolygonPoints(s.n, s.k, s.r, s.r + 200);
        const float scale = float(16777216.0 / (5 * (2 * s.r + 400))); // a frame five times the star
        TSegList L;
        startest::AddScaledRing(L, pts, scale);
        TSegWelder W;
        std::unique_ptr<TSegList> R;
        EXPECT_NO_THROW(R = W.AlternateWeld(&L)) << name;
        ASSERT_TRUE(R) << name;
        std::vector<std::vector<TPointF>> rings;
        for (auto& rc : R->ContourList()) {
            auto& r = rings.emplace_back();
            for (TQRSegment* q : rc->List())
                r.push_back(q->FStartPt);
        }
        EXPECT_GT(rings.size(), 0u) << name;
        EXPECT_EQ(startest::RingsCrossingThemselves(rings, 1.0), 0u) << name;
    }
}
