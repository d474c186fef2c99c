/*
 * Lets the user move, rotate, skew, size and stretch a box by dragging handles, and keeps the
 * result as one matrix. The box is three job-space corners: origin, end of the width side and end
 * of the height side; handles are placed and hit in screen pixels. A drag runs from BeginCapture
 * or ForceBeginCapture through DoCapture to EndCapture, and DoCapture passes each step to the
 * method for the action. Those methods work out the matrix afresh from the source box and the
 * total mouse movement, then hand it to SetNewMatrix, which refreshes the cached sizes and
 * rebuilds the handles.
 */
#include "render/gl/GLRepoClass.h"
#include "foundation/geometry/PtMath.h"
#include "render/canvas/CustomCursorDataClass.h"
#include <algorithm>
#include <cmath>

namespace {

constexpr float MinSide = 0.15f; // job units below which a side counts as missing

using ptmath::f32::Mid;

float RoundF(double v) { return float(std::nearbyint(v)); }

using ptmath::Cross;

// Solves p = s a + t b; false when a and b are parallel.
bool Solve2(const TPointF& p, const TPointF& a, const TPointF& b, double& s, double& t)
{
    // Cramer's rule; a zero a or b counts as parallel too. With p = (1,2), a = (2,0) and b = (0,4)
    // the determinant is 8 and both s and t are 0.5.
    const double det = Cross(a, b);
    if (std::abs(det) < 1e-10)
        return false;
    s = Cross(p, b) / det;
    t = Cross(a, p) / det;
    return true;
}

TPosVector Frame(const TPointF& o, const TPointF& w, const TPointF& h) { return {o, w, h}; }

} // namespace

TRepoLayerMaker::TRepoLayerMaker(const TPosVector& aJobPVA, const IMatrix& aScreenVM, float aScale)
{
    FRepoMatrix = nullptr;
    FRepoStyle = rhSimple;
    FScreenVM = aScreenVM ? aScreenVM : TMatrixObj::Create();
    FMouseTol = FScreenVM->GetInvScale();
    FScale = aScale == 0 ? 1 : aScale;
    FRepoChanged = false;
    FJobPVA = aJobPVA;
    // The order matters: the second call needs FSrcValid from the first, and the node list needs
    // the sizes from the second.
    CalcSrcValues();
    CalcRepoValues();
    RebuildNodeList();
}

std::unique_ptr<TRepoLayerMaker> TRepoLayerMaker::createPVA(const TPosVector& aJobPVA, const IMatrix& aScreenVM,
                                                            float aScale)
{
    return std::make_unique<TRepoLayerMaker>(aJobPVA, aScreenVM, aScale);
}

std::unique_ptr<TRepoLayerMaker> TRepoLayerMaker::createBounds(const TBounds2D& aJobBounds, const IMatrix& aScreenVM,
                                                               float aScale)
{
    const TPosVector pva{aJobBounds.Min, {aJobBounds.Max.X, aJobBounds.Min.Y}, {aJobBounds.Min.X, aJobBounds.Max.Y}};
    return createPVA(pva, aScreenVM, aScale);
}

void TRepoLayerMaker::SetScreenVM(const IMatrix& v)
{
    FScreenVM = v;
    // Nodes hold screen positions, so a new view makes them stale. Rebuilding frees the old ones,
    // so node pointers obtained earlier must not be used again.
    if (!FNodes.empty())
        RebuildNodeList();
}

void TRepoLayerMaker::CalcSrcValues()
{
    const TPointF w = PtSub(FJobPVA.WidthVec, FJobPVA.OriginPt);
    const TPointF h = PtSub(FJobPVA.HeightVec, FJobPVA.OriginPt);
    FSrcWidth = PtLength(w);
    FSrcHeight = PtLength(h);
    FSrcHasW = FSrcWidth > MinSide;
    FSrcHasH = FSrcHeight > MinSide;
    FSrcValid = FSrcHasW || FSrcHasH;
    FSrcAngle = 0;
    // The longer side gives the steadier direction. The height side has a quarter turn taken off,
    // so an upright side (0,5) yields 90 - 90 = 0 degrees.
    if (FSrcValid)
        FSrcAngle = FSrcHeight > FSrcWidth ? float(std::atan2(double(h.Y), double(h.X)) - M_PI / 2)
                                           : float(std::atan2(double(w.Y), double(w.X)));
}

