// Seeded random bitmaps traced whole and held against brute force over their pixels: where the
// outline lies, what it encloses, its orientation and nesting, symmetry under rotation and mirroring,
// abort at any row, and degenerate or huge pictures.
#include "TraceFixtures.h"
#include "curves/GeoCurveClass.h"
#include "tracing/ContourImageClass.h"
#include "tracing/ContourImageTracer.h"
#include "tracing/ContourTraceBrush.h"
#include "tracing/ContourTraceModel.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace {

struct TraceRun {
    TRefPtr<TContourImageTracer> tr = MakeRef<TContourImageTracer>();
    std::unique_ptr<TFragList> fl;
    std::unique_ptr<TFragGraph> g;
    // Float chains in source pixels with their nesting depth (0 for a top-level contour).
    std::vector<std::unique_ptr<TRealFragment>> rf;
    std::vector<int> depth;
};

TraceRun TraceIt(const QImage& im, int level, bool tight, std::function<void(int, bool&)> progress = {},
                 const TReleaseList* blobs = nullptr)
{
    TraceRun r;
    r.tr->TraceLevel = level;
    r.tr->TightTrace = tight;
    if (progress)
        r.tr->OnTraceProgressEvent = [progress](const IContourImage&, int32_t y, bool& a) { progress(y, a); };
    IContourImageList list{std::make_shared<TContourImage32>(im, false, -1)};
    r.tr->BeginTrace(list, blobs);
    r.fl = r.tr->TraceImage(list.front());
    r.g = r.tr->BuildFragGroup(r.fl.get());
    if (!r.g)
        return r;
    const TPointF sa = r.tr->ShiftAdjust();
    std::function<void(TFragContour*, int)> walk = [&](TFragContour* c, int d) {
        for (int i = 0; i < c->GetFragCount(); ++i) {
            r.rf.push_back(r.tr->BuildRealFrag(c->GetFrag(i), 1.0f / r.tr->TraceLevel, sa.X, sa.Y));
            r.depth.push_back(d);
        }
        for (int i = 0; i < c->GetChildCount(); ++i)
            walk(c->GetChild(i), d + 1);
    };
    for (int i = 0; i < r.g->GetContourCount(); ++i)
        walk(r.g->GetContour(i), 0);
    return r;
}

double PolyArea(const TRealFragment& f)
{
    double a = 0;
    const auto& p = f.FRawPts;
    for (size_t i = 0; i + 1 < p.size(); ++i)
        a += double(p[i].X) * p[i + 1].Y - double(p[i + 1].X) * p[i].Y;
    return a / 2;
}

// Even-odd inside test of a point against every chain.
bool Inside(const TraceRun& r, double x, double y)
{
    bool in = false;
    for (const auto& f : r.rf) {
        const auto& p = f->FRawPts;
        for (size_t i = 0; i + 1 < p.size(); ++i) {
            const double y0 = p[i].Y, y1 = p[i + 1].Y;
            if ((y0 > y) != (y1 > y)) {
                const double xc = p[i].X + (y - y0) / (y1 - y0) * (p[i + 1].X - p[i].X);
                if (xc > x)
                    in = !in;
            }
        }
    }
    return in;
}

// Grey level by darkness over white (or by alpha when the picture has any transparency).
std::vector<uint8_t> InkMap(const QImage& src, int tol)
{
    const QImage im = src.convertToFormat(QImage::Format_ARGB32);
    const bool alpha = TContourImage32::ImageHasAlpha(im);
    std::vector<uint8_t> ink(size_t(im.width()) * im.height());
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) {
            const QRgb c = im.pixel(x, y);
            const int g = alpha ? qAlpha(c) : 255 - std::min({qRed(c), qGreen(c), qBlue(c)});
            ink[size_t(y) * im.width() + x] = g > tol ? 1 : 0;
        }
    return ink;
}

