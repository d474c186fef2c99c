#include "editor/nodes/BezierNodeList.h"

#include "curves/BezierFatLine.h"
#include "curves/BezierDistance.h"
#include "curves/GLGeneral.h"
#include "foundation/geometry/GLPathObject.h"

#include <cmath>

namespace {

constexpr float BezierNodeListPi = 3.14159265358979f;

bool IsZeroVec(const TPointF& v) { return IsZeroSingle(v.X * v.X + v.Y * v.Y); }

// The point of the ray from A through B nearest to P (parameter clamped below at 0); P itself for
// a zero ray.
TPointF ProjectOnRay(const TPointF& A, const TPointF& B, const TPointF& P)
{
    const TPointF d = PtSub(B, A);
    const float dd = PtDot(d, d);
    if (IsZeroSingle(dd))
        return P;
    float t = PtDot(PtSub(P, A), d) / dd;
    if (t < 0)
        t = 0;
    return PtAdd(A, PtScale(d, t));
}

float PenAngle(const TPointF& v) { return std::atan2(v.Y, v.X); }

// The unsigned angle between two directions, 0..pi.
float AngleAt(const TPointF& a, const TPointF& b) { return std::fabs(PtAngleBetween(a, b)); }

IMatrix OrIdentity(const IMatrix& VM) { return VM ? VM : TMatrixObj::Create(); }

} // namespace

// --- TBezierNode ----------------------------------------------------------------------------------

TPointF TBezierNode::Lpt() const { return PtAdd(FAPt, FvpL); }
TPointF TBezierNode::Rpt() const { return PtAdd(FAPt, FvpR); }
float TBezierNode::LLen() const { return PtLength(FvpL); }
float TBezierNode::RLen() const { return PtLength(FvpR); }
TPointF TBezierNode::PureLpt() const { return PtAdd(PureAPt, PurevpL); }
TPointF TBezierNode::PureRpt() const { return PtAdd(PureAPt, PurevpR); }

std::unique_ptr<TBezierNode> TBezierNode::Clone() const
{
    auto n = std::make_unique<TBezierNode>();
    n->FAPt = FAPt;
    n->FvpL = FvpL;
    n->FvpR = FvpR;
    n->FIsCurve = FIsCurve;
    n->FNodeType = FNodeType;
    n->Selected = Selected;
    return n;
}

void TBezierNode::Transform(const IMatrix& TM)
{
    if (!TM)
        return;
    const TPointF l = TM->toPt(Lpt()), r = TM->toPt(Rpt()), a = TM->toPt(FAPt);
    FAPt = a;
    FvpL = PtSub(l, a);
    FvpR = PtSub(r, a);
}

void TBezierNode::ValidatePurePts(const TPosVector& JTM)
{
    if (!IsZeroSingle(PtDistSqr(FAPt, PosVecToPt(JTM, PureAPt)))) {
        PureAPt = PosVecFromPt(JTM, FAPt);
        FAPt = PosVecToPt(JTM, PureAPt);
    }
    if (!IsZeroSingle(PtDistSqr(Lpt(), PosVecToPt(JTM, PureLpt())))) {
        PurevpL = PtSub(PosVecFromPt(JTM, Lpt()), PureAPt);
        FvpL = PtSub(PosVecToPt(JTM, PureLpt()), FAPt);
    }
    if (!IsZeroSingle(PtDistSqr(Rpt(), PosVecToPt(JTM, PureRpt())))) {
        PurevpR = PtSub(PosVecFromPt(JTM, Rpt()), PureAPt);
        FvpR = PtSub(PosVecToPt(JTM, PureRpt()), FAPt);
    }
}

void TBezierNode::AutoCalcSmooth()
{
    if (!FIsCurve)
        return;
    FNodeType = bntCusp;
    const float l2 = PtDot(FvpL, FvpL), r2 = PtDot(FvpR, FvpR);
    if (l2 < 0.01f || r2 < 0.01f)
        return;
    if (PtSegDistSqr(Lpt(), Rpt(), FAPt) < 0.01f)
        FNodeType = IsSameSingle(l2, r2) ? bntSymmetric : bntSmooth;
}

