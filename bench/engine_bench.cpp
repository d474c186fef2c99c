// Side-by-side timings of the weld, offset and cutting-order engines against Clipper 6.4.2 direct,
// on the same seeded inputs: regular 64-gons (radius 20-200, integer centres in a 10,000 x 10,000
// field), circles of true conic quarters (also with radii shrinking as their number grows, so the
// crossings per circle stay the same), the star polygons {5000/7} and {20000/7} (their union beside Clipper's
// even-odd union, the region the geometry welder gives a self-crossing shape) and cut jobs of nested
// rectangles and ellipses. Prints each engine's time as a ratio to Clipper and the growth exponent
// between sizes, and the edge crossings of the union inputs with their growth. Each engine's union
// is its union entry (the geometry welder's SimpleWeldGeos, the rational engine's UnionWeld), which
// leave out rings lying inside another ring before the weld.
// Flags: --max-polys=N (default 10000), --sizes=a,b,... (the union and offset sizes instead of 1k, 10k up to
// --max-polys), --max-union=N (the unions of 64-gons and circles alone past --max-polys, e.g. 100000),
// --simple-pass-by-pairs (Clipper's own strictly-simple pass for the contour manager, the reference),
// --max-cut=N (default 100000), --max-cut-sweep=N (cut jobs
// of ordering method 1, default 100000), --runs=K (runs of each case, default 3; the summary keeps
// the least), plus Google Benchmark's own (--benchmark_filter=...). --fingerprint=N prints a hash of
// each union's rings for N shapes instead (order and start points left out), to check that a change
// of an engine keeps its results (the rational engine's full weld with every winding count, and
// both union entries checked against the weld of every ring; the stars' unions and both engines'
// offsets of them); --cut-fingerprint=N a hash of the cut job's command text for N contours and
// every ordering method; --cm-fingerprint=N a hash of the contour manager's union of N circles and
// offset of N 64-gons, node for node; --cut-once=N makes the floor and each method's command text
// once, for counting instructions (--cut-method=M before it: method M alone, -1 the floor alone),
// printing each one's wall and processor time (all threads) and page faults; --cut-wall=N runs
// the floor and the methods of N contours in turn --runs=K times (given before it) and prints
// each one's least and median wall time and least processor time beside the floor's;
// --cut-phases=N the processor time of each step (flatten, order, join and dashes, encode) on one
// thread for methods 0, 1 and 3.
// --star-sizes=a,b,... sets the
// points of the star polygons {n/7} (default 5000,20000), --star-steps=a,b,... the k of the unions of
// {n/k} (default 7); --star-once=N runs the geometry welder's star union and offset once each, for
// counting instructions; --star-union-once=N the union of {N/k} by Clipper and the geometry welder
// (then both regions' areas);
// --star-fingerprint a hash of the geometry welder's union of {n/3}, {n/5} and {n/7} for each n of
// --star-sizes. The dense offsets (200 and 100 units, round, of
// the 64-gons and of the circles, which then overlap heavily) run at --dense-sizes=a,b,... (default
// 1000,10000), the contour manager on the offset dialog's road; --dense-once=N runs each engine's
// offset of N 64-gons by 200 once (--dense-engine=E and --dense-offset=D before it: one engine, another
// distance), for profiling. Every case
// also counts the instructions it retires (perf_event_open, where the machine allows it).
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "cutting/JobThreads.h"
#include "cutting/KestoCutMaker.h"
#include "cutting/order/SiteList.h"
#include "cutting/RawGeoPathBuilder.h"
#include "cutting/SimpleContour.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "weld/clipper/ClipperSimplePass.h"
#include "weld/job/GeoContourManager.h"
#include "weld/job/GeoWelder.h"
#include "weld/job/clipper_curve_utils.h"
#include "weld/qrseg/QRSegUtils.h"
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <clipper.hpp>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <time.h>
#include "InstructionCounter.h"
#include "OffsetDistance.h"

namespace {

using Ring = std::vector<TPointF>;
constexpr double kOffset = 5;        // field units, outward, round joins
constexpr double kArcTol = 0.01;     // field units, for every engine
constexpr float kQRScale = 1024;     // field units to the rational-quadratic engine's 2^24 grid
constexpr double kDenseOffset = 200; // the dense offsets: outward, round joins, shapes overlapping heavily
// The dense offsets' grid and arc tolerance: Clipper's and the contour manager's integer steps per
// field unit and every engine's arc tolerance (--offset-scale=S and --offset-arc-tol=A change them).
double gOffsetScale = 1024;
double gOffsetArcTol = kArcTol;

// --- Inputs -------------------------------------------------------------------------------------

// Vertices on the integer grid. With spread set, radii shrink by sqrt(1000 / n) and vertices sit on a
// 1/64 grid (so small polygons keep their shape): the crossings per polygon stay as at 1,000.
std::vector<Ring> Polygons(int n, bool spread = false, uint32_t seed = 20261212)
{
    const double shrink = spread ? std::sqrt(1000.0 / n) : 1, g = spread ? 64 : 1;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pos(200, 9800);
    std::uniform_real_distribution<double> rad(20, 200);
    std::vector<Ring> r;
    for (int k = 0; k < n; ++k) {
        const double cx = pos(rng), cy = pos(rng), R = rad(rng) * shrink;
        Ring p;
        for (int i = 0; i < 64; ++i) {
            const double a = 2 * M_PI * i / 64;
            p.emplace_back(float(std::lround((cx + R * std::cos(a)) * g) / g),
                           float(std::lround((cy + R * std::sin(a)) * g) / g));
        }
        r.push_back(std::move(p));
    }
    return r;
}

struct Circle {
    double x, y, r;
};

std::vector<Circle> Circles(int n, uint32_t seed = 4242)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pos(200, 9800);
    std::uniform_int_distribution<int> rad(20, 200);
    std::vector<Circle> c;
    for (int k = 0; k < n; ++k)
        c.push_back({double(pos(rng)), double(pos(rng)), double(rad(rng))});
    return c;
}

// The same circles with radii shrunk by sqrt(1000 / n): the covered share of the field, and so the
// crossings per circle, stay as at 1,000 circles. Growth on this input is the engine's own; on the
// fixed-radius input the crossings grow about n^2.
std::vector<Circle> SpreadCircles(int n)
{
    auto c = Circles(n);
    const double k = std::sqrt(1000.0 / n);
    for (Circle& e : c)
        e.r *= k;
    return c;
}

// The star polygon {n/k} (k = 7 unless said): n points on a circle whose radius grows with n (4,800 at
// 5,000 points), so the points keep their spacing on the integer grid and every edge crosses the same
// number of others (2k - 2) at any size.
Ring Star(int n = 5000, int step = 7)
{
    const double r = 4800.0 * n / 5000, c = r + 200;
    Ring p;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * double((int64_t(step) * k) % n) / n;
        p.emplace_back(float(std::lround(c + r * std::cos(a))), float(std::lround(c + r * std::sin(a))));
    }
    return p;
}

// --- Clipper 6.4.2 direct -----------------------------------------------------------------------

ClipperLib::Paths ToClipper(const std::vector<Ring>& rings, double scale)
{
    ClipperLib::Paths ps;
    for (const Ring& r : rings) {
        ClipperLib::Path p;
        for (const TPointF& q : r)
            p.emplace_back(ClipperLib::cInt(std::llround(q.X * scale)), ClipperLib::cInt(std::llround(q.Y * scale)));
        ps.push_back(std::move(p));
    }
    return ps;
}

