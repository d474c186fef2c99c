// Transform lists and their composition through nested elements, checked against QTransform
// built from the same operations in the same order (seeded random lists).
#include "SvgTestUtil.h"
#include "text/SVGMetafileClassHelper.h"
#include "text/SvgCore.h"
#include <gtest/gtest.h>
#include <QTransform>
#include <cmath>

namespace {
class TransformGen {
public:
    explicit TransformGen(uint32_t seed) : fState(seed * 2246822519u + 7) {}

    // A list of one to four transforms as text, and the same list as a QTransform.
    void Make(QByteArray& text, QTransform& t)
    {
        text.clear();
        t.reset();
        const int n = 1 + int(Next() % 4);
        for (int i = 0; i < n; ++i) {
            const double a = Num(-50, 50), b = Num(-50, 50), c = Num(-3, 3), d = Num(-3, 3);
            const double ang = Num(-80, 80);
            const QByteArray sep = (Next() % 2) ? " " : ",";
            QTransform f;
            switch (Next() % 9) {
            case 0:
                text += "translate(" + N(a) + sep + N(b) + ")";
                f.translate(a, b);
                break;
            case 1:
                text += "translate(" + N(a) + ")";
                f.translate(a, 0);
                break;
            case 2:
                text += "scale(" + N(c) + sep + N(d) + ")";
                f.scale(c, d);
                break;
            case 3:
                text += "scale(" + N(c) + ")";
                f.scale(c, c);
                break;
            case 4:
                text += "rotate(" + N(ang) + ")";
                f.rotate(ang);
                break;
            case 5:
                text += "rotate(" + N(ang) + sep + N(a) + sep + N(b) + ")";
                f.translate(a, b).rotate(ang).translate(-a, -b);
                break;
            case 6:
                text += "skewX(" + N(ang) + ")";
                f.shear(std::tan(ang * M_PI / 180), 0);
                break;
            case 7:
                text += "skewY(" + N(ang) + ")";
                f.shear(0, std::tan(ang * M_PI / 180));
                break;
            default:
                text += "matrix(" + N(c) + sep + N(d) + sep + N(d / 2) + sep + N(c / 3) + sep + N(a) + sep + N(b) + ")";
                f = QTransform(c, d, d / 2, c / 3, a, b);
            }
            // The list's later entries act first: each one goes in front of what came before.
            t = f * t;
            text += (Next() % 2) ? " " : ",";
        }
    }

private:
    static QByteArray N(double v) { return QByteArray::number(v, 'g', 10); }
    double Num(double lo, double hi) { return std::round((lo + (hi - lo) * (Next() % 100000) / 100000.0) * 100) / 100; }
    uint32_t Next()
    {
        fState ^= fState << 13;
        fState ^= fState >> 17;
        fState ^= fState << 5;
        return fState;
    }
    uint32_t fState;
};

// Relative agreement: the maps reach a few thousand units, single precision holds 7 digits.
::testing::AssertionResult Same(const QPointF& a, const QPointF& b, double tol)
{
    const double scale = std::max({1.0, std::fabs(b.x()), std::fabs(b.y())});
    if (std::fabs(a.x() - b.x()) <= tol * scale && std::fabs(a.y() - b.y()) <= tol * scale)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x() << ", " << a.y() << ") vs (" << b.x() << ", " << b.y() << ")";
}
} // namespace

TEST(SvgTransformLists, MapPointsAsQTransformDoes)
{
    const QPointF pts[] = {{0, 0}, {1, 0}, {0, 1}, {13.5, -7.25}};
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        QByteArray text;
        QTransform q;
        TransformGen(seed).Make(text, q);
        TMatrixD m = IdentityMatrixD;
        ParseTransform(text, m);
        for (const QPointF& p : pts) {
            const TPointD r = MatrixApplyD(m, {p.x(), p.y()});
            // Both in double: only rounding of the trigonometry differs.
            ASSERT_TRUE(Same({r.X, r.Y}, q.map(p), 1e-9)) << "seed " << seed << ": " << text.constData();
        }
    }
}

TEST(SvgTransformLists, NestedElementsComposeInsideOut)
{
    // Group transform G, inner group H, path transform P, view box origin (vx, vy), scale s: a
    // path point lands at s ((P H G) p - v).
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        QByteArray g, h, pt;
        QTransform qg, qh, qp;
        TransformGen(seed).Make(g, qg);
        TransformGen(seed + 10000).Make(h, qh);
        TransformGen(seed + 20000).Make(pt, qp);
        const QByteArray body = "<g transform='" + g + "'><g transform='" + h + "'><path id='p' transform='" + pt +
                                "' d='M 3 4 L 10 -2'/></g></g>";
        auto tree = LoadSvgMetafile(
            svgtest::Doc(body.constData(), "width='100mm' height='50mm' viewBox='5 -7 200 100'"), 90, false);
        ASSERT_TRUE(tree);
        const TMSvgObj* node = tree->GetChild(0)->GetChild(0)->GetChild(0);
        ASSERT_TRUE(node && node->ShapePath());
        const QTransform all = qp * qh * qg * QTransform::fromTranslate(-5, 7) * QTransform::fromScale(0.5, 0.5);
        const auto& e = node->ShapePath()->Entries();
        ASSERT_EQ(e.size(), 2u);
        // Single precision along the way: 2e-5 of the coordinates' size.
        EXPECT_TRUE(Same({e[0].Point.X, e[0].Point.Y}, all.map(QPointF(3, 4)), 2e-5))
            << g.constData() << " | " << h.constData() << " | " << pt.constData();
        EXPECT_TRUE(Same({e[1].Point.X, e[1].Point.Y}, all.map(QPointF(10, -2)), 2e-5)) << seed;
    }
}
