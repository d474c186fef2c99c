// Seeded random jobs through the whole cut pipeline: the command text is checked against the input
// geometry after reading it back with the pipeline's own reader.
#include "cutting/KestoCutMaker.h"
#include "support/Near.h"
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace {

using PipelinePoly = std::vector<TPointF>;

struct Figure {
    PipelinePoly pts; // densely sampled outline (exact for straight segments)
    bool closed = false;
    bool curved = false;
    size_t path = 0;              // index of its path in the job
    std::vector<TBounds2D> boxes; // of the segments kChunk * i .. kChunk * (i + 1)
};

constexpr size_t kChunk = 16;

void BoxFigure(Figure& f)
{
    for (size_t i = 0; i + 1 < f.pts.size(); i += kChunk) {
        TBounds2D b{f.pts[i], f.pts[i]};
        for (size_t k = i; k <= std::min(i + kChunk, f.pts.size() - 1); ++k) {
            b.Min.X = std::min(b.Min.X, f.pts[k].X);
            b.Min.Y = std::min(b.Min.Y, f.pts[k].Y);
            b.Max.X = std::max(b.Max.X, f.pts[k].X);
            b.Max.Y = std::max(b.Max.Y, f.pts[k].Y);
        }
        f.boxes.push_back(b);
    }
}

struct RandomJob {
    std::vector<std::unique_ptr<TGPGraphicsPath>> paths;
    std::vector<Figure> figures;
};

using corvane::test::Dist;

double SegDist(const TPointF& p, const TPointF& a, const TPointF& b)
{
    const double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((double(p.X) - a.X) * dx + (double(p.Y) - a.Y) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(double(p.X) - (a.X + t * dx), double(p.Y) - (a.Y + t * dy));
}

double PolyDist(const TPointF& p, const PipelinePoly& poly)
{
    if (poly.size() == 1)
        return Dist(p, poly[0]);
    double best = 1e300;
    for (size_t i = 1; i < poly.size(); ++i)
        best = std::min(best, SegDist(p, poly[i - 1], poly[i]));
    return best;
}

double Length(const PipelinePoly& poly)
{
    double l = 0;
    for (size_t i = 1; i < poly.size(); ++i)
        l += Dist(poly[i - 1], poly[i]);
    return l;
}

double Extent(const PipelinePoly& poly)
{
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const TPointF& p : poly) {
        x0 = std::min(x0, double(p.X));
        y0 = std::min(y0, double(p.Y));
        x1 = std::max(x1, double(p.X));
        y1 = std::max(y1, double(p.Y));
    }
    return std::hypot(x1 - x0, y1 - y0);
}

QString Num(double v) { return QString::number(v, 'f', 4); }

// One figure: a polyline or polygon of a random kind, written as SVG path data.
void AddFigure(std::mt19937& rng, RandomJob& job, QString& svg, bool allowCurves)
{
    std::uniform_real_distribution<double> u(0, 1);
    const int kind = int(u(rng) * 8);
    double scale = 5 + u(rng) * 100;
    if (kind == 0)
        scale = 0.01 + u(rng) * 0.5; // tiny
    else if (kind == 1)
        scale = 500 + u(rng) * 1500; // huge
    const double ox = u(rng) * 600 - 300, oy = u(rng) * 600 - 300;
    const int n = kind == 2 ? 200 + int(u(rng) * 300) : 2 + int(u(rng) * 12);
    Figure f;
    f.closed = u(rng) < 0.5;
    auto randPt = [&]() { return TPointF(float(ox + u(rng) * scale), float(oy + u(rng) * scale)); };
    TPointF prev = randPt();
    svg += QStringLiteral("M%1,%2 ").arg(Num(prev.X), Num(prev.Y));
    // SVG text is rounded to 4 decimals: keep the parsed value.
    prev = TPointF(float(Num(prev.X).toDouble()), float(Num(prev.Y).toDouble()));
    f.pts.push_back(prev);
    for (int i = 1; i < n; ++i) {
        TPointF p = randPt();
        const double r = u(rng);
        if (r < 0.08)
            p = prev;                             // zero-length segment / repeated point
        else if (r < 0.16 && f.pts.size() >= 2) { // very sharp corner: go (nearly) straight back
            const TPointF q = f.pts[f.pts.size() - 2];
            const double k = 0.3 + u(rng) * 1.5, j = u(rng) < 0.5 ? 0 : u(rng) * 0.01;
            p = TPointF(float(prev.X + (q.X - prev.X) * k + j), float(prev.Y + (q.Y - prev.Y) * k));
        } else if (r < 0.24 && f.pts.size() >= 2) { // very shallow corner: nearly straight on
            const TPointF q = f.pts[f.pts.size() - 2];
            p = TPointF(float(prev.X + (prev.X - q.X) + u(rng) * 0.02), float(prev.Y + (prev.Y - q.Y)));
        }
        p = TPointF(float(Num(p.X).toDouble()), float(Num(p.Y).toDouble()));
        if (allowCurves && r > 0.85) {
            const TPointF c1 = randPt(), c2 = randPt();
            const TPointF a(float(Num(c1.X).toDouble()), float(Num(c1.Y).toDouble()));
            const TPointF b(float(Num(c2.X).toDouble()), float(Num(c2.Y).toDouble()));
            svg +=
                QStringLiteral("C%1,%2 %3,%4 %5,%6 ").arg(Num(a.X), Num(a.Y), Num(b.X), Num(b.Y), Num(p.X), Num(p.Y));
            for (int k = 1; k <= 400; ++k) {
                const double t = k / 400.0, s = 1 - t;
                f.pts.emplace_back(
                    float(s * s * s * prev.X + 3 * s * s * t * a.X + 3 * s * t * t * b.X + t * t * t * p.X),
                    float(s * s * s * prev.Y + 3 * s * s * t * a.Y + 3 * s * t * t * b.Y + t * t * t * p.Y));
            }
            f.curved = true;
        } else {
            svg += QStringLiteral("L%1,%2 ").arg(Num(p.X), Num(p.Y));
            f.pts.push_back(p);
        }
        prev = p;
    }
    if (f.closed) {
        svg += QStringLiteral("Z ");
        f.pts.push_back(f.pts.front());
    }
    BoxFigure(f);
    job.figures.push_back(std::move(f));
}

RandomJob MakeJob(std::mt19937& rng, bool allowCurves, bool allowDashes, int maxPaths = 6)
{
    std::uniform_real_distribution<double> u(0, 1);
    RandomJob job;
    const int np = 1 + int(u(rng) * maxPaths);
    static const int tools[] = {-1, 0, 1, 2, 2, 3, 5};
    for (int i = 0; i < np; ++i) {
        QString svg;
        const int nf = 1 + int(u(rng) * 3);
        for (int k = 0; k < nf; ++k) {
            AddFigure(rng, job, svg, allowCurves);
            job.figures.back().path = size_t(i);
        }
        auto p = std::make_unique<TGPGraphicsPath>();
        p->FromSvg(svg);
        p->FToolID = tools[int(u(rng) * 7)];
        if (allowDashes && u(rng) < 0.3)
            p->FDashArray = {float(0.5 + u(rng) * 5), float(0.5 + u(rng) * 5)};
        job.paths.push_back(std::move(p));
    }
    return job;
}

QByteArray PipelineBuild(TKestoCutMaker& m, const RandomJob& job)
{
    std::vector<const TGPGraphicsPath*> list;
    for (const auto& p : job.paths)
        list.push_back(p.get());
    TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&list);
    return m.BuildPltFile(g.Get());
}

