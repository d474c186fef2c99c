// Text packers in DejaVu Sans: lines split at carriage returns, rows with alignment, text bent
// round a circle (above, below, split) and run along a curve.
#include "TextTestUtil.h"
#include "curves/GeoCurveClass.h"
#include "text/FontGlyphExtractor.h"
#include "text/ProxyCharClass.h"
#include "text/TextPackerClass.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {
using texttest::Circle;
const QString kTextPackerFont = QStringLiteral("DejaVu Sans");
constexpr double kTextPackerPi = 3.14159265358979323846;

struct Packed {
    std::unique_ptr<TReleaseList> boxes;
    std::unique_ptr<TReleaseList> lines;
    TProxyLine* Line(int i) const { return lines->ItemAs<TProxyLine>(i); }
};

Packed Lines(const QString& text, float size = 10, int align = 0)
{
    Packed p;
    p.boxes = ExtractGlyphBoxes(text, kTextPackerFont, false, false, true);
    p.lines = BuildProxyLines(size, p.boxes.get(), align);
    return p;
}

template <class T>
TRefPtr<T> Packer(TReleaseList* lines)
{
    auto p = MakeRef<T>();
    p->SetProxyLines(lines);
    return p;
}

// The middle of a proxy's cell on its baseline.
void Middle(const TProxyChar* p, double& x, double& y)
{
    x = p->CellPosX() + p->CellWidth() / 2.0 * std::cos(p->PathAngle());
    y = p->CellPosY() + p->CellWidth() / 2.0 * std::sin(p->PathAngle());
}

// An open 100 mm line along +x.
void TextPackerOpenLine(TGeoCurve& line)
{
    line.SetClosed(false);
    line.BeginUpdate(1e-4f);
    line.RawLineto({0, 0});
    line.RawLineto({100, 0});
    line.EndUpdate();
}

} // namespace

TEST(TextLines, CarriageReturnsStartLines)
{
    Packed p = Lines(QString("AB\rCD"));
    ASSERT_EQ(p.lines->Count(), 2);
    EXPECT_EQ(p.Line(0)->Count(), 2);
    ASSERT_EQ(p.Line(1)->Count(), 3);
    EXPECT_EQ(p.Line(1)->GetProxy(0)->Char(), u'\r');
    EXPECT_TRUE(p.Line(1)->GetProxy(0)->IsSOL());
    EXPECT_EQ(p.Line(1)->GetProxy(0)->BlackWidth(), 0.0f);
    EXPECT_EQ(p.Line(1)->GetProxy(1)->Char(), u'C');
    Packed lead = Lines(QString("\rAB"));
    ASSERT_EQ(lead.lines->Count(), 1) << "no empty first line";
    EXPECT_EQ(lead.Line(0)->GetProxy(0)->Char(), u'\r');
    EXPECT_EQ(BuildProxyLines(10, nullptr, 0)->Count(), 0);
    Packed one = Lines("ABC", 10, 2);
    ASSERT_EQ(one.lines->Count(), 1);
    EXPECT_EQ(one.Line(0)->Align(), 2);
    EXPECT_EQ(one.Line(0)->LineSpace(), 1.0f);
}

TEST(TextRows, LinesStackByAscentAndDescent)
{
    Packed p = Lines(QString("AB\rA"), 10);
    auto packer = Packer<TTextPacker>(p.lines.get());
    packer->Repack();
    const TProxyChar* a0 = p.Line(0)->GetProxy(0);
    const TProxyChar* b0 = p.Line(0)->GetProxy(1);
    EXPECT_EQ(a0->CellPosY(), 0.0f);
    EXPECT_EQ(a0->CellPosX(), 0.0f);
    EXPECT_EQ(b0->CellPosX(), a0->CellWidth());
    EXPECT_TRUE(a0->NewLine());
    EXPECT_FALSE(b0->NewLine());
    EXPECT_EQ(b0->PathUvalue(), a0->BlackWidth());
    // The second baseline lies a descent and an ascent lower (line space 1).
    const float y1 = p.Line(1)->GetProxy(1)->CellPosY();
    EXPECT_FLOAT_EQ(y1, a0->Descent() + a0->Ascent());
    EXPECT_EQ(p.Line(1)->GetProxy(1)->CellAscent(), a0->Ascent());
    EXPECT_GT(p.Line(0)->LineWidth(), p.Line(1)->LineWidth());
}

