#pragma once
// Seeded design documents for the document benchmarks: rectangles, open paths with custom dashes,
// logos on a few shared pictures, groups, each across the whole design (MakeDoc); and small parts
// laid out in rows, as lettering and stickers are (MakePartsDoc).
#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/LogoShape.h"
#include "document/ShapeDoc.h"
#include "render/canvas/SharedBitmapClass.h"
#include <QImage>
#include <cmath>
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

// Parts of a few units each in rows across the design: closed stars, some filled, some with an
// outline of their own, and a dashed open stroke under every fifth.
inline TRefPtr<TShapeDoc> MakePartsDoc(int shapes)
{
    std::mt19937 rng(2027);
    std::uniform_real_distribution<float> jitter(-0.6f, 0.6f);
    auto doc = MakeRef<TShapeDoc>();
    const int perRow = std::max(1, int(std::sqrt(double(shapes))));
    for (int i = 0; i < shapes; ++i) {
        const float cx = 5 + 10.0f * float(i % perRow), cy = 5 + 10.0f * float(i / perRow);
        const bool open = i % 5 == 4;
        TBezierCurvePtr c = NewBezierCurve();
        c->BeginUpdate();
        for (int k = 0; k < 12; ++k) {
            const float a = float(k) * 0.5235988f, r = (k % 2 ? 4.0f : 2.0f) + jitter(rng);
            const TPointF p{cx + r * std::sin(a), cy - r * std::cos(a)};
            k == 0 ? c->MoveTo(p) : c->Lineto(p);
        }
        if (!open)
            c->CloseCurrent(true);
        c->EndUpdate();
        c->SetIsSolid(!open && i % 3 != 0);
        c->SetIsForceClose(!open);
        auto s = MakeRef<TBezierShape>(std::move(c));
        if (open) {
            auto stroke = std::make_unique<TShapeStrokeBrush>();
            stroke->SetCustomDash({2, 1}, 0);
            s->SetStrokeBrush(std::move(stroke));
        }
        doc->ShapeList()->Add(s.Detach());
    }
    return doc;
}

} // namespace bench_design
