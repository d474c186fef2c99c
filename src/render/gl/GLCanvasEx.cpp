/*
 * Turns drawing calls into display-list primitives that are stored instead of painted.
 * BeginRecording provides the list; the drawing methods build a primitive, set its pen or fill and
 * pass it on to AddGLPrim, which puts it into the open group or the list; EndRecording gives the
 * list away. The pointers handed back are borrowed, as the group or list owns the primitive.
 * Handle radii pass through ScaleRad and BoxAround, where the sign of the radius selects the shape
 * of the box.
 */
#include "render/gl/GLCanvasEx.h"
#include "foundation/base/FloatMath.h"
#include "foundation/geometry/MatrixClass.h"
#include "foundation/geometry/GLPathObject.h"
#include <cmath>

namespace {
constexpr uint32_t kWhite = 0xFFFFFFFF;
}

TGLCanvasEx::~TGLCanvasEx() = default;

void TGLCanvasEx::BeginRecording(float aScale)
{
    FScale = aScale == 0 ? 1.0f : aScale;
    if (!FPrims)
        FPrims = std::make_unique<TGLPrimList>();
}

std::unique_ptr<TGLPrimList> TGLCanvasEx::EndRecording()
{
    // The group has to be flushed while the list is still here, because AddGLPrim discards
    // primitives without one. The move then leaves FPrims null, which is what ends the recording.
    EndGroup();
    return std::move(FPrims);
}

TGLPrim* TGLCanvasEx::AddGLPrim(std::unique_ptr<TGLPrim> Prim)
{
    if (!Prim || !FPrims)
        return nullptr;
    if (FCurrGroup)
        return FCurrGroup->AddPrim(std::move(Prim));
    return FPrims->AddPrim(std::move(Prim));
}

void TGLCanvasEx::BeginGroup(int32_t GID)
{
    EndGroup();
    if (GID >= 0)
        FCurrGroup = std::make_unique<TGLGroup>(GID);
}

void TGLCanvasEx::EndGroup()
{
    if (!FCurrGroup)
        return;
    // The group leaves FCurrGroup before it is added; otherwise AddGLPrim would still see an open
    // group and try to put the group into itself.
    std::unique_ptr<TGLGroup> g = std::move(FCurrGroup);
    if (g->ChildPrims().Count() > 0)
        AddGLPrim(std::move(g));
}

int32_t TGLCanvasEx::ScaleRad(int32_t Rad) const
{
    // With scale 1.5 a radius of 3 gives 4.5 and becomes 5, while -3 also gives 4.5 but is rounded
    // half to even and becomes -4. The 64-bit negation below keeps the smallest int32_t from
    // overflowing.
    if (Rad >= 0)
        return CeilS(FScale * float(Rad));
    return -RoundCurrent(double(FScale * float(-int64_t(Rad))));
}

TRect TGLCanvasEx::BoxAround(const TPoint& Pt, int32_t r)
{
    // Around x = 10, r = 3 spans 7 to 13 and r = -3 spans 7 to 14. With the right edge exclusive,
    // the second box covers pixels 7 to 13 and has pixel 10 exactly in its middle.
    if (r >= 0)
        return TRect(Pt.X - r, Pt.Y - r, Pt.X + r, Pt.Y + r);
    const int32_t s = -r;
    return TRect(Pt.X - s, Pt.Y - s, Pt.X + s + 1, Pt.Y + s + 1);
}

TGLFillRec TGLCanvasEx::BuildFillRec(uint32_t FillCol, uint32_t PenCol)
{
    TGLFillRec r;
    r.FillCol = FillCol;
    r.PenCol = PenCol;
    // Colour 0 stands for no pen, so the width is zeroed with it.
    r.PenWidth = PenCol != 0 ? 1.0f : 0.0f;
    r.DashStyle = dsSolid;
    return r;
}