// --- TBezierNodeListBase -------------------------------------------------------------------------------

TBezierNodeListBase::~TBezierNodeListBase() { ClearList(); }

TBezierNodeListBase* TBezierNodeListBase::BorrowRef()
{
    ++FRefCount;
    return this;
}

void TBezierNodeListBase::FreeRef()
{
    --FRefCount;
    if (FRefCount < 0)
        delete this;
}

TBezierNode* TBezierNodeListBase::GetBPt(int32_t index) const
{
    return (index >= 0 && index < Count()) ? FList[size_t(index)].get() : nullptr;
}

void TBezierNodeListBase::AddNode(std::unique_ptr<TBezierNode> Node)
{
    if (Node)
        FList.push_back(std::move(Node));
}

void TBezierNodeListBase::InsertNode(int32_t index, std::unique_ptr<TBezierNode> Node)
{
    if (Node && index >= 0 && index <= Count())
        FList.insert(FList.begin() + index, std::move(Node));
}

void TBezierNodeListBase::DeleteNode(int32_t index)
{
    if (index >= 0 && index < Count())
        FList.erase(FList.begin() + index);
}

void TBezierNodeListBase::ClearList()
{
    while (!FList.empty())
        FList.pop_back();
}

int32_t TBezierNodeListBase::GetNextIndex(int32_t i) const
{
    if (i + 1 < Count())
        return i + 1;
    return IsClosed ? 0 : -1;
}

int32_t TBezierNodeListBase::GetPrevIndex(int32_t i) const
{
    if (i > 0)
        return i - 1;
    return IsClosed ? Count() - 1 : -1;
}

void TBezierNodeListBase::AssignTo(TBezierNodeListBase* Dest) const
{
    if (!Dest)
        return;
    Dest->IsClosed = IsClosed;
    Dest->FList.reserve(FList.size());
    for (const auto& n : FList)
        Dest->FList.push_back(n->Clone());
}

std::unique_ptr<TBezierNodeListBase> TBezierNodeListBase::Clone() const
{
    auto l = std::make_unique<TBezierNodeListBase>();
    AssignTo(l.get());
    return l;
}

bool TBezierNodeListBase::GetPt(int32_t index, TPointF& Pt) const
{
    const TBezierNode* n = GetBPt(index);
    if (!n)
        return false;
    Pt = n->APt();
    return true;
}

bool TBezierNodeListBase::IsCurveAt(int32_t index) const
{
    const TBezierNode* n = GetBPt(index);
    return n && n->IsCurve();
}

bool TBezierNodeListBase::GetBzrEx(int32_t index, TPointF& C0, TPointF& C1, TPointF& C2, TPointF& C3, bool& IsLine) const
{
    IsLine = true;
    if (index == 0 && !IsClosed)
        return false;
    const TBezierNode* a = GetBPt(GetPrevIndex(index));
    const TBezierNode* b = GetBPt(index);
    if (!a || !b)
        return false;
    C0 = a->APt();
    C3 = b->APt();
    C1 = PtLerp(C0, C3, 1.0f / 3);
    C2 = PtLerp(C0, C3, 2.0f / 3);
    return true;
}

bool TBezierNodeListBase::GetBzr(int32_t index, TCubicBezier& Bz) const
{
    bool l;
    return GetBzr(index, Bz, l);
}

bool TBezierNodeListBase::GetBzr(int32_t index, TCubicBezier& Bz, bool& IsLine) const
{
    Bz = TCubicBezier();
    if (!GetBzrEx(index, Bz.Pts[0], Bz.Pts[1], Bz.Pts[2], Bz.Pts[3], IsLine))
        return false;
    BzrCalcCoeffs(Bz);
    return true;
}

bool TBezierNodeListBase::GetStartEndAngles(float& StartAlpha, float& EndAlpha) const
{
    StartAlpha = EndAlpha = 0;
    if (Count() < 2)
        return false;
    StartAlpha = PenAngle(PtSub(FList[1]->APt(), FList[0]->APt()));
    EndAlpha = PenAngle(PtSub(FList[size_t(Count() - 1)]->APt(), FList[size_t(Count() - 2)]->APt()));
    return true;
}