// A pixel whose 8 neighbours (and itself) all share its class; pixels off the picture are background.
bool Interior(const std::vector<uint8_t>& ink, int w, int h, int x, int y)
{
    const uint8_t v = ink[size_t(y) * w + x];
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int xx = x + dx, yy = y + dy;
            const uint8_t n = (xx < 0 || yy < 0 || xx >= w || yy >= h) ? 0 : ink[size_t(yy) * w + xx];
            if (n != v)
                return false;
        }
    return true;
}

// Random pictures: discs, rings, nested rings, thin lines, grey noise, transparent ground.
QImage RandomPicture(uint32_t seed, int w, int h, bool transparent)
{
    std::mt19937 rng(seed);
    auto U = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    QImage im = tracefix::WhiteImage(w, h, transparent);
    {
        QPainter p(&im);
        const int n = int(U(2, 6));
        for (int i = 0; i < n; ++i) {
            const double cx = U(0, w), cy = U(0, h), r = U(2, std::min(w, h) / 3.0);
            QPainterPath path;
            path.setFillRule(Qt::OddEvenFill);
            switch (int(U(0, 4))) {
            case 0: path.addEllipse(QPointF(cx, cy), r, r * U(0.5, 1.5)); break;
            case 1:
                path.addEllipse(QPointF(cx, cy), r, r);
                path.addEllipse(QPointF(cx, cy), r * 0.5, r * 0.5);
                break;
            case 2:
                for (double k : {1.0, 0.75, 0.5, 0.25})
                    path.addRect(QRectF(cx - r * k, cy - r * k, 2 * r * k, 2 * r * k));
                break;
            default:
                p.setPen(QPen(Qt::black, 1));
                p.drawLine(QPointF(U(0, w), U(0, h)), QPointF(U(0, w), U(0, h)));
                continue;
            }
            p.fillPath(path, Qt::black);
        }
    }
    // Grey speckles across the whole range, so the threshold is met exactly in places.
    for (int i = 0; i < w * h / 20; ++i) {
        const int x = int(U(0, w)), y = int(U(0, h)), g = int(U(0, 256));
        im.setPixel(x, y, transparent ? qRgba(0, 0, 0, g) : qRgb(255 - g, 255 - g, 255 - g));
    }
    return im;
}

int EdgeCount(const std::vector<uint8_t>& ink, int w, int h)
{
    auto at = [&](int x, int y) { return x < 0 || y < 0 || x >= w || y >= h ? 0 : ink[size_t(y) * w + x]; };
    int n = 0;
    for (int y = -1; y < h; ++y)
        for (int x = -1; x < w; ++x)
            n += (at(x, y) != at(x + 1, y)) + (at(x, y) != at(x, y + 1));
    return n;
}

struct Case {
    int level;
    bool tight;
};
const Case kCases[] = {{1, false}, {1, true}, {2, false}, {2, true}, {3, false}, {3, true}, {4, false}, {4, true}};

} // namespace

