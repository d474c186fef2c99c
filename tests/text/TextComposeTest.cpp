// Compose shapes in DejaVu Sans: pack text, arc and path outlines, curves for text on a path,
// offsets, clones, which way text on a path reads, and what an empty text or font leaves.
#include "TextTestUtil.h"
#include "support/Near.h"
#include "curves/GeoCurveClass.h"
#include "text/TextComposeClass.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <vector>

using corvane::test::Near;
using texttest::Circle;
using texttest::Figures;
using texttest::PathBounds;
using texttest::PlacedGlyphs;
using texttest::TPlacedGlyph;

namespace {
const QString kFont = QStringLiteral("DejaVu Sans");
constexpr double kPi = 3.14159265358979323846;

void Radii(const TPathData* p, double& rmin, double& rmax)
{
    rmin = 1e30;
    rmax = 0;
    for (const TPathPoint& e : p->Entries())
        if (e.Kind != TPathPointKind::Close) {
            const double r = std::hypot(double(e.Point.X), double(e.Point.Y));
            rmin = std::min(rmin, r);
            rmax = std::max(rmax, r);
        }
}

// An open curve as draw makes it.
std::unique_ptr<TGeoCurve> Drawn(const std::function<void(TGeoCurve&)>& draw)
{
    auto c = std::make_unique<TGeoCurve>();
    c->SetClosed(false);
    c->SetFilled(false);
    c->BeginUpdate(1e-4f);
    draw(*c);
    c->EndUpdate();
    return c;
}

std::unique_ptr<TGeoCurve> Polyline(std::initializer_list<TPointF> pts)
{
    std::vector<TPointF> v(pts);
    return Drawn([&](TGeoCurve& c) {
        for (const TPointF& p : v)
            c.RawLineto(p);
    });
}

std::unique_ptr<TGeoCurve> OpenLine(float len) { return Polyline({{0, 0}, {len, 0}}); }

TRefPtr<TTextComposeArc> Arc(const QString& text, float size = 10)
{
    TRefPtr<TTextComposeArc> a = MakeRef<TTextComposeArc>();
    a->SetFontName(kFont);
    a->SetFontSize(size);
    a->SetText(text);
    return a;
}

TRefPtr<TTextComposePath> OnPath(const QString& text, std::unique_ptr<TGeoCurve> base, float size = 10)
{
    TRefPtr<TTextComposePath> p = MakeRef<TTextComposePath>();
    p->SetFontName(kFont);
    p->SetFontSize(size);
    p->SetText(text);
    p->SetBaseGeo(std::move(base));
    return p;
}
} // namespace

TEST(TextCompose, DefaultsOfTheKinds)
{
    TRefPtr<TTextComposeArc> a = MakeRef<TTextComposeArc>();
    EXPECT_EQ(a->FontSize(), 12.7f);
    EXPECT_EQ(a->FontName(), "Arial");
    EXPECT_EQ(a->Col(), 0xFF000000u);
    EXPECT_EQ(a->Radius(), 60.0f);
    EXPECT_EQ(a->Style(), 0);
    EXPECT_NEAR(a->StartAngle(), -kPi / 2, 1e-6);
    EXPECT_TRUE(a->Centered());
    EXPECT_EQ(a->JTM(), IdentityPosVector);
    TRefPtr<TTextComposePath> p = MakeRef<TTextComposePath>();
    EXPECT_FALSE(p->BaseGeo());
    EXPECT_EQ(p->JobStartPt().X, 2147483648.0f);
    EXPECT_FALSE(BoundsValid(p->GetApproxBounds()));
    EXPECT_FALSE(BoundsValid(MakeRef<TTextComposeShape>()->GetApproxBounds()));
}