// The contours of the text without the lead-in (the first contour).
std::vector<PipelinePoly> ReadBack(const QByteArray& text)
{
    TSimpleContourList back;
    EXPECT_TRUE(back.LoadFromPltFileNew(text, 40));
    std::vector<PipelinePoly> res;
    for (int i = 1; i < back.ContourCount(); ++i) {
        PipelinePoly p;
        for (const TSimplePt& sp : back.GetContour(i)->List())
            p.push_back(sp.Pt());
        res.push_back(std::move(p));
    }
    return res;
}

bool PlainInt(const QByteArray& s)
{
    static const QRegularExpression re(QStringLiteral("^-?(0|[1-9][0-9]*)$"));
    return re.match(QString::fromLatin1(s)).hasMatch() && s != "-0";
}

bool Move(const QByteArray& tok, char kind)
{
    if (tok.size() < 4 || tok.at(0) != kind)
        return false;
    const QList<QByteArray> xy = tok.mid(1).split(',');
    return xy.size() == 2 && PlainInt(xy[0]) && PlainInt(xy[1]);
}

// Skips optional force and speed commands at pos; false when something else malformed is there.
void SkipSettings(const QByteArray& t, qsizetype& pos)
{
    static const QRegularExpression re(QStringLiteral("^(!FS[1-9][0-9]*;)?(VS([1-9][0-9]*);US\\3;)?"));
    // A contour skipped after its tool switch leaves its settings behind: several may follow.
    for (qsizetype n = 1; n > 0; pos += n)
        n = re.match(QString::fromLatin1(t.mid(pos, 40))).capturedLength();
}

