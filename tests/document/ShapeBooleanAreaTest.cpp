// Seeded area checks of the boolean shape operations on random rectangles and circles: every
// result's area is compared with Clipper's answer for the same flattened outlines.
#include "DocFixtures.h"
#include "curves/GLBezierPath.h"
#include "document/ShapeBooleans.h"
#include "document/ShapeDocEditor.h"
#include "weld/clipper/ClipperFlatBezierUtils.h"

#include <clipper.hpp>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

using namespace ClipperLib;

constexpr double kScale = 1000; // Clipper units per millimetre

// The outline of a curve as polygons: cubics in 32 steps (chord error below 3e-4 of the radius).
Paths Flatten(TBezierCurve* c)
{
    // ring below collects the contour under way; a MoveTo, a Close or the end of the data moves it
    // to out. Contours of one or two points enclose nothing and are dropped there.
    Paths out;
    const auto pd = GetCurvePathData(c, nullptr);
    if (!pd)
        return out;
    Path ring;
    TPointF last{0, 0};
    // Rounds to the Clipper grid for the ring but keeps the unrounded point in last, so the start
    // of the next cubic carries no rounding error.
    auto add = [&](const TPointF& p) {
        ring.push_back({cInt(std::llround(p.X * kScale)), cInt(std::llround(p.Y * kScale))});
        last = p;
    };
    const auto& e = pd->Entries();
    for (size_t i = 0; i < e.size(); ++i) {
        switch (e[i].Kind) {
        case TPathPointKind::MoveTo:
            if (ring.size() > 2)
                out.push_back(ring);
            ring.clear();
            add(e[i].Point);
            break;
        case TPathPointKind::LineTo: add(e[i].Point); break;
        case TPathPointKind::CurveTo: {
            // A cubic takes three entries, two control points and the end point. The start is
            // copied to p0 because add overwrites last at each step below.
            const TPointF p0 = last, p1 = e[i].Point, p2 = e[i + 1].Point, p3 = e[i + 2].Point;
            for (int k = 1; k <= 32; ++k) {
                const float t = k / 32.0f, s = 1 - t;
                // The cubic in its Bernstein form. At k = 32, t is 1 and s is 0, so the last point
                // added is p3 itself and the next segment joins without a gap.
                add({s * s * s * p0.X + 3 * s * s * t * p1.X + 3 * s * t * t * p2.X + t * t * t * p3.X,
                     s * s * s * p0.Y + 3 * s * s * t * p1.Y + 3 * s * t * t * p2.Y + t * t * t * p3.Y});
            }
            i += 2;
            break;
        }
        case TPathPointKind::Close:
            if (ring.size() > 2)
                out.push_back(ring);
            ring.clear();
            break;
        }
    }
    if (ring.size() > 2)
        out.push_back(ring);
    return out;
}

// The filled area of polygons under a fill rule, in mm².
double AreaOf(const Paths& p, PolyFillType fill)
{
    // SimplifyPolygons resolves overlaps under the fill rule and returns outer rings with positive
    // and holes with negative area, so the signed sum leaves holes out: a 10 by 10 mm square
    // around a 4 by 4 mm hole gives 100 - 16 = 84.
    Paths s;
    SimplifyPolygons(p, s, fill);
    double a = 0;
    for (const Path& r : s)
        a += Area(r);
    return a / (kScale * kScale);
}

Paths Outline(TShape* s) { return Flatten(s->GetBzrGeo()); }

PolyFillType FillOf(TShape* s) { return s->GetBzrGeo()->IsWindingFill() ? pftNonZero : pftEvenOdd; }

double AreaOf(TShape* s) { return AreaOf(Outline(s), FillOf(s)); }

// Shapes are measured one by one, so an overlap between two shapes of the list counts twice; an
// empty list gives 0.
double AreaOf(const TRefList& l)
{
    double a = 0;
    for (int32_t i = 0; i < l.Count(); ++i)
        a += AreaOf(ShapeAt(l, i));
    return a;
}