// Every pixel well inside the ink (all 8 neighbours ink too) lies inside the traced region and every
// pixel well inside the background outside it; at level 1 without erosion the trace is the
// thresholded pixels exactly. The area differs from the ink count by at most one pixel per unit
// edge of the ink (eroding moves the outline in by up to one pixel, the B-spline blur out by up to
// half of one); the bounds lie within 1.5 pixels outside the bounds of all ink and reach within
// 1.5 pixels of the bounds of the ink well inside (blur plus the erosion band).
TEST(TraceProperty, TracedRegionMatchesThresholdedPixels)
{
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const bool transparent = seed % 3 == 0;
        const int w = 30 + int(seed * 7 % 40), h = 25 + int(seed * 11 % 40);
        const QImage im = RandomPicture(seed, w, h, transparent);
        const auto ink = InkMap(im, 22);
        const int edges = EdgeCount(ink, w, h);
        int inkCount = 0;
        // Bounds of all ink and of the ink well inside (which no trace may lose).
        int minX = w, minY = h, maxX = -1, maxY = -1;
        int iminX = w, iminY = h, imaxX = -1, imaxY = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (ink[size_t(y) * w + x]) {
                    minX = std::min(minX, x), minY = std::min(minY, y);
                    maxX = std::max(maxX, x + 1), maxY = std::max(maxY, y + 1);
                    if (Interior(ink, w, h, x, y)) {
                        iminX = std::min(iminX, x), iminY = std::min(iminY, y);
                        imaxX = std::max(imaxX, x + 1), imaxY = std::max(imaxY, y + 1);
                    }
                }
        for (uint8_t v : ink)
            inkCount += v;
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " level " << c.level << " tight " << c.tight);
            TraceRun r = TraceIt(im, c.level, c.tight);
            ASSERT_TRUE(r.g);
            double area = 0;
            float bx0 = 1e9f, by0 = 1e9f, bx1 = -1e9f, by1 = -1e9f;
            for (const auto& f : r.rf) {
                ASSERT_TRUE(f);
                area += PolyArea(*f);
                for (const TPointF& p : f->FRawPts)
                    bx0 = std::min(bx0, p.X), by0 = std::min(by0, p.Y), bx1 = std::max(bx1, p.X),
                    by1 = std::max(by1, p.Y);
            }
            int wrong = 0, edgeWrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool in = Inside(r, x + 0.5, y + 0.5);
                    if (in != bool(ink[size_t(y) * w + x]))
                        ++(Interior(ink, w, h, x, y) ? wrong : edgeWrong);
                }
            EXPECT_EQ(wrong, 0);
            if (c.level == 1 && !c.tight) {
                EXPECT_EQ(edgeWrong, 0);
                EXPECT_NEAR(std::fabs(area), inkCount, 1e-3);
            }
            EXPECT_NEAR(std::fabs(area), inkCount, edges);
            if (!r.rf.empty()) {
                EXPECT_GE(bx0, minX - 1.5);
                EXPECT_GE(by0, minY - 1.5);
                EXPECT_LE(bx1, maxX + 1.5);
                EXPECT_LE(by1, maxY + 1.5);
            }
            if (imaxX >= 0) {
                EXPECT_LE(bx0, iminX + 1.5);
                EXPECT_LE(by0, iminY + 1.5);
                EXPECT_GE(bx1, imaxX - 1.5);
                EXPECT_GE(by1, imaxY - 1.5);
            }
        }
    }
}