void TRepoLayerMaker::CalcRepoValues()
{
    FRepoAngle = 0;
    FRepoWidth = 0;
    FRepoHeight = 0;
    FRepoOrtho = true;
    if (!FSrcValid)
        return;
    const TPosVector p = GetRepoPVA();
    const TPointF w = PtSub(p.WidthVec, p.OriginPt);
    const TPointF h = PtSub(p.HeightVec, p.OriginPt);
    FRepoOrtho = std::abs(w.Y) < 0.01f && std::abs(h.X) < 0.01f;
    FRepoWidth = PtLength(w);
    FRepoHeight = PtLength(h);
    FRepoAngle = FRepoWidth < MinSide ? float(std::atan2(double(h.Y), double(h.X)) - M_PI / 2)
                                      : float(std::atan2(double(w.Y), double(w.X)));
}

TPosVector TRepoLayerMaker::GetRepoPVA() const
{
    if (!FRepoMatrix)
        return FJobPVA;
    return {FRepoMatrix->toPt(FJobPVA.OriginPt), FRepoMatrix->toPt(FJobPVA.WidthVec),
            FRepoMatrix->toPt(FJobPVA.HeightVec)};
}

TTransformedBounds TRepoLayerMaker::GetRepoTB(bool ToScreen) const
{
    TTransformedBounds q = CornersToQuad(GetRepoPVA());
    if (ToScreen && FScreenVM)
        for (TPointF& p : q)
            p = FScreenVM->toPt(p);
    return q;
}

TPointF TRepoLayerMaker::GetRepoAnchor(TRepoSrcZone SrcZone, bool ToScreen) const
{
    const TTransformedBounds q = GetRepoTB(ToScreen);
    switch (SrcZone) {
    case rzTL: return q[0];
    case rzTR: return q[1];
    case rzBR: return q[2];
    case rzBL: return q[3];
    case rzT: return Mid(q[0], q[1]);
    case rzR: return Mid(q[1], q[2]);
    case rZB: return Mid(q[2], q[3]);
    case rzL: return Mid(q[3], q[0]);
    default: return Mid(q[0], q[2]);
    }
}

TCursor TRepoLayerMaker::NodeCursor(const TRepoNode& n) const
{
    switch (n.NodeType) {
    case raMove: return crSizeAll;
    case raAngle: return crRepoRotate;
    case raSkew: return crHandPoint;
    case raSize:
    case raStretch: {
        // The direction from the anchor on the box to the node, in eighths of a turn, picks the
        // arrow, so cursors follow a rotated box. A node offset by (6,6) from its anchor gives 45
        // degrees, k = 1.
        const TPointF a = GetRepoAnchor(n.SrcAnchor, true);
        int k = int(std::nearbyint(std::atan2(double(n.ScreenPos.Y) - a.Y, double(n.ScreenPos.X) - a.X) * 4 / M_PI));
        while (k > 4)
            k -= 8;
        while (k < -4)
            k += 8;
        switch (k) {
        case 0:
        case 4:
        case -4: return crSizeWE;
        case 1:
        case -3: return crSizeNWSE;
        case 2:
        case -2: return crSizeNS;
        default: return crSizeNESW;
        }
    }
    default: return crNone;
    }
}

