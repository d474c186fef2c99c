// Geometry welder: the job-space front end of the plain-quadratic weld engine.
#include "weld/job/GeoWelder.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "curves/QRUtils.h"
#include "weld/common/WeldReach.h"
#include <cmath>

using namespace curveclass;

namespace {
constexpr float kGridTol = 1.0f / 16777216.0f;

struct QuadPiece {
    TPointF A, B, C;
};

// A conic piece as plain quadratics whose middles lie within Tol of the conic (a plain piece as it is).
void SplitToPlainQuads(const TPointF& A, const TPointF& B, const TPointF& C, float w, float Tol, int depth,
                       std::vector<QuadPiece>& out)
{
    if (std::fabs(double(w) - 1.0) < 1e-6 || depth >= 12) {
        out.push_back({A, B, C});
        return;
    }
    const TPointF mc = QREval(A, B, C, 0.5f, w);
    const TPointF mp{float(0.25 * A.X + 0.5 * B.X + 0.25 * C.X), float(0.25 * A.Y + 0.5 * B.Y + 0.25 * C.Y)};
    if (PtDistSqr(mc, mp) <= double(Tol) * Tol) {
        out.push_back({A, B, C});
        return;
    }
    TPointF L1, M, R1;
    float w2;
    QRSplitHalf(A, B, C, w, L1, M, R1, w2);
    SplitToPlainQuads(A, L1, M, w2, Tol, depth + 1, out);
    SplitToPlainQuads(M, R1, C, w2, Tol, depth + 1, out);
}

void AddPieceList(TCurveList* L, const TQRSplineList& TL, bool Reverse, float Tol)
{
    auto addOne = [&](const TQRSpline* q, bool rev) {
        const TPointF a = rev ? q->Ptc() : q->Pta(), c = rev ? q->Pta() : q->Ptc();
        if (q->IsLine()) {
            L->AddLine(a, c, 0);
            return;
        }
        std::vector<QuadPiece> parts;
        SplitToPlainQuads(a, q->Ptb(), c, q->w(), Tol, 0, parts);
        for (const QuadPiece& p : parts)
            L->AddQSpline(p.A, p.B, p.C, kGridTol);
    };
    if (!Reverse) {
        for (const auto& q : TL)
            addOne(q.get(), false);
    } else {
        for (auto it = TL.rbegin(); it != TL.rend(); ++it)
            addOne(it->get(), true);
    }
}

// The zero-count contours of Src copied into Dst, forward or reversed, each closed.
void CopyZeroCountContours(TCurveList* Src, TCurveList* Dst, bool Reverse)
{
    for (auto& c : Src->FContourlist) {
        if (c->GetCount() == 0 || c->GetFinalWindingCount() != 0)
            continue;
        TQSegment* first = c->GetItem(0);
        TQSegment* s = first;
        int32_t steps = 0;
        do {
            if (Reverse)
                Dst->AddSegment(s->ReverseCopy().release());
            else
                Dst->AddSegment(s->ShiftedCopy(0, 0).release());
            s = Reverse ? s->FPrev : s->FNext;
        } while (s && s != first && ++steps < c->GetCount());
        Dst->CloseCurrentContour();
    }
}

bool HasExtent(const TBounds2D& B)
{
    return B.Min.X <= B.Max.X && B.Min.Y <= B.Max.Y && (B.Max.X > B.Min.X || B.Max.Y > B.Min.Y);
}

} // namespace

// --- Frame -----------------------------------------------------------------------------------------

void TGeoWelder::SetSrcBounds(const TBounds2D& B)
{
    FSrcBounds = B;
    const double ext = std::max(double(B.Max.X) - B.Min.X, double(B.Max.Y) - B.Min.Y);
    FBigScale = ext;
    if (ext != 0)
        FBigScale = 16777216.0 / ext;
}

void TGeoWelder::SetInflatedSrcBounds(const TBounds2D& B)
{
    const float m = BoundsWidth(B) + BoundsHeight(B);
    SetSrcBounds(MakeBoundsXY(B.Min.X - m, B.Min.Y - m, B.Max.X + m, B.Max.Y + m));
}

bool TGeoWelder::ChooseFrame(const TBounds2D& B)
{
    if (FBigScale != 1.0)
        return FBigScale != 0;
    if (!HasExtent(B) || !WithinWeldReach(B))
        return false; // no frame: a source without extent or out of reach is refused
    SetInflatedSrcBounds(B);
    if (FBigScale == 0) {
        FBigScale = 1.0;
        return false;
    }
    return true;
}

