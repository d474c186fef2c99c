#pragma once
// Shapes and documents built in code for the document tests, and the body bytes they write.
#include "curves/BezierCurve.h"
#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/LogoGroup.h"
#include "document/LogoShape.h"
#include "document/ShapeDoc.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "platform/Stream.h"
#include "render/canvas/SharedBitmapClass.h"
#include "render/gl/GLGraphics.h"
#include "render/gl/GLLayer.h"
#include <QImage>
#include <initializer_list>

// An open polyline through the points (pure = job coordinates).
inline TBezierCurvePtr MakePolyline(std::initializer_list<TPointF> pts, bool closed = false)
{
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    bool first = true;
    for (const TPointF& p : pts) {
        if (first)
            c->MoveTo(p);
        else
            c->Lineto(p);
        first = false;
    }
    if (closed)
        c->CloseCurrent(true);
    c->EndUpdate();
    if (closed) {
        c->SetIsSolid(true);
        c->SetIsForceClose(true);
    }
    return c;
}

inline TBezierCurvePtr MakeRectCurve(float x0, float y0, float x1, float y1)
{
    return MakePolyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
}

inline TRefPtr<TBezierShape> MakeRectShape(float x0, float y0, float x1, float y1, uint32_t col = 0xFF0000FF)
{
    auto s = MakeRef<TBezierShape>(MakeRectCurve(x0, y0, x1, y1));
    s->SetCol(col);
    return s;
}

inline TRefPtr<TBezierShape> MakeLineShape(float x0, float y0, float x1, float y1)
{
    return MakeRef<TBezierShape>(MakePolyline({{x0, y0}, {x1, y1}}));
}

// An open zigzag of N points across (X, Y)-(X + W, Y + H).
inline TRefPtr<TBezierShape> MakeZigzagShape(float X, float Y, float W, float H, int N, uint32_t col = 0xFF000000)
{
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    c->ReservePts(N);
    c->MoveTo({X, Y});
    for (int i = 1; i < N; ++i)
        c->Lineto({X + W * float(i) / float(N - 1), i % 2 ? Y + H : Y});
    c->EndUpdate();
    auto s = MakeRef<TBezierShape>(std::move(c));
    s->SetCol(col);
    return s;
}

// An open line drawn with a thin custom-dashed stroke.
inline TRefPtr<TBezierShape> MakeDashedLineShape(float x0, float y0, float x1, float y1)
{
    auto line = MakeLineShape(x0, y0, x1, y1);
    auto stroke = std::make_unique<TShapeStrokeBrush>();
    stroke->Color = 0xFF123456;
    stroke->Thickness = 0.5f;
    stroke->SetCustomDash({2, 1, 0.5f}, 0.25f);
    line->SetStrokeBrush(std::move(stroke));
    line->SetIsSolid(false);
    return line;
}

// A small picture of straight-alpha pixels with a pattern that depends on seed.
inline ISharedBM MakePicture(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         qRgba((x * 40 + seed) & 255, (y * 60) & 255, (x * y + seed * 7) & 255, x == 0 ? 128 : 255));
    return TSharedBM::Create(img);
}

inline TRefPtr<TLogoShape> MakeLogo(const ISharedBM& bm, bool withCut)
{
    const float w = float(bm->BM()->width()), h = float(bm->BM()->height());
    auto logo =
        MakeRef<TLogoShape>(bm, MakeRectCurve(0, 0, w, h), withCut ? MakeRectCurve(-1, -1, w + 1, h + 1) : nullptr);
    logo->SetToolNo(2);
    logo->SetCol(0xFF00FF00);
    return logo;
}

// The shape drawn into a 100 x 100 transparent picture under the draw state (view matrix: identity).
inline QImage DrawShapeToImage(TShape* s, const TDrawState& ds)
{
    TGLBitmap bm;
    bm.SetSize(100, 100);
    bm.Clear(0);
    {
        auto gr = TGLGraphics::CreateFromBitmap(&bm);
        TDrawState state = ds;
        gr->SetDrawState(&state);
        s->DrawTo(gr.get(), nullptr);
    }
    return bm.BM()->convertToFormat(QImage::Format_ARGB32);
}

// The body of the document, written as the editing frame writes it (object ids from 1).
inline QByteArray SaveBody(TShapeDoc* doc)
{
    ResetRecordIDCounter();
    TMemoryStream ms;
    doc->SaveToStream(ms);
    return ms.Data();
}

inline TRefPtr<TShapeDoc> LoadBody(const QByteArray& body)
{
    TMemoryStream ms(body);
    return TShapeDoc::LoadDocFromStream(&ms);
}

// A document holding one shape of every kind this library stores (the hostile-input tests mutate
// its body).
inline TRefPtr<TShapeDoc> MakeRichDoc()
{
    auto doc = MakeRef<TShapeDoc>();
    doc->SetJobNotes(QStringLiteral("notes\r\nline two"));
    doc->SetCutLog(QStringLiteral("cut 1"));
    auto bz = MakeRectShape(0, 0, 10, 5);
    auto fill = std::make_unique<TShapeFillBrush>();
    fill->Kind = TBrushKind::Gradient;
    bz->SetFillBrush(std::move(fill));
    bz->SetGradPva({{0, 0}, {10, 0}, {0, 5}});
    bz->SetName(QStringLiteral("rect"));
    auto line = MakeDashedLineShape(0, 0, 20, 0);
    doc->ShapeList()->Add(bz.Detach());
    doc->ShapeList()->Add(line.Detach());
    const ISharedBM bm = MakePicture(5, 4, 3);
    doc->ShapeList()->Add(MakeLogo(bm, true).Detach());
    doc->ShapeList()->Add(MakeLogo(bm, false).Detach());
    auto group = MakeRef<TGroupShape>();
    group->AddChild(TRefPtr<TShape>(MakeRectShape(30, 30, 40, 40)));
    group->AddChild(TRefPtr<TShape>(MakeRectShape(50, 30, 60, 40)));
    group->SetWeldedPath(std::make_unique<TGPGraphicsPath>());
    group->WeldedPath()->AddRectF(TRectF(30, 30, 60, 40));
    group->RecalcBounds();
    doc->ShapeList()->Add(group.Detach());
    TReleaseList members;
    members.Add(MakeRectShape(70, 0, 80, 10).Detach());
    doc->ShapeList()->Add(MakeRef<TLogoGroup>(MakeRectCurve(69, -1, 81, 11), &members).Detach());
    return doc;
}
