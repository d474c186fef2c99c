// Path data checked by properties rather than single examples: long smooth chains, the number
// grammar at the edges of double, text written back and parsed again, arcs against the true
// ellipse, and transform lists against QTransform.
#include "SvgTestUtil.h"
#include "support/Near.h"
#include "text/SvgPath.h"
#include <gtest/gtest.h>
#include <cmath>

using corvane::test::Near;
using svgtest::DumpPath;
using svgtest::PathTextGen;

namespace {
std::unique_ptr<TPathData> Build(const QByteArray& d)
{
    TSvgPath p;
    p.Parse(d);
    return p.BuildPathData();
}
} // namespace

TEST(SvgPathSmoothChains, LongChainOfSmoothQuadraticsIsWrittenWithoutDeepRecursion)
{
    // Each T is its own segment whose control point depends on the one before: 200000 of them
    // once overflowed the stack.
    QByteArray d = "M0 0 Q10 10 20 0";
    const int n = 200000;
    d.reserve(n * 12);
    for (int k = 1; k <= n; ++k)
        d += " T" + QByteArray::number(20 + 20 * k) + " 0";
    auto pd = Build(d);
    ASSERT_EQ(pd->Count(), 1 + 3 * (n + 1));
    // The control points alternate below and above the axis: cubic k has its control at
    // (10 + 20k, 10 (-1)^k); its cubic's first control is two thirds of the way there.
    const auto& e = pd->Entries();
    const TPointF c1 = e[e.size() - 3].Point;
    const double cx = 10 + 20.0 * n, cy = (n % 2 ? -10 : 10);
    const double qx = 20.0 * n; // the cubic starts at the previous end point
    EXPECT_TRUE(Near(c1, TPointF(float(qx + (cx - qx) * 2 / 3), float(cy * 2 / 3)), 0.01));
}