bool TGeoWelder::SetCommandFrame(const TBounds2D& UnionBounds)
{
    FBigScale = 1.0;
    return ChooseFrame(UnionBounds);
}

TPointF TGeoWelder::UnFlattenPt(const TPointF& Pt) const
{
    return {float(FSrcBounds.Min.X + double(Pt.X) / FBigScale), float(FSrcBounds.Min.Y + double(Pt.Y) / FBigScale)};
}

float TGeoWelder::GetSmallOffsetTol(const TBounds2D& B)
{
    float t = 1.0f;
    if (B.Min.X < B.Max.X && B.Min.Y < B.Max.Y)
        t = float(BoundsDiagonal(B) * 0.00025);
    return std::min(t, 0.025f);
}

void TGeoWelder::RemoveTinyQRSplines(TQRSplineList& TL, float Tol)
{
    if (TL.size() < 2)
        return;
    const float tol2 = Tol * Tol;
    for (size_t i = TL.size() - 1; i-- > 0;) {
        TQRSpline* p = TL[i].get();
        TQRSpline* q = TL[i + 1].get();
        if (PtDistSqr(q->Pta(), q->Ptc()) < tol2) {
            TL[i] = std::make_unique<TQRSpline>(p->Pta(), p->Ptb(), q->Ptc(), p->w());
            TL.erase(TL.begin() + std::ptrdiff_t(i + 1));
        }
    }
    if (TL.size() >= 2 && std::sqrt(double(PtDistSqr(TL[0]->Pta(), TL[0]->Ptc()))) < Tol) {
        TQRSpline* f = TL[0].get();
        TQRSpline* s = TL[1].get();
        TL[1] = std::make_unique<TQRSpline>(f->Pta(), s->Ptb(), s->Ptc(), s->w());
        TL.erase(TL.begin());
    }
}

// --- Conversions -------------------------------------------------------------------------------------

void TGeoWelder::AddContours(TCurveList* L, TGeoCurve* Geo, bool Reverse, bool RemoveTiny)
{
    for (int32_t i = 0; i < Geo->ContourCount(); ++i) {
        TGeoContour* GC = Geo->GetContour(i);
        if (!GC->IsClosed())
            continue;
        TQRSplineList TL = GC->GetJobQRSplineList();
        const float tol = GetSmallOffsetTol(GC->JobBoundsCP());
        if (RemoveTiny)
            RemoveTinyQRSplines(TL, tol * 0.1f);
        AddPieceList(L, TL, Reverse, tol);
        L->CloseCurrentContour();
    }
}

std::unique_ptr<TCurveList> TGeoWelder::ConvertGeoToBigCurveList(TGeoCurve* Geo, bool Reverse)
{
    if (!Geo)
        return nullptr;
    auto L = std::make_unique<TCurveList>();
    L->FIsThinLine = Geo->IsThinLine();
    AddContours(L.get(), Geo, Reverse, true);
    EndCurvelist(L.get());
    return L;
}

std::unique_ptr<TCurveList> TGeoWelder::ConvertGeosToBigCurveList(const std::vector<TGeoCurve*>& TL, bool Reverse)
{
    if (TL.empty())
        return nullptr;
    auto L = std::make_unique<TCurveList>();
    for (TGeoCurve* g : TL)
        if (g)
            AddContours(L.get(), g, Reverse, false);
    EndCurvelist(L.get());
    return L;
}

std::unique_ptr<TCurveList> TGeoWelder::ConvertGeosToBigCurveList(TCompoundGeo* Geos, bool Reverse)
{
    if (!Geos || Geos->GeoCount() == 0)
        return nullptr;
    std::vector<TGeoCurve*> v;
    for (const auto& g : Geos->List())
        v.push_back(g.get());
    return ConvertGeosToBigCurveList(v, Reverse);
}

std::unique_ptr<TCurveList> TGeoWelder::BeginCurveList() { return std::make_unique<TCurveList>(); }

void TGeoWelder::AddtoCurvelist(TCurveList* DstCurves, TGeoCurve* Geo, bool Reverse)
{
    if (DstCurves && Geo)
        AddContours(DstCurves, Geo, Reverse, false);
}

void TGeoWelder::EndCurvelist(TCurveList* DstCurves)
{
    DstCurves->RebuildContourlist();
    DstCurves->ReIndex();
    DstCurves->Flatten(FSrcBounds);
}

