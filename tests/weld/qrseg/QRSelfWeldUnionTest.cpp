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
