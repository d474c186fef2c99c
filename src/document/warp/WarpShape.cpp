/*
 * Carries the behaviour shared by the warp kinds: a job point goes through SrcJTM into the pure
 * square, is warped there, and JobJTM takes it out again. Subclasses supply the warp function,
 * handles and stream format, while the base keeps the record, the cached outline and the drawing.
 * The outline FWarpGeo is built when ValidateGeo first needs it and dropped by InvalidateGeo.
 * Drawing is recorded as primitives and then replayed onto a QPainter. Loading peeks at the
 * record's WarpID, finds the class in the registry and lets a new object of that class read the
 * stream.
 */
#include "document/warp/WarpShape.h"

#include "curves/BezierCurve.h"
#include "curves/BezierSegClass.h"
#include "document/warp/Warp3D.h"
#include "document/warp/WarpCircle.h"
#include "document/warp/WarpCone2D.h"
#include "document/warp/WarpCoons.h"
#include "document/warp/WarpSkirt.h"
#include "platform/Stream.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLGraphics.h"
#include "render/gl/GLLayer.h"

#include <QPainter>
#include <QPen>
#include <cmath>

namespace {

bool AllFinite(const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

} // namespace

// Fills v only when all n values are present and finite; otherwise v keeps its contents. Too few
// bytes leave the stream where it was, but a non-finite value is found only after reading, so the
// position has then moved on.
bool ReadFloats(TStream& s, float* v, int n)
{
    if (s.Remaining() < int64_t(n) * 4)
        return false;
    std::vector<float> tmp(size_t(n), 0.0f);
    for (int i = 0; i < n; ++i)
        tmp[size_t(i)] = s.ReadF32();
    if (!AllFinite(tmp.data(), n))
        return false;
    std::copy(tmp.begin(), tmp.end(), v);
    return true;
}

void WriteFloats(TStream& s, const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        s.WriteF32(v[i]);
}

// The field order is the stored format and has to stay in step with ReadWarpShapeRec, which takes
// the bounds and both transforms as one run of 16 floats.
void WriteWarpShapeRec(TStream& s, const TWarpShapeRec& r)
{
    s.WriteI32(r.WarpID);
    const float b[4] = {r.SrcBounds.Min.X, r.SrcBounds.Min.Y, r.SrcBounds.Max.X, r.SrcBounds.Max.Y};
    WriteFloats(s, b, 4);
    WritePosVector(s, r.SrcJTM);
    WritePosVector(s, r.JobJTM);
    s.WriteI32(r.WarpType);
    s.WriteBuffer(r.Reserverd.data(), int64_t(r.Reserverd.size()));
}

bool ReadWarpShapeRec(TStream& s, TWarpShapeRec& r)
{
    if (s.Remaining() < WarpShapeRecSize)
        return false;
    // Reading goes into a local record, so r stays untouched if any part fails. In f, 0..3 are the
    // bounds, 4..9 SrcJTM and 10..15 JobJTM.
    TWarpShapeRec t;
    t.WarpID = s.ReadI32();
    float f[16];
    if (!ReadFloats(s, f, 16))
        return false;
    t.SrcBounds = MakeBoundsXY(f[0], f[1], f[2], f[3]);
    t.SrcJTM = {{f[4], f[5]}, {f[6], f[7]}, {f[8], f[9]}};
    t.JobJTM = {{f[10], f[11]}, {f[12], f[13]}, {f[14], f[15]}};
    t.WarpType = s.ReadI32();
    s.ReadBuffer(t.Reserverd.data(), int64_t(t.Reserverd.size()));
    r = t;
    return true;
}

// --- TWarpShape ----------------------------------------------------------------------------------

TWarpShape::TWarpShape() = default;

TWarpShape::~TWarpShape() { TBezierCurve::Free(FWarpGeo); }

// GetGeoClass returns a factory function and the second pair of brackets calls it, so the copy has
// the same concrete class as this object. The virtual CopyFrom then brings over that class's own
// data.
TRefPtr<TWarpShape> TWarpShape::Clone() const
{
    auto copy = TRefPtr<TWarpShape>::Adopt(GetGeoClass()());
    copy->CopyFrom(this);
    return copy;
}

// Copies the record but not the outline: each warp frees its own FWarpGeo, so sharing the pointer
// would free it twice.
void TWarpShape::CopyFrom(const TWarpShape* GS)
{
    if (GS)
        FWarpShapeData = GS->FWarpShapeData;
}

void TWarpShape::ResetPreset(int32_t) {}

// The base has no stream format of its own, so a class that does not override this cannot be
// loaded.
bool TWarpShape::LoadFromStream(TStream*) { return false; }

std::unique_ptr<TMemoryStream> TWarpShape::SaveToStream() const { return nullptr; }

TPointF TWarpShape::PureWarpFunc(float u, float v) const { return {u, v}; }

TBounds2D TWarpShape::GetPureWarpClipBounds() const { return MakeBoundsXY(0, 0, 200, 200); }

// Accepts only a record carrying the caller's ID; on a short, non-finite or foreign record the
// current data stays.
bool TWarpShape::LoadRecord(TStream* MS, int32_t ID)
{
    TWarpShapeRec r;
    if (!MS || !ReadWarpShapeRec(*MS, r) || r.WarpID != ID)
        return false;
    FWarpShapeData = r;
    return true;
}

std::unique_ptr<TMemoryStream> TWarpShape::SaveRecord() const
{
    auto ms = std::make_unique<TMemoryStream>();
    WriteWarpShapeRec(*ms, FWarpShapeData);
    return ms;
}

// The result is still in pure coordinates; JobWarpDestPtFunc adds JobJTM to reach the job.
TPointF TWarpShape::JobWarpPtFunc(const TPointF& Pt) const
{
    return PureWarpPtFunc(PosVecToPt(FWarpShapeData.SrcJTM, Pt));
}

TPointF TWarpShape::JobWarpDestPtFunc(const TPointF& Pt) const
{
    return PosVecToPt(FWarpShapeData.JobJTM, JobWarpPtFunc(Pt));
}

// The outline is stored in pure coordinates with JobJTM as its transform, so a new matrix can be
// handed to it without warping the edges again.
void TWarpShape::SetJobJTM(const TPosVector& Value)
{
    FWarpShapeData.JobJTM = Value;
    if (FWarpGeo)
        FWarpGeo->SetJTM(Value);
}

// Takes ownership of Value and frees the previous outline. The equality test matters: without it,
// setting the current curve again would free it and keep a dangling pointer.
void TWarpShape::SetWarpGeo(TBezierCurve* Value)
{
    if (Value == FWarpGeo)
        return;
    TBezierCurve::Free(FWarpGeo);
    FWarpGeo = Value;
}

// Being const, this does not build the outline and reports InvalidBounds until something has;
// JobBounds builds it first.
TBounds2D TWarpShape::PureBounds() const { return FWarpGeo ? FWarpGeo->PureBounds() : InvalidBounds; }

TBounds2D TWarpShape::JobBounds()
{
    ValidateGeo();
    return FWarpGeo ? FWarpGeo->JobBounds() : InvalidBounds;
}

// Can still return false after the rebuild, for instance with invalid source bounds. Nothing
// records the failure, so the next call tries again.
bool TWarpShape::ValidateGeo()
{
    if (!FWarpGeo)
        RebuildGeo();
    return FWarpGeo != nullptr;
}

void TWarpShape::InvalidateGeo() { SetWarpGeo(nullptr); }

// The base only stores the bounds and leaves both transforms as they are; a class that fits SrcJTM
// to the bounds has to override this.
void TWarpShape::RecalcJtmFromSrc(const TBounds2D& aSrcBounds) { FWarpShapeData.SrcBounds = aSrcBounds; }

// Warps the outline of the source rectangle: its corners go into pure space, are joined by four
// lines and bent by the warp. Any early return leaves FWarpGeo as it was.
void TWarpShape::RebuildGeo()
{
    const TBounds2D& b = FWarpShapeData.SrcBounds;
    if (!BoundsValid(b))
        return;
    const TPosVector& S = FWarpShapeData.SrcJTM;
    const TPointF c[4] = {PosVecToPt(S, {b.Min.X, b.Min.Y}), PosVecToPt(S, {b.Max.X, b.Min.Y}),
                          PosVecToPt(S, {b.Max.X, b.Max.Y}), PosVecToPt(S, {b.Min.X, b.Max.Y})};
    TBezierSegList segs(4);
    for (int i = 0; i < 4; ++i) {
        // The modulo joins the last corner to the first, so the lines run 0-1, 1-2, 2-3, 3-0. Only
        // the first is flagged as a start, which keeps them one path.
        segs[size_t(i)].CreateLine(c[i], c[(i + 1) % 4]);
        segs[size_t(i)].FIsFirst = i == 0;
    }
    auto warped = WarpBezierSegs(&segs, 0.25f, [this](const TPointF& p) { return PureWarpPtFunc(p); });
    if (!warped)
        return;
    auto curve = BezierSegsToCurve(warped.get(), FWarpShapeData.JobJTM);
    if (curve)
        SetWarpGeo(curve.release());
}

// The move goes into JobJTM alone, so the pure shape is unaffected. The outline is dropped and
// rebuilt when next asked for.
void TWarpShape::Transform(const IMatrix& TM)
{
    if (!TM)
        return;
    SetJobJTM(PosVecCompose(FWarpShapeData.JobJTM, MatrixObjToPosVec(TM)));
    InvalidateGeo();
}

int32_t TWarpShape::GetNodeAt(const TPointF&, float) { return -1; }

// Remembers where the press began and which handle it hit. The result is true only on a handle, so
// with the base GetNodeAt, which finds none, it is false.
bool TWarpShape::DoMouseDown(const TPointF& JobPt, float Tol, TShiftState)
{
    FHotNode = -1;
    FActiveNode = -1;
    FFirstJpt = JobPt;
    const int32_t n = GetNodeAt(JobPt, Tol);
    FHotNode = n;
    FActiveNode = n;
    return n >= 0;
}

bool TWarpShape::DoMouseMove(const TPointF&, float, TShiftState) { return false; }

bool TWarpShape::DoMouseUp(const TPointF&, float, TShiftState)
{
    FHotNode = -1;
    FActiveNode = -1;
    return true;
}

// Compares squared distances, so Best has to start as the squared tolerance. With a tolerance of
// 5, Best is 25: a handle 3 across and 3 down gives 18, wins and lowers Best to 18. Another handle
// at the same distance then loses, as the test is strict.
bool TWarpShape::HitBetter(const TPointF& JobPt, const TPointF& HandlePt, float& Best)
{
    const double dx = double(JobPt.X) - HandlePt.X;
    const double dy = double(JobPt.Y) - HandlePt.Y;
    const double d = dx * dx + dy * dy;
    if (d < Best) {
        Best = float(d);
        return true;
    }
    return false;
}

void TWarpShape::Cex_DrawMesh(TGLCanvasEx* Cex, const TPosVector& F) const
{
    if (!Cex)
        return;
    // F leads from pure coordinates to the view, and the warp is applied before it. Each grid line
    // is cut into 20 chords of 10 units, because drawing only its end points would show a bent
    // line as straight.
    auto P = [&](float x, float y) { return PosVecToPt(F, PureWarpFunc(x, y)); };
    for (int row = 0; row <= 5; ++row) {
        const float y = float(row * 40);
        for (int i = 0; i < 20; ++i)
            Cex->DrawLine2D(P(float(i * 10), y), P(float((i + 1) * 10), y), 0x10000000, 1, dsSolid);
    }
    for (int col = 0; col <= 5; ++col) {
        const float x = float(col * 40);
        for (int i = 0; i < 20; ++i)
            Cex->DrawLine2D(P(x, float(i * 10)), P(x, float((i + 1) * 10)), 0x10000000, 1, dsSolid);
    }
    // The border: top, right, bottom, left, each an open path of 21 points.
    auto border = [&](uint32_t col, TGLDashStyle dash) {
        for (int side = 0; side < 4; ++side) {
            TPointF prev{};
            // The first point of a side only sets prev. The sides run round the square, each
            // starting at the corner where the last ended: on side 2, i = 5 gives k = 50 and the
            // point (150, 200).
            for (int i = 0; i <= 20; ++i) {
                const float k = float(i * 10);
                TPointF p;
                switch (side) {
                case 0: p = P(k, 0); break;
                case 1: p = P(200, k); break;
                case 2: p = P(200 - k, 200); break;
                default: p = P(0, 200 - k); break;
                }
                if (i > 0)
                    Cex->DrawLine2D(prev, p, col, 2, dash);
                prev = p;
            }
        }
    };
    // The solid white pass goes first, so it shows through the gaps of the dashed one.
    border(0x80FFFFFF, dsSolid);
    border(0x80008000, dsDash);
}

void TWarpShape::Cex_DrawLayers(TGLCanvasEx* Cex, const IMatrix& VM)
{
    Cex_DrawMesh(Cex, PosVecCompose(FWarpShapeData.JobJTM, MatrixObjToPosVec(VM)));
}

void TWarpShape::RenderTo(QPainter* ACanvas, const IMatrix& VM)
{
    if (!ACanvas)
        return;
    const IMatrix M = VM ? VM : TMatrixObj::Create();
    const float scale = float(ACanvas->device() ? ACanvas->device()->devicePixelRatioF() : 1.0);
    TGLCanvasEx cex;
    // The layers are recorded at the device's pixel ratio before the painter is touched, and
    // replayed last so that they lie over the fine grid.
    cex.BeginRecording(scale);
    Cex_DrawLayers(&cex, M);
    auto prims = cex.EndRecording();

    ACanvas->save();
    ACanvas->setRenderHint(QPainter::Antialiasing, true);
    ACanvas->setPen(QPen(QColor::fromRgba(0xFF004080), 1));
    // The denser grid, a line every 10 units, appears only while a handle is held. It runs from 1
    // to 19 because 0 and 20 are the border. Opacity must return to 1 before the replay, or the
    // recorded layers would be faint too.
    if (FActiveNode >= 0) {
        const TPosVector F = PosVecCompose(FWarpShapeData.JobJTM, MatrixObjToPosVec(M));
        auto P = [&](float x, float y) {
            const TPointF p = PosVecToPt(F, PureWarpFunc(x, y));
            return QPointF(p.X, p.Y);
        };
        ACanvas->setOpacity(0.3);
        for (int k = 1; k <= 19; ++k)
            for (int i = 0; i < 20; ++i) {
                const float a = float(k * 10), s0 = float(i * 10), s1 = float((i + 1) * 10);
                ACanvas->drawLine(P(a, s0), P(a, s1));
                ACanvas->drawLine(P(s0, a), P(s1, a));
            }
        ACanvas->setOpacity(1.0);
    }
    if (prims) {
        TGLGraphics gr(ACanvas, false);
        prims->RenderTo(&gr);
    }
    ACanvas->restore();
}

void TWarpShape::DrawHandleMarker(TGLCanvasEx* Cex, const IMatrix& VM, const TPointF& JobPt, bool IsCircular,
                                  bool IsHot)
{
    if (!Cex)
        return;
    // Without a matrix the job point is taken as view coordinates and rounded to whole pixels.
    const TPoint S = VM ? VM->toPoint(JobPt) : TPoint{int32_t(std::lround(JobPt.X)), int32_t(std::lround(JobPt.Y))};
    if (IsCircular) {
        // Each marker is drawn twice, in white and then one size smaller in colour, so a white rim
        // sets it off from the artwork. A hot handle is solid and one size larger.
        if (IsHot) {
            Cex->SolidDot(S, 0xFFFFFFFF, 5);
            Cex->SolidDot(S, 0xFF0080FF, 4);
        } else {
            Cex->DrawDot(S, 0xFFFFFFFF, 4);
            Cex->DrawDot(S, 0xFF0080FF, 3);
        }
    } else if (IsHot) {
        Cex->SolidBox(S, 0xFFFFFFFF, 5);
        Cex->SolidBox(S, 0xFF0080FF, 4);
    } else {
        Cex->DrawBox(S, 0xFFFFFFFF, 4);
        Cex->DrawBox(S, 0xFF0080FF, 3);
    }
}

void TWarpShape::DrawMoveCross(TGLCanvasEx* Cex, const IMatrix& VM, const TPointF& JobPt, bool IsHot)
{
    if (!Cex)
        return;
    const TPointF S = VM ? VM->toPt(JobPt) : JobPt;
    const float d = IsHot ? 6.0f : 4.0f;
    // The white strokes come first and are wider, which leaves a light edge around the grey cross.
    Cex->DrawLine2D({S.X - d, S.Y}, {S.X + d, S.Y}, 0xFFFFFFFF, 2, dsSolid);
    Cex->DrawLine2D({S.X, S.Y - d}, {S.X, S.Y + d}, 0xFFFFFFFF, 2, dsSolid);
    Cex->DrawLine2D({S.X - d, S.Y}, {S.X + d, S.Y}, 0xFF808080, 1, dsSolid);
    Cex->DrawLine2D({S.X, S.Y - d}, {S.X, S.Y + d}, 0xFF808080, 1, dsSolid);
}

TRefPtr<TWarpShape> TWarpShape::LoadWarpFromStream(TStream* MS)
{
    if (!MS)
        return {};
    const int64_t start = MS->Position();
    TWarpShapeRec r;
    if (!ReadWarpShapeRec(*MS, r)) {
        MS->SetPosition(start);
        return {};
    }
    // The record was read only to learn the WarpID. The class's own loader reads it again, so the
    // stream has to return to the start; an unknown ID also leaves it there.
    MS->SetPosition(start);
    TWarpShapeClass cls = nullptr;
    if (!WarpShapeRegistry().GetRegisteredWarpClass(r.WarpID, cls))
        return {};
    auto warp = TRefPtr<TWarpShape>::Adopt(cls());
    if (!warp->LoadFromStream(MS))
        return {};
    return warp;
}

// --- Registry ------------------------------------------------------------------------------------

void TWarpShapeRegistry::RegisterWarpClass(int32_t AWarpID, TWarpShapeClass AWarpClass)
{
    // The first registration of an ID stays in force; a later one with the same ID, or a null
    // class, is ignored.
    TWarpShapeClass existing = nullptr;
    if (!AWarpClass || GetRegisteredWarpClass(AWarpID, existing))
        return;
    FList.push_back({AWarpID, AWarpClass});
}

bool TWarpShapeRegistry::GetRegisteredWarpClass(int32_t AWarpID, TWarpShapeClass& AWarpClass) const
{
    for (const auto& e : FList)
        if (e.WarpID == AWarpID) {
            AWarpClass = e.WarpClass;
            return true;
        }
    // A miss also clears the output, so the caller is not left with an earlier class.
    AWarpClass = nullptr;
    return false;
}

void TWarpShapeRegistry::Reset()
{
    // Clearing first matters, since registration skips IDs already present. Classes added outside
    // this list are lost and have to be registered again.
    FList.clear();
    RegisterWarpClass(wkCone, &TWarpShapeCone2D::NewInstance);
    RegisterWarpClass(wkCoons, &TWarpShapeCoon::NewInstance);
    RegisterWarpClass(wkSkirt, &TWarpShapeSkirt::NewInstance);
    RegisterWarpClass(wkCircle, &TWarpShapeCircle::NewInstance);
    RegisterWarpClass(wkPerspective, &TWarpShapePerspective::NewInstance);
}

TWarpShapeRegistry& WarpShapeRegistry()
{
    // Created and filled on first use, which avoids depending on the start-up order of other
    // statics. It is not deleted, so it stays usable while statics are destroyed at exit.
    static TWarpShapeRegistry* reg = [] {
        auto* r = new TWarpShapeRegistry();
        r->Reset();
        return r;
    }();
    return *reg;
}