double ClipperUnion(const std::vector<Ring>& rings)
{
    ClipperLib::Clipper c;
    c.AddPaths(ToClipper(rings, 1024), ClipperLib::ptSubject, true);
    ClipperLib::Paths sol;
    c.Execute(ClipperLib::ctUnion, sol, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return sol.size();
}

// The even-odd union: the region the geometry welder's union gives a self-crossing shape (it cleans
// each shape by its alternate weld first).
double ClipperEvenOddUnion(const std::vector<Ring>& rings)
{
    ClipperLib::Clipper c;
    c.AddPaths(ToClipper(rings, 1024), ClipperLib::ptSubject, true);
    ClipperLib::Paths sol;
    c.Execute(ClipperLib::ctUnion, sol, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    return sol.size();
}

[[gnu::noinline]] double ClipperOffset(const std::vector<Ring>& rings, double dist = kOffset)
{
    ClipperLib::ClipperOffset co;
    co.ArcTolerance = gOffsetArcTol * gOffsetScale;
    co.AddPaths(ToClipper(rings, gOffsetScale), ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::Paths sol;
    co.Execute(sol, dist * gOffsetScale);
    double a = 0;
    for (const auto& p : sol)
        a += ClipperLib::Area(p);
    return a / (gOffsetScale * gOffsetScale);
}

std::vector<Ring> CircleRings(const std::vector<Circle>& cs)
{
    std::vector<Ring> r;
    for (const Circle& c : cs) {
        // Vertices within kArcTol of the true circle.
        const int n = std::max(16, int(std::ceil(M_PI / std::acos(1 - kArcTol / c.r))));
        Ring p;
        for (int i = 0; i < n; ++i)
            p.emplace_back(float(c.x + c.r * std::cos(2 * M_PI * i / n)),
                           float(c.y + c.r * std::sin(2 * M_PI * i / n)));
        r.push_back(std::move(p));
    }
    return r;
}

// --- Geometry welder (plain quadratics) ---------------------------------------------------------

TRefPtr<TCompoundGeo> GeosOfRings(const std::vector<Ring>& rings)
{
    auto geos = MakeRef<TCompoundGeo>();
    for (const Ring& r : rings) {
        auto g = std::make_unique<TGeoCurve>(nullptr);
        g->BeginUpdate(1e-4f);
        for (const TPointF& q : r)
            g->RawLineto(q);
        g->CloseCurrentContour(true);
        g->EndUpdate();
        geos->AddCurve(std::move(g));
    }
    return geos;
}

// The rings as the contours of one shape.
TRefPtr<TCompoundGeo> OneGeoOfRings(const std::vector<Ring>& rings)
{
    auto geos = MakeRef<TCompoundGeo>();
    auto g = std::make_unique<TGeoCurve>(nullptr);
    g->BeginUpdate(1e-4f);
    for (const Ring& r : rings) {
        for (const TPointF& q : r)
            g->RawLineto(q);
        g->CloseCurrentContour(true);
    }
    g->EndUpdate();
    geos->AddCurve(std::move(g));
    return geos;
}

TRefPtr<TCompoundGeo> GeosOfCircles(const std::vector<Circle>& cs)
{
    auto geos = MakeRef<TCompoundGeo>();
    const float w = float(M_SQRT1_2);
    for (const Circle& c : cs) {
        auto g = std::make_unique<TGeoCurve>(nullptr);
        g->BeginUpdate(1e-4f);
        const float x = float(c.x), y = float(c.y), r = float(c.r);
        const TPointF p[4] = {{x + r, y}, {x, y + r}, {x - r, y}, {x, y - r}};
        const TPointF q[4] = {{x + r, y + r}, {x - r, y + r}, {x - r, y - r}, {x + r, y - r}};
        for (int i = 0; i < 4; ++i)
            g->RawCurveto(p[i], q[i], p[(i + 1) % 4], w);
        g->CloseCurrentContour(true);
        g->EndUpdate();
        geos->AddCurve(std::move(g));
    }
    return geos;
}

double GeoUnion(TCompoundGeo* geos)
{
    TGeoWelder w;
    auto r = w.SimpleWeldGeos(geos, 0);
    return r ? r->ContourCount() : 0;
}

// The areas of the star's even-odd union by Clipper and the geometry welder, Clipper's perimeter
// and the welder's snap distance (the frame spans five times the star's width: 128 units of 2^24),
// outside the functions whose instructions the star union counts.
void StarUnionAreas(const std::vector<Ring>& rings, TCompoundGeo* geos)
{
    ClipperLib::Clipper c;
    c.AddPaths(ToClipper(rings, 1024), ClipperLib::ptSubject, true);
    ClipperLib::Paths sol;
    c.Execute(ClipperLib::ctUnion, sol, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    double clipperArea = 0, perimeter = 0, geoArea = 0;
    for (const auto& p : sol) {
        clipperArea += ClipperLib::Area(p) / (1024.0 * 1024.0);
        for (size_t j = 0; j < p.size(); ++j) {
            const auto& a = p[j];
            const auto& b = p[(j + 1) % p.size()];
            perimeter += std::hypot(double(b.X - a.X), double(b.Y - a.Y)) / 1024.0;
        }
    }
    TGeoWelder w;
    const auto r = w.SimpleWeldGeos(geos, 0);
    for (int32_t k = 0; r && k < r->ContourCount(); ++k)
        geoArea += r->GetContour(k)->JobArea();
    const TBounds2D b = geos->Bounds();
    const double snap = 128.0 * 5.0 * std::max(b.Max.X - b.Min.X, b.Max.Y - b.Min.Y) / 16777216.0;
    std::printf("areas: clipper %.3f, geowelder %.3f, difference %.3f; snap band %.3f (perimeter %.1f x snap %.5f)\n",
                clipperArea, geoArea, geoArea - clipperArea, perimeter * snap, perimeter, snap);
}

double GeoOffset(TCompoundGeo* geos, double dist = kOffset)
{
    TGeoWelder w;
    auto r = w.OffsetGeos(geos, float(dist), float(kArcTol), curveclass::osRound);
    return r ? r->JobAreaTotal() : 0;
}

// --- Contour manager (flattened, through Clipper 6.4 with strictly simple results) -----------------
// The weld of the offset dialog, group outlines and the trace wizard, with the flattening
// tolerance and the integer grid of the other engines.

void SetUpContourManager(TGeoContourManager& m)
{
    m.SetIntScale(gOffsetScale);
    m.SetFlatTolMM(float(gOffsetArcTol));
}

double ContourManUnion(TCompoundGeo* geos)
{
    TGeoContourManager m;
    SetUpContourManager(m);
    auto r = m.WeldGeos(geos, true);
    return r ? r->ContourCount() : 0;
}

// Each shape offset and cleaned on its own, then all welded, as the offset dialog does.
double ContourManOffset(TCompoundGeo* geos, double dist = kOffset)
{
    TGeoContourManager m;
    SetUpContourManager(m);
    auto each = MakeRef<TCompoundGeo>();
    for (const auto& g : geos->List())
        if (auto r = m.Geo_OffsetWeld(g.get(), float(dist), true))
            each->AddCurve(std::move(r));
    auto r = m.WeldGeos(each.Get(), true);
    return r ? r->JobAreaTotal() : 0;
}

// The offset dialog's road: each shape cleaned by its own weld (non-zero), all shapes welded into one
// curve, that curve's contours offset (each cleaned by a Clipper union) and united, then welded.
std::unique_ptr<TGeoCurve> DialogOffsetCurve(TCompoundGeo* geos, double dist)
{
    TGeoContourManager m;
    SetUpContourManager(m);
    auto base = MakeRef<TCompoundGeo>();
    for (const auto& g : geos->List())
        if (auto w = m.Geo_SelfWeldQuick(g.get(), ClipperLib::pftNonZero, false))
            base->AddCurve(std::move(w));
    auto welded = m.WeldGeos(base.Get(), true);
    if (!welded)
        return nullptr;
    auto off = MakeRef<TCompoundGeo>();
    if (auto r = m.Geo_OffsetWeld(welded.get(), float(dist), true))
        off->AddCurve(std::move(r));
    return m.WeldGeos(off.Get(), true);
}

[[gnu::noinline]] double DialogOffset(TCompoundGeo* geos, double dist)
{
    const auto r = DialogOffsetCurve(geos, dist);
    return r ? r->JobAreaTotal() : 0;
}

// --- Rational-quadratic engine ------------------------------------------------------------------

void AddRings(qrseg::TSegList& L, const std::vector<Ring>& rings)
{
    for (const Ring& r : rings) {
        for (size_t i = 0; i < r.size(); ++i) {
            const TPointF a(r[i].X * kQRScale, r[i].Y * kQRScale);
            const TPointF b(r[(i + 1) % r.size()].X * kQRScale, r[(i + 1) % r.size()].Y * kQRScale);
            L.AddLine(a, b, 1);
        }
        L.CloseCurrentContour();
    }
    L.RebuildContourlist();
}

void AddCircles(qrseg::TSegList& L, const std::vector<Circle>& cs)
{
    const float w = float(M_SQRT1_2);
    for (const Circle& c : cs) {
        const float x = float(c.x) * kQRScale, y = float(c.y) * kQRScale, r = float(c.r) * kQRScale;
        const TPointF p[4] = {{x + r, y}, {x, y + r}, {x - r, y}, {x, y - r}};
        const TPointF q[4] = {{x + r, y + r}, {x - r, y + r}, {x - r, y - r}, {x + r, y - r}};
        for (int i = 0; i < 4; ++i)
            L.AddQSpline(p[i], q[i], p[(i + 1) % 4], w, 1);
        L.CloseCurrentContour();
    }
    L.RebuildContourlist();
}

double UnionArea(qrseg::TSegList& R)
{
    double a = 0;
    for (auto& c : R.ContourList())
        if (c->GetFinalWindingCount() == 0)
            a += c->GetTotalArea();
    return a / (double(kQRScale) * kQRScale);
}

double QRUnion(qrseg::TSegList& L)
{
    qrseg::TSegWelder w;
    auto r = w.UnionWeld(&L);
    return r ? UnionArea(*r) : 0;
}

// The self-weld of the list's first ring: the area its rings of final winding count 0 enclose.
double QRSelfWeld(qrseg::TSegList& L)
{
    qrseg::TSegWelder w;
    auto r = w.SelfWeldContour(L.ContourList().front().get());
    return r ? UnionArea(*r) : 0;
}

// Each ring offset on its own, the offsets gathered in acc; their union is the result.
void QROffsetList(qrseg::TSegList& src, qrseg::TSegList& acc, double dist)
{
    qrseg::TSegWelder w;
    w.SetOffsetStyle(qrseg::osRound);
    for (auto& c : src.ContourList()) {
        auto r = w.OffsetContour(c.get(), float(dist * kQRScale), float(gOffsetArcTol * kQRScale), true);
        if (!r)
            continue;
        for (auto& rc : r->ContourList()) {
            acc.AddContourCopy(rc.get());
            acc.CloseCurrentContour();
        }
    }
    acc.RebuildContourlist();
}

void QROffsetEach(const std::vector<Ring>& rings, qrseg::TSegList& acc, double dist = kOffset)
{
    qrseg::TSegList src;
    AddRings(src, rings);
    QROffsetList(src, acc, dist);
}

double QROffsetUnion(qrseg::TSegList& acc)
{
    if (acc.ContourList().size() == 1)
        return UnionArea(acc);
    return QRUnion(acc);
}

[[gnu::noinline]] double QROffset(const std::vector<Ring>& rings, double dist = kOffset)
{
    qrseg::TSegList acc;
    QROffsetEach(rings, acc, dist);
    return QROffsetUnion(acc);
}

// The rational engine's grid starts at 0: an offset reaching past the field's edge is moved in by
// twice its distance first (the area stays).
std::vector<Ring> MovedIn(std::vector<Ring> rings, double dist)
{
    for (Ring& r : rings)
        for (TPointF& q : r)
            q = TPointF(q.X + float(2 * dist), q.Y + float(2 * dist));
    return rings;
}

double QROffsetCircles(std::vector<Circle> cs, double dist)
{
    for (Circle& c : cs)
        c.x += 2 * dist, c.y += 2 * dist;
    qrseg::TSegList src, acc;
    AddCircles(src, cs);
    QROffsetList(src, acc, dist);
    return QROffsetUnion(acc);
}

// --- Distance from the exact offset ------------------------------------------------------------
// Each engine's outline of the dense offset, sampled at eight points a piece, against the exact
// offset of the same polygons (OffsetDistance.h), at the grid and arc tolerance of the run.

using offset_distance::TDeviation;
using offset_distance::TExactOffset;
using offset_distance::TPt;

std::vector<offset_distance::TRingPts> RingPts(const std::vector<Ring>& rings)
{
    std::vector<offset_distance::TRingPts> r;
    for (const Ring& q : rings) {
        offset_distance::TRingPts p;
        for (const TPointF& v : q)
            p.push_back({double(v.X), double(v.Y)});
        r.push_back(std::move(p));
    }
    return r;
}

constexpr int kSamplesPerPiece = 8;

TDeviation ClipperOffsetDeviation(const std::vector<Ring>& rings, double dist, const TExactOffset& exact)
{
    ClipperLib::ClipperOffset co;
    co.ArcTolerance = gOffsetArcTol * gOffsetScale;
    co.AddPaths(ToClipper(rings, gOffsetScale), ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::Paths sol;
    co.Execute(sol, dist * gOffsetScale);
    TDeviation total;
    for (const auto& p : sol) {
        TDeviation d;
        for (size_t i = 0; i < p.size(); ++i) {
            const auto& a = p[i];
            const auto& b = p[(i + 1) % p.size()];
            for (int k = 0; k < kSamplesPerPiece; ++k) {
                const double t = double(k) / kSamplesPerPiece;
                d.Add(exact.Error({(double(a.X) + t * double(b.X - a.X)) / gOffsetScale,
                                   (double(a.Y) + t * double(b.Y - a.Y)) / gOffsetScale}));
            }
        }
        total.AddRing(d, dist);
    }
    return total;
}

// Pieces given as weld segments; shift is taken off every point.
template <class Segs> void AddSegmentSamples(const Segs& segs, double scale, double shift, const TExactOffset& exact,
                                             TDeviation& total)
{
    TDeviation d;
    for (const auto& s : segs)
        for (int k = 0; k < kSamplesPerPiece; ++k) {
            const TPointF p = s->Eval(float(k) / kSamplesPerPiece);
            d.Add(exact.Error({double(p.X) / scale - shift, double(p.Y) / scale - shift}));
        }
    total.AddRing(d, exact.Distance());
}

TDeviation ContourManOffsetDeviation(TCompoundGeo* geos, double dist, const TExactOffset& exact)
{
    TDeviation d;
    const auto r = DialogOffsetCurve(geos, dist);
    for (int32_t k = 0; r && k < r->ContourCount(); ++k)
        AddSegmentSamples(r->GetContour(k)->GetJobQRSegmentList(), 1.0, 0.0, exact, d);
    return d;
}

TDeviation QROffsetDeviation(const std::vector<Ring>& rings, double dist, const TExactOffset& exact)
{
    qrseg::TSegList acc;
    QROffsetEach(MovedIn(rings, dist), acc, dist);
    std::unique_ptr<qrseg::TSegList> united;
    qrseg::TSegList* r = &acc;
    if (acc.ContourList().size() != 1) {
        qrseg::TSegWelder w;
        united = w.UnionWeld(&acc);
        r = united.get();
    }
    TDeviation d;
    if (!r)
        return d;
    // As UnionArea counts them: the rings of final winding count 0 bound the union.
    for (auto& c : r->ContourList())
        if (c->GetFinalWindingCount() == 0)
            AddSegmentSamples(c->List(), double(kQRScale), 2 * dist, exact, d);
    return d;
}

// --- Cutting order ------------------------------------------------------------------------------

struct CutJob {
    std::vector<std::unique_ptr<TGPGraphicsPath>> paths;
    std::vector<const TGPGraphicsPath*> list;
};

// n contours in a field growing with the job (constant density): rectangles with an ellipse inside
// every third one, spread over 100 paths of tools 0..2.
CutJob MakeCutJob(int n, uint32_t seed = 777)
{
    std::mt19937 rng(seed);
    const float side = 30.0f * std::sqrt(float(n));
    std::uniform_real_distribution<float> pos(0, side), size(3, 25);
    CutJob job;
    const int np = std::min(n, 100);
    for (int i = 0; i < np; ++i) {
        auto p = std::make_unique<TGPGraphicsPath>();
        p->FToolID = i % 3;
        job.paths.push_back(std::move(p));
    }
    for (int k = 0; k < n;) {
        TGPGraphicsPath* p = job.paths[size_t(k % np)].get();
        const float x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
        p->AddRectF(TRectF(x, y, x + w, y + h));
        ++k;
        if (k < n && k % 3 == 0) {
            p->gpAddEllipse(x + w * 0.25f, y + h * 0.25f, w * 0.5f, h * 0.5f);
            ++k;
        }
    }
    for (const auto& p : job.paths)
        job.list.push_back(p.get());
    return job;
}

// n copies of one figure stacked on each other, as a step and repeat without offset leaves them:
// a triangle with a triangular hole, all on one tool, spread over 100 paths.
CutJob MakeStackedCutJob(int n)
{
    CutJob job;
    const int np = std::min(n, 100);
    for (int i = 0; i < np; ++i) {
        auto p = std::make_unique<TGPGraphicsPath>();
        p->FToolID = 2;
        job.paths.push_back(std::move(p));
    }
    for (int k = 0; k < n; ++k) {
        TGPGraphicsPath* p = job.paths[size_t(k % np)].get();
        const TPointF ring[] = {{10, 10}, {90, 10}, {50, 80}, {10, 10}};
        const TPointF hole[] = {{40, 30}, {60, 30}, {50, 50}, {40, 30}};
        p->AddLines(ring, 4);
        p->CloseFigure();
        p->AddLines(hole, 4);
        p->CloseFigure();
    }
    for (const auto& p : job.paths)
        job.list.push_back(p.get());
    return job;
}

QByteArray CutTextOf(const CutJob& job, int method)
{
    TKestoCutMaker m;
    m.SetCuttingOrder(method);
    TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&job.list);
    return m.BuildPltFile(g.Get());
}

double CutText(const CutJob& job, int method) { return double(CutTextOf(job, method).size()); }

// The wall and processor time (all threads) and the page faults of the process so far.
struct TUse {
    double wallMs = 0, cpuMs = 0;
    long faults = 0;
    TUse operator-(const TUse& o) const { return {wallMs - o.wallMs, cpuMs - o.cpuMs, faults - o.faults}; }
};

TUse UseNow()
{
    timespec w{}, c{};
    clock_gettime(CLOCK_MONOTONIC, &w);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c);
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return {w.tv_sec * 1e3 + w.tv_nsec / 1e6, c.tv_sec * 1e3 + c.tv_nsec / 1e6, r.ru_minflt + r.ru_majflt};
}

// The floor of the command text: the same paths flattened as the cut maker does and every point
// printed in plotter units into one buffer, with nothing ordered, joined or compensated.
double FlattenAndPrint(const CutJob& job)
{
    QByteArray out;
    char buf[64];
    for (const TGPGraphicsPath* p : job.list)
        for (const auto& c : FlattenPathToContours(p, 0.05f))
            for (int32_t i = 0; i < c->Count(); ++i) {
                const TPointF pt = c->PtAt(i);
                const int len = std::snprintf(buf, sizeof buf, "%c%lld,%lld ", i == 0 ? 'U' : 'D',
                                              static_cast<long long>(TCutDriver::ToPlotterUnits(40.0, pt.Y)),
                                              static_cast<long long>(TCutDriver::ToPlotterUnits(40.0, pt.X)));
                out.append(buf, len);
            }
    return double(out.size());
}

// --- Result fingerprints ------------------------------------------------------------------------
// A hash of a weld's rings that does not depend on the rings' order or start points: each ring is
// the sorted list of its pieces, the rings are sorted. Two runs agree when their results are the
// same rings.

using Piece = std::vector<float>;

uint64_t HashRings(std::vector<std::vector<Piece>> rings)
{
    for (auto& r : rings)
        std::sort(r.begin(), r.end());
    std::sort(rings.begin(), rings.end());
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    };
    for (const auto& r : rings) {
        for (const Piece& q : r)
            mix(q.data(), q.size() * sizeof(float));
        mix("|", 1);
    }
    return h;
}

uint64_t QRRingsHash(qrseg::TSegList* r, bool Outline)
{
    std::vector<std::vector<Piece>> rings;
    if (r)
        for (auto& c : r->ContourList()) {
            if (Outline && c->GetFinalWindingCount() != 0)
                continue;
            std::vector<Piece> ring;
            for (int32_t i = 0; i < c->GetCount(); ++i) {
                const qrseg::TQRSegment* s = c->GetItem(i);
                ring.push_back({s->StartPt().X, s->StartPt().Y, s->CurvePt().X, s->CurvePt().Y, s->Endpt().X,
                                s->Endpt().Y, s->Weight(), float(c->GetFinalWindingCount())});
            }
            rings.push_back(std::move(ring));
        }
    return HashRings(std::move(rings));
}

// Outline: the union's rings alone (final winding count 0), through the union entry when
// ViaUnion is set, else through the full weld.
uint64_t QRFingerprint(qrseg::TSegList& L, bool Outline = false, bool ViaUnion = false)
{
    qrseg::TSegWelder w;
    auto r = ViaUnion ? w.UnionWeld(&L) : w.MultiWeld(&L);
    return QRRingsHash(r.get(), Outline);
}

// The rational engine's offset of the rings, as QROffset makes it.
uint64_t QROffsetFingerprint(const std::vector<Ring>& rings)
{
    qrseg::TSegList acc;
    QROffsetEach(rings, acc);
    if (acc.ContourList().size() == 1)
        return QRRingsHash(&acc, false);
    qrseg::TSegWelder w;
    auto r = w.UnionWeld(&acc);
    return QRRingsHash(r.get(), true);
}

// The rings of a geometry welder's result.
uint64_t GeoRingsHash(TGeoCurve* r)
{
    std::vector<std::vector<Piece>> rings;
    if (r)
        for (int32_t k = 0; k < r->ContourCount(); ++k) {
            const TGeoContour* c = r->GetContour(k);
            std::vector<Piece> ring;
            for (int32_t i = c->StartIndex(); i <= c->EndIndex(); ++i) {
                const TCurvePt& p = r->Nodes()[size_t(i)];
                // the start flags name the ring's start point, which the hash leaves aside
                ring.push_back({p.Pt.X, p.Pt.Y, float(p.ct & ~(ctStart | ctLooped)), float(p.w)});
            }
            rings.push_back(std::move(ring));
        }
    return HashRings(std::move(rings));
}

uint64_t GeoFingerprint(TCompoundGeo* geos)
{
    TGeoWelder w;
    auto r = w.SimpleWeldGeos(geos, 0);
    return GeoRingsHash(r.get());
}

void PrintFingerprints(int n)
{
    const auto polys = Polygons(n);
    const auto circles = Circles(n);
    qrseg::TSegList a, b;
    AddRings(a, polys);
    AddCircles(b, circles);
    std::printf("fingerprint union-64gon/qrseg/%d %016llx\n", n, (unsigned long long)QRFingerprint(a));
    std::printf("fingerprint union-circle/qrseg/%d %016llx\n", n, (unsigned long long)QRFingerprint(b));
    // The union entry's outline must be the full weld's.
    for (auto [name, L] : {std::pair{"64gon", &a}, std::pair{"circle", &b}}) {
        const uint64_t full = QRFingerprint(*L, true, false), fast = QRFingerprint(*L, true, true);
        std::printf("fingerprint outline-%s/qrseg/%d %016llx%s\n", name, n, (unsigned long long)fast,
                    fast == full ? "" : " DIFFERS FROM THE FULL WELD");
    }
    // The union with covered rings left out must be the union of every ring.
    for (auto [name, geos] : {std::pair{"64gon", GeosOfRings(polys)}, std::pair{"circle", GeosOfCircles(circles)}}) {
        const uint64_t fast = GeoFingerprint(geos.Get());
        TGeoWelder::DropCoveredRings() = false;
        const uint64_t full = GeoFingerprint(geos.Get());
        TGeoWelder::DropCoveredRings() = true;
        std::printf("fingerprint union-%s/geowelder/%d %016llx%s\n", name, n, (unsigned long long)fast,
                    fast == full ? "" : " DIFFERS WITH EVERY RING WELDED");
    }
    // The offset of the 64-gons as the contours of one shape, with covered rings left out and not.
    {
        const auto one = OneGeoOfRings(polys);
        uint64_t h[2];
        for (const bool drop : {true, false}) {
            TGeoWelder::DropCoveredRings() = drop;
            TGeoWelder w;
            auto off = w.OffsetGeos(one.Get(), float(kOffset), float(kArcTol), curveclass::osRound);
            h[drop ? 0 : 1] = GeoRingsHash(off.get());
        }
        TGeoWelder::DropCoveredRings() = true;
        std::printf("fingerprint offset-64gon/geowelder1/%d %016llx%s\n", n, (unsigned long long)h[0],
                    h[0] == h[1] ? "" : " DIFFERS WITH EVERY RING WELDED");
    }
    for (const int m : {5000, 20000}) {
        const auto star = GeosOfRings({Star(m)});
        std::printf("fingerprint union-star/geowelder/%d %016llx\n", m, (unsigned long long)GeoFingerprint(star.Get()));
        TGeoWelder w;
        auto off = w.OffsetGeos(star.Get(), float(kOffset), float(kArcTol), curveclass::osRound);
        std::printf("fingerprint offset-star/geowelder/%d %016llx\n", m, (unsigned long long)GeoRingsHash(off.get()));
        std::printf("fingerprint offset-star/qrseg/%d %016llx\n", m,
                    (unsigned long long)QROffsetFingerprint({Star(m)}));
    }
}

// The contour manager's union of n circles and its offset of n 64-gons, every node of the result
// hashed in order (start points and ring order included), with the paths lying inside others left
// out before the sweep and, as the reference, with every path swept.
void PrintContourManFingerprints(int n)
{
    auto hash = [](const std::unique_ptr<TGeoCurve>& g, size_t& nodes) {
        uint64_t h = 1469598103934665603ull;
        nodes = 0;
        if (g)
            for (const TCurvePt& p : g->Nodes()) {
                for (const unsigned char* b = reinterpret_cast<const unsigned char*>(&p);
                     b != reinterpret_cast<const unsigned char*>(&p + 1); ++b)
                    h = (h ^ *b) * 1099511628211ull;
                ++nodes;
            }
        return h;
    };
    const auto circles = GeosOfCircles(Circles(n));
    const auto polys = GeosOfRings(Polygons(n));
    auto both = [&](const char* work, auto&& weld) {
        uint64_t h[2];
        size_t nodes[2];
        for (const bool drop : {true, false}) {
            TClipperMan::DropCoveredPaths() = drop;
            TGeoContourManager m;
            SetUpContourManager(m);
            h[drop ? 0 : 1] = hash(weld(m), nodes[drop ? 0 : 1]);
        }
        TClipperMan::DropCoveredPaths() = true;
        std::printf("fingerprint %s/contourman/%d %016llx (%zu nodes)%s\n", work, n, (unsigned long long)h[0], nodes[0],
                    h[0] == h[1] ? "" : " DIFFERS WITH EVERY PATH SWEPT");
    };
    both("union-circle", [&](TGeoContourManager& m) { return m.WeldGeos(circles.Get(), true); });
    both("offset-64gon", [&](TGeoContourManager& m) {
        auto each = MakeRef<TCompoundGeo>();
        for (const auto& g : polys->List())
            if (auto r = m.Geo_OffsetWeld(g.get(), float(kOffset), true))
                each->AddCurve(std::move(r));
        return m.WeldGeos(each.Get(), true);
    });
}

// The command text of the cut job for every ordering method, hashed byte for byte.
void PrintCutFingerprints(int n)
{
    const CutJob job = MakeCutJob(n);
    for (int method = 0; method <= 4; ++method) {
        const QByteArray text = CutTextOf(job, method);
        uint64_t h = 1469598103934665603ull;
        for (char c : text)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        std::printf("fingerprint cut-job/order%d/%d %016llx (%lld bytes)\n", method, n, (unsigned long long)h,
                    (long long)text.size());
    }
}

// --- Instruction counts -------------------------------------------------------------------------
// Instructions retired in user space by this process and the threads it starts, from the processor's
// counter (perf_event_open); a busy machine changes times but not these. Where the kernel or a
// sandbox refuses the counter, the summary says so and prints times alone.

TInstructionCounter& Instructions()
{
    static TInstructionCounter c(TInstructionCounter::TScope::WithThreadsStarted);
    return c;
}

// --- Registration and summary -------------------------------------------------------------------

struct Key {
    std::string work, engine;
    int n;
    bool operator<(const Key& o) const { return std::tie(work, engine, n) < std::tie(o.work, o.engine, o.n); }
};
std::map<Key, double> gSeconds;
std::map<Key, double> gResult;  // the offset area, to compare with Clipper's
std::map<Key, uint64_t> gInstr; // the least instruction count of a case's runs
std::map<Key, std::string> gFailed;
int gRuns = 5; // runs of each case; the summary keeps the least (a shared machine only ever adds time)

template <class Prepare, class Run>
void Add(const std::string& work, const std::string& engine, int n, Prepare prepare, Run run)
{
    const std::string name = work + "/" + engine + "/" + std::to_string(n);
    benchmark::RegisterBenchmark(name.c_str(),
                                 [=](benchmark::State& st) {
                                     for (auto _ : st) {
                                         st.PauseTiming();
                                         auto input = prepare();
                                         st.ResumeTiming();
                                         try {
                                             Instructions().Start();
                                             const double r = run(input);
                                             const uint64_t ins = Instructions().Stop();
                                             benchmark::DoNotOptimize(r);
                                             gResult[{work, engine, n}] = r;
                                             if (ins > 0) {
                                                 const auto [it, fresh] = gInstr.emplace(Key{work, engine, n}, ins);
                                                 if (!fresh)
                                                     it->second = std::min(it->second, ins);
                                             }
                                         } catch (const std::exception& e) {
                                             gFailed[{work, engine, n}] = e.what();
                                             st.SkipWithError(e.what());
                                             break;
                                         }
                                         // Freeing the input is not the engine's work.
                                         st.PauseTiming();
                                         {
                                             auto done = std::move(input);
                                         }
                                         st.ResumeTiming();
                                     }
                                 })
        ->Iterations(1)
        ->Repetitions(gRuns)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const std::string name = r.benchmark_name();
            const size_t a = name.find('/'), b = name.find('/', a + 1), c = name.find('/', b + 1);
            if (a == std::string::npos || b == std::string::npos || r.error_occurred || r.run_type == Run::RT_Aggregate)
                continue;
            const Key k{name.substr(0, a), name.substr(a + 1, b - a - 1), std::stoi(name.substr(b + 1, c - b - 1))};
            const double ms = r.GetAdjustedRealTime(); // milliseconds (the unit set at registration)
            const auto [it, fresh] = gSeconds.emplace(k, ms);
            if (!fresh)
                it->second = std::min(it->second, ms);
        }
    }
};