// The exact grammar of a normal job's command text; plain ASCII.
bool GrammarOk(const QByteArray& t, QString& why)
{
    for (char ch : t)
        if (uchar(ch) < 32 || uchar(ch) > 126) {
            why = QStringLiteral("non-ASCII");
            return false;
        }
    static const QRegularExpression head(QStringLiteral("^IN;FSIZE-?(0|[1-9][0-9]*),-?(0|[1-9][0-9]*);U "));
    qsizetype pos = head.match(QString::fromLatin1(t.left(40))).capturedLength();
    if (pos == 0) {
        why = QStringLiteral("header");
        return false;
    }
    SkipSettings(t, pos);
    bool pendingUp = false;
    for (;;) {
        SkipSettings(t, pos);
        const qsizetype sp = t.indexOf(' ', pos);
        if (sp < 0) {
            why = QStringLiteral("no blank at %1").arg(pos);
            return false;
        }
        const QByteArray tok = t.mid(pos, sp - pos);
        if (tok == "U") {
            if (!pendingUp || t.mid(sp + 1) != "!PG;" || !t.mid(0, pos).endsWith(",0 ")) {
                why = QStringLiteral("end at %1").arg(pos);
                return false;
            }
            return true;
        }
        if (Move(tok, 'U')) {
            pendingUp = true;
        } else if (Move(tok, 'D') && pendingUp) {
            // a further point of the contour
        } else {
            why = QStringLiteral("token '%1' at %2").arg(QString::fromLatin1(tok)).arg(pos);
            return false;
        }
        pos = sp + 1;
    }
}

double DistToFigures(const TPointF& p, const std::vector<Figure>& figs)
{
    double best = 1e300;
    for (const Figure& f : figs) {
        if (f.pts.size() == 1)
            best = std::min(best, Dist(p, f.pts[0]));
        for (size_t c = 0; c < f.boxes.size(); ++c) {
            const TBounds2D& b = f.boxes[c];
            const double dx = std::max({double(b.Min.X) - p.X, double(p.X) - b.Max.X, 0.0});
            const double dy = std::max({double(b.Min.Y) - p.Y, double(p.Y) - b.Max.Y, 0.0});
            if (std::hypot(dx, dy) >= best)
                continue;
            for (size_t k = c * kChunk + 1; k <= std::min((c + 1) * kChunk, f.pts.size() - 1); ++k)
                best = std::min(best, SegDist(p, f.pts[k - 1], f.pts[k]));
        }
    }
    return best;
}

double DistToCut(const TPointF& p, const std::vector<PipelinePoly>& back)
{
    double best = 1e300;
    for (const PipelinePoly& c : back)
        best = std::min(best, PolyDist(p, c));
    return best;
}

// At most about 120 evenly spread points of a set, to keep the checks fast.
template <class F>
void ForSpread(const std::vector<const TPointF*>& pts, F f)
{
    const size_t stride = std::max<size_t>(1, pts.size() / 120);
    for (size_t i = 0; i < pts.size(); i += stride)
        f(*pts[i]);
}

} // namespace