TEST(TextRows, AlignmentAndIndent)
{
    for (int align : {0, 1, 2, 3}) {
        Packed p = Lines(QString("WWW\rW"), 10, align);
        auto packer = Packer<TTextPacker>(p.lines.get());
        packer->Repack();
        const float W = p.Line(0)->LineWidth(), w = p.Line(1)->LineWidth();
        const float x = p.Line(1)->GetProxy(0)->CellPosX();
        const float expected = align == 2 ? (W - w) * 0.5f : align == 3 ? W - w : 0.0f;
        EXPECT_FLOAT_EQ(x, expected) << align;
        EXPECT_EQ(p.Line(0)->GetProxy(0)->CellPosX(), 0.0f) << align;
    }
    Packed p = Lines("AB", 10, 0);
    p.Line(0)->SetIndent(5);
    auto packer = Packer<TTextPacker>(p.lines.get());
    packer->Repack();
    EXPECT_EQ(p.Line(0)->GetProxy(0)->CellPosX(), 5.0f);
    packer->SetOriginPack(false);
    packer->Repack();
    EXPECT_EQ(p.Line(0)->GetProxy(0)->CellPosX(), 0.0f);
}

TEST(TextArc, AboveReadsClockwiseOnTheRadius)
{
    Packed p = Lines("ABC", 10, 0);
    auto arc = Packer<TArcTextPacker>(p.lines.get());
    arc->FRadius = 50;
    arc->FPathStyle = 1;
    arc->FStartAngle = float(-kTextPackerPi / 2);
    arc->Repack();
    double prev = -1e9;
    for (int i = 0; i < 3; ++i) {
        const TProxyChar* c = p.Line(0)->GetProxy(i);
        double x, y;
        Middle(c, x, y);
        // 1e-3: single-precision positions at radius 50.
        EXPECT_NEAR(std::hypot(x, y), 50, 1e-3) << i;
        EXPECT_FALSE(c->IsBelow());
        EXPECT_GT(c->PathAngle(), prev);
        prev = c->PathAngle();
    }
    // The first glyph starts at the top and reads to the right (its angle is near 0 there).
    const TProxyChar* a = p.Line(0)->GetProxy(0);
    EXPECT_NEAR(a->PathAngle(), a->CellWidth() / 50 / 2, 1e-5);
    // Half a cell back along the tangent from a point just past the top: within 0.2 of -50.
    EXPECT_NEAR(a->CellPosY(), -50, 0.2);
}

TEST(TextArc, CentredLineSpreadsBothWaysFromTheStart)
{
    Packed p = Lines("ABCD", 10, 2);
    auto arc = Packer<TArcTextPacker>(p.lines.get());
    arc->FRadius = 40;
    arc->FPathStyle = 1;
    arc->FStartAngle = float(-kTextPackerPi / 2);
    arc->Repack();
    const TProxyChar* first = p.Line(0)->GetProxy(0);
    const TProxyChar* last = p.Line(0)->GetProxy(3);
    // Angles measured from the top: -e/2 .. +e/2, so the two ends mirror each other (1e-4 rad).
    EXPECT_NEAR((first->PathAngle() - first->CellWidth() / 80.0) + (last->PathAngle() + last->CellWidth() / 80.0), 0,
                1e-4);
}

