// Seeded property checks: the union of random axis-parallel rectangles by MultiWeld has exactly
// the area computed by coordinate compression.
#include "weld/QRSegUtils.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <cmath>
#include <random>

using namespace qrseg;

namespace {

// Builds seeded random shapes, welds or offsets them, and compares the total area of the resulting
// contours with an area worked out independently: a cell count for rectangles, circle geometry for
// discs, and area plus perimeter plus corner terms for offsets. A scene is added contour by
// contour, the contour list is rebuilt, and a welder made for that trial returns a new list whose
// contour areas are summed. Trials within a test draw from one generator, so adding, dropping or
// reordering a draw changes the scenes that follow. Rectangles are kept as integers in lattice
// units, so their reference area carries no rounding from scaling.
struct TRectI {
    int x0, y0, x1, y1;
};

// Cuts the plane at every rectangle edge, so coverage is constant inside each cell and one test at
// its middle decides the whole cell. Squares spanning x 0 to 10 and 5 to 15, both y 0 to 10, give
// columns covered 1, 2 and 1 times: 150 for the union, 100 for even-odd. An empty list gives 0.
double CoverArea(const std::vector<TRectI>& R, bool evenOdd)
{
    std::vector<int> xs, ys;
    for (auto& r : R) {
        xs.insert(xs.end(), {r.x0, r.x1});
        ys.insert(ys.end(), {r.y0, r.y1});
    }
    // Repeated coordinates may stay in: they only produce cells of zero width or height, which add
    // no area.
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    double a = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            // Dividing by 2.0 keeps the half, so a cell from 1 to 2 is tested at 1.5. The middle
            // of a cell with area never lies on a rectangle edge, which is why strict comparisons
            // suffice.
            const double cx = (xs[i] + xs[i + 1]) / 2.0, cy = (ys[j] + ys[j + 1]) / 2.0;
            int cover = 0;
            for (auto& r : R)
                cover += cx > r.x0 && cx < r.x1 && cy > r.y0 && cy < r.y1;
            if (evenOdd ? cover % 2 == 1 : cover > 0)
                a += double(xs[i + 1] - xs[i]) * (ys[j + 1] - ys[j]);
        }
    return a;
}

// Appends to rects and does not clear it, so the caller passes an empty vector for each trial.
// List and vector then describe the same rectangles, one in grid units, the other in lattice
// units.
std::unique_ptr<TSegList> RandomRects(std::mt19937& rng, int n, std::vector<TRectI>& rects)
{
    std::uniform_int_distribution<int> pos(1, 90), size(5, 40);
    auto L = std::make_unique<TSegList>();
    for (int k = 0; k < n; ++k) {
        TRectI r{pos(rng), pos(rng), 0, 0};
        r.x1 = r.x0 + size(rng);
        r.y1 = r.y0 + size(rng);
        rects.push_back(r);
        // The largest coordinate is (90 + 40) * 10000 = 1.3 million, a whole number that a float
        // holds exactly, so equal lattice edges stay equal after scaling.
        const float s = 10000;
        const TPointF p[4] = {{r.x0 * s, r.y0 * s}, {r.x1 * s, r.y0 * s}, {r.x1 * s, r.y1 * s}, {r.x0 * s, r.y1 * s}};
        for (int i = 0; i < 4; ++i)
            L->AddLine(p[i], p[(i + 1) % 4], 1);
        L->CloseCurrentContour();
    }
    L->RebuildContourlist();
    return L;
}

TEST(WeldProperty, AlternateWeldOfRandomRectanglesHasTheEvenOddArea)
{
    std::mt19937 rng(4711);
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<TRectI> rects;
        auto L = RandomRects(rng, 2 + trial % 3, rects);
        TSegWelder W;
        std::unique_ptr<TSegList> R;
        try {
            R = W.AlternateWeld(L.get());
        } catch (const std::exception& e) {
            // Records the failure without leaving the test, so the remaining trials still run.
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(R);
        double a = 0;
        for (auto& c : R->ContourList())
            a += c->GetTotalArea();
        // Solids positive, holes negative; tolerance as in the union test.
        const double expect = CoverArea(rects, true) * 1e8;
        EXPECT_NEAR(a, expect, expect * 1e-6) << "trial " << trial;
    }
}