// Without blade offset the text reads back to the flattened input: every cut point lies on the input
// within half a plotter step per axis (plus 0.05 mm flattening for curves), every input point lies
// within the duplicate-removal radius (sqrt(0.025) mm) of the cut, and the cut length matches the
// input length (no contour lost or cut twice), for every cutting order.
TEST(CutPipelineProperties, PlainJobsReadBackToTheInput)
{
    std::mt19937 rng(1201);
    std::uniform_real_distribution<double> u(0, 1);
    for (int iter = 0; iter < 60; ++iter) {
        const RandomJob job = MakeJob(rng, iter % 2 == 1, false);
        TKestoCutMaker m;
        m.SetBladeOffsetMM(float(u(rng) * 0.025));
        m.SetOverCut(float(u(rng) * 3));
        m.SetCuttingOrder(iter % 6 == 5 ? 7 : iter % 5);
        m.SetAdvance(u(rng) < 0.5);
        m.SetForce(int(u(rng) * 200) - 20);
        m.SetSpeed(int(u(rng) * 20) - 3);
        m.SetForce1(int(u(rng) * 200) - 20);
        m.SetSpeed2(int(u(rng) * 20) - 3);
        const QByteArray text = PipelineBuild(m, job);
        QString why;
        ASSERT_TRUE(GrammarOk(text, why))
            << "iteration " << iter << ": " << why.toStdString() << " " << text.left(120).constData();
        const std::vector<PipelinePoly> back = ReadBack(text);
        bool anyCurve = false;
        double inLen = 0, outLen = 0;
        for (const Figure& f : job.figures) {
            anyCurve |= f.curved;
            inLen += Length(f.pts);
        }
        const double onTol = 0.0125 * std::sqrt(2.0) + 1e-4 + (anyCurve ? 0.06 : 0);
        std::vector<const TPointF*> cutPts, inPts;
        for (const PipelinePoly& c : back) {
            outLen += Length(c);
            for (const TPointF& p : c)
                cutPts.push_back(&p);
        }
        for (const Figure& f : job.figures)
            if (Extent(f.pts) > 0.35) // smaller closed ones may shrink to a point: nothing to read back
                for (const TPointF& p : f.pts)
                    inPts.push_back(&p);
        ForSpread(cutPts, [&](const TPointF& p) {
            ASSERT_LE(DistToFigures(p, job.figures), onTol)
                << "iteration " << iter << " cut point " << p.X << "," << p.Y;
        });
        ForSpread(inPts, [&](const TPointF& p) {
            ASSERT_LE(DistToCut(p, back), std::sqrt(0.025) + onTol)
                << "iteration " << iter << " input point " << p.X << "," << p.Y;
        });
        // Each removed near-duplicate vertex shortens the cut by at most twice its radius.
        size_t nPts = 0;
        for (const Figure& f : job.figures)
            nPts += f.pts.size();
        EXPECT_NEAR(outLen, inLen,
                    2 * std::sqrt(0.025) * double(nPts) * (anyCurve ? 0.1 : 1) + inLen * (anyCurve ? 0.002 : 0) + 0.05)
            << "iteration " << iter;
    }
}

// With blade offset the compensated cut stays within the offset (plus a plotter step, the pivot arcs'
// flattening and the duplicate radius) of the input, still passes every input point as closely,
// and dashes only ever cut along the input.
TEST(CutPipelineProperties, BladeOffsetJobsStayNearTheInput)
{
    std::mt19937 rng(7702);
    std::uniform_real_distribution<double> u(0, 1);
    for (int iter = 0; iter < 40; ++iter) {
        const RandomJob job = MakeJob(rng, iter % 2 == 1, iter % 3 == 2);
        bool dashed = false;
        for (const auto& p : job.paths)
            dashed |= !p->FDashArray.empty();
        TKestoCutMaker m;
        const double bo = 0.026 + u(rng) * 0.974;
        m.SetBladeOffsetMM(float(bo));
        m.SetOverCut(float(u(rng) * 3));
        m.SetCuttingOrder(iter % 5);
        m.SetAdvance(u(rng) < 0.5);
        const QByteArray text = PipelineBuild(m, job);
        QString why;
        ASSERT_TRUE(GrammarOk(text, why))
            << "iteration " << iter << ": " << why.toStdString() << " " << text.left(120).constData();
        const std::vector<PipelinePoly> back = ReadBack(text);
        bool anyCurve = false;
        for (const Figure& f : job.figures)
            anyCurve |= f.curved;
        // The compensation follows the polyline left after near-duplicate removal, which may cut a
        // corner of the input by up to the removal radius.
        const double onTol = bo * 1.02 + std::sqrt(0.025) + 0.0125 * std::sqrt(2.0) + 0.01 + (anyCurve ? 0.06 : 0);
        std::vector<const TPointF*> cutPts, inPts;
        for (const PipelinePoly& c : back)
            for (const TPointF& p : c)
                cutPts.push_back(&p);
        for (const Figure& f : job.figures)
            if (Extent(f.pts) > 0.35)
                for (const TPointF& p : f.pts)
                    inPts.push_back(&p);
        ForSpread(cutPts, [&](const TPointF& p) {
            ASSERT_LE(DistToFigures(p, job.figures), onTol)
                << "iteration " << iter << " cut point " << p.X << "," << p.Y << " offset " << bo;
        });
        if (dashed)
            continue;
        ForSpread(inPts, [&](const TPointF& p) {
            ASSERT_LE(DistToCut(p, back), std::sqrt(0.025) + onTol)
                << "iteration " << iter << " input point " << p.X << "," << p.Y;
        });
    }
}

