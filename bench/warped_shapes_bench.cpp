// Times warped groups of growing size: bending every member's outline through the warp
// (RebuildWarpedShapes), moving the group, drawing a warped picture at final mesh resolution and
// exporting it. Usage: warped_shapes_bench [member count, default 2000]
#include "document/BezierShape.h"
#include "document/LogoShape.h"
#include "document/warp/WarpCoons.h"
#include "document/WarpedShape.h"
#include "render/gl/GLGraphics.h"
#include "render/gl/GLLayer.h"
#include "render/gmf/GMFClass.h"
#include "render/canvas/SharedBitmapClass.h"
#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

// Keeps fractions of a millisecond, since a duration of double needs no rounding cast; b must be
// the later time or the result is negative.
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Makes one closed contour of n random corners in a 500 x 500 box: one MoveTo and n - 1 lines, so
// 24 gives 23 lines plus the closing edge. Braces evaluate left to right, so x is drawn before y
// and a seed repeats the same outline.
TBezierCurvePtr Poly(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<float> d(0, 500);
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    c->MoveTo({d(rng), d(rng)});
    for (int i = 1; i < n; ++i)
        c->Lineto({d(rng), d(rng)});
    c->CloseCurrent(true);
    c->EndUpdate();
    c->SetIsSolid(true);
    c->SetIsForceClose(true);
    return c;
}

TRefPtr<TWarpShape> Coons(const TBounds2D& src)
{
    auto w = TRefPtr<TWarpShape>::Adopt(TWarpShapeCoon::NewInstance());
    w->ResetPreset(2);
    w->RecalcJtmFromSrc(src);
    w->SetJobJTM(AffineBoundsToBounds(MakeBoundsXY(0, 0, 200, 200), src));
    return w;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int maxShapes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    // The fixed seed makes runs comparable; the generator carries on across group sizes, so each
    // group gets new outlines.
    std::mt19937 rng(2026);
    // With the default 2000 the sizes are 250, 500, 1000 and 2000. Below 8 the division gives 0,
    // which doubling could never leave, hence the minimum of 1.
    for (int n = std::max(1, maxShapes / 8); n <= maxShapes; n *= 2) {
        // Members wait here because the warp is built from the bounds of them all, known only
        // after this first pass.
        std::vector<TRefPtr<TShape>> shapes;
        TBounds2D b = InvalidBounds;
        for (int i = 0; i < n; ++i) {
            auto s = MakeRef<TBezierShape>(Poly(rng, 24));
            b = BoundsUnion(b, s->JobBounds());
            shapes.emplace_back(s);
        }
        auto g = MakeRef<TWarpedGroup>();
        g->SetWarp(Coons(b));
        for (auto& s : shapes)
            g->AddShape(s->WarpClone(g->Warp()));
        // Cloning and adding stay outside the timed span, which covers the rebuild alone.
        const auto t0 = Clock::now();
        g->RebuildWarpedShapes();
        const auto t1 = Clock::now();
        // A pure shift by (5, 5): the axes stay unit vectors.
        g->Transform({{5, 5}, {1, 0}, {0, 1}});
        const auto t2 = Clock::now();
        std::printf("%6d members  rebuild %8.1f ms (%6.1f us/member)  move %7.2f ms\n", n, Ms(t0, t1),
                    1000 * Ms(t0, t1) / n, Ms(t1, t2));
        if (n == maxShapes)
            break;
        if (n * 2 > maxShapes)
            n = maxShapes / 2;
    }

    // One warped picture of 1000 x 1000 pixels drawn at final resolution and exported.
    QImage img(1000, 1000, QImage::Format_ARGB32);
    img.fill(0xFF3070B0u);
    auto logo = MakeRef<TLogoShape>(TSharedBM::Create(img), nullptr, nullptr);
    TBezierCurvePtr outline = NewBezierCurve();
    outline->BeginUpdate();
    outline->MoveTo({0, 0});
    outline->Lineto({1000, 0});
    outline->Lineto({1000, 1000});
    outline->Lineto({0, 1000});
    outline->CloseCurrent(true);
    outline->EndUpdate();
    outline->SetIsSolid(true);
    logo->SetBaseCurve(std::move(outline));
    // Shrinks the 1000-unit outline to 200. This has to precede the Coons call, which reads the
    // resulting bounds.
    logo->Transform({{0, 0}, {0.2f, 0}, {0, 0.2f}});
    auto g = MakeRef<TWarpedGroup>();
    g->SetWarp(Coons(logo->JobBounds()));
    g->AddShape(logo->WarpClone(g->Warp()));
    g->RebuildWarpedShapes();
    TGLBitmap bm;
    bm.SetSize(1200, 1200);
    auto gr = TGLGraphics::CreateFromBitmap(&bm);
    TDrawState ds;
    ds.IsFinal = true;
    gr->SetDrawState(&ds);
    // At scale 6 the 200-unit picture spans 1200 pixels, the bitmap's width.
    const IMatrix view = TMatrixObj::Create(6.0f, 6.0f, 0.0f, 0.0f);
    const auto t0 = Clock::now();
    g->DrawTo(gr.get(), view);
    const auto t1 = Clock::now();
    TGMFMetafile gmf;
    // Exports the warped member itself, not the group; t1 closes the drawing and opens this span.
    g->ShapeItem(0)->AddToGMF(&gmf, nullptr);
    const auto t2 = Clock::now();
    std::printf("picture 1000 x 1000  final draw %8.1f ms  export %8.1f ms (%d records)\n", Ms(t0, t1), Ms(t1, t2),
                gmf.Count());
    return 0;
}