// Outer contours keep the foreground on one side and holes on the other: the float chains of even
// depth have positive area, those of odd depth negative. Chains are closed and never cross
// themselves or each other: every unit pixel edge is used once, and where a chain passes a grid
// point twice it turns there rather than going straight through.
TEST(TraceProperty, NestingOrientationAndNoCrossings)
{
    for (uint32_t seed = 20; seed <= 32; ++seed) {
        const QImage im = RandomPicture(seed, 48, 40, seed % 2 == 0);
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " level " << c.level << " tight " << c.tight);
            TraceRun r = TraceIt(im, c.level, c.tight);
            ASSERT_TRUE(r.fl);
            EXPECT_EQ(r.fl->GetCurrCount(), 0);
            for (size_t i = 0; i < r.rf.size(); ++i) {
                ASSERT_TRUE(r.rf[i]);
                EXPECT_TRUE(r.rf[i]->FClosed);
                const double a = PolyArea(*r.rf[i]);
                EXPECT_TRUE(r.depth[i] % 2 == 0 ? a > 0 : a < 0) << "chain " << i << " depth " << r.depth[i];
            }
            std::set<std::tuple<int, int, int>> used; // x, y, 0 horizontal / 1 vertical
            for (int i = 0; i < r.fl->GetFinalCount(); ++i) {
                const TFragment* f = r.fl->GetFinalFrag(i);
                ASSERT_TRUE(f->IsClosed());
                std::vector<TPoint> pts;
                TPoint p = f->GetPts(0);
                pts.push_back(p);
                for (int k = 1; k < f->Count(); ++k) {
                    const TPoint q = f->GetPts(k);
                    ASSERT_TRUE(q.X == p.X || q.Y == p.Y);
                    const int dx = (q.X > p.X) - (q.X < p.X), dy = (q.Y > p.Y) - (q.Y < p.Y);
                    while (p.X != q.X || p.Y != q.Y) {
                        const TPoint n{p.X + dx, p.Y + dy};
                        const auto key = dx ? std::make_tuple(std::min(p.X, n.X), p.Y, 0)
                                            : std::make_tuple(p.X, std::min(p.Y, n.Y), 1);
                        EXPECT_TRUE(used.insert(key).second) << "edge used twice";
                        p = n;
                        pts.push_back(p);
                    }
                }
                // Straight through a point visited twice would cross the other visit.
                std::map<std::pair<int, int>, int> seen;
                for (size_t k = 0; k + 1 < pts.size(); ++k)
                    ++seen[{pts[k].X, pts[k].Y}];
                for (size_t k = 1; k + 1 < pts.size(); ++k)
                    if (seen[{pts[k].X, pts[k].Y}] > 1) {
                        const bool straight = (pts[k - 1].X == pts[k + 1].X) || (pts[k - 1].Y == pts[k + 1].Y);
                        EXPECT_FALSE(straight) << "crossing at " << pts[k].X << "," << pts[k].Y;
                    }
            }
        }
    }
}

// Rotating the picture by 90 or 180 degrees or mirroring it gives the rotated or mirrored outline:
// the same enclosed pixel set up to a few pixels where the B-spline weights round differently on
// the two sides (one weight of the set is 10922, its mirror 10923), and the same area within 1 %
// plus one pixel for the same reason.
TEST(TraceProperty, RotatedAndMirroredPicturesTraceAlike)
{
    for (uint32_t seed = 40; seed <= 45; ++seed) {
        const int w = 44, h = 36;
        // A background margin: the enlargement starts at the first pixel's centre, so ink touching
        // the left edge loses the blur samples the right edge keeps (as the resampler lays rows out).
        QImage im = RandomPicture(seed, w, h, false);
        {
            QPainter p(&im);
            p.fillRect(0, 0, w, 2, Qt::white);
            p.fillRect(0, h - 2, w, 2, Qt::white);
            p.fillRect(0, 0, 2, h, Qt::white);
            p.fillRect(w - 2, 0, 2, h, Qt::white);
        }
        const std::vector<std::pair<const char*, QTransform>> ts = {{"rot90", QTransform().rotate(90)},
                                                                    {"rot180", QTransform().rotate(180)},
                                                                    {"mirror", QTransform().scale(-1, 1)}};
        for (const auto& [name, t] : ts) {
            const QImage im2 = im.transformed(t);
            // Source pixel (x, y) lands on (mx, my) in the transformed picture.
            auto map = [&, n = std::string(name)](int x, int y) -> std::pair<int, int> {
                if (n == "rot90")
                    return {h - 1 - y, x};
                if (n == "rot180")
                    return {w - 1 - x, h - 1 - y};
                return {w - 1 - x, y};
            };
            for (const Case& c : kCases) {
                SCOPED_TRACE(testing::Message()
                             << "seed " << seed << " " << name << " level " << c.level << " tight " << c.tight);
                TraceRun a = TraceIt(im, c.level, c.tight), b = TraceIt(im2, c.level, c.tight);
                int differ = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const auto [mx, my] = map(x, y);
                        differ += Inside(a, x + 0.5, y + 0.5) != Inside(b, mx + 0.5, my + 0.5);
                    }
                EXPECT_LE(differ, c.level == 1 ? 0 : 4);
                double aa = 0, ab = 0;
                for (const auto& f : a.rf)
                    aa += PolyArea(*f);
                for (const auto& f : b.rf)
                    ab += PolyArea(*f);
                EXPECT_NEAR(aa, ab, 0.01 * std::fabs(aa) + 1);
            }
        }
    }
}