TGLIntRect* TGLCanvasEx::DrawBox(const TPoint& Pt, uint32_t Col, int32_t Rad)
{
    auto p = std::make_unique<TGLIntRect>(BoxAround(Pt, ScaleRad(Rad)));
    p->SetPen(Col, 1);
    // The result is null when nothing is being recorded, so a caller that goes on to style the box
    // must test it first.
    return Add(std::move(p));
}

TGLIntRect* TGLCanvasEx::SolidBox(const TPoint& Pt, uint32_t Col, int32_t Rad)
{
    auto p = std::make_unique<TGLIntRect>(BoxAround(Pt, ScaleRad(Rad)));
    p->SetFillCol(Col);
    return Add(std::move(p));
}

TGLIntEllipse* TGLCanvasEx::DrawDot(const TPoint& Pt, uint32_t Col, int32_t Rad)
{
    auto p = std::make_unique<TGLIntEllipse>(BoxAround(Pt, ScaleRad(Rad)));
    p->SetPen(Col, 1);
    return Add(std::move(p));
}

TGLIntEllipse* TGLCanvasEx::SolidDot(const TPoint& Pt, uint32_t Col, int32_t Rad)
{
    auto p = std::make_unique<TGLIntEllipse>(BoxAround(Pt, ScaleRad(Rad)));
    p->SetFillCol(Col);
    return Add(std::move(p));
}

TGLIntLine* TGLCanvasEx::HLine(int32_t x1, int32_t y, int32_t x2, uint32_t Col, TGLDashStyle DashStyle)
{
    return Line(TPoint(x1, y), TPoint(x2, y), Col, DashStyle);
}

TGLIntLine* TGLCanvasEx::VLine(int32_t x, int32_t y1, int32_t y2, uint32_t Col, TGLDashStyle DashStyle)
{
    return Line(TPoint(x, y1), TPoint(x, y2), Col, DashStyle);
}

TGLIntLine* TGLCanvasEx::Line(const TPoint& Pt1, const TPoint& Pt2, uint32_t Col, TGLDashStyle DashStyle)
{
    auto p = std::make_unique<TGLIntLine>(Pt1, Pt2, Col, 1.0f);
    p->SetDashStyle(DashStyle);
    return Add(std::move(p));
}

TGLIntLine* TGLCanvasEx::FatLine(const TPoint& Pt1, const TPoint& Pt2, uint32_t Col, float PenWidth)
{
    return Add(std::make_unique<TGLIntLine>(Pt1, Pt2, Col, PenWidth));
}

TGLIntRect* TGLCanvasEx::DrawRect(const TRect& R, uint32_t Col, TGLDashStyle DashStyle)
{
    auto p = std::make_unique<TGLIntRect>(R);
    p->SetPen(Col, 1);
    p->SetDashStyle(DashStyle);
    return Add(std::move(p));
}

TGLIntRect* TGLCanvasEx::DrawFatRect(const TRect& R, uint32_t Col, float PenWidth)
{
    auto p = std::make_unique<TGLIntRect>(R);
    p->SetPen(Col, PenWidth);
    return Add(std::move(p));
}

TGLLine* TGLCanvasEx::DrawLine2D(const TPointF& Pt1, const TPointF& Pt2, uint32_t Col, float PenWidth,
                                 TGLDashStyle Dash)
{
    auto p = std::make_unique<TGLLine>(Pt1, Pt2, Col, PenWidth);
    p->SetDashStyle(Dash);
    return Add(std::move(p));
}

TGLSimpleText* TGLCanvasEx::SimpleText(const QString& ws, const TPointF& Pt, uint32_t Col, uint32_t BGCol, float RotA,
                                       int32_t ALX, int32_t ALY, float aTextSize)
{
    if (!FPrims)
        return nullptr; // no text measuring for a call that records nothing
    return Add(std::make_unique<TGLSimpleText>(ws, Pt, Col, BGCol, RotA, ALX, ALY, aTextSize));
}