// Proper crossings between the rings' edges (touching and collinear edges left out), found over a
// uniform grid: each is counted in the cell that holds its point. The work every exact union has
// to do grows with these.
long long EdgeCrossings(const std::vector<Ring>& rings)
{
    struct Edge {
        double ax, ay, bx, by;
    };
    std::vector<Edge> edges;
    double lo = 1e300, hi = -1e300;
    for (const Ring& r : rings)
        for (size_t i = 0; i < r.size(); ++i) {
            const TPointF &a = r[i], &b = r[(i + 1) % r.size()];
            edges.push_back({a.X, a.Y, b.X, b.Y});
            lo = std::min({lo, double(a.X), double(a.Y)});
            hi = std::max({hi, double(a.X), double(a.Y)});
        }
    if (edges.empty())
        return 0;
    const int cells = std::max(1, int(std::sqrt(double(edges.size()) / 8)));
    const double size = (hi - lo) / cells + 1e-9;
    auto cellOf = [&](double v) { return std::clamp(int((v - lo) / size), 0, cells - 1); };
    std::vector<std::vector<int>> grid(size_t(cells) * size_t(cells));
    for (size_t e = 0; e < edges.size(); ++e) {
        const Edge& g = edges[e];
        for (int y = cellOf(std::min(g.ay, g.by)); y <= cellOf(std::max(g.ay, g.by)); ++y)
            for (int x = cellOf(std::min(g.ax, g.bx)); x <= cellOf(std::max(g.ax, g.bx)); ++x)
                grid[size_t(y) * size_t(cells) + size_t(x)].push_back(int(e));
    }
    auto orient = [](double ax, double ay, double bx, double by, double px, double py) {
        const double v = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        return v > 0 ? 1 : (v < 0 ? -1 : 0);
    };
    long long count = 0;
    for (size_t c = 0; c < grid.size(); ++c) {
        const std::vector<int>& in = grid[c];
        for (size_t i = 0; i < in.size(); ++i)
            for (size_t j = i + 1; j < in.size(); ++j) {
                const Edge &p = edges[size_t(in[i])], &q = edges[size_t(in[j])];
                if (orient(p.ax, p.ay, p.bx, p.by, q.ax, q.ay) * orient(p.ax, p.ay, p.bx, p.by, q.bx, q.by) >= 0 ||
                    orient(q.ax, q.ay, q.bx, q.by, p.ax, p.ay) * orient(q.ax, q.ay, q.bx, q.by, p.bx, p.by) >= 0)
                    continue;
                const double d = (p.bx - p.ax) * (q.by - q.ay) - (p.by - p.ay) * (q.bx - q.ax);
                const double t = ((q.ax - p.ax) * (q.by - q.ay) - (q.ay - p.ay) * (q.bx - q.ax)) / d;
                const double x = p.ax + t * (p.bx - p.ax), y = p.ay + t * (p.by - p.ay);
                if (size_t(cellOf(y)) * size_t(cells) + size_t(cellOf(x)) == c)
                    ++count;
            }
    }
    return count;
}