// Stopping the trace at any row leaves only closed contours, all within the rows traced so far.
TEST(TraceProperty, AbortAtAnyRowGivesClosedContours)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 24; ++round) {
        const QImage im = RandomPicture(100 + round, 40, 50, round % 2 == 1);
        const int stopAt = std::uniform_int_distribution<int>(0, 49)(rng);
        const Case c = kCases[round % 8];
        SCOPED_TRACE(testing::Message() << "round " << round << " stop " << stopAt << " level " << c.level);
        TraceRun r = TraceIt(im, c.level, c.tight, [&](int y, bool& abort) { abort = y >= stopAt; });
        ASSERT_TRUE(r.fl);
        EXPECT_TRUE(r.tr->AbortFlag);
        EXPECT_EQ(r.fl->GetCurrCount(), 0);
        for (int i = 0; i < r.fl->GetFinalCount(); ++i)
            EXPECT_TRUE(r.fl->GetFinalFrag(i)->GetClosedFlag() && r.fl->GetFinalFrag(i)->IsClosed());
        for (const auto& f : r.rf)
            for (const TPointF& p : f->FRawPts)
                EXPECT_LE(p.Y, stopAt + 0.001f);
    }
}

// Degenerate and huge pictures: thin strips give nothing or a thin contour, solid and empty ones a
// single frame or nothing, and a picture 16384 pixels wide traces in bounded time (the level is
// lowered so the enlarged width fits the builder's coordinates).
TEST(TraceProperty, DegenerateAndHugePictures)
{
    struct D {
        int w, h;
        QColor fill;
        int contours; // -1: nil trace
    };
    const D cases[] = {{1, 300, Qt::black, -1}, {300, 1, Qt::black, -1}, {2, 300, Qt::black, 1},
                       {300, 2, Qt::black, 1},  {64, 64, Qt::black, 1},  {64, 64, Qt::white, 0}};
    for (const D& d : cases)
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << d.w << "x" << d.h << " level " << c.level << " tight " << c.tight);
            QImage im(d.w, d.h, QImage::Format_ARGB32);
            im.fill(d.fill);
            TraceRun r = TraceIt(im, c.level, c.tight);
            if (d.contours < 0) {
                EXPECT_FALSE(r.fl);
                continue;
            }
            ASSERT_TRUE(r.g);
            // A 2-pixel strip eroded at level 1 is gone.
            const int want = (c.level == 1 && c.tight && std::min(d.w, d.h) == 2) ? 0 : d.contours;
            EXPECT_EQ(r.g->GetContourCount(), want);
            if (want == 1 && d.w == 64) {
                EXPECT_NEAR(PolyArea(*r.rf[0]), 64 * 64, 4 * 64);
            }
        }
    QImage wide(16384, 8, QImage::Format_ARGB32);
    wide.fill(Qt::white);
    QPainter(&wide).fillRect(100, 2, 16000, 4, Qt::black);
    TraceRun r = TraceIt(wide, 4, true);
    ASSERT_TRUE(r.g);
    EXPECT_EQ(r.g->GetContourCount(), 1);
    EXPECT_NEAR(PolyArea(*r.rf[0]), 16000 * 4, 2 * 16000 * 1.0);
}

