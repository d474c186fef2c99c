// Writes and reads design-document bodies of growing size (seeded shapes: rectangles, open paths
// with custom dashes, logos on a few shared pictures, groups) and prints the time per body and per
// shape. Usage: document_body_bench [shape count, default 20000]
#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/LogoShape.h"
#include "document/ShapeDoc.h"
#include "platform/Stream.h"
#include "render/canvas/SharedBitmapClass.h"
#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

TBezierCurvePtr Poly(std::mt19937& rng, int n, bool closed)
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

TRefPtr<TShapeDoc> MakeDoc(int shapes)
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
        case 0: doc->ShapeList()->Add(MakeRef<TTestBezierShape>(Poly(rng, 12, true)).Detach()); break;
        case 1: {
            auto s = MakeRef<TTestBezierShape>(Poly(rng, 30, false));
            auto stroke = std::make_unique<TShapeStrokeBrush>();
            stroke->SetCustomDash({2, 1}, 0);
            s->SetStrokeBrush(std::move(stroke));
            doc->ShapeList()->Add(s.Detach());
            break;
        }
        case 2:
            doc->ShapeList()->Add(
                MakeRef<TTestLogoShape>(pictures[size_t(i) % 4], Poly(rng, 8, true), Poly(rng, 8, true)).Detach());
            break;
        default: {
            auto g = MakeRef<TTestGroupShape>();
            g->AddChild(TRefPtr<TTestShape>(MakeRef<TTestBezierShape>(Poly(rng, 6, true))));
            g->AddChild(TRefPtr<TTestShape>(MakeRef<TTestBezierShape>(Poly(rng, 6, true))));
            g->RecalcBounds();
            doc->ShapeList()->Add(g.Detach());
        }
        }
    }
    return doc;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int maxShapes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    for (int n = maxShapes / 8; n <= maxShapes; n *= 2) {
        auto doc = MakeDoc(n);
        const auto t0 = std::chrono::steady_clock::now();
        ResetRecordIDCounter();
        TMemoryStream ms;
        doc->SaveToStream(ms);
        const auto t1 = std::chrono::steady_clock::now();
        ms.SetPosition(0);
        auto back = TShapeDoc::LoadDocFromStream(&ms);
        const auto t2 = std::chrono::steady_clock::now();
        const double w = std::chrono::duration<double, std::milli>(t1 - t0).count();
        const double r = std::chrono::duration<double, std::milli>(t2 - t1).count();
        std::printf("%7d shapes  %9lld bytes  write %8.1f ms (%5.2f us/shape)  read %8.1f ms (%5.2f us/shape)  %s\n", n,
                    static_cast<long long>(ms.Size()), w, 1000 * w / n, r, 1000 * r / n,
                    back && back->ShapeList()->Count() == n ? "ok" : "MISMATCH");
        if (n == maxShapes)
            break;
        if (n * 2 > maxShapes)
            n = maxShapes / 2;
    }
    return 0;
}