TEST(TextCompose, PackTextOfArcAndPath)
{
    struct {
        const char* text;
        const char* arc;
        const char* path;
    } cases[] = {
        {"AB\r\nCD", "AB\rCD", "AB"}, {"AB\nCD", "AB\rCD", "ABCD"},
        {"A\tB", "A B", "A B"},       {"\r\rFirst\rSecond", "\r\rFirst\rSecond", "First"},
        {"\r\r", "\r\r", ""},         {"", "", ""},
    };
    TRefPtr<TTextComposeArc> a = MakeRef<TTextComposeArc>();
    TRefPtr<TTextComposePath> p = MakeRef<TTextComposePath>();
    for (const auto& c : cases) {
        a->SetText(QString::fromLatin1(c.text));
        p->SetText(QString::fromLatin1(c.text));
        EXPECT_EQ(a->GetPackText(), QString::fromLatin1(c.arc)) << c.text;
        EXPECT_EQ(p->GetPackText(), QString::fromLatin1(c.path)) << c.text;
    }
}

TEST(TextComposeArc, TextAboveTheTopOfTheCircle)
{
    TRefPtr<TTextComposeArc> a = Arc("HHH");
    a->SetStyle(1);
    ASSERT_TRUE(a->ValidatePureTextPath());
    const TPathData* path = a->PureTextPath();
    ASSERT_TRUE(path);
    // One figure per H.
    EXPECT_EQ(Figures(path), 3);
    const TBounds2D b = PathBounds(path);
    // Baselines are chords touching the circle of radius 60 at the top: the nearest outline point
    // lies on it (0.1 mm: the side bearing moves it off the touching point); the farthest is the
    // cap height of DejaVu Sans, 0.729 em = 7.29 mm, further out, a little more at the chord ends.
    double rmin, rmax;
    Radii(path, rmin, rmax);
    EXPECT_NEAR(rmin, 60, 0.1);
    EXPECT_GT(rmax, 67.29 - 0.05);
    EXPECT_LT(rmax, 67.9);
    EXPECT_LT(b.Max.Y, -58.0f);
    // Centred about x = 0 (to 0.5 mm: side bearings are symmetric only roughly).
    EXPECT_NEAR((b.Min.X + b.Max.X) / 2, 0, 0.5);
    // Always inside the approximate bounds.
    const TBounds2D ab = a->GetApproxBounds();
    EXPECT_LE(ab.Min.X, b.Min.X);
    EXPECT_LE(ab.Min.Y, b.Min.Y);
    EXPECT_GE(ab.Max.X, b.Max.X);
    EXPECT_GE(ab.Max.Y, b.Max.Y);
    // The path is kept until it is invalidated.
    a->SetRadius(30);
    EXPECT_TRUE(a->ValidatePureTextPath());
    EXPECT_EQ(a->PureTextPath(), path);
    a->InvalidatePureTextPath();
    ASSERT_TRUE(a->ValidatePureTextPath());
    Radii(a->PureTextPath(), rmin, rmax);
    EXPECT_NEAR(rmin, 30, 0.1);
}

TEST(TextComposeArc, BelowStyleReadsUprightAtTheBottom)
{
    TRefPtr<TTextComposeArc> a = Arc("HH");
    a->SetStyle(2); // the start angle -pi/2 then means the bottom of the circle
    ASSERT_TRUE(a->ValidatePureTextPath());
    const TBounds2D b = PathBounds(a->PureTextPath());
    EXPECT_GT(b.Min.Y, 50.0f);
    EXPECT_NEAR((b.Min.X + b.Max.X) / 2, 0, 0.5);
    // Text reading upright at the bottom: the glyphs' tops (H's crossbar ends) point to the centre,
    // so the outline keeps within one cap height of the circle.
    double rmin, rmax;
    Radii(a->PureTextPath(), rmin, rmax);
    EXPECT_GT(rmin, 60 - 7.9);
    EXPECT_LT(rmax, 60 + 7.9);
}

TEST(TextComposeArc, SmallFontSizeIsRaisedToOne)
{
    TRefPtr<TTextComposeArc> a = Arc("A", 0.5f);
    ASSERT_TRUE(a->ValidatePureTextPath());
    EXPECT_EQ(a->FontSize(), 1.0f);
}