std::unique_ptr<TGeoCurve> TGeoWelder::ConvertBigCurvesToGeo(TCurveList* BigCurves, int32_t wc)
{
    if (!BigCurves || BigCurves->FContourlist.empty())
        return nullptr;
    auto G = std::make_unique<TGeoCurve>(nullptr);
    G->BeginUpdate(1e-4f);
    for (auto& c : BigCurves->FContourlist) {
        if (c->GetCount() < 1 || c->GetFinalWindingCount() != wc)
            continue;
        TQSegment* first = c->GetItem(0);
        TQSegment* s = first;
        int32_t steps = 0;
        do {
            if (!s->FIsDegen) {
                if (s->FIsLine) {
                    G->RawLineto(UnFlattenPt(s->FStartPt));
                    G->RawLineto(UnFlattenPt(s->FEndPt));
                } else {
                    G->RawCurveto(UnFlattenPt(s->FStartPt), UnFlattenPt(s->FCurvePt), UnFlattenPt(s->FEndPt), 1.0f);
                }
            }
            s = s->FNext;
        } while (s && s != first && ++steps < c->GetCount());
        G->CloseCurrentContour(true);
    }
    G->EndUpdate();
    G->SetClosed(true);
    G->SetFilled(true);
    return G;
}

// --- Shared steps ----------------------------------------------------------------------------------------

void TGeoWelder::SelfAltWeldInPlace(std::unique_ptr<TCurveList>& L)
{
    if (!L)
        return;
    try {
        TCurveWelder w;
        w.FDeleteEmptySegs = true;
        w.PrepareSource(L.get());
        if (auto r = w.AlternateWeld(L.get()))
            L = std::move(r);
    } catch (...) {
        // the unwelded list stays
    }
}

std::unique_ptr<TCurveList> TGeoWelder::WeldTwoLists(TCurveList* a, TCurveList* b, bool Reverse)
{
    auto L = std::make_unique<TCurveList>();
    if (a)
        CopyZeroCountContours(a, L.get(), false);
    if (b)
        CopyZeroCountContours(b, L.get(), Reverse);
    L->RebuildContourlist();
    L->ReIndex();
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.PrepareSource(L.get());
    return w.MultiWeld(L.get());
}

std::unique_ptr<TCurveList> TGeoWelder::MultiWeld(TCurveList* aSrcCurves)
{
    if (!aSrcCurves)
        return nullptr;
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.PrepareSource(aSrcCurves);
    return w.MultiWeld(aSrcCurves);
}

// --- Operations ----------------------------------------------------------------------------------------------

std::unique_ptr<TGeoCurve> TGeoWelder::AltWeldGeo(TGeoCurve* Geo)
{
    if (!Geo || !ChooseFrame(Geo->JobBoundsCP()))
        return nullptr;
    auto L = ConvertGeoToBigCurveList(Geo, false);
    std::unique_ptr<TGeoCurve> r;
    try {
        TCurveWelder w;
        w.FDeleteEmptySegs = true;
        w.PrepareSource(L.get());
        auto welded = w.AlternateWeld(L.get());
        r = ConvertBigCurvesToGeo(welded.get(), 0);
    } catch (...) {
        r = ConvertBigCurvesToGeo(L.get(), 0);
    }
    if (r)
        r->SetColorNo(Geo->ColorNo());
    return r;
}

std::unique_ptr<TGeoCurve> TGeoWelder::AltWeldGeos(TCompoundGeo* Geos)
{
    if (!Geos || Geos->GeoCount() == 0 || !ChooseFrame(Geos->Bounds()))
        return nullptr;
    auto L = ConvertGeosToBigCurveList(Geos, false);
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.PrepareSource(L.get());
    auto welded = w.AlternateWeld(L.get());
    auto r = ConvertBigCurvesToGeo(welded.get(), 0);
    if (r)
        r->SetColorNo(Geos->GetGeoCurve(0)->ColorNo());
    return r;
}

std::unique_ptr<TGeoCurve> TGeoWelder::SimpleWeldGeo(TGeoCurve* Geo)
{
    if (!Geo || !ChooseFrame(Geo->JobBoundsCP()))
        return nullptr;
    auto L = ConvertGeoToBigCurveList(Geo, false);
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.PrepareSource(L.get());
    auto welded = w.MultiWeld(L.get());
    auto r = ConvertBigCurvesToGeo(welded.get(), 0);
    if (r)
        r->SetColorNo(Geo->ColorNo());
    return r;
}