TEST(TextArc, BelowReadsUprightAtTheBottomAndDegenerateRadii)
{
    Packed p = Lines("AB", 10, 0);
    auto arc = Packer<TArcTextPacker>(p.lines.get());
    arc->FRadius = 30;
    arc->FPathStyle = 2;
    arc->FStartAngle = float(-kTextPackerPi / 2);
    arc->Repack();
    const TProxyChar* a = p.Line(0)->GetProxy(0);
    EXPECT_TRUE(a->IsBelow());
    EXPECT_NEAR(a->CellPosY(), 30, 0.2);
    // Reading from the bottom towards the right, rising: the angle is minus half the glyph's arc.
    EXPECT_NEAR(std::remainder(double(a->PathAngle()), 2 * kTextPackerPi), -a->CellWidth() / 60.0, 1e-4);

    arc->FRadius = -5; // below: counted as 0, then 0.001
    arc->Repack();
    double x, y;
    Middle(p.Line(0)->GetProxy(0), x, y);
    EXPECT_NEAR(std::hypot(x, y), 0.001, 1e-4);
    arc->FRadius = 0;
    arc->FPathStyle = 1;
    arc->Repack();
    Middle(p.Line(0)->GetProxy(0), x, y);
    EXPECT_NEAR(std::hypot(x, y), 0.001, 1e-4);
}

TEST(TextArc, StyleOutOfRangeIsSplitAndOddLineCountsPair)
{
    Packed p = Lines(QString("AA\rBB\rCC"), 10, 0);
    auto arc = Packer<TArcTextPacker>(p.lines.get());
    arc->FRadius = 50;
    arc->FPathStyle = 7;
    arc->Repack();
    EXPECT_EQ(arc->FPathStyle, 0);
    // Three lines: two levels; the middle line is the innermost upper one, on the radius.
    double x, y;
    Middle(p.Line(1)->GetProxy(0), x, y);
    EXPECT_NEAR(std::hypot(x, y), 50, 1e-3);
    EXPECT_FALSE(p.Line(1)->GetProxy(0)->IsBelow());
    Middle(p.Line(0)->GetProxy(0), x, y);
    EXPECT_GT(std::hypot(x, y), 50 + 5) << "the first line lies further out";
    EXPECT_FALSE(p.Line(0)->GetProxy(0)->IsBelow());
    EXPECT_TRUE(p.Line(2)->GetProxy(0)->IsBelow());
    // The lower line of level 0 starts 0.62 of the pair ascent beyond the radius.
    Middle(p.Line(2)->GetProxy(1), x, y);
    EXPECT_NEAR(std::hypot(x, y), 50 + 0.62 * p.Line(2)->GetProxy(1)->CellAscent(), 1e-3);
}

TEST(TextPath, RunsAlongAStraightCurveAndWrapsTheStart)
{
    TGeoCurve line;
    TextPackerOpenLine(line);
    ASSERT_EQ(line.ContourCount(), 1);
    for (float start : {0.25f, 1.25f}) {
        Packed p = Lines("AB", 10, 2);
        auto path = Packer<TPathTextPacker>(p.lines.get());
        path->FSrcPath = &line;
        path->FStartLength = start;
        path->FAlignmode = -1; // keep the reference point: the start of an open contour
        path->Repack();
        EXPECT_EQ(path->FStartLength, 0.25f);
        const TProxyChar* a = p.Line(0)->GetProxy(0);
        const TProxyChar* b = p.Line(0)->GetProxy(1);
        // 1e-3: lengths turned into parameters and back on a 100 mm line.
        EXPECT_NEAR(a->CellPosX(), 25, 1e-3);
        EXPECT_NEAR(a->CellPosY(), 0, 1e-3);
        EXPECT_NEAR(a->PathAngle(), 0, 1e-5);
        EXPECT_NEAR(b->CellPosX(), 25 + a->CellWidth(), 1e-3) << "straight: the advance is the cell width";
    }
}