TEST(TextComposeArc, FrameMovesApproxBoundsNotThePureText)
{
    TRefPtr<TTextComposeArc> a = Arc("AB");
    ASSERT_TRUE(a->ValidatePureTextPath());
    const TBounds2D pure = PathBounds(a->PureTextPath());
    a->SetJTM(TPosVector{{100, 50}, {2, 0}, {0, 2}});
    a->InvalidatePureTextPath();
    ASSERT_TRUE(a->ValidatePureTextPath());
    EXPECT_TRUE(Near(PathBounds(a->PureTextPath()).Min, pure.Min, 1e-4));
    // r = 60 + 3 * 10 = 90 shape units, doubled by the frame, around (100, 50).
    const TBounds2D ab = a->GetApproxBounds();
    EXPECT_TRUE(Near(ab.Min, {-80, -130}, 1e-3));
    EXPECT_TRUE(Near(ab.Max, {280, 230}, 1e-3));
    a->SetJTMOrigin({0, 0});
    EXPECT_EQ(a->JTM().WidthVec, (TPointF{2, 0}));
    EXPECT_EQ(a->JTM().OriginPt, (TPointF{0, 0}));
}

TEST(TextCompose, EmptyTextOrFontGivesNoPath)
{
    TRefPtr<TTextComposeArc> a = Arc("");
    EXPECT_FALSE(a->ValidateGlyphs());
    EXPECT_FALSE(a->ValidatePureTextPath());
    EXPECT_FALSE(a->PureTextPath());
    TRefPtr<TTextComposeArc> b = Arc("AB");
    b->SetFontName(QString());
    EXPECT_FALSE(b->ValidatePureTextPath());
    // Blanks only: glyphs exist but no outline is placed.
    TRefPtr<TTextComposeArc> c = Arc("   ");
    EXPECT_FALSE(c->ValidatePureTextPath());
    EXPECT_FALSE(c->PureTextPath());
    // The base kind builds nothing.
    TRefPtr<TTextComposeShape> s = MakeRef<TTextComposeShape>();
    s->SetText("AB");
    EXPECT_FALSE(s->ValidatePureTextPath());
}

TEST(TextPathBaseGeo, ClosedCurvesAreWeldedOpenOnesTracedOutAndBack)
{
    std::unique_ptr<TGeoCurve> circle = Circle(20);
    std::unique_ptr<TGeoCurve> closed = BuildTextPathBaseGeo(circle.get(), TPosVector{{5, 0}, {1, 0}, {0, 1}});
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->Closed());
    EXPECT_TRUE(closed->Filled());
    ASSERT_EQ(closed->ContourCount(), 1);
    // Quadratic pieces to 0.5 mm and the weld grid: the area within 2 %.
    EXPECT_NEAR(std::fabs(closed->GetContour(0)->JobArea()), kPi * 400, kPi * 400 * 0.02);
    EXPECT_NEAR(closed->JobBounds().Min.X, -15, 0.5);

    std::unique_ptr<TGeoCurve> line = OpenLine(100);
    std::unique_ptr<TGeoCurve> hollow = BuildTextPathBaseGeo(line.get(), IdentityPosVector);
    ASSERT_TRUE(hollow);
    EXPECT_TRUE(hollow->Closed());
    EXPECT_FALSE(hollow->Filled());
    EXPECT_TRUE(hollow->IsThinLine());
    ASSERT_EQ(hollow->ContourCount(), 1);
    // Out and back: twice the length, no area.
    EXPECT_NEAR(hollow->GetContour(0)->RawLength(), 200, 1e-3);
    EXPECT_NEAR(hollow->GetContour(0)->JobArea(), 0, 1e-3);
    EXPECT_FALSE(BuildTextPathBaseGeo(nullptr, IdentityPosVector));
}