TEST(SvgPathNumbers, NumbersBeyondDoubleRangeSaturateOrVanish)
{
    struct Case {
        const char* d;
        const char* expected;
    };
    // A number too small for a double is 0, not the largest double; one too large is the largest
    // double (infinite once in single precision), with its sign.
    const Case cases[] = {
        {"M 0 0 L 1e-400 5", "M0 0 L0 5"},        {"M 0 0 L -1e-400 5", "M0 0 L0 5"},
        {"M 0 0 L 0.000001e-399 5", "M0 0 L0 5"}, {"M 0 0 L 5 1e400", "M0 0 L5 inf"},
        {"M 0 0 L 5 -1e400", "M0 0 L5 -inf"},     {"M 0 0 L 100000e-310 5", "M0 0 L0 5"},
        {"M 1.2.3 4 5", "M1.2 0.3 L4 5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DumpPath(Build(c.d).get()), c.expected) << c.d;
}

// --- Written back and parsed again ----------------------------------------------------------------

namespace {
QByteArray F9(float v) { return QByteArray::number(double(v), 'g', 9); }

// Path data as absolute M, L, C and Z text that reproduces every single-precision value.
QByteArray WriteBack(const TPathData& pd)
{
    QByteArray s;
    const auto& e = pd.Entries();
    for (size_t i = 0; i < e.size(); ++i) {
        const TPathPoint& p = e[i];
        switch (p.Kind) {
        case TPathPointKind::MoveTo: s += " M" + F9(p.Point.X) + " " + F9(p.Point.Y); break;
        case TPathPointKind::LineTo: s += " L" + F9(p.Point.X) + " " + F9(p.Point.Y); break;
        case TPathPointKind::Close: s += " Z"; break;
        case TPathPointKind::CurveTo:
            s += " C" + F9(p.Point.X) + " " + F9(p.Point.Y) + " " + F9(e[i + 1].Point.X) + " " + F9(e[i + 1].Point.Y) +
                 " " + F9(e[i + 2].Point.X) + " " + F9(e[i + 2].Point.Y);
            i += 2;
            break;
        }
    }
    return s;
}

// The outline without what draws nothing: a cubic whose controls sit on its ends is a line, a
// line within 0.001 of the current point is dropped (as the writer drops it), and a move that no
// drawing follows is dropped.
std::string Outline(const TPathData& pd)
{
    std::vector<std::string> figs;
    std::string cur;
    bool drawn = false;
    TPointF q;
    const auto& e = pd.Entries();
    auto pt = [](const TPointF& p) { return F9(p.X).toStdString() + "," + F9(p.Y).toStdString() + " "; };
    for (size_t i = 0; i < e.size(); ++i) {
        const TPathPoint& p = e[i];
        if (p.Kind == TPathPointKind::MoveTo) {
            if (drawn)
                figs.push_back(cur);
            cur = "M" + pt(p.Point);
            drawn = false;
            q = p.Point;
        } else if (p.Kind == TPathPointKind::Close) {
            cur += "Z ";
        } else {
            TPointF end = p.Point;
            bool line = p.Kind == TPathPointKind::LineTo;
            TPointF c1, c2;
            if (!line) {
                c1 = p.Point;
                c2 = e[i + 1].Point;
                end = e[i + 2].Point;
                i += 2;
                line = c1 == q && c2 == end;
            }
            if (line) {
                if (std::fabs(double(end.X) - q.X) > 0.001 || std::fabs(double(end.Y) - q.Y) > 0.001) {
                    cur += "L" + pt(end);
                    drawn = true;
                }
            } else {
                cur += "C" + pt(c1) + pt(c2) + pt(end);
                drawn = true;
            }
            q = end;
        }
    }
    if (drawn)
        figs.push_back(cur);
    std::string r;
    for (const auto& f : figs)
        r += f + "| ";
    return r;
}
} // namespace

TEST(SvgPathRoundTrip, WrittenBackAndParsedAgainGivesTheSameOutline)
{
    int drawnPaths = 0;
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        const QByteArray d = PathTextGen(seed).Make();
        auto first = Build(d);
        const QByteArray back = WriteBack(*first);
        auto second = Build(back);
        ASSERT_EQ(Outline(*first), Outline(*second))
            << "seed " << seed << "\n  text: " << d.constData() << "\n  back: " << back.constData();
        drawnPaths += first->Count() > 1;
    }
    // The generator must mostly make texts that draw something, or the check means little.
    EXPECT_GT(drawnPaths, 2000);
}

// --- Arcs against the true ellipse -----------------------------------------------------------------

namespace {
struct TrueArc {
    double cx, cy, rx, ry, phi, t1, dt;
};

// The centre parameterisation of an SVG arc, written out independently of the reader.
TrueArc CentreOf(double x1, double y1, double rx, double ry, double phiDeg, bool fa, bool fs, double x2, double y2)
{
    const double phi = phiDeg * M_PI / 180, c = std::cos(phi), s = std::sin(phi);
    const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
    const double xp = c * dx + s * dy, yp = -s * dx + c * dy;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    const double lam = xp * xp / (rx * rx) + yp * yp / (ry * ry);
    if (lam > 1) {
        rx *= std::sqrt(lam);
        ry *= std::sqrt(lam);
    }
    const double num = rx * rx * ry * ry - rx * rx * yp * yp - ry * ry * xp * xp;
    const double den = rx * rx * yp * yp + ry * ry * xp * xp;
    double f = std::sqrt(std::max(0.0, num / den));
    if (fa == fs)
        f = -f;
    const double cxp = f * rx * yp / ry, cyp = -f * ry * xp / rx;
    auto ang = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double t1 = ang(1, 0, (xp - cxp) / rx, (yp - cyp) / ry);
    double dt = ang((xp - cxp) / rx, (yp - cyp) / ry, (-xp - cxp) / rx, (-yp - cyp) / ry);
    if (!fs && dt > 0)
        dt -= 2 * M_PI;
    if (fs && dt < 0)
        dt += 2 * M_PI;
    return {c * cxp - s * cyp + (x1 + x2) / 2, s * cxp + c * cyp + (y1 + y2) / 2, rx, ry, phi, t1, dt};
}

TPointF Cubic(const TPointF& p0, const TPointF& p1, const TPointF& p2, const TPointF& p3, double t)
{
    const double u = 1 - t, a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return TPointF(float(a * p0.X + b * p1.X + c * p2.X + d * p3.X), float(a * p0.Y + b * p1.Y + c * p2.Y + d * p3.Y));
}
} // namespace

TEST(SvgPathArcAccuracy, CubicsStayOnTheTrueEllipseAndRunTheRightWay)
{
    uint32_t st = 12345;
    auto rnd = [&](double lo, double hi) {
        st ^= st << 13;
        st ^= st >> 17;
        st ^= st << 5;
        return lo + (hi - lo) * (st % 1000000) / 1000000.0;
    };
    int checked = 0;
    for (int i = 0; i < 4000; ++i) {
        const double x1 = std::round(rnd(-100, 100)), y1 = std::round(rnd(-100, 100));
        const double x2 = std::round(rnd(-100, 100)), y2 = std::round(rnd(-100, 100));
        const double rx = std::round(rnd(1, 80)), ry = std::round(rnd(1, 80)), phi = std::round(rnd(-180, 180));
        const bool fa = rnd(0, 1) < 0.5, fs = rnd(0, 1) < 0.5;
        if (x1 == x2 && y1 == y2)
            continue;
        const TrueArc a = CentreOf(x1, y1, rx, ry, phi, fa, fs, x2, y2);
        // Arcs shorter than the angle snapping (0.125 degrees at each end) may vanish.
        if (std::fabs(a.dt) < 0.01)
            continue;
        // Packed flags, as some writers save them.
        const QByteArray d = QByteArray("M") + QByteArray::number(x1) + " " + QByteArray::number(y1) + "A" +
                             QByteArray::number(rx) + " " + QByteArray::number(ry) + " " + QByteArray::number(phi) +
                             " " + (fa ? "1" : "0") + (fs ? "1" : "0") + QByteArray::number(x2) + " " +
                             QByteArray::number(y2);
        auto pd = Build(d);
        const auto& e = pd->Entries();
        const int cubics = int(e.size() - 1) / 3;
        ASSERT_EQ(int(e.size()), 1 + 3 * cubics) << d.constData();
        // One cubic per 45 degrees at most, and no more than needed (a half ellipse may round to
        // just over 180 degrees and take a fifth cubic).
        EXPECT_GE(cubics, int(std::ceil(std::fabs(a.dt) / (M_PI / 4) - 1e-6))) << d.constData();
        EXPECT_LE(cubics, int(std::ceil(std::fabs(a.dt) / (M_PI / 4) + 1e-6))) << d.constData();
        const double scale = std::max(a.rx, a.ry);
        // Ends: within single-precision rounding of the coordinates and the end-angle snapping
        // (0.125 degrees of the larger radius).
        EXPECT_LT(corvane::test::Dist(e.back().Point, TPointF(float(x2), float(y2))), scale * M_PI / 1440 + 1e-3)
            << d.constData();
        const double cphi = std::cos(a.phi), sphi = std::sin(a.phi);
        double prev = -1;
        for (int k = 0; k < cubics; ++k) {
            const TPointF p0 = e[size_t(3 * k)].Point;
            for (int j = 0; j <= 16; ++j) {
                const TPointF p = Cubic(p0, e[size_t(3 * k + 1)].Point, e[size_t(3 * k + 2)].Point,
                                        e[size_t(3 * k + 3)].Point, j / 16.0);
                const double ux = p.X - a.cx, uy = p.Y - a.cy;
                const double ex = (cphi * ux + sphi * uy) / a.rx, ey = (-sphi * ux + cphi * uy) / a.ry;
                // The cubics are quadratics of the circle raised to cubics: their distance from the
                // centre overshoots by at most (cos h + 1 / cos h) / 2 - 1 = 0.3135 % at h = 22.5
                // degrees; 0.32 % plus single-precision rounding of the coordinates.
                const double rad = std::hypot(ex, ey);
                ASSERT_GT(rad, 1 - 1e-4) << d.constData();
                ASSERT_LT(rad, 1.0032 + 1e-4) << d.constData();
                // The parametric angle runs from t1 towards t1 + dt, never backwards or beyond.
                double s = (std::atan2(ey, ex) - a.t1) * (a.dt > 0 ? 1 : -1);
                s = std::fmod(s + 4 * M_PI + 0.01, 2 * M_PI) - 0.01;
                ASSERT_GE(s, prev - 0.01) << d.constData();
                ASSERT_LE(s, std::fabs(a.dt) + 0.01) << d.constData();
                prev = s;
            }
        }
        EXPECT_NEAR(prev, std::fabs(a.dt), 0.01) << d.constData();
        ++checked;
    }
    EXPECT_GT(checked, 3500);
}

TEST(SvgPathArcAccuracy, AlmostFullArcWhoseEndsSnapTogetherIsAFullTurn)
{
    // A circle drawn as one large arc to a point 0.0001 beside its start: both ends snap to the
    // same angle, which once dropped the whole circle. Short arcs that snap shut still vanish.
    struct Case {
        const char* d;
        TRectF bounds;
    };
    const Case cases[] = {
        {"M401 125 A50 50 0 1 0 400.9999 125", TRectF(351, 25, 451, 125)},
        {"M161 305 A50 80 0 1 0 160.9999 305 Z", TRectF(111, 145, 211, 305)},
        {"M300 125 A50 50 0 1 1 300.0001 125", TRectF(250, 25, 350, 125)},
    };
    for (const Case& c : cases) {
        auto pd = Build(c.d);
        const TRectF b = pd->GetBounds();
        // Eight cubics of 45 degrees; the bounds overshoot the ellipse by at most 0.32 %.
        EXPECT_GE(pd->Count(), 1 + 3 * 8) << c.d;
        EXPECT_TRUE(Near(b.Left, c.bounds.Left, 0.3) && Near(b.Top, c.bounds.Top, 0.3) &&
                    Near(b.Right, c.bounds.Right, 0.3) && Near(b.Bottom, c.bounds.Bottom, 0.3))
            << c.d << ": " << b.Left << " " << b.Top << " " << b.Right << " " << b.Bottom;
    }
    EXPECT_EQ(DumpPath(Build("M 0 0 A 10 10 0 0 1 0.01 0").get()), "M0 0");
    EXPECT_EQ(DumpPath(Build("M 401 125 A 50 50 0 0 1 400.9999 125").get()), "M401 125");
}