void TBezierNodeListBase::RecalcBounds(const IMatrix& TM, TBounds2D& aBounds, TBounds2D& aBoundsCP) const
{
    aBounds = aBoundsCP = InvalidBounds;
    for (int32_t i = 0; i < Count(); ++i) {
        TCubicBezier bz;
        bool line;
        if (!GetBzrEx(i, bz.Pts[0], bz.Pts[1], bz.Pts[2], bz.Pts[3], line))
            continue;
        if (TM)
            for (auto& p : bz.Pts)
                p = TM->toPt(p);
        if (line) {
            for (int k : {0, 3}) {
                aBounds = BoundsAddPt(aBounds, bz.Pts[k]);
                aBoundsCP = BoundsAddPt(aBoundsCP, bz.Pts[k]);
            }
        } else {
            for (const auto& p : bz.Pts)
                aBoundsCP = BoundsAddPt(aBoundsCP, p);
            BzrCalcCoeffs(bz);
            aBounds = BzrBounds(bz, aBounds);
        }
    }
}

TBounds2D TBezierNodeListBase::Bounds() const
{
    TBounds2D b, cp;
    RecalcBounds(nullptr, b, cp);
    return b;
}

TBounds2D TBezierNodeListBase::BoundsCP() const
{
    TBounds2D b, cp;
    RecalcBounds(nullptr, b, cp);
    return cp;
}

void TBezierNodeListBase::Transform(const IMatrix& TM)
{
    if (!TM)
        return;
    for (auto& n : FList)
        n->Transform(TM);
}

void TBezierNodeListBase::ValidatePurePts(const TPosVector& JTM)
{
    for (auto& n : FList)
        n->ValidatePurePts(JTM);
}

int32_t TBezierNodeListBase::HitTest(const TPointF& Pt, float Tol) const
{
    if (FList.empty() || !PtInBoundsTol(Pt, Bounds(), 5 * Tol))
        return -1;
    TBezierFatLine fl;
    int32_t wc = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        TPointF c0, c1, c2, c3;
        bool line;
        if (!GetBzrEx(i, c0, c1, c2, c3, line))
            continue;
        if (fl.HitTest(c0, c1, c2, c3, Pt, line, wc, 5 * Tol))
            return 2;
    }
    return (IsClosed && (wc & 1)) ? 1 : 0;
}

bool TBezierNodeListBase::NodeHitTest(const TPointF& Pt, float Tol, int32_t& nodeIndex) const
{
    nodeIndex = -1;
    float best = Tol * Tol;
    for (int32_t i = 0; i < Count(); ++i) {
        const float d = PtDistSqr(FList[size_t(i)]->APt(), Pt);
        if (d <= best) {
            best = d;
            nodeIndex = i;
        }
    }
    return nodeIndex >= 0;
}

bool TBezierNodeListBase::PathHitTest(const TPointF& Pt, float Tol, int32_t& Index, float& TVal) const
{
    Index = -1;
    TVal = -1;
    float minDist = Tol;
    for (int32_t i = 0; i < Count(); ++i) {
        TCubicBezier bz;
        bool line;
        if (!GetBzr(i, bz, line))
            continue;
        float t;
        if (PathHitTestBz(Pt, bz, !line, minDist, t)) {
            Index = i;
            TVal = t;
        }
    }
    return Index >= 0;
}

bool TBezierNodeListBase::PathHitTestBz(const TPointF& Pt, const TCubicBezier& Bz, bool IsCurve, float& MinDist, float& Tval)
{
    Tval = -1;
    if (!PtInBoundsTol(Pt, BzrCPBounds(Bz), MinDist))
        return false;
    float t, dist;
    if (IsCurve) {
        float d2;
        t = BzrNearestTRefined(Bz, Pt, d2);
        if (t < 0 || t > 1)
            return false;
        dist = std::sqrt(d2);
    } else {
        t = PtProjectParam(Bz.Pts[0], Bz.Pts[3], Pt);
        t = t > 1 ? 1 : (t < 0 ? 0 : t); // a zero segment (marker 2147483648) clamps to its end
        dist = PtLength(PtSub(PtLerp(Bz.Pts[0], Bz.Pts[3], t), Pt));
    }
    if (dist > MinDist)
        return false;
    MinDist = dist;
    Tval = t;
    return true;
}