TEST(WeldProperty, UnionOfRandomRectanglesHasTheExactArea)
{
    std::mt19937 rng(20261212);
    std::uniform_int_distribution<int> pos(1, 90), size(5, 40);
    // Counts trials that reached the area comparison. A weld that throws skips the increment, so
    // the final check fails as well.
    int checked = 0;
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<TRectI> rects;
        TSegList L;
        const int n = 2 + trial % 3;
        for (int k = 0; k < n; ++k) {
            // Coordinates on a coarse lattice (multiples of 10000 grid units) so that edges either
            // coincide exactly or lie far apart.
            TRectI r{pos(rng), pos(rng), 0, 0};
            r.x1 = r.x0 + size(rng);
            r.y1 = r.y0 + size(rng);
            rects.push_back(r);
            const float s = 10000;
            const TPointF p[4] = {{r.x0 * s, r.y0 * s}, {r.x1 * s, r.y0 * s}, {r.x1 * s, r.y1 * s}, {r.x0 * s, r.y1 * s}};
            for (int i = 0; i < 4; ++i)
                L.AddLine(p[i], p[(i + 1) % 4], 1);
            L.CloseCurrentContour();
        }
        L.RebuildContourlist();
        TSegWelder W;
        std::unique_ptr<TSegList> R;
        try {
            R = W.MultiWeld(&L);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(R);
        double a = 0;
        // Only rings of final winding count 0 bound the union; the rest are left out of the sum.
        for (auto& c : R->ContourList())
            if (c->GetFinalWindingCount() == 0)
                a += c->GetTotalArea();
        // Contour areas are sums of 32-bit segment terms of about 1e12: relative 1e-6 covers their
        // rounding, while a lost or doubled piece would be off by at least 1e8 (one lattice cell).
        const double expect = CoverArea(rects, false) * 1e8;
        EXPECT_NEAR(a, expect, expect * 1e-6) << "trial " << trial;
        ++checked;
    }
    EXPECT_EQ(checked, 60);
}

} // namespace