void TRepoLayerMaker::RebuildNodeList()
{
    FNodes.clear();
    if (!FScreenVM)
        FScreenVM = TMatrixObj::Create();
    if (!FSrcValid || !(FRepoWidth > MinSide || FRepoHeight > MinSide))
        return;
    const float s = FScale;
    float m = RoundF(6.0 * s), n = RoundF(30.0 * s);
    // R is a squared distance, as HitTest compares it: 64 at scale 1 means 8 pixels, 256 at scale
    // 2 means 16.
    const float z = RoundF(18.0 * s), R = RoundF(64.0 * double(s) * s);
    if (FRepoStyle == rhAI)
        m = 1;
    else if (FRepoStyle == rhAI2) {
        m = RoundF(2.0 * s);
        n = RoundF(20.0 * s);
    }
    const TTransformedBounds T = GetRepoTB(true);
    const TTransformedBounds J = GetRepoTB(false);
    TPointF dW = PtSub(T[1], T[0]), dH = PtSub(T[3], T[0]);
    float W = PtLength(dW), H = PtLength(dH);
    if (H > W) {
        // A side of no length gets one pixel at right angles to the other, because the frame below
        // cannot be built from three points on a line.
        if (W == 0) {
            dW = PtScale(PtPerp(dH), 1 / H);
            W = 1;
        }
    } else if (H == 0 && W > 0) {
        dH = PtScale(PtPerp(dW), 1 / W);
        H = 1;
    }
    // Maps distances in pixels along the box's sides to the screen, so margins keep their size at
    // whatever zoom and turn with the box.
    const TPosVector local = AffineFrom3Pts({{0, 0}, {W, 0}, {0, H}}, {T[0], PtAdd(T[0], dW), PtAdd(T[0], dH)});
    auto add = [&](TRepoAction type, TRepoSrcZone zone, TNodeStyle style, const TPointF& pos, const TPointF& anchor) {
        auto node = std::make_unique<TRepoNode>();
        node->ScreenPos = pos;
        node->HitRadius = R;
        node->NodeType = type;
        node->SrcAnchor = zone;
        node->NodeStyle = style;
        node->JobAnchorPt = anchor;
        node->Cursor = NodeCursor(*node);
        FNodes.push_back(std::move(node));
    };
    auto at = [&](float u, float v) { return PosVecToPt(local, {u, v}); };

    const bool both = FRepoWidth > MinSide && FRepoHeight > MinSide;
    if (both) {
        // The corners must be the first four nodes, since the loop below picks them by index.
        add(raSize, rzTL, nsDefault, at(-m, -m), J[0]);
        add(raSize, rzTR, nsDefault, at(W + m, -m), J[1]);
        add(raSize, rzBL, nsDefault, at(-m, H + m), J[3]);
        add(raSize, rzBR, nsDefault, at(W + m, H + m), J[2]);
        if (FRepoStyle != rhAI) {
            const TPointF c = Mid(T[0], T[2]);
            for (int i = 0; i < 4; ++i) {
                // Refers to the node itself and not to the list's slot, so it stays valid when add
                // makes the list grow.
                const TRepoNode& corner = *FNodes[size_t(i)];
                const TPointF dir = PtSub(corner.ScreenPos, c);
                const float len = PtLength(dir);
                const TPointF pos = len > 0 ? PtAdd(corner.ScreenPos, PtScale(dir, z / len)) : corner.ScreenPos;
                add(raAngle, corner.SrcAnchor, nsHidden, pos, FScreenVM->InvtoPt(pos));
            }
        }
    }
    if (FRepoWidth > MinSide) {
        add(raStretch, rzL, nsDefault, at(-m, H / 2), Mid(J[0], J[3]));
        add(raStretch, rzR, nsDefault, at(W + m, H / 2), Mid(J[1], J[2]));
    }
    if (FRepoHeight > MinSide) {
        add(raStretch, rzT, nsDefault, at(W / 2, -m), Mid(J[0], J[1]));
        add(raStretch, rZB, nsDefault, at(W / 2, H + m), Mid(J[2], J[3]));
    }
    if (FRepoStyle == rhSimple || FRepoStyle == rhAI2) {
        const TPointF pos = at(W / 2, -n - m);
        add(raAngle, rzCenter, nsDefault, pos, FScreenVM->InvtoPt(pos));
    }
    // Added last, so HitTest prefers it where it overlaps another node. At scale 1 a side must
    // exceed 64 pixels for it to appear.
    if (W > R || H > R)
        add(raMove, rzCenter, nsDefault, at(W / 2, H / 2), Mid(J[0], J[2]));
}

TRepoNode* TRepoLayerMaker::HitTest(const TPointF& ScreenPt) const
{
    if (!FSrcValid || FNodes.empty())
        return nullptr;
    TRepoNode* hit = nullptr;
    for (const auto& n : FNodes) {
        if (n->NodeType == raNone)
            continue;
        const float d2 = PtDistSqr(ScreenPt, n->ScreenPos);
        // Both limits are squared pixels; the fixed one caps the reach at 18 pixels from scale
        // 2.25 on. The last match wins, not the nearest, so the order of the list decides
        // overlaps.
        if (d2 <= n->HitRadius && d2 < 324)
            hit = n.get();
    }
    return hit;
}