std::unique_ptr<TGLPath> TBezierNodeListBase::BuildGLPath(const IMatrix& VM) const
{
    if (Count() < 2)
        return nullptr;
    const IMatrix M = OrIdentity(VM);
    auto path = std::make_unique<TGLPath>();
    for (int32_t i = 0; i < Count(); ++i) {
        TPointF c[4];
        bool line;
        if (!GetBzrEx(i, c[0], c[1], c[2], c[3], line))
            continue;
        for (auto& p : c)
            p = M->toPt(p);
        if (line)
            path->AddLine(c[0], c[3]);
        else
            path->AddBezier(c[0], c[1], c[2], c[3]);
    }
    if (IsClosed)
        path->ClosePath();
    return path;
}

bool TBezierNodeListBase::ValidateNodeState(const IMatrix& VM, int32_t ActiveNodeID, int32_t FlashNodeID, TBounds2D& BR)
{
    const IMatrix M = OrIdentity(VM);
    bool changed = false;
    TPointF prev;
    for (int32_t i = 0; i < Count(); ++i) {
        TBezierNode* n = FList[size_t(i)].get();
        n->NodeID = i + ContourNodeOffset;
        const TPointF p = M->toPt(n->APt());
        TNodeDrawState s = ndsNormal;
        if (n->Selected)
            s = ndsSelected;
        else if (n->NodeID == ActiveNodeID)
            s = ndsActive;
        else if (n->NodeID == FlashNodeID)
            s = ndsFlash;
        else if (i > 0 && PtDistSqr(p, prev) < 64)
            s = ndsSmall;
        if (s != n->NodeDrawState) {
            n->NodeDrawState = s;
            BR = BoundsAddPt(BR, p);
            changed = true;
        }
        prev = p;
    }
    return changed;
}

bool TBezierNodeListBase::CalculateGizmoNode(const IMatrix& VM, int32_t CurrNode, float, TPointF& gzPt) const
{
    if (CurrNode < 0 || CurrNode >= Count())
        return false;
    const IMatrix M = OrIdentity(VM);
    const TPointF p = M->toPt(FList[size_t(CurrNode)]->APt());
    const TBezierNode* pv = PrevLoopPt(CurrNode);
    const TBezierNode* nx = NextLoopPt(CurrNode);
    if (pv && nx) {
        const TPointF a = PtSetLength(PtSub(p, M->toPt(pv->APt())), 1);
        const TPointF b = PtSetLength(PtSub(p, M->toPt(nx->APt())), 1);
        gzPt = PtAdd(p, PtSetLength(PtAdd(a, b), 30));
    } else if (nx) {
        gzPt = PtAdd(p, PtSetLength(PtPerp(PtSub(M->toPt(nx->APt()), p)), 30));
    } else if (pv) {
        gzPt = PtAdd(p, PtSetLength(PtPerp(PtSub(p, M->toPt(pv->APt()))), 30));
    } else {
        gzPt = PtAdd(p, {0, 30});
    }
    return true;
}

// --- TBezierNodeList --------------------------------------------------------------------------------

bool TBezierNodeList::GetBzrEx(int32_t index, TPointF& C0, TPointF& C1, TPointF& C2, TPointF& C3, bool& IsLine) const
{
    if (!TBezierNodeListBase::GetBzrEx(index, C0, C1, C2, C3, IsLine))
        return false;
    const TBezierNode* b = GetBPt(index);
    if (b->IsCurve()) {
        C1 = GetBPt(GetPrevIndex(index))->Rpt();
        C2 = b->Lpt();
        IsLine = false;
    }
    return true;
}

std::unique_ptr<TBezierNodeList> TBezierNodeList::Clone() const
{
    auto l = std::make_unique<TBezierNodeList>();
    AssignTo(l.get());
    return l;
}

int32_t TBezierNodeList::AddAnchor(const TPointF& Pt)
{
    AutoSetCurrentCurveState();
    auto n = std::make_unique<TBezierNode>();
    n->SetAPt(Pt);
    n->SetIsCurve(Count() > 0 && FList.back()->RLen() > 0);
    FList.push_back(std::move(n));
    return Count() - 1;
}