TGLDrawPath* TGLCanvasEx::DrawFillPath(std::unique_ptr<TGLPath> Path, const TGLFillRec& FillRec, bool PenAfter)
{
    // The path changes owner before Add runs, so outside a recording it is freed together with the
    // discarded primitive.
    auto p = std::make_unique<TGLDrawPath>(Path.release(), true);
    p->SetFillRec(FillRec);
    p->SetPenAfter(PenAfter);
    return Add(std::move(p));
}

TGLDrawPath* TGLCanvasEx::DrawUnderPath(std::unique_ptr<TGLPath> Path, uint32_t PenCol, float PenWidth,
                                        uint32_t UnderCol, float UnderPenW)
{
    auto p = TGLDrawPath::createWithUnderPen(Path.release(), PenCol, UnderCol, UnderPenW, true);
    // The factory takes the width of the under pen only; the main pen gets its width here.
    p->SetPenWidth(PenWidth);
    return Add(std::move(p));
}

TGLDrawPath* TGLCanvasEx::AddPath(const TPathData* pd)
{
    if (!FPrims)
        return nullptr;
    auto path = std::make_unique<TGLPath>();
    path->SetPathData(pd ? std::make_unique<TPathData>(*pd) : std::make_unique<TPathData>());
    auto p = std::make_unique<TGLDrawPath>(path.release(), true);
    // Going past AddGLPrim puts the path ahead of an open group, which joins the list only when it
    // is closed.
    return static_cast<TGLDrawPath*>(FPrims->AddPrim(std::move(p)));
}

void TGLCanvasEx::BlackNode(const TPoint& Pt, bool IsDot, int32_t Rad, uint32_t KCol)
{
    if (IsDot) {
        SolidDot(Pt, KCol, Rad);
        DrawDot(Pt, kWhite, Rad);
    } else {
        SolidBox(Pt, kWhite, Rad);
        // The square is two fills, the larger one first so that its edge stays visible as the rim.
        // The inner radius moves one step towards zero whatever its sign: at scale 1, 4 becomes 3
        // and -4 becomes -3, and both leave a rim of one pixel.
        SolidBox(Pt, KCol, Rad < 0 ? Rad + 1 : Rad - 1);
    }
}

void TGLCanvasEx::WhiteNode(const TPoint& Pt, bool IsDot, int32_t Rad, uint32_t KCol)
{
    if (IsDot) {
        SolidDot(Pt, kWhite, Rad);
        DrawDot(Pt, KCol, Rad);
    } else {
        SolidBox(Pt, KCol, Rad);
        SolidBox(Pt, kWhite, Rad < 0 ? Rad + 1 : Rad - 1);
    }
}

void TGLCanvasEx::RotBox2D(const TPointF& Pt, float RotA, int32_t Rad, int32_t Pad, uint32_t KCol)
{
    if (Rad < 1 || !FPrims)
        return;
    const int32_t r = ScaleRad(Rad);
    TPointF c = Pt;
    // An almost upright square gets its centre on whole pixels to keep its edges sharp; at larger
    // angles the edges are slanted anyway.
    if (std::fabs(RotA) < 0.02f)
        c = TPointF(float(RoundCurrent(c.X)), float(RoundCurrent(c.Y)));
    // The corners are laid out around the origin, so the rotation comes first and the translation
    // then carries the turned square to its centre.
    IMatrix m = TMatrixObj::Create();
    m->Rotate(RotA);
    m->TranslateTo(c.X, c.Y);
    const auto square = [&](int32_t s) {
        const float a = float(-s), b = float(s - 1);
        return TGLPolygon{m->toPt(a, a), m->toPt(b, a), m->toPt(b, b), m->toPt(a, b), m->toPt(a, a)};
    };
    // Pad is added after scaling and so counts device pixels. With Rad 4, scale 2 and Pad 1 the
    // white square runs from -9 to 8 and the coloured one from -8 to 7, which leaves one white
    // pixel on each side.
    Add(std::make_unique<TGLDrawPoly>(kWhite, square(r + Pad)));
    Add(std::make_unique<TGLDrawPoly>(KCol, square(r)));
}
