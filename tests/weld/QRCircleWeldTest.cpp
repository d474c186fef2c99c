// Seeded checks of welds with conic edges: unions and even-odd welds of several random circles
// (four exact conic quarters each) against the clipper's result on fine polygons.
#include "weld/Clipper2Layer.h"
#include "weld/QRSegUtils.h"
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace qrseg;

namespace {

void AddCircle(TSegList& L, double cx, double cy, double r)
{
    const float w = float(M_SQRT1_2);
    const TPointF p[4] = {{float(cx + r), float(cy)}, {float(cx), float(cy + r)}, {float(cx - r), float(cy)},
                          {float(cx), float(cy - r)}};
    const TPointF c[4] = {{float(cx + r), float(cy + r)}, {float(cx - r), float(cy + r)},
                          {float(cx - r), float(cy - r)}, {float(cx + r), float(cy - r)}};
    for (int i = 0; i < 4; ++i)
        L.AddQSpline(p[i], c[i], p[(i + 1) % 4], w, 1);
    L.CloseCurrentContour();
}

// A polygon with vertices on the circle and the same area as the circle (radius scaled up by
// sqrt(2 pi / (n sin(2 pi / n)))), so its area error is of second order in the segment count.
TPath64 CirclePath(double cx, double cy, double r, int n)
{
    const double k = r * std::sqrt(2 * M_PI / (n * std::sin(2 * M_PI / n)));
    TPath64 p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        p.push_back(TPoint64(int64_t(std::llround(cx + k * std::cos(a))), int64_t(std::llround(cy + k * std::sin(a)))));
    }
    return p;
}

struct TCircle {
    double x, y, r;
};

class CircleWeld : public ::testing::TestWithParam<bool> {};

TEST_P(CircleWeld, MatchesClipperOnFinePolygons)
{
    const bool evenOdd = GetParam();
    std::mt19937 rng(evenOdd ? 808 : 707);
    std::uniform_real_distribution<double> pos(4e6, 9e6), rad(0.4e6, 2e6);
    int checked = 0;
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<TCircle> cs;
        const int n = 2 + trial % 5;
        for (int k = 0; k < n; ++k)
            cs.push_back({std::round(pos(rng)), std::round(pos(rng)), std::round(rad(rng))});
        // Circles that nearly touch (within the engine's 128-unit snap distance) or nearly
        // share a point with a third are a different matter; skip them.
        bool near = false;
        for (size_t a = 0; a < cs.size(); ++a)
            for (size_t b = a + 1; b < cs.size(); ++b) {
                const double d = std::hypot(cs[a].x - cs[b].x, cs[a].y - cs[b].y);
                if (std::fabs(d - cs[a].r - cs[b].r) < 5000 || std::fabs(d - std::fabs(cs[a].r - cs[b].r)) < 5000)
                    near = true;
            }
        if (near)
            continue;
        TSegList L;
        TPaths64 paths;
        for (auto& c : cs) {
            AddCircle(L, c.x, c.y, c.r);
            paths.push_back(CirclePath(c.x, c.y, c.r, 8000));
        }
        L.RebuildContourlist();
        TClipper64 clip;
        clip.AddSubject(paths);
        TPaths64 sol;
        clip.Execute(ctUnion, evenOdd ? frEvenOdd : frNonZero, sol);
        const double expect = std::fabs(Area(sol));
        TSegWelder W;
        std::unique_ptr<TSegList> R;
        try {
            R = evenOdd ? W.AlternateWeld(&L) : W.MultiWeld(&L);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(R);
        double a = 0;
        for (auto& c : R->ContourList())
            if (evenOdd || c->GetFinalWindingCount() == 0)
                a += c->GetTotalArea();
        // Split conic pieces and snapped junctions move the outline by a few grid units, and the
        // areas are Single sums: 2e-5 relative.
        EXPECT_NEAR(a, expect, expect * 2e-5) << "trial " << trial << " circles " << n;
        ++checked;
    }
    EXPECT_GT(checked, 25);
}

INSTANTIATE_TEST_SUITE_P(Fill, CircleWeld, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "EvenOdd" : "Union"); });

} // namespace

