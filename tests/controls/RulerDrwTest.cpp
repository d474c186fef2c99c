// Rulers on a bitmap: steps, tick lengths, the zero mark, reversed ranges and out-of-range spans.
#include "controls/panels/RulerDrw.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <set>

namespace {

constexpr int W = 400, H = 20;

struct Drawn {
    QImage img;
    std::vector<double> labels;
};

Drawn Render(float minx, float maxx, float org, const QString& tooSmall = QString(), bool withLabels = false)
{
    Drawn d{QImage(W, H, QImage::Format_ARGB32), {}};
    d.img.fill(0xFFFFFFFF);
    QPainter p(&d.img);
    TBMBox box(&p, {0, 0, W, H}, false);
    box.BeginUpdate();
    TRulerDrw r;
    r.TooSmallText = tooSmall;
    r.OnFormatRulerText = [&](double x) {
        d.labels.push_back(x);
        return withLabels ? QString::number(x) : QString();
    };
    r.RenderRulerTo(&box, minx, maxx, org);
    box.EndUpdate();
    p.end();
    return d;
}

// Height of the tick in each column (pixels above the baseline that are not background).
std::vector<int> TickHeights(const QImage& img)
{
    std::vector<int> h(size_t(img.width()), 0);
    for (int x = 0; x < img.width(); ++x)
        for (int y = H - 2; y >= 0 && img.pixel(x, y) != 0xFFFFFFFF; --y)
            ++h[size_t(x)];
    return h;
}

} // namespace

TEST(Ruler, BuiltInStepRoundsUpToTwoFiveOrTen)
{
    struct Case {
        double want, step;
    } cases[] = {{3, 5}, {0.03, 0.05}, {7, 10}, {1, 2}, {0.15, 0.2}, {450, 500}, {0, 0}, {-4, 0}};
    for (const auto& c : cases) {
        double s = -1;
        int32_t t = 0;
        TRulerDrw::NiceRulerStep(c.want, s, t);
        EXPECT_NEAR(s, c.step, c.step * 1e-12) << c.want;
        EXPECT_EQ(t, 10);
    }
}

TEST(Ruler, TicksHaveThreeLengthsEndingOnTheBaseline)
{
    const Drawn d = Render(-37, 163, 0);
    std::map<int, int> lengths;
    for (int h : TickHeights(d.img))
        ++lengths[h];
    EXPECT_GT(lengths[4], lengths[6]);
    EXPECT_GT(lengths[6], 0);
    EXPECT_GT(lengths[8], 0);
    for (const auto& [len, n] : lengths)
        EXPECT_TRUE(len == 0 || len == 4 || len == 6 || len == 8) << len;
    // The baseline row is drawn across.
    EXPECT_NE(d.img.pixel(W / 2, H - 1), 0xFFFFFFFFu);
}

TEST(Ruler, ZeroGetsAThreePixelMark)
{
    const Drawn d = Render(-37, 163, 0);
    int dark = 0;
    for (int x = 0; x < W; ++x)
        if (d.img.pixel(x, H - 6) == 0xFF000000u)
            ++dark;
    EXPECT_EQ(dark, 1); // the zero tick; its neighbours are grey
    int grey = 0;
    for (int x = 0; x < W; ++x)
        grey += d.img.pixel(x, H - 6) == 0xFF808080u;
    EXPECT_EQ(grey, 2);
}

TEST(Ruler, ReversedRangeDrawsTheSwappedTicksWithItsOwnValues)
{
    // A range without 0 (the zero mark sits wherever 0 is).
    const Drawn fwd = Render(10, 110, 0);
    const Drawn rev = Render(110, 10, 0);
    EXPECT_EQ(TickHeights(fwd.img), TickHeights(rev.img));
    const auto& l = rev.labels;
    EXPECT_NE(std::find(l.begin(), l.end(), 100.0), l.end());
    EXPECT_EQ(std::find(l.begin(), l.end(), -100.0), l.end());
}

TEST(Ruler, EmptySpanShowsTheMessageOnly)
{
    const Drawn d = Render(5, 5, 0, QStringLiteral("TOO SMALL"));
    for (int h : TickHeights(d.img))
        EXPECT_EQ(h, 0);
    int text = 0;
    for (int y = 0; y < H - 2; ++y)
        for (int x = 0; x < W; ++x)
            text += d.img.pixel(x, y) != 0xFFFFFFFFu;
    EXPECT_GT(text, 10);
}

TEST(Ruler, TurnedBoxRunsUpTheCanvas)
{
    QImage img(H, W, QImage::Format_ARGB32);
    img.fill(0xFFFFFFFF);
    QPainter p(&img);
    TBMBox box(&p, {0, 0, H, W}, true);
    EXPECT_EQ(box.Width(), W);
    EXPECT_EQ(box.Height(), H);
    box.BeginUpdate();
    box.HorzLines(0, 0, 10, 0xFFFF0000); // box x 0..10 at y 0: bottom of the canvas, left column
    box.EndUpdate();
    p.end();
    EXPECT_EQ(img.pixel(0, W - 5), 0xFFFF0000u);
    EXPECT_EQ(img.pixel(0, 5), 0xFFFFFFFFu);
}

// The canvas ruler on a screen of scale c: a box c times as large over the same range looks the
// same as at scale 1, with ticks c times as long and labels at the same step.
TEST(Ruler, ThemeRulerScalesTicksAndLabelGapsWithTheScreen)
{
    const auto draw = [](float c, std::set<double>& labels) {
        const int w = int(std::lround(W * c)), h = int(std::lround(H * c));
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(0xFFFFFFFF);
        QPainter p(&img);
        TBMBox box(&p, {0, 0, w, h}, false);
        box.BeginUpdate();
        TRulerDrw r;
        r.OnFormatRulerText = [&](double x) {
            labels.insert(x);
            return QString();
        };
        r.RenderThemeRulerTo(false, &box, -37, 163, 0, c);
        box.EndUpdate();
        p.end();
        std::set<int> lengths;
        for (int x = 0; x < w; ++x) {
            int n = 0;
            for (int y = h - 2; y >= 0 && img.pixel(x, y) != 0xFFFFFFFFu; --y)
                ++n;
            if (n)
                lengths.insert(n);
        }
        return lengths;
    };
    std::set<double> base;
    ASSERT_EQ(draw(1, base), (std::set<int>{4, 6, 8}));
    for (float c : {1.5f, 2.0f, 3.0f}) {
        SCOPED_TRACE(c);
        std::set<double> labels;
        const std::set<int> want{int(std::lround(4 * c)), int(std::lround(6 * c)), int(std::lround(8 * c))};
        EXPECT_EQ(draw(c, labels), want);
        EXPECT_EQ(labels, base);
    }
}