// The reference answer in mm². Both inputs are read as non-zero, so an outline with an even-odd
// fill has to go through SimplifyPolygons first. Holes in the result have negative area and come
// off the sum.
double Combine(ClipperLib::ClipType op, const Paths& a, const Paths& b)
{
    Clipper c;
    c.AddPaths(a, ptSubject, true);
    c.AddPaths(b, ptClip, true);
    Paths r;
    c.Execute(op, r, pftNonZero, pftNonZero);
    double s = 0;
    for (const Path& p : r)
        s += Area(p);
    return s / (kScale * kScale);
}

// Four cubics, a quarter turn apiece, starting and ending at (cx + r, cy). k is the handle length
// as a fraction of the radius: for r = 10 a control point lies 5.52 mm from its end of the arc.
TBezierCurvePtr CircleCurve(float cx, float cy, float r)
{
    constexpr float k = 0.5522848f;
    auto c = TBezierNodeCurve::New();
    c->BeginUpdate();
    c->MoveTo({cx + r, cy});
    c->BezierTo({cx + r, cy + k * r}, {cx + k * r, cy + r}, {cx, cy + r});
    c->BezierTo({cx - k * r, cy + r}, {cx - r, cy + k * r}, {cx - r, cy});
    c->BezierTo({cx - r, cy - k * r}, {cx - k * r, cy - r}, {cx, cy - r});
    c->BezierTo({cx + k * r, cy - r}, {cx + r, cy - k * r}, {cx + r, cy});
    c->CloseCurrent(true);
    c->EndUpdate();
    c->SetIsSolid(true);
    c->SetIsForceClose(true);
    return TBezierCurvePtr(c.release());
}

// A rectangle or a circle within 0..60 mm, at least 2 mm across; its perimeter in *perim.
TBezierCurvePtr RandomOutline(std::mt19937& rng, double* perim)
{
    // A draw advances rng, so adding, dropping or reordering draws here changes the shapes of
    // later rounds for the same seed.
    auto u = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    if (rng() % 2) {
        const float x = u(0, 40), y = u(0, 40), w = u(2, 20), h = u(2, 20);
        *perim = 2.0 * (w + h);
        return MakeRectCurve(x, y, x + w, y + h);
    }
    const float r = u(1, 10);
    *perim = 2 * M_PI * r;
    return CircleCurve(u(10, 50), u(10, 50), r);
}

// The welder flattens within 0.1 mm and refits curves to that tolerance, so an area may move by up
// to 0.1 mm along every outline it passes through; 0.1 mm times the perimeters of both inputs.
double Tol(double perimA, double perimB) { return 0.1 * (perimA + perimB) + 0.01; }

} // namespace

TEST(ShapeBooleanArea, ClipResultsAddUpToTheSourceArea)
{
    std::mt19937 rng(4242);
    for (int round = 0; round < 150; ++round) {
        double pa = 0, pc = 0;
        auto src = MakeRef<TBezierShape>(RandomOutline(rng, &pa));
        src->SetCol(0xFF336699);
        TBezierCurvePtr clip = RandomOutline(rng, &pc);
        const Paths A = Outline(src.Get()), C = Flatten(clip.get());
        const double aSrc = AreaOf(A, pftNonZero), aClip = AreaOf(C, pftNonZero);
        const double aInt = Combine(ClipperLib::ctIntersection, A, C);
        const double tol = Tol(pa, pc);
        SCOPED_TRACE("round " + std::to_string(round));

        // Runs one operation into a list of its own and checks that the source's colour reached
        // the results, whether new shapes or the source passed through. The return value is
        // ignored; the areas below tell whether the result is right.
        auto run = [&](TWeldOp op) {
            auto dst = MakeRef<TRefList>();
            TShapeBooleans::ClipShape(clip.get(), op, src.Get(), dst.Get());
            for (int32_t i = 0; i < dst->Count(); ++i)
                EXPECT_EQ(ShapeAt(*dst, i)->Col(), 0xFF336699u);
            return dst;
        };
        const auto inter = run(woIntersect), punch = run(woPunchOut), x = run(woXOR), slice = run(woSlice);
        const double ai = AreaOf(*inter), ap = AreaOf(*punch), ax = AreaOf(*x), as = AreaOf(*slice);
        EXPECT_NEAR(ai, aInt, tol);
        EXPECT_LE(ai, std::min(aSrc, aClip) + tol);
        EXPECT_NEAR(ap, aSrc - aInt, tol);
        // Inside and outside parts must make up the source: with a source of 100 mm² and 40 mm² of
        // it inside the clip, 40 + 60 = 100. The tolerance doubles because both results bring
        // their own error.
        EXPECT_NEAR(ai + ap, aSrc, 2 * tol);
        // A shape apart from the clip passes through; one that touches it gives both outside parts.
        const bool passed = x->Count() == 1 && ShapeAt(*x, 0) == src.Get();
        // The exclusive or holds both outside parts: areas of 100 and 200 sharing 50 give 100 +
        // 200 - 2 * 50 = 200. A source passed through as it stands counts with its own area alone.
        EXPECT_NEAR(ax, passed ? aSrc : aSrc + aClip - 2 * aInt, 2 * tol);
        EXPECT_NEAR(as, aSrc, 2 * tol);
        if (HasFailure())
            return;
    }
}

