// Thin strokes and small lettering through the trace model: lines one and two pixels wide and text
// drawn into a picture, the traced outlines drawn back and compared pixel by pixel with the
// picture's ink.
#include "TraceFixtures.h"
#include "platform/gui/PathDataQt.h"
#include "tracing/ContourTraceModel.h"
#include <gtest/gtest.h>
#include <QFont>
#include <string>
#include <vector>

namespace {
struct TStroke {
    const char* name;
    QRect rect; // the stroke's pixels, all black
};

// Hard-edged lines 200 pixels long (1 and 2 wide, across and down), small antialiased text.
const TStroke kStrokes[] = {
    {"1 px across", QRect(40, 30, 200, 1)},
    {"2 px across", QRect(40, 60, 200, 2)},
    {"1 px down", QRect(300, 20, 1, 200)},
    {"2 px down", QRect(340, 20, 2, 200)},
};
const QRect kTextArea(20, 95, 280, 90);

QImage StrokesAndText()
{
    QImage im = tracefix::WhiteImage(400, 240);
    QPainter p(&im);
    for (const TStroke& s : kStrokes)
        p.fillRect(s.rect, Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(16);
    p.setFont(f);
    p.drawText(QPointF(30, 120), QStringLiteral("Small lettering 0123"));
    f.setPixelSize(24);
    p.setFont(f);
    p.drawText(QPointF(30, 170), QStringLiteral("Thin text kept"));
    return im;
}

// The smoothed outlines filled (pixel centres inside), as a picture of the source's size.
QImage TracedInk(const QImage& src, int tol)
{
    TContourTraceModel m;
    m.CurrTol255 = uint8_t(tol);
    m.SetSrcBM(src);
    QImage out(src.size(), QImage::Format_Grayscale8);
    out.fill(255);
    if (!m.PerformTrace() || !m.PerformSmooth() || !m.AutoGeos())
        return out;
    QPainter p(&out);
    for (int i = 0; i < m.AutoGeos()->GeoCount(); ++i)
        p.fillPath(PathDataToPainterPath(*m.AutoGeos()->GetGeoCurve(i)->BuildPath(0.1f, nullptr), true), Qt::black);
    return out;
}

bool Inked(const QImage& traced, int x, int y) { return qGray(traced.pixel(x, y)) < 128; }

// Darkness (255 - grey) above the tolerance: what the threshold asks for.
bool PictureInk(const QImage& src, int x, int y, int tol) { return 255 - qGray(src.pixel(x, y)) > tol; }

// Pixels of the picture's ink in 8-connected pieces of at least minArea pixels inside area: what a
// trace whose filter drops pieces under minArea square pixels keeps.
std::vector<QPoint> KeptInk(const QImage& src, int tol, QRect area, int minArea)
{
    const int w = src.width(), h = src.height();
    std::vector<char> seen(size_t(w) * h, 0);
    std::vector<QPoint> kept;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (seen[size_t(y) * w + x] || !PictureInk(src, x, y, tol))
                continue;
            std::vector<QPoint> piece, stack{QPoint(x, y)};
            seen[size_t(y) * w + x] = 1;
            while (!stack.empty()) {
                const QPoint q = stack.back();
                stack.pop_back();
                piece.push_back(q);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QPoint n = q + QPoint(dx, dy);
                        if (!area.contains(n) || seen[size_t(n.y()) * w + n.x()] || !PictureInk(src, n.x(), n.y(), tol))
                            continue;
                        seen[size_t(n.y()) * w + n.x()] = 1;
                        stack.push_back(n);
                    }
            }
            if (int(piece.size()) >= minArea)
                kept.insert(kept.end(), piece.begin(), piece.end());
        }
    return kept;
}
// Pieces of paper (4-connected) inside area, not touching its border, of under minArea pixels.
std::vector<char> SmallCounters(const QImage& src, int tol, QRect area, int minArea)
{
    const int w = src.width();
    std::vector<char> seen(size_t(w) * src.height(), 0), out(seen.size(), 0);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (seen[size_t(y) * w + x] || PictureInk(src, x, y, tol))
                continue;
            std::vector<QPoint> piece, stack{QPoint(x, y)};
            seen[size_t(y) * w + x] = 1;
            bool border = false;
            while (!stack.empty()) {
                const QPoint q = stack.back();
                stack.pop_back();
                piece.push_back(q);
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint n = q + d;
                    if (!area.contains(n)) {
                        border = true;
                        continue;
                    }
                    if (seen[size_t(n.y()) * w + n.x()] || PictureInk(src, n.x(), n.y(), tol))
                        continue;
                    seen[size_t(n.y()) * w + n.x()] = 1;
                    stack.push_back(n);
                }
            }
            if (!border && int(piece.size()) < minArea)
                for (const QPoint& q : piece)
                    out[size_t(q.y()) * w + q.x()] = 1;
        }
    return out;
}
} // namespace

// At the default tolerance every line one or two pixels wide and 200 long is kept whole, and no wider
// than a pixel more than drawn (the outline lies a quarter pixel outside a hard edge).
TEST(ThinStrokes, LinesOneAndTwoPixelsWideAreKeptAtTheDefaultTolerance)
{
    const QImage src = StrokesAndText();
    const int tol = TContourTraceModel().CurrTol255;
    const QImage traced = TracedInk(src, tol);
    for (const TStroke& s : kStrokes) {
        int covered = 0;
        for (int y = s.rect.top(); y <= s.rect.bottom(); ++y)
            for (int x = s.rect.left(); x <= s.rect.right(); ++x)
                covered += Inked(traced, x, y);
        EXPECT_GE(covered, s.rect.width() * s.rect.height() * 95 / 100) << s.name;
        // Nothing inked more than a pixel beside the stroke.
        const QRect beside = s.rect.adjusted(-3, -3, 3, 3);
        int outside = 0;
        for (int y = beside.top(); y <= beside.bottom(); ++y)
            for (int x = beside.left(); x <= beside.right(); ++x)
                outside += Inked(traced, x, y) && !s.rect.adjusted(-1, -1, 1, 1).contains(x, y);
        EXPECT_EQ(outside, 0) << s.name;
    }
}

