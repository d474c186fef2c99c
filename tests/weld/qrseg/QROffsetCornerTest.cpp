// Seeded checks of offset corners: the welded outward offset of a convex polygon in the mitre
// (bevel) and clipped styles has exactly the area of the polygon, its offset strips and the corner
// polygons built from the offshoot lengths, for either orientation of the polygon.
#include "weld/qrseg/QRSegUtils.h"
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace qrseg;

namespace {

// Area between the source vertex and a corner whose pieces leave the offset ends along their
// own directions by the offshoot s and meet in a straight cut (Pt0, Pt1, A, B, Pt2).
double CornerArea(double d, double a, double s)
{
    const double ax = d, ay = 0; // Pt1 relative to Pt0, tangent (0, 1)
    const double bx = d, by = s; // A
    const double cx = d * std::cos(a) - s * -std::sin(a), cy = d * std::sin(a) - s * std::cos(a); // B
    const double ex = d * std::cos(a), ey = d * std::sin(a);                                      // Pt2
    const double x[5] = {0, ax, bx, cx, ex}, y[5] = {0, ay, by, cy, ey};
    double A = 0;
    for (int i = 0; i < 5; ++i)
        A += x[i] * y[(i + 1) % 5] - x[(i + 1) % 5] * y[i];
    return A / 2;
}

// Signed area of a contour in double precision, integrated about a nearby centre (the contour's
// own Single sum loses about 1e-5 of an area this far from the origin once it has hundreds of
// pieces).
double ContourAreaD(TSegContour* c, const TPointF& o)
{
    double A = 0;
    for (TQRSegment* s : c->List()) {
        const int n = 64; // Simpson over 64 intervals of each piece
        for (int i = 0; i <= n; ++i) {
            const float t = float(i) / n;
            const TPointF p = s->Eval(t), g = s->EvalGrad(t);
            const double f = (double(p.X) - o.X) * g.Y - (double(p.Y) - o.Y) * g.X;
            A += f * (i == 0 || i == n ? 1 : (i % 2 ? 4 : 2)) / (3.0 * n);
        }
    }
    return A / 2;
}

struct TV {
    double x, y;
};

double Sharp(double a, double d, double K)
{
    const double h = a / 2;
    return 1 - (K + 1) * std::cos(h) > 0 ? d * (K + 1 - std::cos(h)) / std::sin(h) : d * std::tan(h);
}

// Area between the source vertex and a corner of the curved styles, in the frame of CornerArea:
// the outline Pt1 .. Pt2 through the corner's vertices, plus two thirds of the control triangle of
// each parabolic piece (weight 1).
double CurvedCornerArea(double d, double a, TOutlineStyle style, double K1, double K2, double maxErr)
{
    const TV P1{d, 0}, P2{d * std::cos(a), d * std::sin(a)};
    const TV t2{-std::sin(a), std::cos(a)};
    auto fromA = [&](double s) { return TV{P1.x, P1.y + s}; };
    auto fromB = [&](double s) { return TV{P2.x - s * t2.x, P2.y - s * t2.y}; };
    auto mid = [](TV u, TV v) { return TV{(u.x + v.x) / 2, (u.y + v.y) / 2}; };
    auto dist = [](TV u, TV v) { return std::hypot(u.x - v.x, u.y - v.y); };
    auto tri = [](TV u, TV v, TV w) { return ((v.x - u.x) * (w.y - u.y) - (w.x - u.x) * (v.y - u.y)) / 2; };
    std::vector<TV> outline{{0, 0}, P1};
    double bulges = 0;
    auto curve = [&](TV s0, TV c, TV e) { bulges += 2.0 / 3 * tri(s0, c, e); };
    const double blunt = d * std::tan(a / 4);
    if (style == osSmooth) {
        const TV A = fromA(blunt), B = fromB(blunt);
        const TV C = fromA(Sharp(a, d, 2 * K1)), D = fromB(Sharp(a, d, 2 * K1));
        outline.push_back(A);
        if (dist(C, D) < maxErr) {
            curve(A, mid(C, D), B);
        } else {
            const TV C1 = fromA(Sharp(a, d, K1)), D1 = fromB(Sharp(a, d, K1)), M1 = mid(C1, D1);
            outline.push_back(M1);
            curve(A, C1, M1);
            curve(M1, D1, B);
        }
        outline.push_back(B);
    } else { // osNormal
        const TV A = fromA(Sharp(a, d, K1)), B = fromB(Sharp(a, d, K1));
        if (dist(A, B) < maxErr) {
            outline.push_back(mid(A, B));
        } else {
            const double k = K1 + 2 * (K2 - K1);
            const TV C = fromA(Sharp(a, d, k)), D = fromB(Sharp(a, d, k));
            outline.push_back(A);
            if (dist(C, D) < maxErr) {
                curve(A, mid(C, D), B);
            } else {
                const TV C1 = fromA(Sharp(a, d, K2)), D1 = fromB(Sharp(a, d, K2)), M1 = mid(C1, D1);
                outline.push_back(M1);
                curve(A, C1, M1);
                curve(M1, D1, B);
            }
            outline.push_back(B);
        }
    }
    outline.push_back(P2);
    double area = 0;
    for (size_t i = 0; i < outline.size(); ++i) {
        const TV& u = outline[i];
        const TV& v = outline[(i + 1) % outline.size()];
        area += u.x * v.y - v.x * u.y;
    }
    return area / 2 + bulges;
}

struct TStyleCase {
    TOutlineStyle style;
    const char* name;
};

class OffsetCornerArea : public ::testing::TestWithParam<TStyleCase> {};

TEST_P(OffsetCornerArea, ConvexPolygonsEitherOrientation)
{
    const TOutlineStyle style = GetParam().style;
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> ang(0, 2 * M_PI), rad(1e6, 2e6), dist(2e4, 3e5);
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<double> t;
        const int n = 3 + trial % 6;
        for (int i = 0; i < n; ++i)
            t.push_back(ang(rng));
        std::sort(t.begin(), t.end());
        const double ra = rad(rng), rb = rad(rng);
        std::vector<TPointF> pts;
        for (double a : t)
            pts.push_back({float(std::round(5e6 + ra * std::cos(a))), float(std::round(5e6 + rb * std::sin(a)))});
        const bool reversed = trial % 2 == 1;
        if (reversed)
            std::reverse(pts.begin(), pts.end());
        TSegList L;
        for (size_t i = 0; i < pts.size(); ++i)
            L.AddLine(pts[i], pts[(i + 1) % pts.size()], 1);
        L.CloseCurrentContour();
        L.RebuildContourlist();
        if (L.ContourList().empty() || std::fabs(L.ContourList()[0]->GetTotalArea()) < 1e10)
            continue;
        TSegContour* c = L.ContourList()[0].get();
        double perim = 0;
        for (TQRSegment* s : c->List())
            perim += s->GetLength();
        const double d = std::round(dist(rng));
        const float maxErr = 2;
        TSegWelder W;
        W.SetOffsetStyle(style);
        std::unique_ptr<TSegList> R;
        try {
            // Outward is to the right of travel: positive for counter-clockwise polygons.
            R = W.OffsetContour(c, float(reversed ? -d : d), maxErr, true);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(R);
        ASSERT_EQ(R->ContourList().size(), 1u) << "trial " << trial;
        double corners = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            const TPointF& p0 = pts[(i + pts.size() - 1) % pts.size()];
            const TPointF& p1 = pts[i];
            const TPointF& p2 = pts[(i + 1) % pts.size()];
            const double a = std::fabs(PtAngleBetween({p1.X - p0.X, p1.Y - p0.Y}, {p2.X - p1.X, p2.Y - p1.Y}));
            const double h = a / 2;
            double s;
            if (a < W.OffsetCornerAngle() || a * d < maxErr)
                s = d * std::tan(h); // small corner: the offset lines are extended to meet
            else if (style == osMitre)
                s = d * std::tan(h / 2); // bevel touching the arc at its middle
            else if (style == osClipped)
                s = Sharp(a, d, W.OffsetSharpRadius());
            else {
                corners += CurvedCornerArea(d, a, style, W.OffsetSharpRadius(), W.OffsetSharpRadius2(), maxErr);
                continue;
            }
            corners += CornerArea(d, a, s);
        }
        const double expect = std::fabs(c->GetTotalArea()) + perim * d + corners;
        // Float coordinates and area terms on a grid of 2^24: 1e-5 relative.
        EXPECT_NEAR(std::fabs(R->ContourList()[0]->GetTotalArea()), expect, expect * 1e-5)
            << "trial " << trial << (reversed ? " clockwise" : " counter-clockwise");
    }
}

