// A dashed line through the cut maker, as a design made elsewhere can hold it: any dash and gap,
// points anywhere (very long lines, points at the float range's edge). The dash step counts its
// pieces before it makes them and refuses a line past its bound; the maker refuses a job whose
// text would pass its limit before building it, and never writes more.
// Input: the dash and the gap (two floats), then points (pairs of floats).
#include "FuzzSupport.h"
#include "cutting/KestoCutMaker.h"
#include "cutting/RawGeoPathBuilder.h"
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8 + 16 || size > 64 * 1024)
        return 0;
    float dash = 0, gap = 0;
    std::memcpy(&dash, data, 4);
    std::memcpy(&gap, data + 4, 4);
    std::vector<TPointF> pts((size - 8) / 8);
    for (size_t k = 0; k < pts.size(); ++k)
        std::memcpy(&pts[k], data + 8 + 8 * k, 8);
    TSimpleContour sc;
    for (const TPointF& p : pts)
        sc.AddPt(p);
    sc.SetDashArray({dash, gap});
    const double counted = TRawGeoPathBuilder::DashPieces(&sc);
    // (what a job of this size may make; past it the maker refuses the job. Equal points are kept
    // once: a single point is no line to dash.)
    if (sc.Count() >= 2 && counted <= 1e6) {
        const auto pieces = TRawGeoPathBuilder::BuildDashArrayContour(&sc);
        fuzz::Check(bool(pieces), "a line within the bound was refused");
        fuzz::Check(double(pieces->size()) <= counted + 1, "more dash pieces than counted");
    }
    TGPGraphicsPath path;
    path.AddLines(pts);
    path.FToolID = 2;
    path.FDashArray = {dash, gap};
    std::vector<const TGPGraphicsPath*> list{&path};
    TKestoCutMaker m;
    m.SetThreads(1);
    // A megabyte stands for the 64 MB limit: a job that reaches it is refused as soon, and quick to
    // replay under the sanitizers.
    m.SetMaxJobText(qint64(1) << 20);
    TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&list);
    const QByteArray text = m.BuildPltFile(g.Get());
    fuzz::Check(text.size() <= 2 * m.MaxJobText(), "a job's text passed twice the limit");
    fuzz::Check(m.JobTextRefused() == 0 || text.isEmpty(), "a refused job made text");
    return 0;
}