TEST(TextPathOffset, SmallOffsetsAreMadeAtHalfAMillimetreAndKeepTheOuterContour)
{
    std::unique_ptr<TGeoCurve> circle = Circle(20);
    std::unique_ptr<TGeoCurve> off = OffsetTextBaseGeo(circle.get(), IdentityPosVector, 0.2f);
    ASSERT_TRUE(off);
    ASSERT_EQ(off->ContourCount(), 1);
    EXPECT_TRUE(off->Closed());
    // Radius 20.5; the offset tolerance is 0.25 mm.
    EXPECT_NEAR(off->JobBounds().Max.X, 20.5, 0.25);

    // A ring (outer 20, inner 10 reversed) offset outward keeps only the contour of largest area.
    auto ring = Circle(20);
    std::unique_ptr<TGeoCurve> inner = Circle(10);
    ring->BeginUpdate(1e-4f);
    ring->RawAddContour(inner->GetContour(0), nullptr);
    ring->EndUpdate();
    ASSERT_EQ(ring->ContourCount(), 2);
    std::unique_ptr<TGeoCurve> outer = OffsetTextBaseGeo(ring.get(), IdentityPosVector, 2);
    ASSERT_TRUE(outer);
    ASSERT_EQ(outer->ContourCount(), 1);
    EXPECT_NEAR(outer->JobBounds().Max.X, 22, 0.25);
    EXPECT_EQ(ring->ContourCount(), 2) << "the input is kept";
    EXPECT_FALSE(OffsetTextBaseGeo(nullptr, IdentityPosVector, 1));
}

// The outline of an open line encloses nothing to offset: the text runs on the line itself, also
// from a copy of that outline (editing the text again, or a design read back), which no longer
// carries the thin-line mark.
TEST(TextPathOffset, OpenLineKeepsItsTextAtAnOffsetAlsoFromACopy)
{
    std::unique_ptr<TGeoCurve> line = OpenLine(100);
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copy" : "as built");
        std::unique_ptr<TGeoCurve> hollow = BuildTextPathBaseGeo(line.get(), IdentityPosVector);
        TRefPtr<TTextComposePath> p = OnPath("HHHH", copy ? hollow->Clone() : std::move(hollow), 5);
        p->SetOffset(2.5f);
        ASSERT_TRUE(p->ValidatePureTextPath());
        ASSERT_EQ(p->OffsetGeo()->ContourCount(), 1);
        EXPECT_NEAR(p->OffsetGeo()->GetContour(0)->RawLength(), 200, 1e-3) << "the line out and back";
        EXPECT_EQ(Figures(p->PureTextPath()), 4);
    }
}

TEST(TextComposePath, OffsetCurveFollowsTheOffset)
{
    TRefPtr<TTextComposePath> p = OnPath("AB", Circle(20));
    p->SetOffset(0.0005f);
    ASSERT_TRUE(p->ValidateOffsetGeo());
    EXPECT_NE(p->OffsetGeo(), p->BaseGeo());
    EXPECT_NEAR(p->OffsetGeo()->JobBounds().Max.X, 20, 1e-3);
    p->InvalidateOffsetGeo();
    p->SetOffset(0.2f);
    ASSERT_TRUE(p->ValidateOffsetGeo());
    EXPECT_NEAR(p->OffsetGeo()->JobBounds().Max.X, 20.5, 0.25);
    EXPECT_FALSE(MakeRef<TTextComposePath>()->ValidateOffsetGeo());
}

TEST(TextComposePath, TextRunsAlongTheCurveAndKeepsOneLine)
{
    TRefPtr<TTextComposePath> p = OnPath("HHHH\rSECOND", OpenLine(100));
    p->SetAlignment(-1);
    ASSERT_TRUE(p->ValidatePureTextPath());
    ASSERT_TRUE(p->PureTextPath());
    EXPECT_EQ(Figures(p->PureTextPath()), 4) << "only the first line";
    EXPECT_NE(p->JobStartPt().X, 2147483648.0f);
    const TBounds2D b = PathBounds(p->PureTextPath());
    // The hollow line's outline runs along y = 0; glyphs stand on one side of it, 7.29 mm high.
    EXPECT_NEAR(b.Max.Y - b.Min.Y, 7.29, 0.3);
    EXPECT_TRUE(std::fabs(b.Max.Y) < 0.3 || std::fabs(b.Min.Y) < 0.3);
}

