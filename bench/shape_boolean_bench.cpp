// Runs the document editor's boolean operations over growing documents of seeded shapes
// (rectangles and five-point stars, some overlapping) and prints the time of each: an eraser
// punch-out over all shapes, a knife cut across all, a weld of all and Ungroup Paths.
// Usage: shape_boolean_bench [largest shape count, default 2000]
#include "document/BezierShape.h"
#include "document/ShapeBooleans.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "weld/clipper/ClipperFlatBezierUtils.h"
#include <QGuiApplication>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// Draws position, size and kind from the one generator in a fixed order, so adding or moving a
// draw changes every later shape.
TBezierCurvePtr Outline(std::mt19937& rng)
{
    std::uniform_real_distribution<float> pos(0, 290), size(2, 15);
    const float x = pos(rng), y = pos(rng), r = size(rng);
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    if (rng() % 2) {
        c->MoveTo({x, y});
        c->Lineto({x + r, y});
        c->Lineto({x + r, y + r});
        c->Lineto({x, y + r});
    } else {
        // Ten corners 36 degrees apart (0.6283185 rad), the odd ones at 0.4 of the radius: with r
        // = 10 they lie 10, 4, 10, 4 out from the centre (x, y), which makes five points.
        for (int i = 0; i < 10; ++i) {
            const float a = float(i) * 0.6283185f, d = i % 2 ? r * 0.4f : r;
            const TPointF p{x + d * std::cos(a), y + d * std::sin(a)};
            if (i == 0)
                c->MoveTo(p);
            else
                c->Lineto(p);
        }
    }
    c->CloseCurrent(true);
    c->EndUpdate();
    c->SetIsSolid(true);
    return c;
}

double Ms(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1.
    const int largest = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    // By default 250, 500, 1000 and 2000 shapes. Doubling can stop short of the given count: 100
    // runs 12, 24, 48 and 96.
    for (int n = std::max(1, largest / 8); n <= largest; n *= 2) {
        // Seeded anew for each size, so a smaller document holds the first shapes of the larger
        // one.
        std::mt19937 rng(1234);
        TShapeDocEditor ed;
        auto doc = MakeRef<TShapeDoc>();
        for (int i = 0; i < n; ++i) {
            auto s = MakeRef<TBezierShape>(Outline(rng));
            s->Selected = true;
            doc->ShapeList()->Add(s.Detach());
        }
        ed.SetCurrDoc(TRefObj::Borrow(doc.Get()));

        auto t0 = std::chrono::steady_clock::now();
        // The result is held until the end of the round, so freeing it falls outside the times.
        const TRefPtr<TRefList> welded = TShapeBooleans::Weld(doc->ShapeList());
        const double weldMs = Ms(t0);

        t0 = std::chrono::steady_clock::now();
        TShape* noClipShape = nullptr;
        TBezierCurvePtr brush = NewBezierCurve();
        brush->BeginUpdate();
        // A band 20 high across the width in which shapes are placed; building it is part of the
        // punch-out's time.
        brush->MoveTo({0, 140});
        brush->Lineto({300, 140});
        brush->Lineto({300, 160});
        brush->Lineto({0, 160});
        brush->CloseCurrent(true);
        brush->EndUpdate();
        brush->SetIsSolid(true);
        TShapeBooleans::ClipListByShape(ed, doc->ShapeList(), noClipShape, brush, woPunchOut, true, true);
        const double punchMs = Ms(t0);

        t0 = std::chrono::steady_clock::now();
        auto pieces = MakeRef<TRefList>();
        // The knife and the ungrouping work on the list as the punch-out left it, so the order of
        // the steps affects their times.
        for (int32_t i = 0; i < doc->ShapeList()->Count(); ++i)
            TShapeBooleans::Slice({0, 75}, {300, 80}, ShapeAt(*doc->ShapeList(), i), pieces.Get());
        const double knifeMs = Ms(t0);

        t0 = std::chrono::steady_clock::now();
        ed.DoUngroupPathsAndFlatten(doc->ShapeList());
        const double ungroupMs = Ms(t0);

        std::printf("%6d shapes  weld %8.1f ms  punch-out %8.1f ms  knife %8.1f ms (%d pieces)  ungroup %7.1f ms\n", n,
                    weldMs, punchMs, knifeMs, pieces->Count(), ungroupMs);
        // The document is declared after the editor and so released before it; the editor lets go
        // of it first.
        ed.SetCurrDoc(nullptr);
    }
    return 0;
}