// Small lettering at the default tolerance: the ink in pieces the minimum contour area keeps is
// traced (at least 95 % of it), and the traced ink stays on the letters: within two pixels of ink (the
// blur closes gaps of a pixel), or in a counter under the minimum area.
TEST(ThinStrokes, SmallLetteringKeepsItsInkAtTheDefaultTolerance)
{
    const QImage src = StrokesAndText();
    const int tol = TContourTraceModel().CurrTol255;
    const QImage traced = TracedInk(src, tol);
    const std::vector<QPoint> kept = KeptInk(src, tol, kTextArea, int(TContourTraceModel::kAutoMinArea));
    ASSERT_GT(kept.size(), 300u);
    size_t covered = 0;
    for (const QPoint& q : kept)
        covered += Inked(traced, q.x(), q.y());
    EXPECT_GE(covered * 100, kept.size() * 95);
    // Counters under the minimum area go as outlines do (the letters are filled there).
    const std::vector<char> counters = SmallCounters(src, tol, kTextArea, int(TContourTraceModel::kAutoMinArea));
    int stray = 0;
    for (int y = kTextArea.top(); y <= kTextArea.bottom(); ++y)
        for (int x = kTextArea.left(); x <= kTextArea.right(); ++x) {
            if (!Inked(traced, x, y) || counters[size_t(y) * src.width() + x])
                continue;
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy)
                for (int dx = -2; dx <= 2 && !near; ++dx)
                    near = PictureInk(src, x + dx, y + dy, tol);
            stray += !near;
        }
    EXPECT_EQ(stray, 0);
}

// At mid-grey the enlargement and the tight trace's erosion put a hard edge 0.75 pixel inside the
// ink: a 4-pixel line is traced 2.5 pixels wide, and a 1-pixel line (one enlarged column above the
// tolerance, which the erosion takes) is not traced at all.
TEST(ThinStrokes, MidGreyTracesHardEdgesThreeQuartersOfAPixelInside)
{
    QImage src = tracefix::WhiteImage(300, 120);
    {
        QPainter p(&src);
        p.fillRect(QRect(40, 30, 200, 4), Qt::black);
        p.fillRect(QRect(40, 80, 200, 1), Qt::black);
    }
    TContourTraceModel m;
    m.CurrTol255 = 128;
    m.SetSrcBM(src);
    ASSERT_TRUE(m.PerformTrace() && m.PerformSmooth());
    ASSERT_TRUE(m.AutoGeos());
    ASSERT_EQ(m.AutoGeos()->GeoCount(), 1);
    TGeoCurve* g = m.AutoGeos()->GetGeoCurve(0);
    ASSERT_EQ(g->ContourCount(), 1);
    const TBounds2D b = g->RawBounds();
    EXPECT_NEAR(b.Min.Y, 30.75, 0.2);
    EXPECT_NEAR(b.Max.Y, 33.25, 0.2);
    EXPECT_LT(b.Max.Y, 40);
}

// Faint thin lines at the default tolerance: the enlargement spreads a line's darkness over the rows
// beside it (a sixth at one pixel off, just under a half at half a pixel) and the tight trace's
// erosion takes a row off each side, so a line is traced only when five or more enlarged rows of it
// exceed the tolerance (three leave one row, half a pixel wide, which the minimum area drops). A
// one-pixel line needs about six times the tolerance's darkness, a two-pixel line twice it; wider
// faint lines are traced narrower than drawn.
TEST(ThinStrokes, FaintThinLinesNeedTheirEnlargedRowsAboveTheTolerance)
{
    enum TKept { Gone, Narrowed, Whole };
    struct TCase {
        int width, darkness;
        TKept kept;
    };
    const TCase cases[] = {
        {1, 255, Whole}, {1, 128, Whole}, {1, 90, Gone},     {1, 40, Gone}, {2, 40, Whole},
        {2, 28, Gone},   {4, 40, Whole},  {4, 24, Narrowed}, {4, 16, Gone},
    };
    const int tol = TContourTraceModel().CurrTol255;
    ASSERT_EQ(tol, 16);
    for (const TCase& c : cases) {
        QImage src = tracefix::WhiteImage(300, 60);
        const int g = 255 - c.darkness;
        QPainter(&src).fillRect(QRect(40, 30, 200, c.width), QColor(g, g, g));
        const QImage traced = TracedInk(src, tol);
        int covered = 0, all = 0;
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x) {
                all += Inked(traced, x, y);
                covered += Inked(traced, x, y) && y >= 30 && y < 30 + c.width && x >= 40 && x < 240;
            }
        const int drawn = 200 * c.width;
        const std::string name = std::to_string(c.width) + " px of darkness " + std::to_string(c.darkness);
        switch (c.kept) {
        case Gone: EXPECT_EQ(all, 0) << name; break;
        case Narrowed:
            EXPECT_GE(covered * 100, drawn * 45) << name;
            EXPECT_LE(covered * 100, drawn * 60) << name;
            break;
        case Whole: EXPECT_GE(covered * 100, drawn * 95) << name; break;
        }
        EXPECT_LE(all - covered, 2 * c.width + 4) << name;
    }
}