TEST(ShapeBooleanArea, WeldingAllGivesTheUnionArea)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 100; ++round) {
        auto flat = MakeRef<TRefList>();
        Paths all;
        double sum = 0, perim = 0, biggest = 0;
        const int n = 2 + int(rng() % 3);
        for (int i = 0; i < n; ++i) {
            double p = 0;
            auto s = MakeRef<TBezierShape>(RandomOutline(rng, &p));
            perim += p;
            const double a = AreaOf(s.Get());
            sum += a;
            biggest = std::max(biggest, a);
            const Paths o = Outline(s.Get());
            // The rings of the round's shapes go into one set, whose non-zero area is the union's.
            // That needs outlines that run the same way round; opposite turns would cancel to a
            // winding of 0 where they overlap.
            all.insert(all.end(), o.begin(), o.end());
            flat->Add(s.Detach());
        }
        const double expected = AreaOf(all, pftNonZero);
        const TRefPtr<TRefList> welded = TShapeBooleans::Weld(flat.Get());
        ASSERT_TRUE(welded);
        const double got = AreaOf(*welded);
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_NEAR(got, expected, Tol(perim, 0));
        // A union lies between its largest member, when that covers the others, and the sum of the
        // areas, when nothing overlaps.
        EXPECT_LE(got, sum + Tol(perim, 0));
        EXPECT_GE(got, biggest - Tol(perim, 0));
        if (HasFailure())
            return;
    }
}

TEST(ShapeBooleanArea, KnifePiecesAddUpToTheShapeAndLieOnOneSideOfTheLine)
{
    std::mt19937 rng(31);
    auto u = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (int round = 0; round < 150; ++round) {
        double p = 0;
        auto src = MakeRef<TBezierShape>(RandomOutline(rng, &p));
        const TBounds2D b = src->JobBounds();
        // A line through a random point of the bounds, long enough to cross the whole shape.
        const TPointF c{u(b.Min.X, b.Max.X), u(b.Min.Y, b.Max.Y)};
        const float a = u(0, 3.14159f);
        // d is 100 mm long, so the cut reaches 100 mm to both sides of c, while a source is at
        // most about 28 mm across (the diagonal of 20 by 20).
        const TPointF d{100 * std::cos(a), 100 * std::sin(a)};
        const TPointF p1{c.X - d.X, c.Y - d.Y}, p2{c.X + d.X, c.Y + d.Y};
        auto dst = MakeRef<TRefList>();
        SCOPED_TRACE("round " + std::to_string(round));
        // A line through a corner of a circle's bounds can miss the circle. A source that stays
        // whole satisfies the checks below as well.
        ASSERT_TRUE(TShapeBooleans::Slice(p1, p2, src.Get(), dst.Get()));
        // The cut runs along the line, so only the source's outline moves by the welder's 0.1 mm.
        EXPECT_NEAR(AreaOf(*dst), AreaOf(src.Get()), Tol(p, 0));
        // No piece reaches across the line by more than the welder's 0.1 mm.
        for (int32_t i = 0; i < dst->Count(); ++i) {
            double lo = 1e9, hi = -1e9;
            for (const Path& r : Outline(ShapeAt(*dst, i)))
                for (const IntPoint& q : r) {
                    // The cross product with d, divided by its length of 100, is the signed
                    // distance from the line in mm. For a line along y through c = (0, 0), d is
                    // (0, 100) and a point at x = 3 gives 300 / 100 = 3.
                    const double side = ((q.X / kScale - c.X) * d.Y - (q.Y / kScale - c.Y) * d.X) / 100;
                    lo = std::min(lo, side);
                    hi = std::max(hi, side);
                }
            EXPECT_TRUE(lo > -0.1 || hi < 0.1) << "piece " << i << " spans " << lo << " .. " << hi;
        }
        if (HasFailure())
            return;
    }
}