bool TBezierNodeList::AutoSetCurrentCurveState()
{
    if (Count() < 2)
        return false;
    TBezierNode* last = FList.back().get();
    const TBezierNode* prev = FList[size_t(Count() - 2)].get();
    if (IsZeroVec(prev->vpR()) && IsZeroVec(last->vpL())) {
        const bool was = last->IsCurve();
        last->SetIsCurve(false);
        return was;
    }
    return false;
}

void TBezierNodeList::CloseCurve()
{
    if (Count() < 2)
        return;
    TBezierNode* first = FList.front().get();
    TBezierNode* last = FList.back().get();
    if (PtDistSqr(last->APt(), first->APt()) < 1.0f) {
        last->SetAPt(first->APt());
    } else {
        auto n = std::make_unique<TBezierNode>();
        n->SetAPt(first->APt());
        FList.push_back(std::move(n));
        first->SetIsCurve(false);
        first->SetvpL({0, 0});
    }
    IsClosed = true;
}

void TBezierNodeList::MoveNode(const TPointF& Pt, int32_t index, int32_t subnode)
{
    TBezierNode* n = GetBPt(index);
    if (!n)
        return;
    const bool isLastOpen = !IsClosed && index == Count() - 1;
    if (subnode == 0) {
        n->SetAPt(Pt);
        ValidateTangent(index);
        ValidateTangent(index - 1);
        ValidateTangent(index + 1);
    } else if (subnode == 1) {
        if ((index == 0 && !IsClosed) || !n->IsCurve())
            return;
        const float oldR = n->RLen();
        n->SetvpL(PtSub(Pt, n->APt()));
        if (n->NodeType() == bntCusp || isLastOpen)
            return;
        const TBezierNode* nx = NextLoopPt(index);
        if (!nx)
            return;
        if (nx->IsCurve()) {
            if (n->NodeType() == bntSymmetric)
                n->SetvpR(PtScale(n->vpL(), -1));
            else
                n->SetvpR(PtSetLength(PtScale(n->vpL(), -1), oldR));
        } else {
            const TPointF back = PtSub(n->APt(), PtSub(nx->APt(), n->APt()));
            n->SetvpL(PtSub(ProjectOnRay(n->APt(), back, Pt), n->APt()));
        }
    } else if (subnode == 2) {
        const float oldL = n->LLen();
        n->SetvpR(PtSub(Pt, n->APt()));
        const TBezierNode* nx = NextLoopPt(index);
        if ((nx && !nx->IsCurve()) || n->NodeType() == bntCusp)
            return;
        if (!n->IsCurve()) {
            const TBezierNode* pv = PrevLoopPt(index);
            if (!pv)
                return;
            const TPointF fwd = PtAdd(n->APt(), PtSub(n->APt(), pv->APt()));
            n->SetvpR(PtSub(ProjectOnRay(n->APt(), fwd, Pt), n->APt()));
        } else if (n->NodeType() == bntSymmetric) {
            n->SetvpL(PtScale(n->vpR(), -1));
        } else {
            n->SetvpL(PtSetLength(PtScale(n->vpR(), -1), oldL));
        }
    }
}

void TBezierNodeList::MovePathNode(const TPointF& PtDxy, const TCubicBezier& LastBz, int32_t index, float TVal)
{
    if (Count() < 2 || TVal < 0.01f || TVal > 0.99f)
        return;
    const TBezierNode* n = GetBPt(index);
    const int32_t pi = GetPrevIndex(index);
    if (!n || !GetBPt(pi))
        return;
    if (!n->IsCurve()) {
        MoveNode(PtAdd(LastBz.Pts[0], PtDxy), pi, 0);
        MoveNode(PtAdd(LastBz.Pts[3], PtDxy), index, 0);
        return;
    }
    const float s = 1 - TVal;
    const float c = 3 * s * s * TVal, d = 3 * s * TVal * TVal;
    const float l = c * c / (c * c + d * d);
    MoveNode(PtAdd(LastBz.Pts[1], PtScale(PtDxy, l / c)), pi, 2);
    MoveNode(PtAdd(LastBz.Pts[2], PtScale(PtDxy, (1 - l) / d)), index, 1);
}