std::unique_ptr<TGeoCurve> TGeoWelder::SimpleWeldGeos(TCompoundGeo* Geos, int32_t wc)
{
    if (!Geos || Geos->GeoCount() == 0 || !ChooseFrame(Geos->Bounds()))
        return nullptr;
    auto acc = std::make_unique<TCurveList>();
    for (const auto& g : Geos->List()) {
        auto L = ConvertGeoToBigCurveList(g.get(), false);
        SelfAltWeldInPlace(L);
        if (L)
            CopyZeroCountContours(L.get(), acc.get(), false);
    }
    acc->RebuildContourlist();
    acc->ReIndex();
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.PrepareSource(acc.get());
    auto welded = w.MultiWeld(acc.get());
    auto r = ConvertBigCurvesToGeo(welded.get(), wc);
    if (r)
        r->SetColorNo(Geos->GetGeoCurve(0)->ColorNo());
    return r;
}

std::unique_ptr<TGeoCurve> TGeoWelder::SelfWeldGeo(TGeoCurve* Geo)
{
    if (!Geo || !ChooseFrame(Geo->JobBoundsCP()))
        return nullptr;
    auto L = ConvertGeoToBigCurveList(Geo, false);
    std::unique_ptr<TGeoCurve> result;
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.PrepareSource(L.get());
    for (auto& c : L->FContourlist) {
        auto sw = w.SelfWeldContour(c.get());
        auto g = ConvertBigCurvesToGeo(sw.get(), 0);
        if (!g)
            continue;
        if (!result) {
            result = std::make_unique<TGeoCurve>(nullptr);
            result->BeginUpdate(1e-4f);
            result->SetColorNo(Geo->ColorNo());
        }
        result->AppendJobCurve(g.get(), nullptr);
    }
    if (result)
        result->EndUpdate();
    return result;
}

std::unique_ptr<TGeoCurve> TGeoWelder::SelfWeldGeo1(TGeoCurve* Geo)
{
    if (!Geo || !ChooseFrame(Geo->JobBoundsCP()))
        return nullptr;
    auto L = ConvertGeoToBigCurveList(Geo, false);
    auto acc = std::make_unique<TCurveList>();
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.PrepareSource(L.get());
    for (auto& c : L->FContourlist) {
        auto sw = w.SelfWeldContour(c.get());
        if (!sw)
            continue;
        for (auto& sc : sw->FContourlist) {
            acc->AddContourCopy(sc.get());
            acc->CloseCurrentContour();
        }
    }
    for (TQSegment* s : acc->Flist)
        s->FFlag = 0;
    acc->RebuildContourlist();
    acc->ReIndex();
    TCurveWelder w2;
    w2.FDeleteEmptySegs = true;
    w2.PrepareSource(acc.get());
    auto welded = w2.MultiWeld(acc.get());
    auto g = ConvertBigCurvesToGeo(welded.get(), 0);
    if (!g)
        return nullptr;
    auto result = std::make_unique<TGeoCurve>(nullptr);
    result->BeginUpdate(1e-4f);
    result->SetColorNo(Geo->ColorNo());
    result->AppendJobCurve(g.get(), nullptr);
    result->EndUpdate();
    return result;
}

TRefPtr<TCompoundGeo> TGeoWelder::PunchOutGeos(TGeoCurve* SrcGeo, TCompoundGeo* TargetGeos, bool RevSrc)
{
    if (!SrcGeo || !TargetGeos)
        return {};
    TBounds2D B = SrcGeo->JobBounds();
    if (TargetGeos->GeoCount() > 0)
        B = BoundsUnion(B, TargetGeos->Bounds());
    if (!ChooseFrame(B))
        return {};
    auto result = MakeRef<TCompoundGeo>();
    auto src = ConvertGeoToBigCurveList(SrcGeo, RevSrc);
    for (const auto& t : TargetGeos->List()) {
        auto L = ConvertGeoToBigCurveList(t.get(), false);
        SelfAltWeldInPlace(L);
        auto welded = WeldTwoLists(L.get(), src.get(), false);
        auto g = ConvertBigCurvesToGeo(welded.get(), 0);
        if (!g)
            continue;
        g->SetColorNo(t->ColorNo());
        g->SetFillData(t->FillData());
        result->AddCurve(std::move(g));
    }
    return result;
}

