// The shape path record (a path's entries as stored in a document or a cut job).
#include "FuzzSupport.h"
#include "curves/BezierCurve.h"
#include "cutting/RawGeoPathBuilder.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "weld/job/CurveConverters.h"
#include "platform/Stream.h"
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMemoryStream s(fuzz::Bytes(data, size));
    TGPGraphicsPath p;
    p.AddLine(1, 2, 3, 4);
    const TPathData before = p;
    const int64_t limit = size > 0 ? int64_t(data[0] % 3) - 1 : -1; // -1 (to the end), 0 or 1
    const int64_t recordSize = limit < 0 ? -1 : int64_t(size) - limit * 5;
    if (!p.LoadFromStream(&s, recordSize)) {
        fuzz::Check(p.Entries() == before.Entries(), "refused record changed the path");
        fuzz::Check(s.Position() == 0, "refused record moved the stream");
        return 0;
    }
    // The record keeps its floats bit for bit (also infinities and NaNs); what consumes it must
    // cope: the Bezier conversion and the cut flattening.
    TGPRectF r;
    p.gpGetBounds(r);
    TMemoryStream out;
    p.SaveToStream(&out);
    out.SetPosition(0);
    TGPGraphicsPath q;
    fuzz::Check(q.LoadFromStream(&out), "saved record does not read back");
    fuzz::Check(out.Data().size() == int64_t(5 + 12 * p.Count()), "record round trip changes the size");
    if (p.Count() <= 256) {
        if (TBezierCurvePtr bz = PathToBzCurve(&p))
            (void)bz->JobBounds();
        (void)FlattenPathToContours(&p, 0.05f);
    }
    return 0;
}