// Nested, touching and repeated rectangles with the inside-first orders: every contained contour is
// cut before its container, and each rectangle is cut exactly once.
TEST(CutPipelineProperties, ContainedContoursAreCutFirst)
{
    std::mt19937 rng(3303);
    std::uniform_real_distribution<double> u(0, 1);
    for (int iter = 0; iter < 60; ++iter) {
        std::vector<TBounds2D> rects;
        const int nest = 1 + int(u(rng) * 4);
        for (int g = 0; g < 1 + int(u(rng) * 4); ++g) {
            double x0 = std::round(u(rng) * 400), y0 = std::round(u(rng) * 400), w = 20 + std::round(u(rng) * 60);
            for (int k = 0; k < nest; ++k) {
                rects.push_back({{float(x0), float(y0)}, {float(x0 + w), float(y0 + w)}});
                if (u(rng) < 0.15) // the same outline twice
                    rects.push_back(rects.back());
                const double inset = 1 + std::round(u(rng) * 3);
                const bool touching = u(rng) < 0.3; // the inner one touches the left side
                x0 += touching ? 0 : inset;
                y0 += inset;
                w -= 2 * inset + 1;
                if (w < 2)
                    break;
            }
        }
        std::shuffle(rects.begin(), rects.end(), rng);
        RandomJob job;
        for (const TBounds2D& b : rects) {
            auto p = std::make_unique<TGPGraphicsPath>();
            p->FromSvg(QStringLiteral("M%1,%2 L%3,%2 L%3,%4 L%1,%4 Z")
                           .arg(Num(b.Min.X), Num(b.Min.Y), Num(b.Max.X), Num(b.Max.Y)));
            p->FToolID = 2;
            job.paths.push_back(std::move(p));
        }
        TKestoCutMaker m;
        m.SetBladeOffsetMM(0);
        m.SetCuttingOrder(1 + iter % 3);
        const std::vector<PipelinePoly> back = ReadBack(PipelineBuild(m, job));
        ASSERT_EQ(back.size(), rects.size()) << "iteration " << iter;
        std::vector<int> cutAt(rects.size(), -1);
        for (size_t i = 0; i < back.size(); ++i) {
            float x0 = 1e9f, y0 = 1e9f;
            for (const TPointF& p : back[i]) {
                x0 = std::min(x0, p.X);
                y0 = std::min(y0, p.Y);
            }
            for (size_t r = 0; r < rects.size(); ++r)
                if (rects[r].Min.X == x0 && rects[r].Min.Y == y0 && cutAt[r] < 0) {
                    cutAt[r] = int(i);
                    break;
                }
        }
        for (size_t r = 0; r < rects.size(); ++r) {
            ASSERT_GE(cutAt[r], 0) << "iteration " << iter;
            for (size_t o = 0; o < rects.size(); ++o) {
                if (rects[o].Min.X <= rects[r].Min.X && rects[o].Max.X > rects[r].Max.X &&
                    rects[o].Min.Y < rects[r].Min.Y && rects[o].Max.Y > rects[r].Max.Y) {
                    EXPECT_LT(cutAt[r], cutAt[o]) << "iteration " << iter << " method " << 1 + iter % 3;
                }
            }
        }
    }
}

// Every sorting method cuts all fold lines (tool 1) first, then the cuts (tool 2, and 0 or less),
// then the perforations (tool 3); the force written before each contour tells its tool.
TEST(CutPipelineProperties, ToolsAreCutInToolOrder)
{
    std::mt19937 rng(4404);
    for (int iter = 0; iter < 40; ++iter) {
        RandomJob job = MakeJob(rng, false, iter % 2 == 0, 8);
        static const int tools[] = {-1, 0, 1, 2, 3};
        for (auto& p : job.paths)
            p->FToolID = tools[rng() % 5];
        TKestoCutMaker m;
        m.SetBladeOffsetMM(iter % 3 == 0 ? 0.f : 0.3f);
        m.SetCuttingOrder(1 + iter % 4);
        m.SetForce1(20);
        m.SetForce(50);
        m.SetForce2(90);
        const QByteArray text = PipelineBuild(m, job);
        int force = 50, last = 0, contours = 0;
        for (const QByteArray& tok : QByteArray(text).replace(' ', ';').split(';')) {
            if (tok.startsWith("!FS"))
                force = tok.mid(3).toInt();
            else if (tok.startsWith('U') && tok.contains(',') && ++contours > 1 && tok != "U0,0") {
                EXPECT_GE(force, last) << "iteration " << iter << " method " << m.CuttingOrder();
                last = force;
            }
        }
    }
}