void TBezierNodeList::MoveNodeSwing(const TPointF& Pt, int32_t index, int32_t subnode)
{
    TBezierNode* n = GetBPt(index);
    if (!n)
        return;
    if (subnode == 0) {
        n->SetAPt(Pt);
        return;
    }
    if (subnode != 1 && subnode != 2)
        return;
    const bool noLeft = index == 0 && !IsClosed;
    const bool noRight = index == Count() - 1 && !IsClosed;
    const float a = n->LLen(), b = n->RLen();
    TPointF L = noLeft ? n->APt() : n->Lpt();
    TPointF R = noRight ? n->APt() : n->Rpt();
    if (subnode == 1)
        L = Pt;
    else
        R = Pt;
    const float f = (a + b) == 0 ? 0.5f : a / (a + b);
    const TPointF A = PtLerp(L, R, f);
    n->SetAPt(A);
    n->SetvpL(PtSub(L, A));
    n->SetvpR(PtSub(R, A));
}

void TBezierNodeList::SetNodeType(int32_t index, int32_t aNodeType)
{
    bool c1, c2;
    if (!GetCornerInfo(index, c1, c2) || (!c1 && !c2))
        return;
    TBezierNode* n = GetBPt(index);
    n->SetNodeType(aNodeType);
    if (aNodeType == bntCusp)
        return;
    const float a = n->LLen(), b = n->RLen();
    if (c1 && c2) {
        const TPointF d = PtScale(PtSub(n->vpR(), n->vpL()), 0.5f);
        n->SetvpR(d);
        n->SetvpL(PtScale(d, -1));
        if (aNodeType == bntSmooth) {
            n->SetvpR(PtSetLength(d, b));
            n->SetvpL(PtSetLength(PtScale(d, -1), a));
        }
    } else if (c1) {
        const TPointF v = PtSub(NextLoopPt(index)->APt(), n->APt());
        if (!IsZeroVec(v))
            n->SetvpL(PtSetLength(v, -a));
    } else {
        const TPointF v = PtSub(n->APt(), PrevLoopPt(index)->APt());
        if (!IsZeroVec(v))
            n->SetvpR(PtSetLength(v, b));
    }
}

void TBezierNodeList::SetCurveType(int32_t index, bool aIsCurve)
{
    if (index < 0 || (index == 0 && !IsClosed))
        return;
    TBezierNode* n = GetBPt(index);
    TBezierNode* pv = PrevLoopPt(index);
    if (!n || !pv)
        return;
    n->SetNodeType(bntCusp);
    pv->SetNodeType(bntCusp);
    if (aIsCurve) {
        const TPointF d = PtSub(n->APt(), pv->APt());
        pv->SetvpR(PtScale(d, 1.0f / 3));
        n->SetvpL(PtScale(d, -1.0f / 3));
        n->SetIsCurve(true);
    } else {
        pv->SetvpR({0, 0});
        n->SetvpL({0, 0});
        n->SetIsCurve(false);
    }
}

void TBezierNodeList::ValidateTangent(int32_t index)
{
    if (index < 0 || Count() < 2)
        return;
    TBezierNode* n = GetBPt(index);
    if (!n || n->NodeType() == bntCusp || (!IsClosed && index == Count() - 1))
        return;
    bool c1, c2;
    if (!GetCornerInfo(index, c1, c2) || c1 == c2)
        return;
    if (c1) {
        const TPointF v = PtSub(NextLoopPt(index)->APt(), n->APt());
        if (!IsZeroVec(v))
            n->SetvpL(PtSetLength(v, -n->LLen()));
    } else {
        const TPointF v = PtSub(n->APt(), PrevLoopPt(index)->APt());
        if (!IsZeroVec(v))
            n->SetvpR(PtSetLength(v, n->RLen()));
    }
}

