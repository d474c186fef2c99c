#pragma once
// Seeded design documents for the document benchmarks: rectangles, open paths with custom dashes,
// logos on a few shared pictures, groups.
#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/LogoShape.h"
#include "document/ShapeDoc.h"
#include "render/canvas/SharedBitmapClass.h"
#include <QImage>
#include <random>

namespace bench_design {

inline TBezierCurvePtr Poly(std::mt19937& rng, int n, bool closed)
{
    std::uniform_real_distribution<float> d(0, 500);
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    c->MoveTo({d(rng), d(rng)});
    for (int i = 1; i < n; ++i)
        c->Lineto({d(rng), d(rng)});
    if (closed)
        c->CloseCurrent(true);
    c->EndUpdate();
    c->SetIsSolid(closed);
    c->SetIsForceClose(closed);
    return c;
}

inline TRefPtr<TShapeDoc> MakeDoc(int shapes)
{
    std::mt19937 rng(2026);
    auto doc = MakeRef<TShapeDoc>();
    std::vector<ISharedBM> pictures;
    for (int i = 0; i < 4; ++i) {
        QImage img(64, 64, QImage::Format_ARGB32);
        img.fill(QColor::fromRgba(0xFF000000u | uint32_t(rng())));
        pictures.push_back(TSharedBM::Create(img));
    }
    for (int i = 0; i < shapes; ++i) {
        switch (i % 4) {
        case 0: doc->ShapeList()->Add(MakeRef<TBezierShape>(Poly(rng, 12, true)).Detach()); break;
        case 1: {
            auto s = MakeRef<TBezierShape>(Poly(rng, 30, false));
            auto stroke = std::make_unique<TShapeStrokeBrush>();
            stroke->SetCustomDash({2, 1}, 0);
            s->SetStrokeBrush(std::move(stroke));
            doc->ShapeList()->Add(s.Detach());
            break;
        }
        case 2:
            doc->ShapeList()->Add(
                MakeRef<TLogoShape>(pictures[size_t(i) % 4], Poly(rng, 8, true), Poly(rng, 8, true)).Detach());
            break;
        default: {
            auto g = MakeRef<TGroupShape>();
            g->AddChild(TRefPtr<TShape>(MakeRef<TBezierShape>(Poly(rng, 6, true))));
            g->AddChild(TRefPtr<TShape>(MakeRef<TBezierShape>(Poly(rng, 6, true))));
            g->RecalcBounds();
            doc->ShapeList()->Add(g.Detach());
        }
        }
    }
    return doc;
}

} // namespace bench_design
