// Random shapes of cubic and straight segments through the flat welder's operations: the rebuilt
// shapes must cover the same area as the clipper's own polygon result. Fixed seeds.
//
// Tolerance: every rebuilt piece is checked against the flat points it replaces within 0.2 mm
// (the welder's fit check), so the rebuilt outline stays within 0.2 mm of the polygon result and
// the areas differ by at most 0.2 mm times the outline's length, plus 0.25 mm^2 for every result
// polygon dropped as too small.
#include "weld/clipper/ClipperFlatBezierUtils.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace {
constexpr float kK = 0.5522848f;

std::unique_ptr<TFlatBezierShape> RandomShape(std::mt19937& rng, bool clip)
{
    std::uniform_real_distribution<float> pos(10, 25), rad(2, 15), jit(-6, 6);
    std::uniform_int_distribution<int> kind(0, 2), count(3, 6);
    auto s = std::make_unique<TFlatBezierShape>();
    s->IsClip = clip;
    s->FillWinding = kind(rng) == 0;
    TFlatBezierSegList segs;
    const int k = kind(rng);
    const float cx = pos(rng), cy = pos(rng), r = rad(rng);
    if (k == 0) { // circle, either orientation
        const float c = kK * r;
        const bool rev = kind(rng) == 0;
        TPointF p[4] = {{cx + r, cy}, {cx, cy + r}, {cx - r, cy}, {cx, cy - r}};
        TPointF t[4] = {{0, c}, {-c, 0}, {0, -c}, {c, 0}};
        for (int i = 0; i < 4; ++i) {
            const int a = rev ? (4 - i) % 4 : i, b = rev ? (3 - i + 4) % 4 : (i + 1) % 4;
            const float sg = rev ? -1.0f : 1.0f;
            segs.push_back(
                TFlatBezierSeg::CreateCurve(p[a], PtAdd(p[a], PtScale(t[a], sg)), PtSub(p[b], PtScale(t[b], sg)), p[b]));
        }
    } else if (k == 1) { // rectangle
        const float w = rad(rng), h = rad(rng);
        TPointF p[4] = {{cx, cy}, {cx + w, cy}, {cx + w, cy + h}, {cx, cy + h}};
        for (int i = 0; i < 4; ++i)
            segs.push_back(TFlatBezierSeg::CreateLine(p[i], p[(i + 1) % 4]));
    } else { // a blob of cubics and lines around a centre (may cross itself)
        const int n = count(rng);
        std::vector<TPointF> p;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n;
            const float rr = r + jit(rng) * 0.3f;
            p.push_back({float(cx + rr * std::cos(a)), float(cy + rr * std::sin(a))});
        }
        for (int i = 0; i < n; ++i) {
            const TPointF a = p[size_t(i)], b = p[size_t((i + 1) % n)];
            if (kind(rng) == 0)
                segs.push_back(TFlatBezierSeg::CreateLine(a, b));
            else
                segs.push_back(
                    TFlatBezierSeg::CreateCurve(a, {a.X + jit(rng), a.Y + jit(rng)}, {b.X + jit(rng), b.Y + jit(rng)}, b));
        }
    }
    s->AppendContour(segs, true);
    return s;
}

// Signed area (mm^2) and length (mm) of the shapes' contours, flattened finely.
void Measure(const TFlatBezierShapeList& shapes, double& area, double& length)
{
    area = 0;
    length = 0;
    TFlatWelder w;
    w.SetFlatTolerance(0.005f);
    for (const auto& s : shapes) {
        if (s->IsOpen)
            continue;
        TFlatShape* fs = w.AddBzShape(s.get(), false);
        for (const auto& p : fs->BuildPaths(1000)) {
            area += Area(p) / 1e6;
            for (size_t i = 0; i < p.size(); ++i) {
                const TPoint64& a = p[i];
                const TPoint64& b = p[(i + 1) % p.size()];
                length += std::hypot(double(b.X - a.X), double(b.Y - a.Y)) / 1000;
            }
        }
    }
}