TRepoNode* TRepoLayerMaker::FindNode(TRepoAction a, TRepoSrcZone z) const
{
    for (const auto& n : FNodes)
        if (n->NodeType == a && n->SrcAnchor == z)
            return n.get();
    return nullptr;
}

TRepoNode* TRepoLayerMaker::HotNode() const
{
    for (const auto& n : FNodes)
        if (n->IsHot)
            return n.get();
    return nullptr;
}

void TRepoLayerMaker::SetHotNode(TRepoNode* Node)
{
    for (const auto& n : FNodes)
        n->IsHot = n.get() == Node;
}

void TRepoLayerMaker::StartCapture(const TPointF& ScreenPt, TShiftState Shift)
{
    FRepoAction = raNone;
    FSrcAnchor = rzCenter;
    FIsForced = false;
    FRepoMatrix = nullptr; // every drag is relative to the source box
    CalcRepoValues();
    if (!FScreenVM)
        FScreenVM = TMatrixObj::Create();
    FFirstScreenPt = FLastScreenPt = ScreenPt;
    FFirstPt = FLastPt = FScreenVM->InvtoPt(ScreenPt);
    FLastShift = Shift;
    FHasMoved = false;
}

bool TRepoLayerMaker::BeginCapture(const TPointF& ScreenPt, TShiftState Shift)
{
    // The earlier matrix is dropped before the hit test, so it is gone even when this returns
    // false.
    StartCapture(ScreenPt, Shift);
    const TRepoNode* node = HitTest(ScreenPt);
    if (!node || !(Shift & ssLeft))
        return false;
    FRepoAction = node->NodeType;
    FSrcAnchor = node->SrcAnchor;
    FFirstPVA = GetRepoPVA();
    FFirstCpt = Mid(FFirstPVA.WidthVec, FFirstPVA.HeightVec);
    FFirstApt = node->JobAnchorPt;
    return true;
}

void TRepoLayerMaker::ForceBeginCapture(TRepoAction aAction, TRepoSrcZone SrcZone, const TPointF& ScreenPt,
                                        TShiftState Shift)
{
    StartCapture(ScreenPt, Shift);
    FIsForced = true;
    FRepoAction = aAction;
    FSrcAnchor = SrcZone;
    FFirstPVA = GetRepoPVA();
    FFirstCpt = Mid(FFirstPVA.WidthVec, FFirstPVA.HeightVec);
    const TRepoNode* node = FindNode(aAction, SrcZone);
    FFirstApt = node ? node->JobAnchorPt : FFirstCpt;
}

TRepoResults TRepoLayerMaker::DoCapture(const TPointF& ScreenPt, TShiftState Shift)
{
    if (FRepoAction == raNone)
        return 0;
    FLastScreenPt = ScreenPt;
    FLastPt = FScreenVM->InvtoPt(ScreenPt);
    FLastShift = Shift;
    // More than 4 pixels away counts as moved, and the flag stays set when the mouse comes back.
    if (!FHasMoved && PtDistSqr(ScreenPt, FFirstScreenPt) > 16)
        FHasMoved = true;
    TRepoResults r = 0;
    switch (FRepoAction) {
    case raMove: r = DoMove(); break;
    case raAngle: r = (Shift & ssCtrl) ? DoSkew() : DoRotate(); break;
    case raSize: r = DoSize(); break;
    case raStretch: r = DoStretch(); break;
    default: break;
    }
    // A changed matrix has rebuilt the nodes, so the hot one must be looked up and marked again.
    SetHotNode(FindNode(FRepoAction, FSrcAnchor));
    return r;
}

TRepoResults TRepoLayerMaker::EndCapture(const TPointF& ScreenPt, TShiftState Shift)
{
    if (FRepoAction == raNone)
        return 0;
    // The release point counts as a last step. The answer depends on whether a matrix exists, not
    // on whether this step changed it.
    DoCapture(ScreenPt, Shift);
    const TRepoResults r = FRepoMatrix ? RepoResultSet(rrMatrixChanged) : TRepoResults(0);
    FRepoAction = raNone;
    FIsForced = false;
    return r;
}

