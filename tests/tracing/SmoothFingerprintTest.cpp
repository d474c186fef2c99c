// Fingerprints of the smoothed outlines: the exact bits of every conic piece (ends, control point,
// weight) of pictures made by plain arithmetic (no font or rasterizer), so that work on the speed of
// the smoothing cannot move an outline unnoticed. A change of the outlines on purpose records new
// values here, with the reason in its commit.
#include "TraceFixtures.h"
#include "tracing/ContourImageTracer.h"
#include "tracing/ContourTraceModel.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

struct TFnv {
    uint64_t h = 1469598103934665603ull;
    void Add(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    }
    void Add(float v) { Add(&v, sizeof(v)); }
    void Add(int32_t v) { Add(&v, sizeof(v)); }
};

// Ink of 0..255 at 4 x 4 samples per pixel: discs and rings of many radii, a rotated square, a
// star, strokes one to three pixels wide, a wavy band and dots under the minimum area.
QImage ArithmeticPicture(int w, int h)
{
    struct TDisc {
        double cx, cy, r0, r1; // ring from r0 to r1 (r0 = 0: disc)
    };
    std::vector<TDisc> discs;
    for (int i = 0; i < 12; ++i)
        discs.push_back({30.0 + 37 * i + 0.3 * i, 30.0 + 0.17 * i, 0, 2.5 + 1.7 * i});
    discs.push_back({90, 110, 18, 40});
    discs.push_back({190.4, 112.7, 9.5, 31.2});
    auto inside = [&](double x, double y) {
        for (const TDisc& d : discs) {
            const double q = (x - d.cx) * (x - d.cx) + (y - d.cy) * (y - d.cy);
            if (q <= d.r1 * d.r1 && q >= d.r0 * d.r0)
                return true;
        }
        // Square of side 70 turned by 0.3 about (300, 110).
        {
            const double c = std::cos(0.3), s = std::sin(0.3), u = (x - 300) * c + (y - 110) * s,
                         v = -(x - 300) * s + (y - 110) * c;
            if (std::fabs(u) <= 35 && std::fabs(v) <= 35 && !(std::fabs(u) <= 12 && std::fabs(v) <= 20))
                return true;
        }
        // Seven-pointed star about (400, 110): inside when the radius is under the star's at that angle.
        {
            const double dx = x - 400, dy = y - 110, r = std::hypot(dx, dy), a = std::atan2(dy, dx);
            const double f = std::fabs(std::fmod(a * 7 / (2 * M_PI) + 10.5, 1.0) - 0.5) * 2;
            if (r <= 18 + 22 * f)
                return true;
        }
        // Strokes 1, 1.5, 2 and 3 pixels wide, straight and slanted.
        for (int k = 0; k < 4; ++k) {
            const double hw = 0.5 + 0.25 * k * (k < 3 ? 1 : 2), y0 = 170 + 12 * k;
            if (x >= 20 && x <= 220 && std::fabs(y - y0 - (x - 20) * 0.07 * k) <= hw)
                return true;
        }
        // A wavy band.
        if (x >= 250 && x <= 460 && std::fabs(y - 200 - 14 * std::sin(x / 13.0)) <= 4.5)
            return true;
        // Dots of 2 to 8 pixels across.
        for (int k = 0; k < 7; ++k) {
            const double cx = 30 + 25 * k, cy = 250, r = 1 + 0.5 * k;
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                return true;
        }
        return false;
    };
    QImage im(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(im.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int n = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    n += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
            const int g = 255 - (n * 255 + 8) / 16;
            row[x] = qRgb(g, g, g);
        }
    }
    return im;
}

void AddPieces(TFnv& f, const TQRSplineList& pieces)
{
    f.Add(int32_t(pieces.size()));
    for (const auto& q : pieces) {
        f.Add(q->Pta().X), f.Add(q->Pta().Y), f.Add(q->Ptb().X), f.Add(q->Ptb().Y);
        f.Add(q->Ptc().X), f.Add(q->Ptc().Y), f.Add(q->w());
    }
}