// The ratio of a case to its work's Clipper (or floor, marked *) and its growth from the next smaller
// size of the same case, from one map of least values.
std::pair<std::string, std::string> RatioAndGrowth(const std::map<Key, double>& m, const Key& k, double v)
{
    const auto base = m.find({k.work, "clipper", k.n});
    const auto base0 = m.find({k.work, "floor", k.n});
    std::string ratio = "-";
    if (base != m.end() && base->second > 0)
        ratio = std::to_string(v / base->second).substr(0, 7);
    else if (base0 != m.end() && base0->second > 0)
        ratio = std::to_string(v / base0->second).substr(0, 7) + "*";
    std::string growth = "-";
    auto prev = m.lower_bound(k);
    if (prev != m.begin()) {
        --prev;
        if (prev->first.work == k.work && prev->first.engine == k.engine && prev->second > 0 && v > 0)
            growth =
                "n^" + std::to_string(std::log(v / prev->second) / std::log(double(k.n) / prev->first.n)).substr(0, 4);
    }
    return {ratio, growth};
}

void PrintSummary()
{
    std::map<Key, double> instr;
    for (const auto& [k, v] : gInstr)
        instr[k] = double(v);
    if (!Instructions().Works())
        std::printf("\ninstruction counts: not available here (perf_event_open: %s); times alone\n",
                    Instructions().Why().c_str());
    std::printf("\n%-16s %-10s %8s %12s %14s %10s %12s %12s %10s\n", "work", "engine", "n", "ms", "ratio Clipper",
                "growth", "Minstr", "instr ratio", "growth");
    for (const auto& [k, ms] : gSeconds) {
        const auto [ratio, growth] = RatioAndGrowth(gSeconds, k, ms);
        std::string mi = "-", iratio = "-", igrowth = "-";
        if (const auto it = instr.find(k); it != instr.end()) {
            mi = std::to_string(it->second / 1e6).substr(0, 9);
            std::tie(iratio, igrowth) = RatioAndGrowth(instr, k, it->second);
        }
        std::printf("%-16s %-10s %8d %12.1f %14s %10s %12s %12s %10s\n", k.work.c_str(), k.engine.c_str(), k.n, ms,
                    ratio.c_str(), growth.c_str(), mi.c_str(), iratio.c_str(), igrowth.c_str());
    }
    for (const auto& [k, area] : gResult) {
        const auto base = gResult.find({k.work, "clipper", k.n});
        if (k.work.rfind("offset", 0) == 0 && k.engine != "clipper" && base != gResult.end() && base->second != 0)
            std::printf("%s/%s/%d: offset area %.6g, %+.4f %% against Clipper's\n", k.work.c_str(), k.engine.c_str(),
                        k.n, area, 100 * (std::fabs(area) - std::fabs(base->second)) / std::fabs(base->second));
    }
    // The stars' rings beside Clipper's even-odd union of the same polygon (the region the union
    // gives a self-crossing shape; Clipper's non-zero union of the star is one ring).
    for (const auto& [k, rings] : gResult) {
        const auto base = gResult.find({k.work, "clipper", k.n});
        if (k.work.rfind("union-star", 0) == 0 && k.engine != "clipper" && base != gResult.end())
            std::printf("%s/%s/%d: %.0f rings, Clipper's even-odd union %.0f\n", k.work.c_str(), k.engine.c_str(), k.n,
                        rings, base->second);
    }
    // The crossings of the union inputs, next to the engines' growth: an exact union has to split
    // its curves at every one of them.
    std::map<std::pair<std::string, int>, long long> crossings;
    for (const auto& [k, ms] : gSeconds) {
        // (not past --max-polys, where the crossings of fixed-radius shapes run to billions)
        if (crossings.count({k.work, k.n}) || !gSeconds.count({k.work, "clipper", k.n}))
            continue;
        if (k.work == "union-64gon")
            crossings[{k.work, k.n}] = EdgeCrossings(Polygons(k.n));
        else if (k.work == "union-64spread")
            crossings[{k.work, k.n}] = EdgeCrossings(Polygons(k.n, true));
        else if (k.work == "union-circle")
            crossings[{k.work, k.n}] = EdgeCrossings(CircleRings(Circles(k.n)));
    }
    for (const auto& [key, count] : crossings) {
        const auto prev = crossings.find({key.first, key.second / 10});
        std::string growth = "-";
        if (prev != crossings.end() && prev->second > 0 && count > 0)
            growth = "n^" + std::to_string(std::log10(double(count) / double(prev->second))).substr(0, 4);
        std::printf("%s/%d: %lld edge crossings in the input, growth %s\n", key.first.c_str(), key.second, count,
                    growth.c_str());
    }
    for (const auto& [k, what] : gFailed)
        std::printf("FAILED %s/%s/%d: %s\n", k.work.c_str(), k.engine.c_str(), k.n, what.c_str());
    std::printf("(* cut jobs: ratio to the floor, the same paths flattened and every point printed alone)\n");
}

} // namespace

