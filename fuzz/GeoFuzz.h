// Geometry for the weld and record targets: small curves from fuzz bytes, and every weld and
// offset front end in turn (the operation is picked by the input).
#pragma once
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "weld/job/CurveConverters.h"
#include "weld/job/GeoContourManager.h"
#include "weld/job/GeoWelder.h"
#include "weld/qrseg/QRSegClass.h"
#include <fuzzer/FuzzedDataProvider.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace fuzz {

// Mostly grid points in -50..50 mm (crossings, overlaps, repeats), sometimes a raw float.
inline float Coord(FuzzedDataProvider& in)
{
    const uint8_t k = in.ConsumeIntegral<uint8_t>();
    if (k < 240)
        return float(int8_t(in.ConsumeIntegral<uint8_t>())) * (k < 120 ? 0.5f : 0.01f) + float(k % 3);
    uint32_t bits = in.ConsumeIntegral<uint32_t>();
    float f;
    std::memcpy(&f, &bits, 4);
    return std::isfinite(f) ? f : 1e30f;
}

inline TPointF Pt(FuzzedDataProvider& in)
{
    const float x = Coord(in);
    return TPointF(x, Coord(in));
}

// One to three contours of up to twelve lines and quadratics, closed or open.
inline std::unique_ptr<TGeoCurve> Curve(FuzzedDataProvider& in)
{
    auto g = std::make_unique<TGeoCurve>(nullptr);
    g->BeginUpdate(1e-4f);
    const int contours = 1 + in.ConsumeIntegralInRange(0, 2);
    for (int c = 0; c < contours && in.remaining_bytes() > 0; ++c) {
        TPointF last = Pt(in);
        g->RawLineto(last);
        const int n = in.ConsumeIntegralInRange(1, 12);
        for (int i = 0; i < n; ++i) {
            const uint8_t k = in.ConsumeIntegral<uint8_t>();
            const TPointF next = Pt(in);
            if (k & 1)
                g->RawCurveto(last, Pt(in), next, (k & 2) ? 0.7f : 1.0f);
            else
                g->RawLineto(next);
            last = next;
        }
        g->CloseCurrentContour(in.ConsumeBool());
    }
    g->EndUpdate();
    return g;
}

// With CORVANE_FUZZ_DUMP set, the curve's nodes go to stderr (to read a reproducer).
inline void Dump(const char* name, const TGeoCurve* g)
{
    if (!g || !std::getenv("CORVANE_FUZZ_DUMP"))
        return;
    const TBounds2D b = const_cast<TGeoCurve*>(g)->JobBounds();
    std::fprintf(stderr, "%s: %d nodes, bounds %g %g %g %g\n", name, int(g->Nodes().size()), double(b.Min.X),
                 double(b.Min.Y), double(b.Max.X), double(b.Max.Y));
    for (const TCurvePt& n : g->Nodes())
        std::fprintf(stderr, "  %.9g %.9g ct=%d w=%d\n", double(n.Pt.X), double(n.Pt.Y), int(n.ct), int(n.w));
}

// Runs one weld or offset front end on g (and on a second curve for the two-curve operations).
// Engine failures may raise to the caller of an operation; they must not crash.
inline void WeldOrOffset(int op, TGeoCurve* g, TGeoCurve* other, float offset)
{
    if (std::getenv("CORVANE_FUZZ_DUMP"))
        std::fprintf(stderr, "operation %d, offset %g\n", op % 22, double(offset));
    Dump("curve", g);
    Dump("other", other);
    auto geos = MakeRef<TCompoundGeo>();
    geos->AddCurve(g->Clone());
    if (other)
        geos->AddCurve(other->Clone());
    const auto qstyle = qrseg::TOutlineStyle(op % 5);
    const auto cstyle = curveclass::TOutlineStyle(op % 6);
    try {
        TGeoWelder w;
        TGeoContourManager m;
        switch (op % 22) {
        case 0: (void)w.AltWeldGeo(g); break;
        case 1: (void)w.SimpleWeldGeo(g); break;
        case 2: (void)w.SelfWeldGeo(g); break;
        case 3: (void)w.SelfWeldGeo1(g); break;
        case 4: (void)w.OffsetGeo(g, offset, 0.01f, cstyle); break;
        case 5: (void)w.SimpleWeldGeos(geos.Get(), op % 3); break;
        case 6: (void)w.OffsetGeos(geos.Get(), offset, 0.01f, cstyle); break;
        case 7: (void)w.PunchOutGeos(g, geos.Get(), op & 32); break;
        case 8: (void)w.SimplifyGeos(geos.Get()); break;
        case 9: (void)w.AltWeldGeos(geos.Get()); break;
        case 10: (void)w.ReduceGeoNodes(g, 0.5f, 0.05f); break;
        case 11: (void)m.Geo_OffsetWeld(g, offset, op & 32); break;
        case 12:
            (void)m.Geo_SelfWeldQuick(g, (op & 32) ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd, op & 64);
            break;
        case 13: (void)m.RemoveInnerHoles(g); break;
        case 14: (void)CompoundGeoOffsetWeld(geos.Get(), offset, op & 32, op & 64, op & 128); break;
        case 15: (void)CompoundGeoWeld(geos.Get()); break;
        case 16: (void)GeoSelfWeld(g, op & 32); break;
        case 17:
            if (g->ContourCount() > 0)
                (void)g->GetContour(0)->Outline(offset, qstyle);
            break;
        case 18:
            if (g->ContourCount() > 0)
                (void)g->GetContour(0)->Outline2(offset, offset / 2, qstyle);
            break;
        case 19: (void)m.Geo_OffsetWeldOpen(g, offset); break;
        case 20:
            if (g->ContourCount() > 0)
                (void)m.Geo_Offset_OpenLine(g->GetContour(0), offset, op & 32);
            break;
        case 21: (void)m.WeldGeos(geos.Get(), op & 32); break;
        }
    } catch (const std::exception&) {
    }
}

} // namespace fuzz