namespace {

// Each control point is the corner where the tangents at the quarter's ends meet. With weight cos
// 45° the conic is a true circular arc: for a unit circle its middle has x = (1 + 1.41421) /
// 3.41421 = 0.70711.
void AddCircle(TSegList& L, double cx, double cy, double r)
{
    const float w = float(std::sqrt(0.5));
    const TPointF p[4] = {{float(cx + r), float(cy)}, {float(cx), float(cy + r)}, {float(cx - r), float(cy)},
                          {float(cx), float(cy - r)}};
    const TPointF c[4] = {{float(cx + r), float(cy + r)}, {float(cx - r), float(cy + r)},
                          {float(cx - r), float(cy - r)}, {float(cx + r), float(cy - r)}};
    for (int i = 0; i < 4; ++i)
        L.AddQSpline(p[i], c[i], p[(i + 1) % 4], w, 1);
    L.CloseCurrentContour();
}

TEST(WeldProperty, UnionOfTwoRandomCircles)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> off(-1.8e6, 1.8e6), rad(0.5e6, 1.2e6);
    for (int trial = 0; trial < 30; ++trial) {
        // Whole radii and offsets keep the circles' points on the grid; coordinates stay between
        // 1e6 and 7e6, where floats represent integers exactly.
        const double r1 = std::round(rad(rng)), r2 = std::round(rad(rng));
        const double dx = std::round(off(rng)), dy = std::round(off(rng));
        TSegList L;
        AddCircle(L, 4e6, 4e6, r1);
        AddCircle(L, 4e6 + dx, 4e6 + dy, r2);
        L.RebuildContourlist();
        const double d = std::hypot(dx, dy);
        double expect;
        if (d >= r1 + r2) {
            expect = M_PI * (r1 * r1 + r2 * r2);
        } else if (d <= std::fabs(r1 - r2)) {
            expect = M_PI * std::max(r1, r2) * std::max(r1, r2);
        } else {
            // Half the angle each circle's arc spans inside the other; the lens is the sum of two
            // circular segments. With both radii and d at 1e6, each angle is π/3, the lens
            // 1.2284e12 and the union 5.0548e12.
            const double a1 = std::acos((d * d + r1 * r1 - r2 * r2) / (2 * d * r1));
            const double a2 = std::acos((d * d + r2 * r2 - r1 * r1) / (2 * d * r2));
            const double lens = r1 * r1 * (a1 - std::sin(2 * a1) / 2) + r2 * r2 * (a2 - std::sin(2 * a2) / 2);
            expect = M_PI * (r1 * r1 + r2 * r2) - lens;
        }
        TSegWelder W;
        std::unique_ptr<TSegList> R;
        try {
            R = W.MultiWeld(&L);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(R);
        double a = 0;
        for (auto& c : R->ContourList())
            if (c->GetFinalWindingCount() == 0)
                a += c->GetTotalArea();
        // The split conic pieces and the snapped junctions move the outline by a few grid units;
        // 1e-5 of the area is about 30 units along the circumference.
        EXPECT_NEAR(a, expect, expect * 1e-5) << "trial " << trial << " d " << d << " r " << r1 << " " << r2;
    }
}

TEST(WeldProperty, RoundOffsetOfRandomConvexPolygons)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ang(0, 2 * M_PI), rad(1e6, 2e6), dist(2e4, 3e5);
    for (int trial = 0; trial < 30; ++trial) {
        // A convex polygon: points on an ellipse at sorted random angles.
        std::vector<double> t;
        const int n = 3 + trial % 6;
        for (int i = 0; i < n; ++i)
            t.push_back(ang(rng));
        // Joining the points in angular order makes the ring convex and counter-clockwise;
        // unsorted, its sides could cross.
        std::sort(t.begin(), t.end());
        const double ra = rad(rng), rb = rad(rng);
        std::vector<TPointF> pts;
        for (double a : t)
            pts.push_back({float(std::round(5e6 + ra * std::cos(a))), float(std::round(5e6 + rb * std::sin(a)))});
        TSegList L;
        for (size_t i = 0; i < pts.size(); ++i)
            L.AddLine(pts[i], pts[(i + 1) % pts.size()], 1);
        L.CloseCurrentContour();
        L.RebuildContourlist();
        // The empty test must come first, since the area is read from element 0.
        if (L.ContourList().empty() || L.ContourList()[0]->GetTotalArea() < 1e10)
            continue; // a sliver; nothing to measure
        // Borrowed from L, which must outlive the offset call and the area read at the end.
        TSegContour* c = L.ContourList()[0].get();
        double perim = 0;
        for (TQRSegment* s : c->List())
            perim += s->GetLength();
        const double d = std::round(dist(rng));
        TSegWelder W;
        W.SetOffsetStyle(osRound);
        std::unique_ptr<TSegList> R;
        try {
            R = W.OffsetContour(c, float(d), 2, true);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(R);
        // Stops the test before element 0 is measured if the offset came back empty or in several
        // pieces.
        ASSERT_EQ(R->ContourList().size(), 1u) << "trial " << trial;
        // Corners turning by less than the welder's corner angle (25 degrees) are joined by
        // extending the offset lines (a mitre, d^2 tan(a/2)); the others get round arcs (d^2 a/2).
        double corners = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            // Adding the size before subtracting 1 keeps the unsigned index from wrapping; corner
            // 0 gets the last point.
            const TPointF& p0 = pts[(i + pts.size() - 1) % pts.size()];
            const TPointF& p1 = pts[i];
            const TPointF& p2 = pts[(i + 1) % pts.size()];
            const double a = std::fabs(PtAngleBetween({p1.X - p0.X, p1.Y - p0.Y}, {p2.X - p1.X, p2.Y - p1.Y}));
            // The choice matters at this tolerance: for a 20 degree turn and d = 1e5 the mitre
            // adds 1.763e9 and an arc 1.745e9, a gap of 1.8e7, while an area of 1e12 allows only
            // 1e7.
            corners += a < W.OffsetCornerAngle() ? d * d * std::tan(a / 2) : d * d * a / 2;
        }
        // Each side sweeps a strip of its length times d, and the corner terms fill the gaps
        // between strips. A square has four 90 degree turns, whose arcs together make one full
        // circle, πd².
        const double expect = c->GetTotalArea() + perim * d + corners;
        // Arcs within MaxErr 2 of their circles and float area terms: 1e-5 relative.
        EXPECT_NEAR(R->ContourList()[0]->GetTotalArea(), expect, expect * 1e-5) << "trial " << trial;
    }
}

} // namespace