void AddCurves(TFnv& f, const TCompoundGeo* cg)
{
    f.Add(int32_t(cg ? cg->GeoCount() : -1));
    for (int32_t i = 0; cg && i < cg->GeoCount(); ++i) {
        const TGeoCurve* g = cg->GetGeoCurve(i);
        f.Add(g->NodeCount());
        for (int32_t n = 0; n < g->NodeCount(); ++n) {
            const TCurvePt* c = g->GetNode(n);
            f.Add(c->Pt.X), f.Add(c->Pt.Y), f.Add(int32_t(c->ct)), f.Add(int32_t(c->w));
        }
    }
}

} // namespace

// The smoother alone, fragment by fragment: the conic pieces of every traced boundary of the picture
// (small ones too) at the trace's two ends of the tolerance and at three smoothing levels.
TEST(SmoothFingerprint, ConicPiecesOfEveryFragmentAreUnchanged)
{
    const QImage im = ArithmeticPicture(480, 270);
    struct TCase {
        int tol;
        float level;
        uint64_t want;
    };
    const TCase cases[] = {
        {16, 0.6f, 0x38ba06e93907a3b1ull},
        {128, 0.6f, 0x00ddf76680ff86e4ull},
        {64, 0.0f, 0xffb9748412a81d38ull},
        {64, 1.0f, 0x22d6bd372fba47e9ull},
    };
    for (const TCase& c : cases) {
        TContourTraceModel m;
        m.CurrTol255 = uint8_t(c.tol);
        m.SmoothValue = c.level;
        m.Workers = 1;
        m.SetSrcBM(im);
        ASSERT_TRUE(m.PerformTrace());
        ASSERT_TRUE(m.PerformSmooth());
        TContourImageTracer* tr = m.Tracer();
        ASSERT_TRUE(tr && !tr->ImageFrags.empty());
        const TFragList& fl = *tr->ImageFrags.front();
        TFnv f;
        f.Add(fl.GetFinalCount());
        for (int32_t i = 0; i < fl.GetFinalCount(); ++i) {
            auto rf = tr->BuildRealFrag(fl.GetFinalFrag(i), 1.0f / float(tr->TraceLevel), tr->ShiftAdjust().X,
                                        tr->ShiftAdjust().Y);
            AddPieces(f, rf ? tr->BuildSmoothQRSplines(rf.get()) : TQRSplineList());
        }
        EXPECT_EQ(f.h, c.want) << "tolerance " << c.tol << ", level " << c.level << ": 0x" << std::hex << f.h;
    }
}

// The trace model's curves before and after its filters (minimum area, short pieces).
TEST(SmoothFingerprint, TraceModelCurvesAreUnchanged)
{
    const QImage im = ArithmeticPicture(480, 270);
    struct TCase {
        int tol;
        uint64_t wantAll, wantKept;
    };
    const TCase cases[] = {
        {16, 0x39133b8b72252be2ull, 0x60043cde4ecfffcdull},
        {128, 0xe40d66757ff8ae63ull, 0xcc1e83e691e5417eull},
    };
    for (const TCase& c : cases) {
        TContourTraceModel m;
        m.CurrTol255 = uint8_t(c.tol);
        m.Workers = 1;
        m.SetSrcBM(im);
        ASSERT_TRUE(m.PerformTrace());
        ASSERT_TRUE(m.PerformSmooth());
        ASSERT_TRUE(m.Tracer() && !m.Tracer()->ImageGeos.empty());
        TFnv all, kept;
        AddCurves(all, m.Tracer()->ImageGeos.front().Get());
        AddCurves(kept, m.AutoGeos());
        EXPECT_EQ(all.h, c.wantAll) << "tolerance " << c.tol << ": 0x" << std::hex << all.h;
        EXPECT_EQ(kept.h, c.wantKept) << "tolerance " << c.tol << ": 0x" << std::hex << kept.h;
    }
}
