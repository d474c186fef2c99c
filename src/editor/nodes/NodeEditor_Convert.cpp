// Curve points to node lists and back, the change record against the source curve, and the
// replacement of the source curve after undo and redo. The curve's point flags are read as
// untrusted: stray control points and flags in odd places give fewer nodes, never a crash.
#include "editor/nodes/NodeEditor.h"

namespace {

bool SamePoints(const TBezierCurve* a, const TBezierCurve* b)
{
    if (a->PtCount() != b->PtCount())
        return false;
    for (int32_t i = 0; i < a->PtCount(); ++i)
        if (a->GetPurePt(i)->Compare(*b->GetPurePt(i)) != 0)
            return false;
    return true;
}

} // namespace

void TNodeEditStateBase::SetBContours(std::vector<TBezierNodeListPtr> Value)
{
    FBContours = std::move(Value);
    NumberContours();
}

void TNodeEditStateBase::NumberContours()
{
    int32_t offset = 0;
    for (int32_t i = 0; i < int32_t(FBContours.size()); ++i) {
        FBContours[size_t(i)]->ContourIndex = i;
        FBContours[size_t(i)]->ContourNodeOffset = offset;
        offset += FBContours[size_t(i)]->Count();
    }
}

void TNodeEditStateBase::RebuildContourLists()
{
    FStateChanged = false;
    SetBContours({});
    FBaseCurve.reset();
    if (!FSrcCurve)
        return;
    std::vector<TBezierNodeListPtr> lists;
    for (int32_t i = 0; i < FSrcCurve->ContourCount(); ++i)
        if (TBezierNodeListPtr l = BuildContourList(FSrcCurve->GetContour(i)))
            lists.push_back(std::move(l));
    SetBContours(std::move(lists));
    FBaseCurve = BuildCurrentBezierCurve();
}

TBezierCurvePtr TNodeEditStateBase::CreateCurve() { return NewBezierCurve(); }

TBezierCurvePtr TNodeEditStateBase::BuildCurrentBezierCurve()
{
    if (!FSrcCurve)
        return nullptr;
    TBezierCurvePtr c = CreateCurve();
    c->SetJTM(FSrcCurve->JTM());
    c->SetIsForceClose(FSrcCurve->IsForceClose());
    c->SetIsSolid(FSrcCurve->IsSolid());
    c->BeginUpdate();
    for (auto& l : FBContours)
        if (l->Count() > 1)
            AddContourToCurve(l.get(), c.get());
    c->EndUpdate();
    if (c->ContourCount() == 0)
        return nullptr;
    return c;
}

std::unique_ptr<TNodeEditChange> TNodeEditStateBase::BuildCurveStateChange()
{
    if (!FSrcCurve)
        return nullptr;
    TBezierCurvePtr c = BuildCurrentBezierCurve();
    TULDataRefs oldRefs, newRefs;
    for (const auto& p : FSrcCurve->Points())
        oldRefs.push_back(&p);
    if (c)
        for (const auto& p : c->Points())
            newRefs.push_back(&p);
    std::unique_ptr<TListDiffUndoStep> D = BuildListStateChange(&oldRefs, &newRefs);
    // Two lists always give a record; an empty one means nothing changed and must not become an
    // undo step.
    if (!D || D->IsEmpty())
        return nullptr;
    // Unedited lists that only lost flags they cannot keep are no change either.
    if (c && FBaseCurve && SamePoints(c.get(), FBaseCurve.get()))
        return nullptr;
    auto sc = std::make_unique<TNodeEditChange>();
    sc->StateChange = std::move(D);
    sc->OldActiveNode = FOldNodeState;
    sc->NewActiveNode = GetActiveNodeState();
    return sc;
}

void TNodeEditStateBase::UpdateSourceCurve(const TBezierCurve* aNewCurve, const TNodeSelectionState& AN)
{
    SetCurrCno(-1);
    FSrcCurve.reset();
    if (aNewCurve) {
        FSrcCurve = aNewCurve->Clone();
        FJobMatrix = PosVecToMatrixObj(FSrcCurve->JTM());
    } else {
        FJobMatrix = TMatrixObj::Create();
    }
    FNodeGizmos->ClearAll(FVL);
    RebuildContourLists();
    SetActiveNodeState(AN);
    FSelCount = CountSelected();
    UpdateNodeStates(false);
    RebuildGizmos();
}

// --- TNodeEditState ----------------------------------------------------------------------

TNodeEditState::TNodeEditState(const TBezierCurve* aSrcCurve) : TNodeEditStateBase(aSrcCurve)
{
    RebuildContourLists();
}

TNodeEditState::~TNodeEditState() = default;

TBezierCurvePtr TNodeEditState::CreateCurve() { return TBezierCurvePtr(TBezierNodeCurve::New().release()); }

namespace {
bool IsCopyOfFirst(const TBezierNode* First, const TPointF& P) { return PtDistSqr(First->PureAPt, P) <= 0.0001f; }
} // namespace