namespace {

// Two overlapping rectangles in one closed curve, both running the same way, under either fill
// rule: under even-odd their overlap is a hole, under non-zero it is filled.
TBezierCurvePtr CompoundCurve(std::mt19937& rng, bool winding, double* perim)
{
    auto u = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto c = TBezierNodeCurve::New();
    c->BeginUpdate();
    *perim = 0;
    // Corners and sides are drawn separately for the two rectangles, so they can also lie apart;
    // both fill rules then give the same area.
    for (int k = 0; k < 2; ++k) {
        const float x = u(0, 30), y = u(0, 30), w = u(5, 25), h = u(5, 25);
        c->MoveTo({x, y});
        c->Lineto({x + w, y});
        c->Lineto({x + w, y + h});
        c->Lineto({x, y + h});
        c->CloseCurrent(true);
        *perim += 2.0 * (w + h);
    }
    c->EndUpdate();
    c->SetIsSolid(true);
    // Two 10 by 10 squares sharing 5 by 5 cover 175 mm² under non-zero and 150 mm² under even-odd,
    // where the overlap is left out.
    c->SetIsWindingFill(winding);
    return TBezierCurvePtr(c.release());
}

} // namespace

TEST(ShapeBooleanArea, ClipsFollowTheSourcesFillRule)
{
    std::mt19937 rng(777);
    for (int round = 0; round < 150; ++round) {
        const bool winding = round % 2 == 0;
        double pa = 0, pc = 0;
        auto src = MakeRef<TBezierShape>(CompoundCurve(rng, winding, &pa));
        TBezierCurvePtr clip = RandomOutline(rng, &pc);
        const PolyFillType fill = winding ? pftNonZero : pftEvenOdd;
        Paths A;
        // Resolves the source under its own rule into rings where a hole turns the other way, so
        // the non-zero reading in AreaOf and Combine below gives the right area for both rules.
        SimplifyPolygons(Outline(src.Get()), A, fill);
        const Paths C = Flatten(clip.get());
        const double aSrc = AreaOf(A, pftNonZero), aInt = Combine(ClipperLib::ctIntersection, A, C);
        SCOPED_TRACE("round " + std::to_string(round) + (winding ? " non-zero" : " even-odd"));
        auto run = [&](TWeldOp op) {
            auto dst = MakeRef<TRefList>();
            TShapeBooleans::ClipShape(clip.get(), op, src.Get(), dst.Get());
            return dst;
        };
        const auto inter = run(woIntersect), punch = run(woPunchOut);
        const double tol = Tol(pa, pc);
        EXPECT_NEAR(AreaOf(*inter), aInt, tol);
        EXPECT_NEAR(AreaOf(*punch), aSrc - aInt, tol);
        if (HasFailure())
            return;
    }
}

TEST(ShapeBooleanArea, SelfWeldKeepsTheAreaUnderTheShapesFillRule)
{
    std::mt19937 rng(778);
    for (int round = 0; round < 100; ++round) {
        const bool winding = round % 2 == 0;
        double p = 0;
        auto flat = MakeRef<TRefList>();
        auto src = MakeRef<TBezierShape>(CompoundCurve(rng, winding, &p));
        // Read while src still holds the shape, since Detach on the next line empties it. AreaOf
        // takes the shape's own fill rule, and the results are later measured by theirs.
        const double want = AreaOf(src.Get());
        flat->Add(src.Detach());
        const TRefPtr<TRefList> out = TShapeBooleans::WeldEachWithItself(flat.Get());
        ASSERT_TRUE(out);
        SCOPED_TRACE("round " + std::to_string(round) + (winding ? " non-zero" : " even-odd"));
        EXPECT_NEAR(AreaOf(*out), want, Tol(p, 0));
        if (HasFailure())
            return;
    }
}