// Smoothing keeps each traced loop: the smoothed contour runs the same way as its pixel outline
// and encloses the same area within a quarter pixel per unit of outline length (corners are cut
// by less than half a pixel) plus two pixels; loops shorter than 16 pixels, which the smoothing
// spline (weight 3) pulls towards their centre, keep at least a third of their area.
TEST(TraceProperty, SmoothedContoursKeepOrientationAndArea)
{
    for (uint32_t seed = 50; seed <= 55; ++seed) {
        const QImage im = RandomPicture(seed, 60, 50, seed % 2 == 0);
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " level " << c.level << " tight " << c.tight);
            TraceRun r = TraceIt(im, c.level, c.tight);
            for (const auto& f : r.rf) {
                const double raw = PolyArea(*f);
                double len = 0;
                for (size_t i = 0; i + 1 < f->FRawPts.size(); ++i)
                    len += std::hypot(f->FRawPts[i + 1].X - f->FRawPts[i].X, f->FRawPts[i + 1].Y - f->FRawPts[i].Y);
                TGeoCurve curve;
                curve.BeginUpdate(0.0001f);
                curve.RawAppendQRSplineList(r.tr->BuildSmoothQRSplines(f.get()), true, true);
                curve.EndUpdate();
                ASSERT_EQ(curve.ContourCount(), 1);
                const double sm = curve.GetContour(0)->JobArea();
                const double tol = len >= 16 ? 0.25 * len + 2 : std::fabs(raw) * 2 / 3 + 1;
                EXPECT_NEAR(sm, raw, tol) << "raw area " << raw << " length " << len;
                if (std::fabs(raw) >= 4) {
                    EXPECT_EQ(sm > 0, raw > 0) << "raw area " << raw;
                }
            }
        }
    }
}

// Painted shapes line up with the picture at every level: random include rectangles (some across
// the picture's edge) on a white picture and remove rectangles on a black one are traced so that
// every pixel more than one pixel from a rectangle's edge (plus 1/100: the brush samples rows 1/256
// pixel above their centres) is inside the trace exactly when it is inside an include rectangle
// or outside every remove rectangle.
TEST(TraceProperty, PaintedRectanglesAreTracedWherePainted)
{
    std::mt19937 rng(9);
    auto U = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    for (int round = 0; round < 12; ++round) {
        const int w = 50, h = 40;
        const bool include = round % 2 == 0;
        QImage im(w, h, QImage::Format_ARGB32);
        im.fill(include ? Qt::white : Qt::black);
        TReleaseList blobs;
        std::vector<TRectF> rects;
        for (int i = 0; i < 3; ++i) {
            const float l = U(-8, w - 5), t = U(-8, h - 5);
            rects.emplace_back(l, t, l + U(4, 25), t + U(4, 25));
            auto p = std::make_unique<TGPGraphicsPath>();
            p->AddRectF(rects.back());
            blobs.Add(new TMaskBlob(std::move(p), include ? 255 : 254));
        }
        auto dist = [](const TRectF& r, double x, double y) {
            return std::min(
                {std::fabs(x - r.Left), std::fabs(x - r.Right), std::fabs(y - r.Top), std::fabs(y - r.Bottom)});
        };
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << "round " << round << " level " << c.level << " tight " << c.tight);
            TraceRun r = TraceIt(im, c.level, c.tight, {}, &blobs);
            ASSERT_TRUE(r.g);
            int bad = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const double px = x + 0.5, py = y + 0.5;
                    bool inRect = false, nearEdge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                    for (const TRectF& rc : rects) {
                        inRect |= px > rc.Left && px < rc.Right && py > rc.Top && py < rc.Bottom;
                        const bool spans =
                            px > rc.Left - 1.01 && px < rc.Right + 1.01 && py > rc.Top - 1.01 && py < rc.Bottom + 1.01;
                        nearEdge |= spans && dist(rc, px, py) <= 1.01;
                    }
                    if (!nearEdge && Inside(r, px, py) != (include ? inRect : !inRect))
                        ++bad;
                }
            EXPECT_EQ(bad, 0);
        }
    }
}
// At the wizard's start level (0.6) and at the smoother's own weight (3) the smoothed curve of a
// loop of at least 16 steps stays within 2 pixels of its pixel outline (at level 0.6 the spline
// weight is about 9.5, which rounds a staircase by up to about 1.7 pixels).
TEST(TraceProperty, SmoothedCurvesStayNearThePixelOutline)
{
    for (float sig : {3.0f, TContourTraceModel::SplineSigForLevel(0.6f)}) {
        for (uint32_t seed = 50; seed <= 55; ++seed) {
            const QImage im = RandomPicture(seed, 60, 50, false);
            for (const Case& c : kCases) {
                SCOPED_TRACE(testing::Message()
                             << "sig " << sig << " seed " << seed << " level " << c.level << " tight " << c.tight);
                TraceRun r = TraceIt(im, c.level, c.tight);
                r.tr->RCS().FSplineSig = sig;
                double worst = 0;
                for (const auto& f : r.rf) {
                    if (f->GetCount() < 17)
                        continue;
                    const TCubicBezierArray b = r.tr->RCS().SmoothClosedContour(f.get());
                    const auto& P = f->FRawPts;
                    for (const TCubicBezier& z : b)
                        for (float t : {0.0f, 0.25f, 0.5f, 0.75f}) {
                            const TPointF q = BzrEval(z, t);
                            double d = 1e9;
                            for (size_t i = 0; i + 1 < P.size(); ++i) {
                                const double ex = P[i + 1].X - P[i].X, ey = P[i + 1].Y - P[i].Y;
                                const double l2 = ex * ex + ey * ey;
                                const double u =
                                    l2 > 0 ? std::clamp(((q.X - P[i].X) * ex + (q.Y - P[i].Y) * ey) / l2, 0.0, 1.0) : 0;
                                d = std::min(d, std::hypot(P[i].X + u * ex - q.X, P[i].Y + u * ey - q.Y));
                            }
                            worst = std::max(worst, d);
                        }
                }
                EXPECT_LE(worst, 2.0);
            }
        }
    }
}