void TRepoLayerMaker::SetCurrentRepoMatrix(const IMatrix& aRepoMatrix)
{
    FRepoChanged = true;
    FRepoMatrix = aRepoMatrix;
    CalcRepoValues();
}

IMatrix TRepoLayerMaker::GetFinalMatrix(bool ToScreen) const
{
    IMatrix repo = FRepoMatrix ? FRepoMatrix : TMatrixObj::Create();
    if (ToScreen && FScreenVM)
        return TMatrixObj::Create(repo, FScreenVM);
    return repo;
}

TRepoResults TRepoLayerMaker::SetNewMatrix(const IMatrix& m)
{
    const IMatrix old = FRepoMatrix;
    FRepoMatrix = m;
    CalcRepoValues();
    // An equal matrix reports no change and skips the rebuild, which keeps the current nodes
    // alive.
    if (m ? m->Equals(old) : !old)
        return 0;
    RebuildNodeList();
    return RepoResultSet(rrMatrixChanged);
}

TPosVector TRepoLayerMaker::SafeSrcFrame() const
{
    TPosVector f = FJobPVA;
    const TPointF w = PtSub(f.WidthVec, f.OriginPt), h = PtSub(f.HeightVec, f.OriginPt);
    // A missing side is replaced by the other turned a quarter turn, since skewing and stretching
    // need three points that are not on a line.
    if (PtLength(w) < 0.05f)
        f.WidthVec = PtAdd(f.OriginPt, PtPerp(h));
    if (PtLength(h) < 0.05f)
        f.HeightVec = PtAdd(f.OriginPt, PtPerp(w));
    return f;
}

TRepoResults TRepoLayerMaker::DoMove()
{
    if (!FHasMoved)
        return 0;
    TPointF d = PtSub(FLastPt, FFirstPt);
    if (FLastShift & ssShift)
        d.Y = 0;
    else if (FLastShift & ssCtrl)
        d.X = 0;
    // Back at the start (or constrained onto it): drop the earlier step's offset.
    if (d.X == 0 && d.Y == 0)
        return SetNewMatrix(nullptr);
    IMatrix m = TMatrixObj::Create();
    m->Translate(d.X, d.Y);
    return SetNewMatrix(m);
}

TRepoResults TRepoLayerMaker::DoRotate()
{
    const TPointF d = PtSub(FLastPt, FFirstPt);
    // The anchor moves by the mouse's travel, so grabbing a handle off its middle causes no jump.
    const TPointF a = PtAdd(FFirstApt, d);
    const TPointF c = FFirstCpt;
    float delta = PtAngleBetween(PtSub(FFirstApt, c), PtSub(a, c));
    // Within 50 job units of the centre the angle snaps; farther out it turns freely. Shift swaps
    // the two.
    bool snap = PtLength(PtSub(a, c)) < 50;
    if (FLastShift & ssShift)
        snap = !snap;
    if (snap) {
        const float step = 0.2617994f; // 15 degrees
        // The box's final angle is rounded, not the turn: a box at 10 degrees turned by 22 reaches
        // 32, rounds to 30, and delta becomes 20.
        const float t = FSrcAngle + delta;
        float e = t >= float(2 * M_PI) ? float(t - 2 * M_PI) : t;
        if (e < 0)
            e = float(e + 2 * M_PI);
        const float q = float(std::nearbyint(e / step)) * step;
        if (q != t)
            delta = q - FSrcAngle;
    }
    const double cs = std::cos(double(delta)), sn = std::sin(double(delta));
    // The origin is c minus the rotated c, which keeps the centre in place: for c = (10,0) and 90
    // degrees it is (10,-10), and ten times the x axis (0,1) leads back to (10,0).
    const TPosVector rot{{float(c.X - c.X * cs + c.Y * sn), float(c.Y - c.X * sn - c.Y * cs)},
                         {float(cs), float(sn)},
                         {float(-sn), float(cs)}};
    return SetNewMatrix(PosVecToMatrixObj(rot));
}