TBezierNodeListPtr TNodeEditState::BuildContourList(const TBezierContour* Contour)
{
    if (!Contour || !Contour->Owner())
        return nullptr;
    TBezierNodeListPtr l = NewBezierNodeList();
    l->IsClosed = Contour->IsClosed();
    const TPosVector& JTM = Contour->Owner()->JTM();
    bool hasPending = false;
    TPointF pending;
    TBezierNode* last = nullptr;
    TBezierNode* first = nullptr;
    // A node whose right handle was read but whose next piece has not yet shown a curve: without
    // one the handle is no piece's (the writer drops it), so it goes.
    TBezierNode* handleOf = nullptr;
    auto dropHandle = [&]() {
        if (handleOf) {
            handleOf->PurevpR = TPointF{};
            handleOf->SetvpR(TPointF{});
            handleOf = nullptr;
        }
    };
    int32_t prevKind = -1;
    auto setLeft = [&](TBezierNode* n, const TPointF& p) {
        n->PurevpL = PtSub(p, n->PureAPt);
        n->SetvpL(PtSub(PosVecToPt(JTM, p), n->APt()));
    };
    for (int32_t i = Contour->StartIndex(); i <= Contour->EndIndex(); ++i) {
        const TBezierCurvePoint* pt = Contour->GetPurePt(i);
        if (!pt)
            continue;
        const int32_t F = pt->Flag;
        if ((F & bzFirstPt) && (F & (bzLastPt | bzClosed)))
            continue;
        int32_t K = F & bzNodeTypeMask;
        if (K == 3 && prevKind == 3)
            K = 0;
        prevKind = K;
        if (K == 2) {
            hasPending = false;
            if (last) {
                last->PurevpR = PtSub(pt->PurePt, last->PureAPt);
                last->SetvpR(PtSub(PosVecToPt(JTM, pt->PurePt), last->APt()));
                handleOf = last;
            }
        } else if (K == 3) {
            hasPending = true;
            pending = pt->PurePt;
        } else if ((F & bzLoopHandle) || ((F & bzClosed) && first && IsCopyOfFirst(first, pt->PurePt))) {
            // The closing copy of the first anchor: marked as such, or a plain closed end point on
            // the first anchor (as drawn shapes close). It is the first node, never a twin of it.
            if ((F & bzClosed) && first) {
                l->IsClosed = true;
                if (hasPending) {
                    first->SetIsCurve(true);
                    setLeft(first, pending);
                    handleOf = nullptr;
                }
            }
        } else {
            auto n = std::make_unique<TBezierNode>();
            n->PureAPt = pt->PurePt;
            n->SetAPt(PosVecToPt(JTM, pt->PurePt));
            n->SetNodeType((F & bzSymmetric) ? bntSymmetric : ((F & bzSmooth) ? bntSmooth : bntCusp));
            n->Selected = (F & bzSelected) != 0;
            n->SetIsCurve(hasPending);
            if (hasPending) {
                setLeft(n.get(), pending);
                handleOf = nullptr; // the piece to n is a curve: the handle is its
            } else {
                dropHandle();
            }
            last = n.get();
            l->AddNode(std::move(n));
            hasPending = false;
            if (!first)
                first = last;
        }
    }
    dropHandle();
    if (l->Count() < 2)
        return nullptr;
    for (int32_t i = 0; i < l->Count(); ++i)
        l->GetBPt(i)->AutoCalcSmooth();
    return l;
}

void TNodeEditState::AddContourToCurve(TBezierNodeList* List, TBezierCurve* Curve)
{
    if (!List || List->Count() == 0 || !Curve)
        return;
    List->ValidatePurePts(Curve->JTM());
    auto nodeFlag = [](const TBezierNode* n) {
        int32_t f = n->NodeType() == bntSmooth ? bzSmooth : (n->NodeType() == bntSymmetric ? bzSymmetric : 0);
        if (n->Selected)
            f |= bzSelected;
        return f;
    };
    const TBezierNode* n0 = List->GetBPt(0);
    Curve->AddPurePt(n0->PureAPt, nodeFlag(n0) | bzFirstPt);
    const int32_t last = List->Count() - 1;
    for (int32_t i = 1; i <= last; ++i) {
        const TBezierNode* n = List->GetBPt(i);
        if (n->IsCurve()) {
            Curve->AddPurePt(List->GetBPt(i - 1)->PureRpt(), 2);
            Curve->AddPurePt(n->PureLpt(), 3);
        }
        int32_t f = nodeFlag(n) | 1;
        if (!List->IsClosed && i == last)
            f |= bzLastPt;
        Curve->AddPurePt(n->PureAPt, f);
    }
    if (List->IsClosed && List->Count() > 1) {
        const TBezierNode* ln = List->GetBPt(last);
        if (n0->IsCurve() && (ln->RLen() > 0 || n0->LLen() > 0)) {
            Curve->AddPurePt(ln->PureRpt(), bzLoopHandle | 2);
            Curve->AddPurePt(n0->PureLpt(), bzLoopHandle | 3);
        }
        Curve->AddPurePt(n0->PureAPt, bzLoopHandle | bzClosed | 1);
    }
}