// A needle: the tip turns back by all but 0.0015 radians, where the bevel's offshoot is the full
// offset. Both orientations give the same outline (the clockwise one turns by a negative angle).
TEST(OffsetCornerArea, MitreAtANeedleTipBothOrientations)
{
    const std::vector<TPointF> ccw{{1e6f, 5e6f}, {5e6f, 5e6f - 3000}, {5e6f, 5e6f + 3000}};
    const double d = 50000;
    double areas[2];
    for (int reversed = 0; reversed < 2; ++reversed) {
        std::vector<TPointF> pts = ccw;
        if (reversed)
            std::reverse(pts.begin(), pts.end());
        TSegList L;
        for (size_t i = 0; i < pts.size(); ++i)
            L.AddLine(pts[i], pts[(i + 1) % pts.size()], 1);
        L.CloseCurrentContour();
        L.RebuildContourlist();
        ASSERT_EQ(L.ContourList().size(), 1u);
        TSegContour* c = L.ContourList()[0].get();
        double perim = 0;
        for (TQRSegment* s : c->List())
            perim += s->GetLength();
        TSegWelder W;
        W.SetOffsetStyle(osMitre);
        auto R = W.OffsetContour(c, float(reversed ? -d : d), 2, true);
        ASSERT_TRUE(R);
        ASSERT_EQ(R->ContourList().size(), 1u) << reversed;
        double corners = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            const TPointF& p0 = pts[(i + pts.size() - 1) % pts.size()];
            const TPointF& p1 = pts[i];
            const TPointF& p2 = pts[(i + 1) % pts.size()];
            const double a = std::fabs(PtAngleBetween({p1.X - p0.X, p1.Y - p0.Y}, {p2.X - p1.X, p2.Y - p1.Y}));
            corners += CornerArea(d, a, std::fabs(std::cos(a / 2)) < 0.001 ? d : d * std::tan(a / 4));
        }
        const double expect = std::fabs(c->GetTotalArea()) + perim * d + corners;
        areas[reversed] = std::fabs(R->ContourList()[0]->GetTotalArea());
        // Float coordinates and area terms: 1e-5 relative.
        EXPECT_NEAR(areas[reversed], expect, expect * 1e-5) << (reversed ? "clockwise" : "counter-clockwise");
    }
    EXPECT_NEAR(areas[0], areas[1], areas[0] * 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Styles, OffsetCornerArea,
                         ::testing::Values(TStyleCase{osMitre, "Mitre"}, TStyleCase{osClipped, "Clipped"},
                                           TStyleCase{osNormal, "Normal"}, TStyleCase{osSmooth, "Smooth"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Open runs of three lines turning by 0.5 to 1.2 radians either way, outlined on both sides: the
// union of the outline (its rings of final winding count 0) is the two strips, the convex corner
// pieces and, on the concave side, the strips cut back to their crossing (d^2 tan(a/2) less).
class OpenRunOutlineArea : public ::testing::TestWithParam<TStyleCase> {};

TEST_P(OpenRunOutlineArea, ThreeLineRuns)
{
    const TOutlineStyle style = GetParam().style;
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> len(1e6, 2e6), turn(0.5, 1.2), dist(5e4, 1.5e5), dir(0, 2 * M_PI);
    std::bernoulli_distribution flip(0.5);
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<TPointF> pts{{8e6f, 8e6f}};
        std::vector<double> turns;
        double heading = dir(rng);
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                const double a = flip(rng) ? turn(rng) : -turn(rng);
                heading += a;
            }
            const double l = len(rng);
            const TPointF& p = pts.back();
            pts.push_back(
                {float(std::round(p.X + l * std::cos(heading))), float(std::round(p.Y + l * std::sin(heading)))});
        }
        TSegRun run;
        double total = 0;
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            run.Add(TQRSegment::CreateLine(pts[i], pts[i + 1], 1).release());
            total += run.Items.back()->GetLength();
        }
        const double d = std::round(dist(rng));
        const float maxErr = 2;
        TSegWelder W;
        W.SetOffsetStyle(style);
        std::unique_ptr<TSegList> R;
        try {
            R = W.OffsetOpenSegs(run.Items, float(d), float(-d), maxErr, true);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(R);
        double expect = 2 * d * total;
        for (size_t i = 1; i + 1 < pts.size(); ++i) {
            const TPointF& p0 = pts[i - 1];
            const TPointF& p1 = pts[i];
            const TPointF& p2 = pts[i + 1];
            const double a = std::fabs(PtAngleBetween({p1.X - p0.X, p1.Y - p0.Y}, {p2.X - p1.X, p2.Y - p1.Y}));
            const double h = a / 2;
            double corner;
            if (style == osRound)
                corner = d * d * a / 2;
            else if (style == osMitre)
                corner = CornerArea(d, a, d * std::tan(h / 2));
            else if (style == osClipped)
                corner = CornerArea(d, a, Sharp(a, d, W.OffsetSharpRadius()));
            else
                corner = CurvedCornerArea(d, a, style, W.OffsetSharpRadius(), W.OffsetSharpRadius2(), maxErr);
            expect += corner - d * d * std::tan(h);
        }
        double got = 0;
        int outer = 0;
        for (auto& c : R->ContourList())
            if (c->GetFinalWindingCount() == 0) {
                got += c->GetTotalArea();
                ++outer;
            }
        EXPECT_EQ(outer, 1) << "trial " << trial;
        // Arcs within MaxErr 2 of their circles and float area terms: 1e-5 relative.
        EXPECT_NEAR(got, expect, expect * 1e-5) << "trial " << trial;
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, OpenRunOutlineArea,
                         ::testing::Values(TStyleCase{osRound, "Round"}, TStyleCase{osMitre, "Mitre"},
                                           TStyleCase{osClipped, "Clipped"}, TStyleCase{osNormal, "Normal"},
                                           TStyleCase{osSmooth, "Smooth"}, TStyleCase{osNone, "None"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Offsets of ellipses made of four exact conic quarters: the parallel curve at distance d
// encloses A + P d + pi d^2 outwards and A - P d + pi d^2 inwards (while d stays below the
// smallest radius of curvature b^2 / a), P the perimeter.
TEST(OffsetCurveArea, RandomEllipsesBothWays)
{
    std::mt19937 rng(41);
    std::uniform_real_distribution<double> axis(1e6, 3e6), rot(0, M_PI), frac(0.05, 0.9);
    for (int trial = 0; trial < 30; ++trial) {
        double a = axis(rng), b = axis(rng);
        if (a < b)
            std::swap(a, b);
        const double phi = rot(rng), cx = 8e6, cy = 8e6;
        auto at = [&](double x, double y) {
            return TPointF(float(std::round(cx + x * std::cos(phi) - y * std::sin(phi))),
                           float(std::round(cy + x * std::sin(phi) + y * std::cos(phi))));
        };
        const TPointF e[4] = {at(a, 0), at(0, b), at(-a, 0), at(0, -b)};
        const TPointF k[4] = {at(a, b), at(-a, b), at(-a, -b), at(a, -b)};
        TSegList L;
        for (int i = 0; i < 4; ++i)
            L.AddQSpline(e[i], k[i], e[(i + 1) % 4], float(M_SQRT1_2), 1);
        L.CloseCurrentContour();
        L.RebuildContourlist();
        ASSERT_EQ(L.ContourList().size(), 1u);
        TSegContour* c = L.ContourList()[0].get();
        double perim = 0;
        for (TQRSegment* s : c->List())
            perim += s->GetLength();
        const double area = std::fabs(ContourAreaD(c, {float(cx), float(cy)}));
        const bool inward = trial % 2 == 1;
        const double d = std::round(inward ? frac(rng) * b * b / a : frac(rng) * 1e6);
        TSegWelder W;
        std::unique_ptr<TSegList> R;
        try {
            R = W.OffsetContour(c, float(inward ? -d : d), 2, true);
        } catch (const std::exception& ex) {
            ADD_FAILURE() << "trial " << trial << ": " << ex.what();
            continue;
        }
        ASSERT_TRUE(R);
        ASSERT_EQ(R->ContourList().size(), 1u) << "trial " << trial;
        const double expect = area + (inward ? -perim * d : perim * d) + M_PI * d * d;
        // Offset pieces within MaxErr 2 of the true parallel curve (perimeter about 1e7), pieces whose
        // control point lies within 128 units of the chord built as lines: 2e-6 relative.
        EXPECT_NEAR(std::fabs(ContourAreaD(R->ContourList()[0].get(), {float(cx), float(cy)})), expect, expect * 2e-6)
            << "trial " << trial << (inward ? " inward" : " outward") << " a " << a << " b " << b << " d " << d;
    }
}

} // namespace

namespace {

// Insets of random L shapes: the inner corner turns against the inset and gets a corner piece in
// the style, the five others are cut back. Area: A - P d + 5 d^2 (tan 45 degrees each) less the
// corner's area.
class LShapeInset : public ::testing::TestWithParam<TStyleCase> {};

TEST_P(LShapeInset, AreaEitherOrientation)
{
    const TOutlineStyle style = GetParam().style;
    std::mt19937 rng(53);
    std::uniform_int_distribution<int> size(20, 60), cut(10, 15), dist(2, 4); // arms outlast the inset
    for (int trial = 0; trial < 20; ++trial) {
        const double u = 1e5;
        const double w = size(rng) * u, h = size(rng) * u, cw = w - cut(rng) * u, ch = h - cut(rng) * u;
        const double x0 = 2e6, y0 = 2e6;
        std::vector<TPointF> pts{{float(x0), float(y0)},
                                 {float(x0 + w), float(y0)},
                                 {float(x0 + w), float(y0 + h - ch)},
                                 {float(x0 + w - cw), float(y0 + h - ch)},
                                 {float(x0 + w - cw), float(y0 + h)},
                                 {float(x0), float(y0 + h)}};
        const bool reversed = trial % 2 == 1;
        if (reversed)
            std::reverse(pts.begin(), pts.end());
        TSegList L;
        for (size_t i = 0; i < pts.size(); ++i)
            L.AddLine(pts[i], pts[(i + 1) % pts.size()], 1);
        L.CloseCurrentContour();
        L.RebuildContourlist();
        ASSERT_EQ(L.ContourList().size(), 1u);
        TSegContour* c = L.ContourList()[0].get();
        const double d = dist(rng) * u, area = w * h - cw * ch, perim = 2 * (w + h);
        const float maxErr = 2;
        TSegWelder W;
        W.SetOffsetStyle(style);
        std::unique_ptr<TSegList> R;
        try {
            // Inwards is to the left of travel: negative for counter-clockwise outlines.
            R = W.OffsetContour(c, float(reversed ? d : -d), maxErr, true);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(R);
        ASSERT_EQ(R->ContourList().size(), 1u) << "trial " << trial;
        const double a = M_PI / 2;
        double corner;
        if (style == osRound)
            corner = d * d * a / 2;
        else if (style == osMitre)
            corner = CornerArea(d, a, d * std::tan(a / 4));
        else if (style == osClipped)
            corner = CornerArea(d, a, Sharp(a, d, W.OffsetSharpRadius()));
        else
            corner = CurvedCornerArea(d, a, style, W.OffsetSharpRadius(), W.OffsetSharpRadius2(), maxErr);
        const double expect = area - perim * d + 5 * d * d - corner;
        // Float coordinates and area terms: 1e-5 relative.
        EXPECT_NEAR(std::fabs(R->ContourList()[0]->GetTotalArea()), expect, expect * 1e-5)
            << "trial " << trial << (reversed ? " clockwise" : " counter-clockwise");
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, LShapeInset,
                         ::testing::Values(TStyleCase{osNone, "None"}, TStyleCase{osNormal, "Normal"},
                                           TStyleCase{osMitre, "Mitre"}, TStyleCase{osRound, "Round"},
                                           TStyleCase{osClipped, "Clipped"}, TStyleCase{osSmooth, "Smooth"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The pen tools' offsets of closed convex runs, with and without the join pass: the ring of
// pieces encloses the same area as the welded outline of the corner-area check (small corners
// meet at the mitre point either way; the quick offset's clipped small corners are full mitres
// below 141 degrees).
struct TLineCase {
    TOutlineStyle style;
    bool quick;
    const char* name;
};

class ClosedRunOffsetArea : public ::testing::TestWithParam<TLineCase> {};

TEST_P(ClosedRunOffsetArea, ConvexPolygons)
{
    const TOutlineStyle style = GetParam().style;
    std::mt19937 rng(61);
    std::uniform_real_distribution<double> ang(0, 2 * M_PI), rad(1e6, 2e6), dist(2e4, 3e5);
    int checked = 0;
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<double> t;
        const int n = 3 + trial % 6;
        for (int i = 0; i < n; ++i)
            t.push_back(ang(rng));
        std::sort(t.begin(), t.end());
        const double ra = rad(rng), rb = rad(rng);
        std::vector<TPointF> pts;
        for (double a : t)
            pts.push_back({float(std::round(5e6 + ra * std::cos(a))), float(std::round(5e6 + rb * std::sin(a)))});
        TSegRun run;
        double perim = 0, area = 0;
        bool sliver = false;
        for (size_t i = 0; i < pts.size(); ++i) {
            const TPointF& p = pts[i];
            const TPointF& q = pts[(i + 1) % pts.size()];
            area += (double(p.X) - 5e6) * (double(q.Y) - 5e6) - (double(q.X) - 5e6) * (double(p.Y) - 5e6);
            run.Add(TQRSegment::CreateLine(p, q, 1).release());
            perim += run.Items.back()->GetLength();
            sliver |= run.Items.back()->GetLength() < 1e5;
        }
        area /= 2;
        if (area < 1e11 || sliver)
            continue; // slivers and short sides: corners would swallow sides
        const double d = std::round(dist(rng));
        const float maxErr = 2;
        TSegWelder W;
        W.SetOffsetStyle(style);
        TSegRunPtr R;
        try {
            R = GetParam().quick ? W.OffsetSegLineQuick(run.Items, float(d), maxErr, true)
                                 : W.OffsetSegLine(run.Items, float(d), maxErr, true);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(R);
        for (int32_t i = 0; i < R->Count(); ++i) {
            const TQRSegment* a = (*R)[i];
            const TQRSegment* b = (*R)[(i + 1) % R->Count()];
            ASSERT_TRUE(a->Endpt() == b->StartPt()) << "trial " << trial << " piece " << i;
        }
        double corners = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            const TPointF& p0 = pts[(i + pts.size() - 1) % pts.size()];
            const TPointF& p1 = pts[i];
            const TPointF& p2 = pts[(i + 1) % pts.size()];
            const double a = std::fabs(PtAngleBetween({p1.X - p0.X, p1.Y - p0.Y}, {p2.X - p1.X, p2.Y - p1.Y}));
            if (a < W.OffsetCornerAngle() || a * d < maxErr)
                corners += CornerArea(d, a, d * std::tan(a / 2));
            else if (style == osRound)
                corners += d * d * a / 2;
            else if (style == osMitre)
                corners += CornerArea(d, a, d * std::tan(a / 4));
            else if (style == osClipped)
                corners += CornerArea(d, a, Sharp(a, d, W.OffsetSharpRadius()));
            else
                corners += CurvedCornerArea(d, a, style, W.OffsetSharpRadius(), W.OffsetSharpRadius2(), maxErr);
        }
        const double expect = area + perim * d + corners;
        // Single area sums of pieces on a grid of 2^24: 1e-5 relative.
        EXPECT_NEAR(TSegWelder::CalcSeglineArea(R->Items), expect, expect * 1e-5) << "trial " << trial;
        ++checked;
    }
    EXPECT_GT(checked, 15);
}

INSTANTIATE_TEST_SUITE_P(Styles, ClosedRunOffsetArea,
                         ::testing::Values(TLineCase{osRound, false, "Round"}, TLineCase{osMitre, false, "Mitre"},
                                           TLineCase{osClipped, false, "Clipped"}, TLineCase{osNormal, false, "Normal"},
                                           TLineCase{osSmooth, false, "Smooth"}, TLineCase{osRound, true, "QuickRound"},
                                           TLineCase{osMitre, true, "QuickMitre"},
                                           TLineCase{osClipped, true, "QuickClipped"},
                                           TLineCase{osNormal, true, "QuickNormal"},
                                           TLineCase{osSmooth, true, "QuickSmooth"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Open runs of conic arcs outlined on both sides: the outline of a circular arc of radius r and
// sweep phi at distance d < r is the annulus sector, 2 r d phi. The arcs are two to four exact
// quarter or part-quarter pieces (weight cos(sweep/2)), smooth at their joints.
TEST(OpenRunOutlineArea, CircularArcRuns)
{
    std::mt19937 rng(71);
    std::uniform_real_distribution<double> rad(1e6, 3e6), frac(0.05, 0.8), start(0, 2 * M_PI);
    std::uniform_int_distribution<int> pieces(1, 4);
    for (int trial = 0; trial < 30; ++trial) {
        const double r = std::round(rad(rng)), th0 = start(rng), cx = 8e6, cy = 8e6;
        const int n = pieces(rng);
        const double step = M_PI / 2 * (0.5 + 0.5 * frac(rng));
        TSegRun run;
        auto on = [&](double a, double rr) {
            return TPointF(float(cx + rr * std::cos(a)), float(cy + rr * std::sin(a)));
        };
        for (int i = 0; i < n; ++i) {
            const double a0 = th0 + i * step;
            run.Add(TQRSegment::CreateQSpline(on(a0, r), on(a0 + step / 2, r / std::cos(step / 2)), on(a0 + step, r), 1,
                                              float(std::cos(step / 2)))
                        .release());
        }
        const double d = std::round(frac(rng) * r);
        TSegWelder W;
        W.SetOffsetStyle(TOutlineStyle(trial % 6));
        std::unique_ptr<TSegList> R;
        try {
            R = W.OffsetOpenSegs(run.Items, float(d), float(-d), 2, true);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(R);
        double got = 0;
        int outer = 0;
        for (auto& c : R->ContourList())
            if (c->GetFinalWindingCount() == 0) {
                got += ContourAreaD(c.get(), {float(cx), float(cy)});
                ++outer;
            }
        EXPECT_EQ(outer, 1) << "trial " << trial;
        const double expect = 2 * r * d * step * n;
        // Offset pieces within MaxErr 2 along both sides (lengths up to 4e7): 1e-5 relative.
        EXPECT_NEAR(got, expect, expect * 1e-5) << "trial " << trial << " pieces " << n << " r " << r << " d " << d;
    }
}

} // namespace

// Two offset sides meeting at an inner corner, nearly parallel: p starts 119 units (within the snap
// distance) from q and crosses it 2,760 units further on. Both are trimmed at the crossing; a trim at
// p's start would drop the part of p before the crossing and turn the ring back over a sliver. The
// same pair run the other way round has q's end near p.
TEST(OffsetCornerTrim, NearlyParallelSidesAreTrimmedWhereTheyCross)
{
    const TPointF a{1436, 32323}, b{11853, 1074}, c{-5992, 58753}, d{7896, 10144};
    const TPointF X{2298.47f, 29735.74f}; // the crossing
    struct Row {
        const char* name;
        TPointF p0, p1, q0, q1;
    };
    for (const Row& r : {Row{"p starts near q", a, b, c, d}, Row{"q ends near p", d, c, b, a}}) {
        SCOPED_TRACE(r.name);
        auto p = TQRSegment::CreateLine(r.p0, r.p1, 1), q = TQRSegment::CreateLine(r.q0, r.q1, 1);
        ASSERT_TRUE(TSegList::TrimAtIntersection(p.get(), q.get()));
        EXPECT_FALSE(p->IsDegen());
        EXPECT_FALSE(q->IsDegen());
        EXPECT_EQ(p->StartPt(), r.p0);
        EXPECT_EQ(q->Endpt(), r.q1);
        EXPECT_EQ(p->Endpt(), q->StartPt());
        EXPECT_LT(std::sqrt(double(PtDistSqr(p->Endpt(), X))), 2.0);
    }
}