double PolygonArea(const TPaths64& paths, size_t& count)
{
    count = paths.size();
    return Area(paths) / 1e6;
}
} // namespace

TEST(FlatWelderRandom, RebuiltShapesCoverTheClippersResult)
{
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        std::mt19937 rng(seed);
        for (int op = 0; op < 4; ++op) {
            TFlatWelder w;
            std::vector<TFlatShape*> fs;
            fs.push_back(w.AddBzShape(RandomShape(rng, false)));
            fs.push_back(w.AddBzShape(RandomShape(rng, op > 0)));
            std::unique_ptr<TFlatBezierShapeList> r;
            TClipType ct = ctUnion;
            if (op == 0) {
                r = w.WeldAll();
            } else {
                const TWeldOp wo = op == 1 ? woIntersect : op == 2 ? woPunchOut : woXOR;
                ct = op == 1 ? ctIntersection : op == 2 ? ctDifference : ctXor;
                r = w.ClipEach(wo);
            }
            // The clipper's own polygons for the same operation on the cached self-welds.
            TClipper64 c;
            if (op == 0) {
                c.AddSubject(fs[0]->CachedPaths);
                c.AddSubject(fs[1]->CachedPaths);
            } else {
                c.AddSubject(fs[0]->CachedPaths);
                c.AddClip(fs[1]->CachedPaths);
            }
            TPaths64 truth;
            c.Execute(ct, frNonZero, truth);
            size_t polys = 0;
            const double want = PolygonArea(truth, polys);
            double got = 0, length = 0;
            if (r)
                Measure(*r, got, length);
            double truthLength = 0;
            for (const auto& p : truth)
                for (size_t i = 0; i < p.size(); ++i)
                    truthLength +=
                        std::hypot(double(p[(i + 1) % p.size()].X - p[i].X), double(p[(i + 1) % p.size()].Y - p[i].Y)) /
                        1000;
            const double tol = 0.2 * std::max(length, truthLength) + 0.25 * double(polys) + 1e-3;
            EXPECT_NEAR(got, want, tol) << "seed " << seed << " op " << op;
            // One rebuilt contour for every result polygon of at least 0.25 mm^2.
            size_t kept = 0, contours = 0;
            for (const auto& p : truth)
                kept += std::fabs(Area(p)) >= 0.25e6;
            if (r)
                for (const auto& shape : *r)
                    for (size_t i = 0; i < shape->Segs().size(); ++i)
                        contours += i == 0 || shape->Segs()[i]->IsFirst;
            EXPECT_EQ(contours, kept) << "seed " << seed << " op " << op;
        }
    }
}

TEST(FlatWelderRandom, SlicedPiecesAddUpToTheShape)
{
    // The pieces of a cut lie side by side: their areas add up to the area of the self-welded shape
    // (tolerance as above, over the outlines of the shape and of the pieces).
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> ang(0, float(M_PI)), off(-3, 3);
        TFlatWelder pre;
        pre.AddBzShape(RandomShape(rng, false));
        auto welded = pre.DoSelfWeld();
        ASSERT_NE(welded, nullptr);
        double whole = 0, wholeLen = 0;
        Measure(*welded, whole, wholeLen);
        const TBounds2D b = welded->empty() ? EmptyBounds2D : welded->front()->GetBounds();
        const float a = ang(rng);
        const TPointF c{(b.Min.X + b.Max.X) / 2 + off(rng), (b.Min.Y + b.Max.Y) / 2 + off(rng)};
        const TPointF d{60 * std::cos(a), 60 * std::sin(a)};
        double pieces = 0, piecesLen = 0;
        for (const auto& s : *welded) {
            TFlatWelder w;
            auto r = w.SliceBzShape(s.get(), PtSub(c, d), PtAdd(c, d));
            if (!r)
                continue;
            double ar = 0, len = 0;
            Measure(*r, ar, len);
            pieces += ar;
            piecesLen += len;
        }
        EXPECT_NEAR(pieces, whole, 0.2 * (wholeLen + piecesLen) + 1e-3) << "seed " << seed;
    }
}