int main(int argc, char** argv)
{
    int maxPolys = 10000, maxCut = 100000, maxCutSweep = 100000, maxUnion = 0;
    std::vector<int> sizes;                   // --sizes=a,b,...: the shape counts of the union and offset cases
    std::vector<int> starSizes{5000, 20000};  // --star-sizes=a,b,...: the points of the stars
    std::vector<int> starSteps{7};            // --star-steps=a,b,...: the k of the stars' unions {n/k}
    std::vector<int> denseSizes{1000, 10000}; // --dense-sizes=a,b,...: the shapes of the dense offsets
    int cutMethod = -2;                       // --cut-method=M: --cut-once runs method M alone (-1: the floor)
    std::string onceEngine;                   // --dense-engine=E: --dense-once runs engine E alone
    double onceOffset = kDenseOffset;         // --dense-offset=D: the distance of --dense-once
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--cut-method=", 13) == 0)
            cutMethod = std::atoi(argv[i] + 13);
        else if (std::strncmp(argv[i], "--max-polys=", 12) == 0)
            maxPolys = std::atoi(argv[i] + 12);
        else if (std::strncmp(argv[i], "--max-union=", 12) == 0)
            maxUnion = std::atoi(argv[i] + 12);
        else if (std::strncmp(argv[i], "--max-cut=", 10) == 0)
            maxCut = std::atoi(argv[i] + 10);
        else if (std::strncmp(argv[i], "--max-cut-sweep=", 16) == 0)
            maxCutSweep = std::atoi(argv[i] + 16);
        else if (std::strcmp(argv[i], "--simple-pass-by-pairs") == 0)
            ClipperLib::SimplePassByPairs() = true;
        else if (std::strncmp(argv[i], "--sizes=", 8) == 0) {
            for (const char* p = argv[i] + 8; *p;) {
                char* end = nullptr;
                const long v = std::strtol(p, &end, 10);
                if (end == p)
                    break;
                if (v > 0)
                    sizes.push_back(int(v));
                p = *end == ',' ? end + 1 : end;
            }
        } else if (std::strncmp(argv[i], "--star-sizes=", 13) == 0) {
            starSizes.clear();
            for (const char* p = argv[i] + 13; *p;) {
                char* end = nullptr;
                const long v = std::strtol(p, &end, 10);
                if (end == p)
                    break;
                if (v >= 15)
                    starSizes.push_back(int(v));
                p = *end == ',' ? end + 1 : end;
            }
        } else if (std::strncmp(argv[i], "--star-steps=", 13) == 0) {
            starSteps.clear();
            for (const char* p = argv[i] + 13; *p;) {
                char* end = nullptr;
                const long v = std::strtol(p, &end, 10);
                if (end == p)
                    break;
                if (v >= 2)
                    starSteps.push_back(int(v));
                p = *end == ',' ? end + 1 : end;
            }
        } else if (std::strncmp(argv[i], "--star-union-once=", 18) == 0) {
            // The even-odd union of the star {N/k} (k the first of --star-steps given before it) by
            // Clipper and by the geometry welder once each, with their instruction counts: for
            // profiling (callgrind, --toggle-collect=*ClipperEvenOddUnion* or *GeoUnion*).
            const int m = std::atoi(argv[i] + 18), step = starSteps.empty() ? 7 : starSteps.front();
            auto once = [m, step](const char* engine, auto&& run) {
                Instructions().Start();
                const double rings = run();
                const uint64_t ins = Instructions().Stop();
                std::printf("union-star/%s/{%d/%d}: %.0f rings, %.1f Minstr\n", engine, m, step, rings,
                            double(ins) / 1e6);
            };
            const std::vector<Ring> rings{Star(m, step)};
            once("clipper", [&] { return ClipperEvenOddUnion(rings); });
            const auto star = GeosOfRings(rings);
            once("geowelder", [&] { return GeoUnion(star.Get()); });
            StarUnionAreas(rings, star.Get());
            if (!Instructions().Works())
                std::printf("(instruction counts not available: %s)\n", Instructions().Why().c_str());
            return 0;
        } else if (std::strncmp(argv[i], "--star-fingerprint", 18) == 0) {
            // The geometry welder's union of each star {n/k} of --star-sizes (given before it) and
            // k = 3, 5, 7, hashed as --fingerprint hashes it: to check that a change keeps the rings.
            for (const int m : starSizes)
                for (const int step : {3, 5, 7}) {
                    const auto star = GeosOfRings({Star(m, step)});
                    std::printf("fingerprint union-star/geowelder/{%d/%d} %016llx\n", m, step,
                                (unsigned long long)GeoFingerprint(star.Get()));
                }
            return 0;
        } else if (std::strncmp(argv[i], "--dense-sizes=", 14) == 0) {
            denseSizes.clear();
            for (const char* p = argv[i] + 14; *p;) {
                char* end = nullptr;
                const long v = std::strtol(p, &end, 10);
                if (end == p)
                    break;
                if (v > 0)
                    denseSizes.push_back(int(v));
                p = *end == ',' ? end + 1 : end;
            }
        } else if (std::strncmp(argv[i], "--dense-once=", 13) == 0) {
            // The dense offset of N 64-gons by each engine once, with its instruction count: for
            // profiling (callgrind) outside the benchmark library.
            const int m = std::atoi(argv[i] + 13);
            const auto polys = Polygons(m);
            const double d = onceOffset;
            auto once = [d](const char* engine, auto&& run) {
                Instructions().Start();
                const double a = run();
                const uint64_t ins = Instructions().Stop();
                if (Instructions().Works())
                    std::printf("offset%g-64gon/%s: area %.6g, %.1f Minstr\n", d, engine, a, double(ins) / 1e6);
                else
                    std::printf("offset%g-64gon/%s: area %.6g (instruction counts not available: %s)\n", d, engine, a,
                                Instructions().Why().c_str());
            };
            if (!onceEngine.empty() && onceEngine != "clipper" && onceEngine != "contourman" && onceEngine != "qrseg")
                std::printf("--dense-engine: clipper, contourman (the offset dialog's road) or qrseg\n");
            if (onceEngine.empty() || onceEngine == "clipper")
                once("clipper", [&] { return ClipperOffset(polys, d); });
            if (onceEngine.empty() || onceEngine == "contourman") {
                const auto g = GeosOfRings(polys);
                once("contourman", [&] { return DialogOffset(g.Get(), d); });
            }
            if (onceEngine.empty() || onceEngine == "qrseg")
                once("qrseg", [&] { return QROffset(MovedIn(polys, d), d); });
            return 0;
        } else if (std::strncmp(argv[i], "--dense-distance=", 17) == 0) {
            // How far each engine's dense offset of N 64-gons lies from the exact offset (largest error
            // of its samples outside and inside the exact outline), with its area: the accuracy that
            // goes beside the dense offsets' ratios. --offset-scale and --offset-arc-tol before it set
            // the run's grid and arc tolerance; --dense-engine one engine alone.
            const int m = std::atoi(argv[i] + 17);
            const auto polys = Polygons(m);
            const double d = onceOffset;
            const auto pts = RingPts(polys);
            const TExactOffset exact(pts, d);
            auto show = [&](const char* engine, const TDeviation& e, double area) {
                std::printf("offset%g-64gon/%s/%d grid 1/%g arc tolerance %g: largest distance from the exact "
                            "offset %.4f (outside %.4f, inside %.4f; %zu samples), %zu stray rings, area %.6g\n",
                            d, engine, m, gOffsetScale, gOffsetArcTol, e.Largest(), e.Outside, e.Inside, e.Samples,
                            e.StrayRings, area);
            };
            if (onceEngine.empty() || onceEngine == "clipper")
                show("clipper", ClipperOffsetDeviation(polys, d, exact), ClipperOffset(polys, d));
            if (onceEngine.empty() || onceEngine == "contourman") {
                const auto g = GeosOfRings(polys);
                show("contourman", ContourManOffsetDeviation(g.Get(), d, exact), DialogOffset(g.Get(), d));
            }
            if (onceEngine.empty() || onceEngine == "qrseg")
                show("qrseg", QROffsetDeviation(polys, d, exact), QROffset(MovedIn(polys, d), d));
            return 0;
        } else if (std::strncmp(argv[i], "--offset-scale=", 15) == 0) {
            gOffsetScale = std::max(0.1, std::atof(argv[i] + 15));
        } else if (std::strncmp(argv[i], "--offset-arc-tol=", 17) == 0) {
            gOffsetArcTol = std::max(1e-4, std::atof(argv[i] + 17));
        } else if (std::strncmp(argv[i], "--dense-engine=", 15) == 0) {
            onceEngine = argv[i] + 15;
        } else if (std::strncmp(argv[i], "--dense-offset=", 15) == 0) {
            onceOffset = std::max(1.0, std::atof(argv[i] + 15));
        } else if (std::strncmp(argv[i], "--star-once=", 12) == 0) {
            // The geometry welder's star union and offset once each, outside the benchmark library:
            // for counting instructions (callgrind).
            const int m = std::atoi(argv[i] + 12);
            const auto star = GeosOfRings({Star(m)});
            std::printf("union-star/geowelder/%d: %.0f rings\n", m, GeoUnion(star.Get()));
            std::printf("offset-star/geowelder/%d: area %.6g\n", m, GeoOffset(star.Get()));
            return 0;
        } else if (std::strncmp(argv[i], "--runs=", 7) == 0)
            gRuns = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strncmp(argv[i], "--fingerprint=", 14) == 0) {
            PrintFingerprints(std::atoi(argv[i] + 14));
            return 0;
        } else if (std::strncmp(argv[i], "--cut-once=", 11) == 0) {
            // One floor and one command text of each method, outside the benchmark library: for
            // counting instructions (callgrind) where a busy machine makes times unreliable.
            const CutJob job = MakeCutJob(std::atoi(argv[i] + 11));
            if (cutMethod < 0) {
                const TUse u0 = UseNow();
                const double bytes = FlattenAndPrint(job);
                const TUse u = UseNow() - u0;
                std::printf("floor %.0f bytes, %.1f ms, %.1f ms processor, %ld page faults\n", bytes, u.wallMs,
                            u.cpuMs, u.faults);
            }
            for (int method = 0; method <= 4; ++method)
                if (cutMethod == -2 || cutMethod == method) {
                    const uint64_t nodes = TSiteList::IndexNodesVisited(), push = TSiteList::ContainerPushSteps();
                    const TUse u0 = UseNow();
                    const double bytes = CutText(job, method);
                    const TUse u = UseNow() - u0;
                    std::printf("order%d %.0f bytes, %.1f ms, %.1f ms processor, %ld page faults, %llu tree nodes "
                                "searched, %llu push steps\n",
                                method, bytes, u.wallMs, u.cpuMs, u.faults,
                                static_cast<unsigned long long>(TSiteList::IndexNodesVisited() - nodes),
                                static_cast<unsigned long long>(TSiteList::ContainerPushSteps() - push));
                }
            return 0;
        } else if (std::strncmp(argv[i], "--cut-phases=", 13) == 0) {
            // The processor time of each step of the command text of N contours on one thread,
            // for methods 0, 1 and 3, --runs=K rounds (given before it).
            const CutJob job = MakeCutJob(std::atoi(argv[i] + 13));
            std::printf("%-7s %10s %10s %10s %10s (processor ms, one thread)\n", "method", "flatten", "order",
                        "join+dash", "encode");
            for (int round = 0; round < std::max(gRuns, 1); ++round)
                for (const int method : {0, 1, 3}) {
                    TKestoCutMaker m;
                    m.SetCuttingOrder(method);
                    m.SetThreads(1);
                    TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&job.list);
                    const TUse a = UseNow();
                    auto rg = m.BuildRawGeo(g.Get());
                    const TUse b = UseNow();
                    if (method > 0)
                        m.RG_SortRawGeoCutOrder(rg.get(), method, true, 50.0f);
                    const TUse c = UseNow();
                    m.RG_AutoJoin(rg.get(), 0.1f);
                    m.RG_AddDashes(rg.get());
                    const TUse d = UseNow();
                    benchmark::DoNotOptimize(m.SimpleEncodePltFile(g.Get(), rg.get()));
                    const TUse e = UseNow();
                    std::printf("order%-2d %10.1f %10.1f %10.1f %10.1f\n", method, (b - a).cpuMs, (c - b).cpuMs,
                                (d - c).cpuMs, (e - d).cpuMs);
                }
            return 0;
        } else if (std::strncmp(argv[i], "--cut-wall=", 11) == 0) {
            // The floor and each method's command text (or --cut-method=M's alone) of N contours,
            // --runs=K rounds of them in turn (given before it), outside the benchmark library: the
            // least and the median wall time of each beside the floor's, and its processor time.
            const CutJob job = MakeCutJob(std::atoi(argv[i] + 11));
            std::vector<int> cases;
            for (int c = -1; c <= 4; ++c)
                if (c == -1 || cutMethod == -2 || cutMethod == c)
                    cases.push_back(c);
            std::map<int, std::vector<TUse>> use;
            for (int round = 0; round < std::max(gRuns, 1); ++round)
                for (const int c : cases) {
                    const TUse u0 = UseNow();
                    benchmark::DoNotOptimize(c < 0 ? FlattenAndPrint(job) : CutText(job, c));
                    use[c].push_back(UseNow() - u0);
                }
            // The least and the median of one field.
            auto leastAndMedian = [](std::vector<TUse> v, double TUse::*field) {
                std::sort(v.begin(), v.end(), [&](const TUse& a, const TUse& b) { return a.*field < b.*field; });
                return std::pair{v.front().*field, v[v.size() / 2].*field};
            };
            const auto [floorLeast, floorMedian] = leastAndMedian(use[-1], &TUse::wallMs);
            const double floorCpu = leastAndMedian(use[-1], &TUse::cpuMs).first;
            std::printf("%d contours, the job's threads now %d (CORVANE_CUT_THREADS or the load)\n",
                        std::atoi(argv[i] + 11), JobThreadsNow());
            std::printf("%-8s %10s %8s %10s %8s %12s %8s\n", "case", "least ms", "ratio", "median ms", "ratio",
                        "processor ms", "ratio");
            for (const int c : cases) {
                const auto [l, m] = leastAndMedian(use[c], &TUse::wallMs);
                const double cpu = leastAndMedian(use[c], &TUse::cpuMs).first;
                std::printf("%-8s %10.1f %8.2f %10.1f %8.2f %12.1f %8.2f\n",
                            c < 0 ? "floor" : ("order" + std::to_string(c)).c_str(), l, l / floorLeast, m,
                            m / floorMedian, cpu, cpu / floorCpu);
            }
            return 0;
        } else if (std::strncmp(argv[i], "--cut-stack-once=", 17) == 0) {
            // The command text of N stacked copies once for each method (or --cut-method=M alone),
            // with the inside-first push's counted work: for counting instructions.
            const CutJob job = MakeStackedCutJob(std::atoi(argv[i] + 17));
            for (int method = 0; method <= 4; ++method)
                if (cutMethod < 0 || cutMethod == method) {
                    const uint64_t steps = TSiteList::ContainerPushSteps();
                    const double bytes = CutText(job, method);
                    std::printf("stacked order%d %.0f bytes, %llu push steps\n", method, bytes,
                                static_cast<unsigned long long>(TSiteList::ContainerPushSteps() - steps));
                }
            return 0;
        } else if (std::strncmp(argv[i], "--cm-fingerprint=", 17) == 0) {
            PrintContourManFingerprints(std::atoi(argv[i] + 17));
            return 0;
        } else if (std::strncmp(argv[i], "--cut-fingerprint=", 18) == 0) {
            PrintCutFingerprints(std::atoi(argv[i] + 18));
            return 0;
        } else
            rest.push_back(argv[i]);
    }
    // The runs of all cases come in a shuffled order: a spell of a busy machine then slows a run
    // of several cases rather than every run of one.
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(rest.begin(), rest.end(),
                     [](const char* a) { return std::strstr(a, "random_interleaving") != nullptr; }))
        rest.insert(rest.begin() + 1, interleave);
    int rc = int(rest.size());
    benchmark::Initialize(&rc, rest.data());

    // The two curve engines' unions of n fixed-radius 64-gons and of n circles.
    const auto addEngineUnions = [](int n) {
        Add(
            "union-64gon", "geowelder", n, [n] { return GeosOfRings(Polygons(n)); },
            [](const TRefPtr<TCompoundGeo>& g) { return GeoUnion(g.Get()); });
        Add(
            "union-64gon", "qrseg", n,
            [n] {
                auto L = std::make_shared<qrseg::TSegList>();
                AddRings(*L, Polygons(n));
                return L;
            },
            [](const std::shared_ptr<qrseg::TSegList>& L) { return QRUnion(*L); });
        Add(
            "union-circle", "geowelder", n, [n] { return GeosOfCircles(Circles(n)); },
            [](const TRefPtr<TCompoundGeo>& g) { return GeoUnion(g.Get()); });
        Add(
            "union-circle", "qrseg", n,
            [n] {
                auto L = std::make_shared<qrseg::TSegList>();
                AddCircles(*L, Circles(n));
                return L;
            },
            [](const std::shared_ptr<qrseg::TSegList>& L) { return QRUnion(*L); });
    };
    if (sizes.empty())
        for (int n = 1000; n <= maxPolys; n *= 10)
            sizes.push_back(n);
    for (int n : sizes) {
        Add(
            "union-64gon", "clipper", n, [n] { return Polygons(n); },
            [](const std::vector<Ring>& r) { return ClipperUnion(r); });
        addEngineUnions(n);

        Add(
            "offset-64gon", "clipper", n, [n] { return Polygons(n); },
            [](const std::vector<Ring>& r) { return ClipperOffset(r); });
        Add(
            "offset-64gon", "geowelder", n, [n] { return GeosOfRings(Polygons(n)); },
            [](const TRefPtr<TCompoundGeo>& g) { return GeoOffset(g.Get()); });
        Add(
            "offset-64gon", "qrseg", n, [n] { return Polygons(n); },
            [](const std::vector<Ring>& r) { return QROffset(r); });
        Add(
            "offset-64gon", "geowelder1", n, [n] { return OneGeoOfRings(Polygons(n)); },
            [](const TRefPtr<TCompoundGeo>& g) { return GeoOffset(g.Get()); });
        Add(
            "offset-64gon", "contourman", n, [n] { return GeosOfRings(Polygons(n)); },
            [](const TRefPtr<TCompoundGeo>& g) { return ContourManOffset(g.Get()); });

        Add(
            "union-circle", "clipper", n, [n] { return CircleRings(Circles(n)); },
            [](const std::vector<Ring>& r) { return ClipperUnion(r); });
        Add(
            "union-circle", "contourman", n, [n] { return GeosOfCircles(Circles(n)); },
            [](const TRefPtr<TCompoundGeo>& g) { return ContourManUnion(g.Get()); });

        Add(
            "union-64spread", "clipper", n, [n] { return Polygons(n, true); },
            [](const std::vector<Ring>& r) { return ClipperUnion(r); });
        Add(
            "union-64spread", "geowelder", n, [n] { return GeosOfRings(Polygons(n, true)); },
            [](const TRefPtr<TCompoundGeo>& g) { return GeoUnion(g.Get()); });
        Add(
            "union-64spread", "qrseg", n,
            [n] {
                auto L = std::make_shared<qrseg::TSegList>();
                AddRings(*L, Polygons(n, true));
                return L;
            },
            [](const std::shared_ptr<qrseg::TSegList>& L) { return QRUnion(*L); });
        Add(
            "union-spread", "clipper", n, [n] { return CircleRings(SpreadCircles(n)); },
            [](const std::vector<Ring>& r) { return ClipperUnion(r); });
        Add(
            "union-spread", "geowelder", n, [n] { return GeosOfCircles(SpreadCircles(n)); },
            [](const TRefPtr<TCompoundGeo>& g) { return GeoUnion(g.Get()); });
        Add(
            "union-spread", "qrseg", n,
            [n] {
                auto L = std::make_shared<qrseg::TSegList>();
                AddCircles(*L, SpreadCircles(n));
                return L;
            },
            [](const std::shared_ptr<qrseg::TSegList>& L) { return QRUnion(*L); });
    }
    // The unions of fixed-radius 64-gons and circles past --max-polys, up to --max-union, of the
    // engines alone: Clipper 6.4.2's sweep takes more than ten minutes for 100,000 64-gons.
    for (int n = 1000; n <= maxUnion; n *= 10) {
        if (n <= maxPolys)
            continue;
        addEngineUnions(n);
    }
    for (const int m : starSizes) {
        // the unions of {m/k}: "union-star" for k = 7, "union-star3" for k = 3 and so on
        for (const int step : starSteps) {
            const std::string work = step == 7 ? std::string("union-star") : "union-star" + std::to_string(step);
            Add(
                work, "clipper", m, [m, step] { return std::vector<Ring>{Star(m, step)}; },
                [](const std::vector<Ring>& r) { return ClipperEvenOddUnion(r); });
            Add(
                work, "geowelder", m, [m, step] { return GeosOfRings({Star(m, step)}); },
                [](const TRefPtr<TCompoundGeo>& g) { return GeoUnion(g.Get()); });
        }
        Add(
            "offset-star", "clipper", m, [m] { return std::vector<Ring>{Star(m)}; },
            [](const std::vector<Ring>& r) { return ClipperOffset(r); });
        Add(
            "offset-star", "geowelder", m, [m] { return GeosOfRings({Star(m)}); },
            [](const TRefPtr<TCompoundGeo>& g) { return GeoOffset(g.Get()); });
        Add(
            "offset-star", "qrseg", m, [m] { return std::vector<Ring>{Star(m)}; },
            [](const std::vector<Ring>& r) { return QROffset(r); });
        Add(
            "selfweld-star", "clipper", m, [m] { return std::vector<Ring>{Star(m)}; },
            [](const std::vector<Ring>& r) { return ClipperUnion(r); });
        Add(
            "selfweld-star", "qrseg", m,
            [m] {
                auto L = std::make_shared<qrseg::TSegList>();
                AddRings(*L, {Star(m)});
                return L;
            },
            [](const std::shared_ptr<qrseg::TSegList>& L) { return QRSelfWeld(*L); });
    }

    // Stacked copies of one figure: 1,000, 2,000 and 10,000 (the growth between them near 1).
    for (const int n : {1000, 2000, 10000}) {
        Add(
            "cut-stack", "floor", n, [n] { return std::make_shared<CutJob>(MakeStackedCutJob(n)); },
            [](const std::shared_ptr<CutJob>& job) { return FlattenAndPrint(*job); });
        for (int method = 0; method <= 4; ++method)
            Add(
                "cut-stack", "order" + std::to_string(method), n,
                [n] { return std::make_shared<CutJob>(MakeStackedCutJob(n)); },
                [method](const std::shared_ptr<CutJob>& job) { return CutText(*job, method); });
    }
    // Dense offsets, as the offset dialog meets them: a large round offset of many shapes that then
    // overlap heavily (10,000 64-gons of radius 20-200 in the 10,000-unit field grown by 200 cover
    // each point about 28 times), beside Clipper's offset of the same rings; the same of circles of
    // true conic quarters (Clipper on their flattened rings); and of the 64-gons by half as much.
    for (const int n : denseSizes) {
        Add(
            "offset200-64gon", "clipper", n, [n] { return Polygons(n); },
            [](const std::vector<Ring>& r) { return ClipperOffset(r, kDenseOffset); });
        Add(
            "offset200-64gon", "contourman", n, [n] { return GeosOfRings(Polygons(n)); },
            [](const TRefPtr<TCompoundGeo>& g) { return DialogOffset(g.Get(), kDenseOffset); });
        Add(
            "offset200-64gon", "qrseg", n, [n] { return MovedIn(Polygons(n), kDenseOffset); },
            [](const std::vector<Ring>& r) { return QROffset(r, kDenseOffset); });
        Add(
            "offset100-64gon", "clipper", n, [n] { return Polygons(n); },
            [](const std::vector<Ring>& r) { return ClipperOffset(r, kDenseOffset / 2); });
        Add(
            "offset100-64gon", "contourman", n, [n] { return GeosOfRings(Polygons(n)); },
            [](const TRefPtr<TCompoundGeo>& g) { return DialogOffset(g.Get(), kDenseOffset / 2); });
        Add(
            "offset100-64gon", "qrseg", n, [n] { return MovedIn(Polygons(n), kDenseOffset / 2); },
            [](const std::vector<Ring>& r) { return QROffset(r, kDenseOffset / 2); });
        Add(
            "offset200-circle", "clipper", n, [n] { return CircleRings(Circles(n)); },
            [](const std::vector<Ring>& r) { return ClipperOffset(r, kDenseOffset); });
        Add(
            "offset200-circle", "contourman", n, [n] { return GeosOfCircles(Circles(n)); },
            [](const TRefPtr<TCompoundGeo>& g) { return DialogOffset(g.Get(), kDenseOffset); });
        Add(
            "offset200-circle", "qrseg", n, [n] { return Circles(n); },
            [](const std::vector<Circle>& c) { return QROffsetCircles(c, kDenseOffset); });
    }

    for (int n = 1000; n <= maxCut; n *= 10) {
        Add(
            "cut-job", "floor", n, [n] { return std::make_shared<CutJob>(MakeCutJob(n)); },
            [](const std::shared_ptr<CutJob>& job) { return FlattenAndPrint(*job); });
        for (int method = 0; method <= 4; ++method)
            if (method != 1 || n <= maxCutSweep)
                Add(
                    "cut-job", "order" + std::to_string(method), n,
                    [n] { return std::make_shared<CutJob>(MakeCutJob(n)); },
                    [method](const std::shared_ptr<CutJob>& job) { return CutText(*job, method); });
    }

    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