TRepoResults TRepoLayerMaker::DoSkew()
{
    const TPosVector src = SafeSrcFrame();
    const TTransformedBounds Q = CornersToQuad(src);
    const bool shift = FLastShift & ssShift;
    TPointF b, u;
    // Without Shift the bottom edge stays put; with Shift the centre does, and the bottom edge
    // slides against the top. u is half the width either way.
    if (!shift) {
        b = Mid(Q[2], Q[3]);
        u = PtSub(Q[2], b);
    } else {
        b = Mid(Q[0], Q[2]);
        u = PtSub(Mid(Q[1], Q[2]), b);
    }
    const TPointF v = PtSub(Mid(Q[0], Q[1]), b);
    const TPointF p = PtSub(PtAdd(FFirstApt, PtSub(FLastPt, FFirstPt)), b);
    double s = 0, t = 0;
    if (!Solve2(p, u, v, s, t) || t == 0)
        return 0;
    // The top edge goes where the ray from b through the dragged point crosses it. With u =
    // (50,0), v = (0,-40) and p = (20,-40), s = 0.4 and t = 1, so k is (20,0). The limit of 2
    // means one full width.
    const float g = float(std::clamp(s / t, -2.0, 2.0));
    const TPointF k = PtScale(u, g);
    const TPosVector dst{PtAdd(src.OriginPt, k), PtAdd(src.WidthVec, k),
                         shift ? PtSub(src.HeightVec, k) : src.HeightVec};
    return SetNewMatrix(PosVecToMatrixObj(AffineFrom3Pts(src, dst)));
}

TRepoResults TRepoLayerMaker::DoSize()
{
    // Relies on the corner zones coming first in the enum, up to rzBR.
    if (FSrcAnchor > rzBR)
        return 0;
    const bool whole = FLastShift & ssCtrl;
    bool fromCentre, keepProp;
    if (FRepoStyle == rhAI) {
        fromCentre = FLastShift & ssAlt;
        keepProp = FLastShift & ssShift;
    } else {
        fromCentre = FLastShift & ssShift;
        keepProp = !(FLastShift & ssAlt);
    }
    const TTransformedBounds P = CornersToQuad(FJobPVA);
    // F is the point that stays, and e1 and e2 are the sides leading away from it, so that F + e1
    // + e2 is the dragged corner.
    TPointF dragged, F, e1, e2;
    switch (FSrcAnchor) {
    case rzTL:
        dragged = P[0];
        F = P[2];
        e1 = PtSub(P[3], P[2]);
        e2 = PtSub(P[1], P[2]);
        break;
    case rzTR:
        dragged = P[1];
        F = P[3];
        e1 = PtSub(P[2], P[3]);
        e2 = PtSub(P[0], P[3]);
        break;
    case rzBL:
        dragged = P[3];
        F = P[1];
        e1 = PtSub(P[0], P[1]);
        e2 = PtSub(P[2], P[1]);
        break;
    default:
        dragged = P[2];
        F = P[0];
        e1 = PtSub(P[1], P[0]);
        e2 = PtSub(P[3], P[0]);
        break;
    }
    if (fromCentre) {
        F = Mid(P[0], P[2]);
        e1 = PtScale(e1, 0.5f);
        e2 = PtScale(e2, 0.5f);
    }
    if (PtDistSqr(F, dragged) < 0.01f)
        return 0;
    TPointF N = PtAdd(dragged, PtSub(FLastPt, FFirstPt));
    // Projecting onto the diagonal makes both factors equal. Dragging the corner (100,50) of a box
    // at (0,0) to (150,60) gives 1.5 and 1.2 freely, but 1.44 for both in proportion.
    if (keepProp)
        N = PtLerp(F, dragged, PtProjectParam(F, dragged, N));
    double s1 = 0, s2 = 0;
    if (!Solve2(PtSub(N, F), e1, e2, s1, s2))
        return 0;
    // Whole multiples: 1.6 becomes 2, and 0.3 becomes 1 rather than 0, which would flatten the
    // box. Negative factors stay and mirror it.
    if (whole) {
        s1 = std::nearbyint(s1);
        s2 = std::nearbyint(s2);
        if (s1 == 0)
            s1 = 1;
        if (s2 == 0)
            s2 = 1;
    }
    const TPointF E1 = PtScale(e1, float(s1)), E2 = PtScale(e2, float(s2));
    auto p = [&F](const TPointF& a, const TPointF& b) { return PtAdd(PtAdd(F, a), b); };
    const TPointF z{0, 0};
    const TPointF mE1 = PtScale(E1, -1), mE2 = PtScale(E2, -1);
    TPosVector dst;
    switch (FSrcAnchor) {
    case rzTL:
        dst = fromCentre ? Frame(p(E1, E2), p(mE1, E2), p(E1, mE2)) : Frame(p(E1, E2), p(E2, z), p(E1, z));
        break;
    case rzTR: dst = fromCentre ? Frame(p(mE1, E2), p(E1, E2), p(mE1, mE2)) : Frame(p(E2, z), p(E1, E2), F); break;
    case rzBL: dst = fromCentre ? Frame(p(E1, mE2), p(mE1, mE2), p(E1, E2)) : Frame(p(E1, z), F, p(E1, E2)); break;
    default: dst = fromCentre ? Frame(p(mE1, mE2), p(E1, mE2), p(mE1, E2)) : Frame(F, p(E1, z), p(E2, z)); break;
    }
    return SetNewMatrix(PosVecToMatrixObj(AffineFrom3Pts(FFirstPVA, dst)));
}