// Dashed paths cut their dash share of the length: per figure the pieces cover the "on" fraction of
// its length, give or take one dash period at the figure's end (dashes restart on every contour) and
// the near-duplicate points the encoder removes.
TEST(CutPipelineProperties, DashesCutTheirShareOfTheLength)
{
    std::mt19937 rng(5505);
    for (int iter = 0; iter < 40; ++iter) {
        RandomJob job = MakeJob(rng, false, true, 5);
        for (auto& p : job.paths)
            p->FToolID = 2;
        TKestoCutMaker m;
        m.SetBladeOffsetMM(0);
        m.SetCuttingOrder(iter % 5);
        const std::vector<PipelinePoly> back = ReadBack(PipelineBuild(m, job));
        double expected = 0, slack = 0.05, outLen = 0;
        for (const Figure& f : job.figures) {
            const auto& d = job.paths[f.path]->FDashArray;
            const double len = Length(f.pts);
            if (d.empty()) {
                expected += len;
            } else {
                expected += len * d[0] / (d[0] + d[1]);
                slack += d[0] + d[1];
            }
            slack += 2 * std::sqrt(0.025) * double(f.pts.size()) +
                     2 * std::sqrt(0.025) * len / (d.empty() ? 1e9 : d[0] + d[1]);
        }
        for (const PipelinePoly& c : back)
            outLen += Length(c);
        EXPECT_NEAR(outLen, expected, slack) << "iteration " << iter;
    }
}

// Polygons and polylines whose points lie well apart (no near-duplicate removal): the compensated cut
// stays within the blade offset of the path, plus half a plotter step per axis and 0.01 mm for the
// pivot arcs' refinement onto the grid.
TEST(CutPipelineProperties, BladeOffsetOfCleanOutlinesStaysWithinTheOffset)
{
    std::mt19937 rng(6606);
    std::uniform_real_distribution<double> u(0, 1);
    for (int iter = 0; iter < 40; ++iter) {
        RandomJob job;
        for (int k = 0; k < 1 + int(u(rng) * 4); ++k) {
            Figure f;
            f.closed = u(rng) < 0.6;
            const double ox = u(rng) * 200, oy = u(rng) * 200;
            QString svg;
            for (int i = 0; i < 3 + int(u(rng) * 10); ++i) {
                TPointF p;
                do {
                    p = TPointF(float(std::round((ox + u(rng) * 60) * 100) / 100),
                                float(std::round((oy + u(rng) * 60) * 100) / 100));
                } while (!f.pts.empty() && Dist(p, f.pts.back()) < 1);
                svg += QStringLiteral("%1%2,%3 ").arg(f.pts.empty() ? "M" : "L", Num(p.X), Num(p.Y));
                f.pts.push_back(p);
            }
            if (f.closed) {
                if (Dist(f.pts.back(), f.pts.front()) < 1)
                    continue;
                svg += QStringLiteral("Z");
                f.pts.push_back(f.pts.front());
            }
            BoxFigure(f);
            auto p = std::make_unique<TGPGraphicsPath>();
            p->FromSvg(svg);
            p->FToolID = 2;
            job.paths.push_back(std::move(p));
            job.figures.push_back(std::move(f));
        }
        if (job.paths.empty())
            continue;
        TKestoCutMaker m;
        const double bo = 0.05 + u(rng) * 0.95;
        m.SetBladeOffsetMM(float(bo));
        m.SetOverCut(float(u(rng) * 3));
        m.SetCuttingOrder(iter % 5);
        const std::vector<PipelinePoly> back = ReadBack(PipelineBuild(m, job));
        const double tol = bo + 0.0125 * std::sqrt(2.0) + 0.01;
        for (const PipelinePoly& c : back)
            for (const TPointF& p : c)
                ASSERT_LE(DistToFigures(p, job.figures), tol)
                    << "iteration " << iter << " offset " << bo << " at " << p.X << "," << p.Y;
        for (const Figure& f : job.figures)
            for (const TPointF& p : f.pts)
                ASSERT_LE(DistToCut(p, back), tol)
                    << "iteration " << iter << " offset " << bo << " input " << p.X << "," << p.Y;
    }
}