TRefPtr<TCompoundGeo> TGeoWelder::SimplifyGeos(TCompoundGeo* Geos)
{
    if (!Geos || Geos->GeoCount() == 0 || !ChooseFrame(Geos->Bounds()))
        return {};
    std::vector<std::unique_ptr<TCurveList>> lists;
    for (const auto& g : Geos->List()) {
        auto L = ConvertGeoToBigCurveList(g.get(), false);
        SelfAltWeldInPlace(L);
        lists.push_back(std::move(L));
    }
    for (size_t i = lists.size(); i-- > 0;)
        for (size_t j = i; j-- > 0;) {
            auto r = WeldTwoLists(lists[j].get(), lists[i].get(), true);
            if (r)
                lists[j] = std::move(r);
            else
                lists[j] = std::make_unique<TCurveList>();
        }
    auto result = MakeRef<TCompoundGeo>();
    for (size_t i = 0; i < lists.size(); ++i) {
        if (!lists[i] || lists[i]->FContourlist.empty())
            continue;
        auto g = ConvertBigCurvesToGeo(lists[i].get(), 0);
        if (!g)
            continue;
        g->SetColorNo(Geos->GetGeoCurve(int32_t(i))->ColorNo());
        result->AddCurve(std::move(g));
    }
    return result;
}

std::unique_ptr<TGeoCurve> TGeoWelder::OffsetGeo(TGeoCurve* Geo, float Offset, float, TOutlineStyle OStyle)
{
    if (!Geo || !ChooseFrame(Geo->JobBoundsCP()))
        return nullptr;
    const float tol = GetSmallOffsetTol(Geo->JobBoundsCP());
    auto L = ConvertGeoToBigCurveList(Geo, false);
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.FOffsetStyle = OStyle;
    w.PrepareSource(L.get());
    auto acc = std::make_unique<TCurveList>();
    const float d = float(Offset * FBigScale), e = float(tol * FBigScale);
    for (auto& c : L->FContourlist) {
        auto r = w.OffsetContour(c.get(), d, e, Geo->IsThinLine());
        if (!r)
            continue;
        for (auto& rc : r->FContourlist) {
            acc->AddContourCopy(rc.get());
            acc->CloseCurrentContour();
        }
    }
    for (TQSegment* s : acc->Flist)
        s->FFlag = 0;
    acc->RebuildContourlist();
    acc->ReIndex();
    auto g = ConvertBigCurvesToGeo(acc.get(), 0);
    if (!g)
        return nullptr;
    auto result = std::make_unique<TGeoCurve>(nullptr);
    result->BeginUpdate(1e-4f);
    result->SetColorNo(Geo->ColorNo());
    result->AppendJobCurve(g.get(), nullptr);
    result->EndUpdate();
    return result;
}

std::unique_ptr<TGeoCurve> TGeoWelder::OffsetGeos(TCompoundGeo* SrcGeos, float Offset, float Tol, TOutlineStyle OStyle)
{
    if (!SrcGeos || SrcGeos->GeoCount() == 0)
        return nullptr;
    TBounds2D B = SrcGeos->Bounds();
    if (Offset > 0)
        B = BoundsInflate(B, Offset);
    FBigScale = 1.0;
    if (!ChooseFrame(B))
        return nullptr;
    std::unique_ptr<TGeoCurve> r;
    if (std::fabs(Offset) < Tol) {
        r = SimpleWeldGeos(SrcGeos, 0);
    } else {
        auto tmp = MakeRef<TCompoundGeo>();
        for (const auto& g : SrcGeos->List()) {
            std::unique_ptr<TGeoCurve> off;
            try {
                off = OffsetGeo(g.get(), Offset, Tol, OStyle);
            } catch (...) {
                continue;
            }
            if (!off)
                continue;
            if (auto sw = SelfWeldGeo1(off.get()))
                tmp->AddCurve(std::move(sw));
        }
        if (tmp->GeoCount() > 0)
            r = SimpleWeldGeos(tmp.Get(), 0);
    }
    if (r)
        r->SetColorNo(SrcGeos->GetGeoCurve(0)->ColorNo());
    return r;
}

std::unique_ptr<TGeoCurve> TGeoWelder::ReduceGeoNodes(TGeoCurve* Geo, float, float MaxErr)
{
    if (!Geo)
        return nullptr;
    auto r = std::make_unique<TGeoCurve>(nullptr);
    r->SetColorNo(Geo->ColorNo());
    r->SetClosed(Geo->Closed());
    r->BeginUpdate(1e-4f);
    for (int32_t i = 0; i < Geo->ContourCount(); ++i) {
        TGeoContour* GC = Geo->GetContour(i);
        TQRSplineList TL = GC->GetJobReducedQRSplineList(MaxErr);
        for (const auto& q : TL)
            r->RawAddQRSpline(q.get());
        r->CloseCurrentContour(GC->IsClosed());
    }
    r->EndUpdate();
    return r;
}
