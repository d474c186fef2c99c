/*
 * Builds path data figure by figure behind an owning pointer that stays null until the first
 * adding call creates it. Lines and curves set FInPath and may then continue the last figure;
 * closing a figure, adding a whole shape or releasing the data clears it, so the next line or
 * curve begins with a move even when it starts exactly at the last point.
 */
#include "foundation/geometry/GLPathObject.h"

void TGLPath::SetPathData(std::unique_ptr<TPathData> value)
{
    if (value.get() != FPath.get())
        FPath = std::move(value);
}

void TGLPath::EnsurePath()
{
    if (!FPath) {
        FPath = std::make_unique<TPathData>();
        // FReserve counts only at this moment; changing it once path data exists has no effect on
        // that data.
        FPath->Entries().reserve(FReserve);
    }
}

void TGLPath::StartPath() { EnsurePath(); }

void TGLPath::MoveIfNeeded(const TPointF& Pt1)
{
    EnsurePath();
    const TPointF last = FPath->LastPoint();
    if (!FInPath || FPath->IsEmpty() || !(last.X == Pt1.X && last.Y == Pt1.Y))
        FPath->MoveTo(Pt1);
}

void TGLPath::AddLine(const TPointF& Pt1, const TPointF& Pt2)
{
    // As MoveIfNeeded then LineTo, on the entries at hand (a path of lines takes one a point).
    if (!FPath)
        EnsurePath();
    std::vector<TPathPoint>& e = FPath->Entries();
    // Lines (0,0)-(10,0) and (10,0)-(10,5) give MoveTo, LineTo, LineTo. The comparison is exact,
    // so the smallest rounding difference, or a NaN, starts a new figure.
    if (!FInPath || e.empty() || !(e.back().Point.X == Pt1.X && e.back().Point.Y == Pt1.Y))
        e.push_back({TPathPointKind::MoveTo, Pt1});
    e.push_back({TPathPointKind::LineTo, Pt2});
    FInPath = true;
}

void TGLPath::AddBezier(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Pt3, const TPointF& Pt4)
{
    MoveIfNeeded(Pt1);
    FPath->CurveTo(Pt2, Pt3, Pt4);
    FInPath = true;
}

void TGLPath::AddEllipse(const TRectF& R)
{
    EnsurePath();
    FPath->AddEllipse(R);
    FInPath = false;
}

void TGLPath::AddRectangle(const TRectF& r)
{
    EnsurePath();
    FPath->AddRectangle(r, 0, 0);
    FInPath = false;
}

void TGLPath::ClosePath()
{
    EnsurePath();
    FPath->ClosePath();
    FInPath = false;
}

void TGLPath::Offset(int32_t Dx, int32_t Dy)
{
    if (FPath)
        FPath->Translate(float(Dx), float(Dy));
}

std::unique_ptr<TPathData> TGLPath::ReleasePathData()
{
    // FReserve is kept, so a later Add creates fresh path data with the same room.
    FInPath = false;
    return std::move(FPath);
}

std::unique_ptr<TGLPath> TGLPath::Clone() const
{
    auto p = std::make_unique<TGLPath>();
    p->FInPath = FInPath;
    p->FFillWinding = FFillWinding;
    // The clone gets its own path data, or none if there is none here; its FReserve stays 0.
    if (FPath)
        p->FPath = std::make_unique<TPathData>(*FPath);
    return p;
}

bool TGLPath::GetPathBounds(TBounds2D& B) const
{
    B = EmptyBounds2D;
    if (!FPath)
        return false;
    B = RectFToBounds(FPath->GetBounds());
    return true;
}

void TGLPath::Transform(const IMatrix& TM)
{
    if (FPath && TM)
        FPath->ApplyMatrix(IMatrixToMatrix(TM));
}

IMatrix MatrixToIMatrix(const TMatrix& M)
{
    return TMatrixObj::Create(TViewMatrix(M.m11, M.m12, M.m21, M.m22, M.m31, M.m32));
}

TMatrix IMatrixToMatrix(const IMatrix& TM) { return MatrixObjToMatrix(TM); }