bool TBezierNodeList::GetCornerInfo(int32_t index, bool& aIsCurve, bool& IsNextCurve) const
{
    aIsCurve = IsNextCurve = false;
    if (index < 0 || (index == 0 && !IsClosed))
        return false;
    const TBezierNode* n = GetBPt(index);
    const TBezierNode* nx = NextLoopPt(index);
    if (!n || !nx)
        return false;
    aIsCurve = n->IsCurve();
    IsNextCurve = nx->IsCurve();
    return true;
}

bool TBezierNodeList::CanBuildRoundCnr(int32_t index) const
{
    bool c1, c2;
    return GetCornerInfo(index, c1, c2) && !c1 && !c2;
}

void TBezierNodeList::BuildRoundCnr(int32_t index)
{
    if (!CanBuildRoundCnr(index))
        return;
    const TBezierNode* n = GetBPt(index);
    TBezierNode* pv = PrevLoopPt(index);
    TBezierNode* nx = NextLoopPt(index);
    if (n->IsCurve() || !pv || !nx || nx->IsCurve() || pv == nx)
        return;
    pv->SetNodeType(bntCusp);
    nx->SetNodeType(bntCusp);
    pv->SetvpR(PtScale(PtSub(n->APt(), pv->APt()), 0.5522848f));
    nx->SetvpL(PtScale(PtSub(n->APt(), nx->APt()), 0.5522848f));
    nx->SetIsCurve(true);
    DeleteNode(index);
}

void TBezierNodeList::BuildsharpCnr(int32_t index)
{
    TBezierNode* n = GetBPt(index);
    if (!n)
        return;
    n->SetNodeType(bntCusp);
    n->SetvpL({0, 0});
    n->SetvpR({0, 0});
}

bool TBezierNodeList::CanIntersectControlPts(int32_t index, TPointF& Pt) const
{
    const TBezierNode* n = GetBPt(index);
    const TBezierNode* pv = PrevLoopPt(index);
    if (!n || !pv || !n->IsCurve())
        return false;
    float a1, a2, d1, d2;
    if (GetNodeControls(index, a1, a2, d1, d2) < 0)
        return false;
    if (!TangentMeetPt(pv->APt(), {std::cos(a1), std::sin(a1)}, n->APt(), {std::cos(a2), std::sin(a2)}, Pt))
        return false;
    const float ang = AngleAt(PtSub(pv->APt(), Pt), PtSub(n->APt(), Pt));
    return std::fabs(ang - BezierNodeListPi / 2) <= BezierNodeListPi / 4;
}

void TBezierNodeList::ExtrapolateCnr(int32_t index)
{
    TBezierNode* n = GetBPt(index);
    TBezierNode* pv = PrevLoopPt(index);
    TPointF Pt;
    if (!n || !pv || !n->IsCurve() || !CanIntersectControlPts(index, Pt))
        return;
    n->SetNodeType(bntCusp);
    pv->SetNodeType(bntCusp);
    n->SetIsCurve(false);
    auto m = std::make_unique<TBezierNode>();
    m->SetAPt(Pt);
    InsertNode(index, std::move(m));
}

int32_t TBezierNodeList::GetNodeControls(int32_t index, float& Alpha1, float& Alpha2, float& Dist1, float& Dist2) const
{
    Alpha1 = Alpha2 = Dist1 = Dist2 = 0;
    if (index < 0 || (index == 0 && !IsClosed))
        return -1;
    const TBezierNode* n = GetBPt(index);
    const TBezierNode* pv = PrevLoopPt(index);
    TCubicBezier bz;
    bool line;
    if (!n || !pv || !GetBzr(index, bz, line))
        return -1;
    const TPointF* P = bz.Pts;
    if (line) {
        Alpha1 = PenAngle(PtSub(P[3], P[0]));
        Alpha2 = Alpha1 - BezierNodeListPi;
        return 0;
    }
    Dist1 = pv->RLen();
    Dist2 = n->LLen();
    Alpha1 = PenAngle(PtSub(Dist1 == 0 ? P[2] : P[1], P[0]));
    Alpha2 = PenAngle(PtSub(Dist2 == 0 ? P[1] : P[2], P[3]));
    return 3;
}

float TBezierNodeList::GetStartAlpha() const
{
    if (Count() == 1)
        return PenAngle(FList[0]->vpR());
    float a1, a2, d1, d2;
    GetNodeControls(1, a1, a2, d1, d2);
    return a1;
}

