// The indexed winding of crossing contours against the pair-by-pair pass it replaces: on dense
// random polygons, quadratic circles, edge-sharing grid squares and repeated rings, every
// segment's count, delta, flag and overlap mark and every contour's delta come out the same after
// the winding stage, and the multi weld gives the same rings.
#include "weld/qseg/curveclass.h"
#include "weld/QSegFixtures.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <vector>

using namespace curveclass;

namespace {
using Ring = std::vector<TPointF>;

struct IndexedScope {
    bool saved = IndexedCrossingWinding();
    explicit IndexedScope(bool v) { IndexedCrossingWinding() = v; }
    ~IndexedScope() { IndexedCrossingWinding() = saved; }
};

struct Quad {
    TPointF a, c, b; // start, control, end
};

// A source list of polygons (lines) and quadratic pieces, one contour per ring.
std::unique_ptr<TCurveList> Source(const std::vector<Ring>& rings, const std::vector<std::vector<Quad>>& curves)
{
    auto L = std::make_unique<TCurveList>();
    for (const Ring& p : rings) {
        for (size_t i = 0; i < p.size(); ++i)
            L->AddLine(p[i], p[(i + 1) % p.size()], 0);
        L->CloseCurrentContour();
    }
    for (const auto& c : curves) {
        for (const Quad& q : c)
            L->AddQSpline(q.a, q.c, q.b, 0);
        L->CloseCurrentContour();
    }
    return L;
}

// The multi weld's steps up to and including the crossing winding, with or without the index.
std::unique_ptr<TCurveList> WindingStage(TCurveList& src, bool indexed, bool* indexable = nullptr)
{
    const IndexedScope scope(indexed);
    TCrossingPairList pairs;
    TJunctionList junctions;
    return qsegtest::WindingStage(src, pairs, junctions, indexable);
}

void ExpectSameWindingState(const TCurveList& a, const TCurveList& b, const std::string& what)
{
    ASSERT_EQ(a.Flist.size(), b.Flist.size()) << what;
    for (size_t k = 0; k < a.Flist.size(); ++k) {
        const TQSegment *s = a.Flist[k], *t = b.Flist[k];
        ASSERT_EQ(s->FWindingCount, t->FWindingCount) << what << " segment " << k;
        ASSERT_EQ(s->FWindingDelta, t->FWindingDelta) << what << " segment " << k;
        ASSERT_EQ(s->FFlag, t->FFlag) << what << " segment " << k;
        ASSERT_EQ(s->FOverlapCount, t->FOverlapCount) << what << " segment " << k;
    }
    ASSERT_EQ(a.FContourlist.size(), b.FContourlist.size()) << what;
    for (size_t k = 0; k < a.FContourlist.size(); ++k)
        ASSERT_EQ(a.FContourlist[k]->FWindingDelta, b.FContourlist[k]->FWindingDelta) << what << " contour " << k;
}

// Rings of a weld as (winding, points in order), for an exact comparison.
std::vector<std::vector<float>> Rings(TCurveList* L)
{
    std::vector<std::vector<float>> r;
    if (!L)
        return r;
    for (auto& c : L->FContourlist) {
        std::vector<float> ring{float(c->GetFinalWindingCount())};
        for (const TQSegment* s : c->FList)
            for (const TPointF& p : {s->FStartPt, s->FCurvePt, s->FEndPt}) {
                ring.push_back(p.X);
                ring.push_back(p.Y);
            }
        r.push_back(std::move(ring));
    }
    return r;
}

void ExpectIndexedMatchesPairByPair(TCurveList& src, const std::string& what)
{
    bool indexable = false;
    auto ref = WindingStage(src, false);
    auto fast = WindingStage(src, true, &indexable);
    EXPECT_TRUE(indexable) << what << ": the index was not used, nothing was compared";
    ExpectSameWindingState(*ref, *fast, what);
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    std::unique_ptr<TCurveList> u0, u1;
    {
        const IndexedScope off(false);
        u0 = w.MultiWeld(&src);
    }
    {
        const IndexedScope on(true);
        u1 = w.MultiWeld(&src);
    }
    EXPECT_EQ(Rings(u0.get()), Rings(u1.get())) << what;
}

Ring CrossingRegularPolygon(double cx, double cy, double r, int n, double turn = 0)
{
    Ring p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n + turn;
        p.push_back({float(std::lround(cx + r * std::cos(a))), float(std::lround(cy + r * std::sin(a)))});
    }
    return p;
}

std::vector<Quad> Circle(float x, float y, float r)
{
    // Eight plain quadratic pieces, each within a small fraction of r of the circle.
    std::vector<Quad> c;
    const double k = 1 / std::cos(M_PI / 8);
    for (int i = 0; i < 8; ++i) {
        const double a0 = M_PI / 4 * i, a1 = M_PI / 4 * (i + 1), am = (a0 + a1) / 2;
        c.push_back({{float(x + r * std::cos(a0)), float(y + r * std::sin(a0))},
                     {float(x + r * k * std::cos(am)), float(y + r * k * std::sin(am))},
                     {float(x + r * std::cos(a1)), float(y + r * std::sin(a1))}});
    }
    return c;
}
} // namespace

TEST(CrossingWindingIndex, DensePolygonsAndCirclesMatchThePairByPairPass)
{
    std::mt19937 rng(34);
    for (int round = 0; round < 8; ++round) {
        // Many rings in a small field, so most cross several others (the case the index is for).
        std::uniform_real_distribution<double> pos(100000, 900000), rad(40000, 250000);
        std::vector<Ring> rings;
        std::vector<std::vector<Quad>> circles;
        const int n = 10 + 6 * round;
        for (int k = 0; k < n; ++k) {
            if (round % 2 == 1 && k % 3 == 0)
                circles.push_back(Circle(float(pos(rng)), float(pos(rng)), float(rad(rng))));
            else
                rings.push_back(CrossingRegularPolygon(pos(rng), pos(rng), rad(rng), 5 + k % 40, double(k)));
        }
        auto src = Source(rings, circles);
        ExpectIndexedMatchesPairByPair(*src, "round " + std::to_string(round));
    }
}

TEST(CrossingWindingIndex, SharedEdgesRepeatsAndHolesMatchThePairByPairPass)
{
    struct Case {
        const char* name;
        std::vector<Ring> rings;
    };
    auto square = [](float x, float y, float s) { return Ring{{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}}; };
    auto reversed = [](Ring r) { return Ring(r.rbegin(), r.rend()); };
    std::vector<Case> cases;
    {
        Case c{"grid squares sharing edges", {}};
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 4; ++j)
                c.rings.push_back(square(200000.0f * i, 200000.0f * j, 200000 + (i + j) % 2 * 100000.0f));
        cases.push_back(std::move(c));
    }
    cases.push_back({"a ring repeated, a third across both",
                     {square(0, 0, 500000), square(0, 0, 500000), square(250000, 100000, 500000)}});
    cases.push_back({"holes in crossing rings",
                     {square(0, 0, 800000), reversed(square(200000, 200000, 300000)), square(400000, 400000, 800000),
                      reversed(square(500000, 500000, 200000))}});
    cases.push_back({"star polygons through one another",
                     {CrossingRegularPolygon(400000, 400000, 300000, 7, 0.1),
                      CrossingRegularPolygon(450000, 380000, 280000, 9, 0.2),
                      CrossingRegularPolygon(420000, 430000, 320000, 11, 0.3)}});
    for (auto& c : cases) {
        auto src = Source(c.rings, {});
        ExpectIndexedMatchesPairByPair(*src, c.name);
    }
}
