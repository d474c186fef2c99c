// The Bezier curve record (count, frame, flags, points) as stored, hit-tested, then converted to
// quadratics and sent through one weld or offset front end.
#include "FuzzSupport.h"
#include "GeoFuzz.h"
#include "curves/BezierCurve.h"
#include "platform/Stream.h"

namespace {
QByteArray Saved(const TBezierCurve& c)
{
    TMemoryStream s;
    c.SaveToStream(&s);
    return s.Data();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 4096)
        return 0;
    const int op = data[0];
    TMemoryStream s(fuzz::Bytes(data + 1, size - 1));
    TBezierCurvePtr c = NewBezierCurve();
    {
        TMemoryStream first; // a curve already holding a record: a refused one must leave it alone
        first.WriteI32(1);
        for (float v : {0.f, 0.f, 1.f, 0.f, 0.f, 1.f})
            first.WriteF32(v);
        first.WriteU8(0);
        first.WriteU8(1);
        first.WriteF32(3);
        first.WriteF32(4);
        first.WriteI32(0);
        first.SetPosition(0);
        (void)c->LoadFromStream(&first);
    }
    const QByteArray before = Saved(*c);
    if (!c->LoadFromStream(&s)) {
        fuzz::Check(Saved(*c) == before, "refused record changed the curve");
        return 0;
    }
    if (c->PtCount() > 64) // the engines' cost grows with the count; small curves find the faults
        return 0;
    (void)c->JobBounds();
    // A click on the curve's first point and at the origin, as the editor hit-tests shapes.
    TPointF first;
    int32_t flags = 0;
    if (c->GetJobPt(0, first, flags))
        (void)c->JobHitTest(first, 0.5f);
    (void)c->JobHitTest({0, 0}, 2.0f);
    auto g = BezierCurveToQuadGeo(c.get());
    if (!g)
        return 0;
    (void)GeoToBzCurve(g.get());
    fuzz::WeldOrOffset(op, g.get(), nullptr, (op & 128) ? -0.5f : 1.5f);
    return 0;
}
