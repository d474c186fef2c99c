// The geometry curve record (header with frame, then nodes) as stored, made into a curve and sent
// through a nearest-point search and one weld or offset front end.
#include "FuzzSupport.h"
#include "GeoFuzz.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 4096)
        return 0;
    const int op = data[0];
    TMemoryStream s(fuzz::Bytes(data + 1, size - 1));
    TGeoCurveRec rec;
    rec.ColorNo = 77;
    TCurvePtArray nodes(1);
    try {
        ReadGeoCurveRec(s, rec, nodes);
    } catch (const EReadError&) {
        fuzz::Check(rec.ColorNo == 77 && nodes.size() == 1, "refused record changed its target");
        return 0;
    }
    if (nodes.size() > 64) // the engines' cost grows with the count; small curves find the faults
        return 0;
    std::unique_ptr<TGeoCurve> g;
    try {
        g = TGeoCurve::CreateFromRec(rec, nodes);
    } catch (const EReadError&) {
        fuzz::FuzzFail("a record that reads is refused by CreateFromRec");
    }
    (void)g->JobBounds();
    // The nearest point within a radius as large as float allows (the text-on-arc dialog's search).
    for (int32_t i = 0; i < g->ContourCount(); ++i) {
        float t = 0, d2 = 3.4e38f, x = 0, y = 0;
        (void)g->GetContour(i)->NearestPt({0, 0}, t, d2, x, y);
    }
    fuzz::WeldOrOffset(op, g.get(), nullptr, (op & 128) ? -0.5f : 1.5f);
    return 0;
}