// Through the trace model (level 2, eroding, tolerance 22): every smoothed curve starts with its
// outer contour (positive area) followed by holes and islands, and the signed areas of all curves
// add up to the area of the traced pixel outlines within a quarter pixel per unit of outline.
TEST(TraceProperty, ModelCurvesStartWithTheirOuterContour)
{
    for (uint32_t seed = 60; seed <= 67; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const QImage im = RandomPicture(seed, 120, 100, seed % 2 == 1);
        TContourTraceModel m;
        m.CurrTol255 = 22;
        m.SetSrcBM(im);
        ASSERT_TRUE(m.PerformTrace());
        TraceRun raw = TraceIt(im, 2, true);
        double rawArea = 0, len = 0;
        for (const auto& f : raw.rf) {
            rawArea += PolyArea(*f);
            for (size_t i = 0; i + 1 < f->FRawPts.size(); ++i)
                len += std::hypot(f->FRawPts[i + 1].X - f->FRawPts[i].X, f->FRawPts[i + 1].Y - f->FRawPts[i].Y);
        }
        m.SmoothValue = 0.5f;
        ASSERT_TRUE(m.PerformSmooth());
        ASSERT_TRUE(m.Tracer());
        ASSERT_EQ(m.Tracer()->ImageGeos.size(), 1u);
        double area = 0;
        TCompoundGeo* cg = m.Tracer()->ImageGeos.front().Get();
        for (int i = 0; i < cg->GeoCount(); ++i) {
            TGeoCurve* g = cg->GetGeoCurve(i);
            ASSERT_GT(g->ContourCount(), 0);
            if (std::fabs(g->GetContour(0)->JobArea()) >= 4) {
                EXPECT_GT(g->GetContour(0)->JobArea(), 0) << "curve " << i;
            }
            for (int k = 0; k < g->ContourCount(); ++k)
                area += g->GetContour(k)->JobArea();
        }
        EXPECT_NEAR(area, rawArea, 0.25 * len + 2);
    }
}