TRepoResults TRepoLayerMaker::DoStretch()
{
    if (FSrcAnchor < rzL || FSrcAnchor > rZB)
        return 0;
    const bool fromCentre = FLastShift & ssShift;
    const bool whole = FLastShift & ssCtrl;
    const TTransformedBounds P = CornersToQuad(FJobPVA);
    TPointF M, F;
    switch (FSrcAnchor) {
    case rzL:
        M = Mid(P[3], P[0]);
        F = Mid(P[1], P[2]);
        break;
    case rzT:
        M = Mid(P[0], P[1]);
        F = Mid(P[2], P[3]);
        break;
    case rzR:
        M = Mid(P[1], P[2]);
        F = Mid(P[3], P[0]);
        break;
    default:
        M = Mid(P[2], P[3]);
        F = Mid(P[0], P[1]);
        break;
    }
    if (fromCentre)
        F = Mid(P[0], P[2]);
    // The factor along F to M is 0 at the fixed point and 1 at the start, so sideways travel has
    // no effect. Pulling the right edge of a 100 wide box out by 30 gives 1.3.
    float f = PtProjectParam(F, M, PtAdd(M, PtSub(FLastPt, FFirstPt)));
    if (whole) {
        f = float(std::nearbyint(f));
        if (f == 0)
            f = 1;
    }
    // An edge that would come within about 1.4 pixels of the fixed point goes back to its original
    // place, since a flat box has no usable matrix.
    if (PtDistSqr(FScreenVM->toPt(F), FScreenVM->toPt(PtLerp(F, M, f))) < 2)
        f = 1;
    const TPointF k = PtScale(PtSub(M, F), f - 1);
    // How far the origin, width and height corners go along k: 1 with the dragged edge, 0 fixed,
    // -1 the opposite way. The fourth corner follows from these.
    float a, b, c;
    switch (FSrcAnchor) {
    case rzL:
        a = 1;
        b = fromCentre ? -1 : 0;
        c = 1;
        break;
    case rzT:
        a = 1;
        b = 1;
        c = fromCentre ? -1 : 0;
        break;
    case rzR:
        a = fromCentre ? -1 : 0;
        b = 1;
        c = fromCentre ? -1 : 0;
        break;
    default:
        a = fromCentre ? -1 : 0;
        b = fromCentre ? -1 : 0;
        c = 1;
        break;
    }
    const TPosVector src = SafeSrcFrame();
    const TPosVector dst{PtAdd(src.OriginPt, PtScale(k, a)), PtAdd(src.WidthVec, PtScale(k, b)),
                         PtAdd(src.HeightVec, PtScale(k, c))};
    return SetNewMatrix(PosVecToMatrixObj(AffineFrom3Pts(src, dst)));
}
