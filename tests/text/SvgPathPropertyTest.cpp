// Path data checked by properties rather than single examples: long smooth chains, the number
// grammar at the edges of double, text written back and parsed again, arcs against the true
// ellipse, and transform lists against QTransform.
#include "SvgTestUtil.h"
#include "support/Near.h"
#include "text/SvgPath.h"
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <cmath>

using corvane::test::Near;
using svgtest::DumpPath;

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
    QElapsedTimer t;
    t.start();
    auto pd = Build(d);
    ASSERT_EQ(pd->Count(), 1 + 3 * (n + 1));
    // The control points alternate below and above the axis: piece k has its control at
    // (10 + 20k, 10 (-1)^k); its cubic's first control is two thirds of the way there.
    const auto& e = pd->Entries();
    const TPointF c1 = e[e.size() - 3].Point;
    const double cx = 10 + 20.0 * n, cy = (n % 2 ? -10 : 10);
    const double qx = 20.0 * n; // the piece starts at the previous end point
    EXPECT_TRUE(Near(c1, TPointF(float(qx + (cx - qx) * 2 / 3), float(cy * 2 / 3)), 0.01));
    // Linear work: well under a second here; generous for a shared machine.
    EXPECT_LT(t.elapsed(), 10000);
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
        {"M 0 0 L 1e-400 5", "M0 0 L0 5"},
        {"M 0 0 L -1e-400 5", "M0 0 L0 5"},
        {"M 0 0 L 0.000001e-399 5", "M0 0 L0 5"},
        {"M 0 0 L 5 1e400", "M0 0 L5 inf"},
        {"M 0 0 L 5 -1e400", "M0 0 L5 -inf"},
        {"M 0 0 L 100000e-310 5", "M0 0 L0 5"},
        {"M 1.2.3 4 5", "M1.2 0.3 L4 5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DumpPath(Build(c.d).get()), c.expected) << c.d;
}