TEST(TextComposePath, CloneOwnsCopiesOfBothCurves)
{
    TRefPtr<TTextComposePath> p = OnPath("AB", Circle(20));
    p->SetOffset(3);
    p->SetStartPos(0.25f);
    ASSERT_TRUE(p->ValidateOffsetGeo());
    TRefPtr<TTextComposeShape> c = p->Clone();
    auto* cp = dynamic_cast<TTextComposePath*>(c.Get());
    ASSERT_TRUE(cp);
    ASSERT_TRUE(cp->BaseGeo() && cp->OffsetGeo());
    EXPECT_NE(cp->BaseGeo(), p->BaseGeo());
    EXPECT_NE(cp->OffsetGeo(), p->OffsetGeo());
    EXPECT_EQ(cp->StartPos(), 0.25f);
    EXPECT_EQ(cp->Offset(), 3.0f);
    EXPECT_EQ(cp->Text(), "AB");
    EXPECT_FALSE(cp->PureTextPath());
    c.Reset();
    EXPECT_NEAR(p->BaseGeo()->JobBounds().Max.X, 20, 1e-3);
    EXPECT_EQ(p->BaseGeo()->ContourCount(), 1);

    TRefPtr<TTextComposeArc> a = Arc("X");
    a->SetRadius(33);
    a->SetStyle(2);
    TRefPtr<TTextComposeShape> ac = a->Clone();
    auto* acp = dynamic_cast<TTextComposeArc*>(ac.Get());
    ASSERT_TRUE(acp);
    EXPECT_EQ(acp->Radius(), 33.0f);
    EXPECT_EQ(acp->Style(), 2);
    EXPECT_EQ(acp->FontName(), kFont);
}

// --- Which way text on a path reads ----------------------------------------------------------------

namespace {
// A line as the test knows it: points densely along it in the direction the text should read
// (open lines: as drawn; closed ones: clockwise on screen) and the curve the document holds.
struct TDrawnLine {
    const char* name;
    std::function<TPointF(double)> at; // u in 0..1 along the reading direction
    std::function<std::unique_ptr<TGeoCurve>()> curve;
};

TPointF Lerp(const TPointF& a, const TPointF& b, double u)
{
    return {float(a.X + (double(b.X) - a.X) * u), float(a.Y + (double(b.Y) - a.Y) * u)};
}

TDrawnLine Straight(const char* name, TPointF a, TPointF b)
{
    return {name, [=](double u) { return Lerp(a, b, u); }, [=] { return Polyline({a, b}); }};
}

// The point of the line nearest to p: how far along (0..1) and the reading direction there.
void NearestOnLine(const TDrawnLine& line, const TPointF& p, double& u, TPointF& dir)
{
    constexpr int kSteps = 4000;
    double best = 1e30;
    for (int k = 0; k <= kSteps; ++k) {
        const TPointF q = line.at(double(k) / kSteps);
        const double d = std::hypot(double(q.X) - p.X, double(q.Y) - p.Y);
        if (d < best) {
            best = d;
            u = double(k) / kSteps;
        }
    }
    const double h = 1.0 / kSteps;
    const TPointF a = line.at(std::max(0.0, u - h)), b = line.at(std::min(1.0, u + h));
    dir = {b.X - a.X, b.Y - a.Y};
}

TRefPtr<TTextComposePath> TextOnLine(const TDrawnLine& line, const QString& text, bool flipped)
{
    std::unique_ptr<TGeoCurve> drawn = line.curve();
    TRefPtr<TTextComposePath> p = OnPath(text, BuildTextPathBaseGeo(drawn.get(), IdentityPosVector), 5);
    p->SetFlipped(flipped);
    return p;
}

// Text reads upright along the line's reading direction on its left (y grows downwards, so left of
// a line drawn left to right is up); flipped, it reads the other way on the right. Glyphs in the
// order the text is set (visual order, right-to-left scripts too) follow each other along the way
// it reads, each turned to the line there.
void ExpectReadsAlong(const TDrawnLine& line, const TTextComposePath& p)
{
    const std::vector<TPlacedGlyph> glyphs = PlacedGlyphs(p);
    ASSERT_GE(glyphs.size(), 3u);
    double prevU = p.Flipped() ? 2 : -1;
    for (size_t k = 0; k < glyphs.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "glyph " << k);
        const TPlacedGlyph& g = glyphs[k];
        double u;
        TPointF dir;
        NearestOnLine(line, g.middle, u, dir);
        const double along = std::atan2(double(dir.Y), double(dir.X)) + (p.Flipped() ? kPi : 0);
        // Turned with the line: within 25 degrees (three samples' mean on a bend); upside down is -1.
        EXPECT_GT(std::cos(g.angle - along), 0.9) << "baseline at " << g.angle << ", line reads at " << along;
        // Ink on the upright side: left of the way it reads.
        const TPointF on = line.at(u);
        const double side =
            std::cos(along) * (double(g.middle.Y) - on.Y) - std::sin(along) * (double(g.middle.X) - on.X);
        EXPECT_LT(side, 0) << "ink at (" << g.middle.X << ", " << g.middle.Y << ")";
        EXPECT_LT(std::fabs(side), 5.0) << "within a font size of the line";
        if (p.Flipped())
            EXPECT_LT(u, prevU) << "read against the line's direction";
        else
            EXPECT_GT(u, prevU) << "read along the line's direction";
        prevU = u;
    }
}