float TBezierNodeList::GetEndAlpha() const
{
    if (Count() == 1)
        return GetStartAlpha();
    float a1, a2, d1, d2;
    GetNodeControls(Count() - 1, a1, a2, d1, d2);
    return a2 - BezierNodeListPi;
}

TPointF TBezierNodeList::GetLineVector(int32_t index) const
{
    const TBezierNode* n = GetBPt(index);
    const TBezierNode* pv = index >= 0 ? PrevLoopPt(index) : nullptr;
    if (!n || !pv)
        return {0, 0};
    return PtSub(n->APt(), pv->APt());
}

bool TBezierNodeList::CalcBzCpt(int32_t index, TPointF& cPt) const
{
    const TBezierNode* n = GetBPt(index);
    const TBezierNode* nx = n ? NextLoopPt(index) : nullptr;
    if (!n || !nx)
        return false;
    const float c2 = PtDistSqr(n->APt(), nx->APt());
    const float r2 = PtDot(n->vpR(), n->vpR()), l2 = PtDot(nx->vpL(), nx->vpL());
    if (0.0025f * c2 > r2 || 0.0025f * c2 > l2)
        return false;
    float t, u;
    if (!LineIntersectParams(n->APt(), n->Rpt(), nx->APt(), nx->Lpt(), t, u))
        return false;
    if (t < 1.1f || u < 1.1f)
        return false;
    cPt = PtAdd(n->APt(), PtScale(n->vpR(), t));
    if (AngleAt(PtSub(n->APt(), cPt), PtSub(nx->APt(), cPt)) < BezierNodeListPi / 6)
        return false;
    return std::fabs(PtAngleBetween(PtSub(cPt, n->APt()), PtSub(nx->APt(), cPt))) >= 0.08726646f;
}

bool TBezierNodeList::GetImplicitCPtInfo(int32_t index, TPointF& LApt, TPointF& Lpt, TPointF& Cpt, TPointF& Rpt,
                                  TPointF& RApt) const
{
    TPointF c;
    if (!CalcBzCpt(index, c))
        return false;
    const TBezierNode* n = GetBPt(index);
    const TBezierNode* nx = NextLoopPt(index);
    LApt = n->APt();
    Lpt = n->Rpt();
    Cpt = c;
    Rpt = nx->Lpt();
    RApt = nx->APt();
    return true;
}

// --- Free helpers ------------------------------------------------------------------------------

float BzrNearestTRefined(const TCubicBezier& Bz, const TPointF& Pt, float& Dist)
{
    TPointF nearest;
    float best;
    float t = BzrNearestT(Bz, Pt, nearest, best);
    // The estimate's distance is measured on the polyline; the steps compare curve distances.
    best = PtDistSqr(BzrEval(Bz, t), Pt);
    for (int step = 0; step < 2; ++step) {
        const TPointF d = PtSub(BzrEval(Bz, t), Pt);
        const TPointF g = BzrEvalGrad(Bz, t), g2 = BzrEvalGrad2(Bz, t);
        const float f = PtDot(d, g);
        const float fp = PtDot(g, g) + PtDot(d, g2);
        float tn = t;
        if (fp != 0)
            tn = t - f / fp;
        tn = tn < 0 ? 0 : (tn > 1 ? 1 : tn);
        const float dn = PtDistSqr(BzrEval(Bz, tn), Pt);
        if (dn > best)
            break;
        best = dn;
        t = tn;
    }
    Dist = best;
    return t;
}

TPointF SnapAngle15(const TPointF& A, const TPointF& B)
{
    const float step = BezierNodeListPi / 12;
    const float a = float(std::nearbyint(double(PenAngle(PtSub(B, A))) / step)) * step;
    const TPointF P = PtAdd(A, {100 * std::cos(a), 100 * std::sin(a)});
    const TPointF d = PtSub(P, A);
    float dd = PtDot(d, d);
    if (dd == 0)
        dd = 1e-8f;
    const float t = PtDot(PtSub(B, A), d) / dd;
    return PtAdd(A, PtScale(d, t));
}