TEST(TextPath, SecondLineLiesOnTheAscenderSideAndFlippingReverses)
{
    TGeoCurve line;
    TextPackerOpenLine(line);
    Packed p = Lines(QString("AB\rCD"), 10, 2);
    auto path = Packer<TPathTextPacker>(p.lines.get());
    path->FSrcPath = &line;
    path->FStartLength = 0.5f;
    path->FAlignmode = -1;
    path->Repack();
    const TProxyChar* c = p.Line(1)->GetProxy(1);
    const TProxyChar* a = p.Line(0)->GetProxy(0);
    EXPECT_NEAR(c->CellPosY(), 0, 1e-3) << "the last line runs on the path";
    // The earlier line lies an ascent of the later one and its own descent further out, upwards.
    EXPECT_NEAR(a->CellPosY(), -(c->CellAscent() + a->CellDescent()), 1e-3);

    Packed f = Lines("AB", 10, 2);
    auto flipped = Packer<TPathTextPacker>(f.lines.get());
    flipped->FSrcPath = &line;
    flipped->FStartLength = 0.5f;
    flipped->FFlipped = true;
    flipped->FAlignmode = 1; // negated when flipped: keeps the reference point
    flipped->Repack();
    EXPECT_NEAR(std::fabs(f.Line(0)->GetProxy(0)->PathAngle()), kTextPackerPi, 1e-5);
    EXPECT_GT(f.Line(0)->GetProxy(0)->CellPosX(), f.Line(0)->GetProxy(1)->CellPosX()) << "read the other way";
}

TEST(TextPath, BendsShrinkOrStretchTheAdvanceWithinAQuarter)
{
    auto ring = Circle(20);
    auto reversed = ring->ReverseClone();
    double ratios[2];
    int k = 0;
    for (TGeoCurve* c : {ring.get(), reversed.get()}) {
        Packed p = Lines("IIIIII", 12, 2);
        auto path = Packer<TPathTextPacker>(p.lines.get());
        path->FSrcPath = c;
        path->FAlignmode = -1;
        path->Repack();
        // Arc angle between consecutive glyph middles, as a length on the circle, per cell width.
        double x0, y0, x1, y1;
        Middle(p.Line(0)->GetProxy(1), x0, y0);
        Middle(p.Line(0)->GetProxy(2), x1, y1);
        const double ang = std::fabs(std::remainder(std::atan2(y1, x1) - std::atan2(y0, x0), 2 * kTextPackerPi));
        ratios[k++] = ang * 20 / p.Line(0)->GetProxy(1)->CellWidth();
    }
    for (double r : ratios) {
        EXPECT_GE(r, 0.75);
        EXPECT_LE(r, 1.25);
    }
    // One direction puts the glyphs on the inside of the bend, the other on the outside.
    EXPECT_LT(std::min(ratios[0], ratios[1]), 1.0);
    EXPECT_GT(std::max(ratios[0], ratios[1]), 1.0);
}

TEST(TextPath, NoCurveOrNoLinesPlaceNothing)
{
    Packed p = Lines("AB", 10, 2);
    auto path = Packer<TPathTextPacker>(p.lines.get());
    path->Repack();
    EXPECT_EQ(p.Line(0)->GetProxy(0)->CellPosX(), 0.0f);
    auto empty = Packer<TPathTextPacker>(nullptr);
    empty->Repack();
    EXPECT_EQ(empty->LineCount(), 0);
    EXPECT_EQ(empty->GetLines(0), nullptr);
}
TEST(TextPath, ContourOfAlmostNoLengthPlacesQuickly)
{
    // 1e-10 mm long: the start was brought into the contour's length one length at a time,
    // 45 s for this contour and without end for shorter ones.
    for (float len : {1e-10f, 1e-30f}) {
        TGeoCurve line;
        line.SetClosed(false);
        line.BeginUpdate(1e-35f);
        line.RawLineto({0, 0});
        line.RawLineto({len, 0});
        line.EndUpdate();
        ASSERT_EQ(line.ContourCount(), 1);
        Packed p = Lines("AB", 10, 2);
        auto path = Packer<TPathTextPacker>(p.lines.get());
        path->FSrcPath = &line;
        path->FStartLength = 0.25f;
        path->FAlignmode = 0;
        path->Repack(); // whole turns at once: no loop over the length is left to hang
        for (int i = 0; i < p.Line(0)->Count(); ++i) {
            EXPECT_TRUE(std::isfinite(p.Line(0)->GetProxy(i)->CellPosX())) << len;
            EXPECT_TRUE(std::isfinite(p.Line(0)->GetProxy(i)->CellPosY())) << len;
        }
    }
}