// Two straight stretches meeting at the middle.
TDrawnLine Bent(const char* name, TPointF a, TPointF m, TPointF b)
{
    return {name, [=](double u) { return u < 0.5 ? Lerp(a, m, 2 * u) : Lerp(m, b, 2 * u - 1); },
            [=] {
                return Polyline({a, m, b});
            }};
}

// A parabola from a to b about the control point c.
TDrawnLine Curved(const char* name, TPointF a, TPointF c, TPointF b)
{
    return {name, [=](double u) { return Lerp(Lerp(a, c, u), Lerp(c, b, u), u); },
            [=] { return Drawn([&](TGeoCurve& q) { q.RawCurveto(a, c, b, 1); }); }};
}

std::vector<TDrawnLine> DrawnLines()
{
    return {
        Straight("level, drawn left to right", {0, 0}, {100, 0}),
        Straight("rising to the right", {0, 0}, {100, -12}),
        Straight("falling to the right", {0, 0}, {100, 12}),
        Straight("drawn right to left", {100, -12}, {0, 0}),
        Bent("bent gently at its middle", {0, 0}, {50, -6}, {100, 0}),
        Curved("curved gently", {0, 0}, {50, -16}, {100, 0}),
    };
}

const QString kHebrew = QString::fromUtf16(u"\u05E9\u05DC\u05D5\u05DD");
const QString kArabic = QString::fromUtf16(u"\u0633\u0644\u0627\u0645");
} // namespace

TEST(TextComposePathReading, OpenLinesReadTheWayTheyWereDrawnAndFlipToTheOtherSide)
{
    for (const TDrawnLine& line : DrawnLines())
        for (const QString& text : {QStringLiteral("Path"), kHebrew, kArabic})
            for (bool flipped : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << line.name << ", " << text.toStdString() << (flipped ? ", flipped" : ""));
                TRefPtr<TTextComposePath> p = TextOnLine(line, text, flipped);
                ASSERT_TRUE(p->ValidatePureTextPath());
                ExpectReadsAlong(line, *p);
            }
}

// A closed path is welded first: text reads clockwise round it, outside at the top, however it was
// drawn; flipped, inside and counter-clockwise.
TEST(TextComposePathReading, ClosedPathsReadClockwiseWhicheverWayTheyWereDrawn)
{
    const TDrawnLine clockwise{"circle",
                               [](double u) {
                                   const double a = kPi / 2 + 2 * kPi * u; // from the bottom, top at u = 0.5
                                   return TPointF{float(20 * std::cos(a)), float(20 * std::sin(a))};
                               },
                               [] { return Circle(20); }};
    TDrawnLine reversed = clockwise;
    reversed.curve = [] { return Circle(20)->ReverseClone(); };
    for (const TDrawnLine& line : {clockwise, reversed})
        for (bool flipped : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (&line == &clockwise ? "as drawn" : "reversed") << (flipped ? ", flipped" : ""));
            TRefPtr<TTextComposePath> p = TextOnLine(line, QStringLiteral("Path"), flipped);
            ASSERT_TRUE(p->ValidatePureTextPath());
            ExpectReadsAlong(line, *p);
            EXPECT_LT(PathBounds(p->PureTextPath()).Max.Y, -10.0f) << "at the top";
        }
}