namespace {

// The length of a curve's open paths, cubics in 32 steps, in mm.
double LengthOf(TBezierCurve* c)
{
    const auto pd = GetCurvePathData(c, nullptr);
    double len = 0;
    TPointF last{0, 0};
    // Without path data the loop runs over an empty vector and the length is 0; binding to a const
    // reference keeps the temporary alive.
    const auto& e = pd ? pd->Entries() : std::vector<TPathPoint>{};
    for (size_t i = 0; i < e.size(); ++i) {
        if (e[i].Kind == TPathPointKind::CurveTo) {
            const TPointF p0 = last, p1 = e[i].Point, p2 = e[i + 1].Point, p3 = e[i + 2].Point;
            for (int k = 1; k <= 32; ++k) {
                const float t = k / 32.0f, s = 1 - t;
                const TPointF q{s * s * s * p0.X + 3 * s * s * t * p1.X + 3 * s * t * t * p2.X + t * t * t * p3.X,
                                s * s * s * p0.Y + 3 * s * s * t * p1.Y + 3 * s * t * t * p2.Y + t * t * t * p3.Y};
                len += std::hypot(q.X - last.X, q.Y - last.Y);
                last = q;
            }
            i += 2;
        } else {
            // A MoveTo just sets the start of the next path and a Close adds no length, so a
            // closing edge isn't measured.
            if (e[i].Kind == TPathPointKind::LineTo)
                len += std::hypot(e[i].Point.X - last.X, e[i].Point.Y - last.Y);
            last = e[i].Point;
        }
    }
    return len;
}

double LengthOf(const TRefList& l)
{
    double len = 0;
    for (int32_t i = 0; i < l.Count(); ++i)
        len += LengthOf(ShapeAt(l, i)->GetBzrGeo());
    return len;
}

} // namespace

TEST(ShapeBooleanArea, OpenPathsSplitByAClipKeepTheirLength)
{
    std::mt19937 rng(779);
    auto u = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    int cut = 0;
    for (int round = 0; round < 150; ++round) {
        TBezierCurvePtr line = NewBezierCurve();
        line->BeginUpdate();
        line->MoveTo({u(0, 60), u(0, 60)});
        // The bound is drawn afresh before each pass: the first segment is certain, the chance of
        // another falls from 3 in 4 to 1 in 4, and a fifth cannot come.
        for (int i = 0; i < 1 + int(rng() % 4); ++i)
            line->Lineto({u(0, 60), u(0, 60)});
        line->EndUpdate();
        auto src = MakeRef<TBezierShape>(std::move(line));
        double pc = 0;
        TBezierCurvePtr clip = RandomOutline(rng, &pc);
        const double len = LengthOf(src->GetBzrGeo());
        auto inter = MakeRef<TRefList>(), punch = MakeRef<TRefList>();
        TShapeBooleans::ClipShape(clip.get(), woIntersect, src.Get(), inter.Get());
        TShapeBooleans::ClipShape(clip.get(), woPunchOut, src.Get(), punch.Get());
        SCOPED_TRACE("round " + std::to_string(round));
        // Each cut point may move by the welder's 0.1 mm; a path crosses the clip a few times.
        EXPECT_NEAR(LengthOf(*inter) + LengthOf(*punch), len, 0.1 * 2 * 8 + 0.01);
        // Counts the rounds where both parts exist, so where the clip really split the path. The
        // length check alone would also hold if the paths lay wholly inside or outside.
        cut += inter->Count() > 0 && punch->Count() > 0 ? 1 : 0;
        if (HasFailure())
            return;
    }
    EXPECT_GT(cut, 30); // enough paths actually cross their clip
}