namespace {

void AddSquare(TSegList& L, double x0, double y0, double s)
{
    const TPointF p[4] = {{float(x0), float(y0)}, {float(x0 + s), float(y0)}, {float(x0 + s), float(y0 + s)},
                          {float(x0), float(y0 + s)}};
    for (int i = 0; i < 4; ++i)
        L.AddLine(p[i], p[(i + 1) % 4], 1);
    L.CloseCurrentContour();
}

struct TContactCase {
    const char* name;
    void (*build)(TSegList&);
    double unionArea;
    double evenOddArea;
};

const double R1 = 1e6, PiR2 = M_PI * R1 * R1;

const TContactCase ContactCases[] = {
    {"SameCircleTwice", [](TSegList& L) { AddCircle(L, 4e6, 4e6, R1); AddCircle(L, 4e6, 4e6, R1); }, PiR2, 0},
    {"TouchingOutside", [](TSegList& L) { AddCircle(L, 4e6, 4e6, R1); AddCircle(L, 6e6, 4e6, R1); }, 2 * PiR2, 2 * PiR2},
    {"TouchingInside", [](TSegList& L) { AddCircle(L, 4e6, 4e6, 2 * R1); AddCircle(L, 5e6, 4e6, R1); }, 4 * PiR2, 3 * PiR2},
    {"CircleInItsSquare", [](TSegList& L) { AddSquare(L, 3e6, 3e6, 2 * R1); AddCircle(L, 4e6, 4e6, R1); },
     4 * R1 * R1, 4 * R1 * R1 - PiR2},
    {"SquareOnCircle", [](TSegList& L) { AddSquare(L, 5e6, 3.5e6, R1); AddCircle(L, 4e6, 4e6, R1); },
     PiR2 + R1 * R1, PiR2 + R1 * R1},
    {"HalfDiscsSharingADiameter",
     [](TSegList& L) {
         const float w = float(M_SQRT1_2);
         L.AddQSpline({5e6f, 4e6f}, {5e6f, 5e6f}, {4e6f, 5e6f}, w, 1);
         L.AddQSpline({4e6f, 5e6f}, {3e6f, 5e6f}, {3e6f, 4e6f}, w, 1);
         L.AddLine({3e6f, 4e6f}, {5e6f, 4e6f}, 1);
         L.CloseCurrentContour();
         L.AddQSpline({3e6f, 4e6f}, {3e6f, 3e6f}, {4e6f, 3e6f}, w, 1);
         L.AddQSpline({4e6f, 3e6f}, {5e6f, 3e6f}, {5e6f, 4e6f}, w, 1);
         L.AddLine({5e6f, 4e6f}, {3e6f, 4e6f}, 1);
         L.CloseCurrentContour();
     },
     PiR2, PiR2},
};

class CircleContact : public ::testing::TestWithParam<TContactCase> {};

// Tangent, touching and coincident contacts between conic and straight edges: the union has the
// area of the covered region. Tangent contacts are found within the 128-unit snap distance, so
// a few grid units of outline move: 1e-5 relative.
TEST_P(CircleContact, UnionHasTheCoveredArea)
{
    TSegList L;
    GetParam().build(L);
    L.RebuildContourlist();
    TSegWelder W;
    auto R = W.MultiWeld(&L);
    ASSERT_TRUE(R);
    double a = 0;
    for (auto& c : R->ContourList())
        if (c->GetFinalWindingCount() == 0)
            a += c->GetTotalArea();
    EXPECT_NEAR(a, GetParam().unionArea, GetParam().unionArea * 1e-5);
}

TEST_P(CircleContact, EvenOddWeldHasTheOddlyCoveredArea)
{
    TSegList L;
    GetParam().build(L);
    L.RebuildContourlist();
    TSegWelder W;
    auto R = W.AlternateWeld(&L);
    ASSERT_TRUE(R);
    double a = 0;
    for (auto& c : R->ContourList())
        a += c->GetTotalArea();
    EXPECT_NEAR(a, GetParam().evenOddArea, GetParam().unionArea * 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, CircleContact, ::testing::ValuesIn(ContactCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
