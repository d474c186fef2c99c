// Curve welder: preparation and the contour offset with its corner joins and clean-up.
#include "foundation/geometry/PtMath.h"
#include "weld/qseg/curveclass.h"
#include <cmath>

namespace curveclass {

namespace {
using ptmath::Mid;
using ptmath::PtSame;

// Whether the end of a piece from fixed to moving, moved to m, would point back past fixed.
bool TurnsBack(const TPointF& fixed, const TPointF& moving, const TPointF& m)
{
    // The sign of the dot product tells whether the old and new directions, both seen from fixed,
    // still agree. With fixed (0,0), moving (1,0) and m (-1.5,0) it is -1.5, so the piece would
    // flip. Zero also counts as turning back, which covers m landing on fixed itself.
    return (double(m.X) - fixed.X) * (double(moving.X) - fixed.X) + (double(m.Y) - fixed.Y) * (double(moving.Y) - fixed.Y) <= 0;
}

// The meeting of p and q first along p (each record read from p's side).
TIntersectionPt* FirstAlongP(TIntersectionList& L, TQSegment* p)
{
    // Stays null for an empty list, and the strict comparison keeps the earlier record when two
    // share a T1. The result points into L, so it must not be used after L is cleared.
    TIntersectionPt* best = nullptr;
    for (auto& I : L) {
        I->ReOrder(p);
        if (!best || I->T1 < best->T1)
            best = I.get();
    }
    return best;
}
} // namespace

// --- Joints of the curve list --------------------------------------------------------------------

int32_t TCurveList::GetCornerType(const TPointF&, const TPointF&, float Angle, float Offset, float, float MinLength,
                                  float CornerAngle)
{
    // This test has to come first: a nearly straight joint bending slightly inwards would
    // otherwise be classed 3 and sent to trimming.
    if (std::fabs(Angle) < 0.01f)
        return 0;
    // Opposite signs put the offset on the inner side of the turn, where the neighbouring pieces
    // tend to overlap.
    if (double(Angle) * Offset < 0)
        return 3;
    // Angle times Offset is the arc length swept by the turn, so a short one gets no corner of its
    // own. With Offset 10, MinLength 1 and CornerAngle 0.3, an Angle of 0.5 gives length 5 and
    // code 2, while 0.05 gives code 1. Angle 0.5 with Offset -10 has already returned 3.
    if (std::fabs(Angle) < CornerAngle || std::fabs(double(Angle) * Offset) < MinLength)
        return 1;
    return 2;
}

TOwnedSegs TCurveList::BuildOffsetCorner(const TPointF& P, const TPointF& PL, const TPointF& PR, const TPointF& gL,
                                         const TPointF& gR, float angle, float d, float e, float k1, float k2,
                                         TOutlineStyle style)
{
    // This is the direction of (gL.Y, -gL.X), the incoming gradient turned by a quarter: for gL
    // (1,0) it is -pi/2.
    const float Theta = float(std::atan2(-double(gL.X), double(gL.Y)));
    switch (style) {
    case osMitre: return TQSegment::BuildBluntCorner(PL, PR, gL, gR, angle, Theta, d, e, 1.0f);
    // The round corner is built about the source corner P, while the other styles work from the
    // two offset ends PL and PR.
    case osRound: return TQSegment::BuildRoundCorner(P, angle, Theta, d, e, 1.0f);
    case osClipped: return TQSegment::BuildSharpCorner(PL, PR, gL, gR, angle, Theta, d, e, k1, 1.0f);
    case osSmooth: return TQSegment::BuildQuadrCorner(PL, PR, gL, gR, angle, Theta, d, e, k1, 1.0f);
    default: return TQSegment::BuildQuadrCorner1(PL, PR, gL, gR, angle, Theta, d, e, k1, k2, 1.0f);
    }
}

// Joins two pieces by extending or shortening both to one point, without adding a segment. A piece
// flagged -1 is a bridging line with no shape worth keeping, so it simply follows the other
// piece's end; if both are flagged, p follows q.
void TCurveList::MeetOffsetPieces(TQSegment* p, TQSegment* q)
{
    if (p->FFlag == -1) {
        p->SnapEndPtTo(q->FStartPt.X, q->FStartPt.Y, 0);
        return;
    }
    if (q->FFlag == -1) {
        q->SnapStartPtTo(p->FEndPt.X, p->FEndPt.Y, 0);
        return;
    }
    // A to B is the line on which p arrives and C to D the one on which q leaves, so curves are
    // handled through their end tangents.
    const TPointF A = p->GetEntryPt(), B = p->FEndPt, C = q->FStartPt, D = q->GetExitPt();
    double t, u;
    TPointF M;
    if (LineIntersectParamsD(A, B, C, D, t, u)) {
        // t and u are not limited to 0..1: on the outer side of a turn the lines meet beyond B and
        // before C, and that is how the pieces grow into the corner. Averaging the two evaluations
        // evens out their rounding.
        const TPointF m1{float(A.X + t * (double(B.X) - A.X)), float(A.Y + t * (double(B.Y) - A.Y))};
        const TPointF m2{float(C.X + u * (double(D.X) - C.X)), float(C.Y + u * (double(D.Y) - C.Y))};
        M = Mid(m1, m2);
    } else {
        M = Mid(B, C);
    }
    // The control point is adjusted before the end is snapped, because the calculation needs the
    // old end point as well as M. For q the points go in reverse order, since its start is the end
    // that moves.
    if (!p->FIsLine)
        p->UpdateControlPts(p->FStartPt, TQSegment::GetAdjustedCurvePt(p->FStartPt, p->FCurvePt, p->FEndPt, M),
                            p->FEndPt);
    if (!q->FIsLine)
        q->UpdateControlPts(q->FStartPt, TQSegment::GetAdjustedCurvePt(q->FEndPt, q->FCurvePt, q->FStartPt, M),
                            q->FEndPt);
    p->SnapEndPtTo(M.X, M.Y, 0);
    q->SnapStartPtTo(M.X, M.Y, 0);
}

// Tries to let p swallow the line q that follows it. On success p ends where q ended and the
// caller must drop q; on failure both are unchanged. Two lines merge without a tolerance test, so
// ratio and dist matter just for a curved p.
bool TCurveList::AbsorbTrailingLine(TQSegment* p, TQSegment* q, float ratio, float dist)
{
    if (!q->FIsLine)
        return false;
    if (p->FIsLine) {
        p->SnapEndPtTo(q->FEndPt.X, q->FEndPt.Y, 0);
        return true;
    }
    // Two pieces of no length are refused, and so is a line too long for its curve: with ratio 0.1
    // and a curve of length 50, a line longer than 5 is kept.
    const double lp = p->EvalApproxLength(1), lq = q->EvalApproxLength(1);
    if (lp + lq < 1e-20 || lq > ratio * lp)
        return false;
    // The stretched curve is tried on a copy, so a rejected attempt leaves no trace in p.
    TSegPtr c = p->Copy(1.0f);
    c->UpdateControlPts(c->FStartPt, TQSegment::GetAdjustedCurvePt(p->FStartPt, p->FCurvePt, p->FEndPt, q->FEndPt),
                        c->FEndPt);
    c->SnapEndPtTo(q->FEndPt.X, q->FEndPt.Y, 0);
    // A ray through p's old end, square to its end gradient, measures how far the stretched curve
    // strays from the old joint. d2 is a squared distance, hence the squared limit.
    const TPointF r2 = PtAdd(p->FEndPt, PtPerp(p->GetEntryGradient()));
    TPointF hit;
    double d2;
    const float t = c->IntersectRayOnce(p->FEndPt, r2, hit, d2);
    if (t >= 0 && d2 <= double(dist) * dist) {
        p->UpdateControlPts(p->FStartPt, c->FCurvePt, p->FEndPt);
        p->SnapEndPtTo(q->FEndPt.X, q->FEndPt.Y, 0);
        return true;
    }
    return false;
}

// The mirror of AbsorbTrailingLine: the line p comes first and q is stretched back to p's start.
// Here the caller must drop p, and the length ratio is taken against q.
bool TCurveList::AbsorbLeadingLine(TQSegment* p, TQSegment* q, float ratio, float dist)
{
    if (!p->FIsLine)
        return false;
    if (q->FIsLine) {
        q->SnapStartPtTo(p->FStartPt.X, p->FStartPt.Y, 0);
        return true;
    }
    const double lp = p->EvalApproxLength(1), lq = q->EvalApproxLength(1);
    if (lp + lq < 1e-20 || lp > ratio * lq)
        return false;
    TSegPtr c = q->Copy(1.0f);
    c->UpdateControlPts(c->FStartPt, TQSegment::GetAdjustedCurvePt(q->FEndPt, q->FCurvePt, q->FStartPt, p->FStartPt),
                        c->FEndPt);
    c->SnapStartPtTo(p->FStartPt.X, p->FStartPt.Y, 0);
    const TPointF r2 = PtAdd(q->FStartPt, PtPerp(q->GetExitGradient()));
    TPointF hit;
    double d2;
    const float t = c->IntersectRayOnce(q->FStartPt, r2, hit, d2);
    if (t >= 0 && d2 <= double(dist) * dist) {
        q->UpdateControlPts(q->FStartPt, c->FCurvePt, q->FEndPt);
        q->SnapStartPtTo(p->FStartPt.X, p->FStartPt.Y, 0);
        return true;
    }
    return false;
}

// Cuts the tail of p and the head of q at their meeting and joins them there. Returns false with
// both untouched when they do not meet, which leaves the caller to bridge the gap.
bool TCurveList::TrimAtIntersection(TQSegment* p, TQSegment* q, float)
{
    TIntersectionList L = p->BuildIntersectionList(q, true);
    if (L.empty())
        return false;
    TIntersectionPt* best = FirstAlongP(L, p);
    // p's start or q's end within the snap distance of the other piece is no crossing: a trim there
    // drops that whole piece, and where the two also cross, the part of it before the crossing lies
    // on the outline's side and the ring would turn back over a sliver (a crumb of the wrong winding).
    // Endpoint records stop the line pair's own crossing search, so the crossing is asked alone.
    TIntersectionList crossing;
    // If the second search finds nothing, the endpoint record stands. The list is declared outside
    // this block because best may point into it afterwards.
    if (best->T1 == 0 || best->T2 == 1) {
        crossing = p->BuildIntersectionList(q, false);
        if (TIntersectionPt* c = FirstAlongP(crossing, p))
            best = c;
    }
    // Copied out first, since clearing L destroys the record best may point to.
    const float T1 = best->T1, T2 = best->T2;
    L.clear();
    const TPointF M = Mid(p->Eval(T1), q->Eval(T2));
    // p keeps 0 to T1 and q keeps T2 to 1: with T1 0.8 and T2 0.1, p loses its last fifth and q
    // its first tenth. Both cuts are taken before either piece changes, and they serve to supply
    // the control points of the shortened curves.
    TSegPtr pp = p->SplitSeg(0, T1, 1.0f), qq = q->SplitSeg(T2, 1, 1.0f);
    if (!p->FIsLine)
        p->UpdateControlPts(p->FStartPt, pp->FCurvePt, p->FEndPt);
    p->SnapEndPtTo(M.X, M.Y, 0);
    if (!q->FIsLine)
        q->UpdateControlPts(q->FStartPt, qq->FCurvePt, q->FEndPt);
    q->SnapStartPtTo(M.X, M.Y, 0);
    p->FFlag = 0;
    q->FFlag = 0;
    // When the trim leaves p without extent, q is pulled back to p's start so that the ring stays
    // connected to what came before p. The -1 lets later joints treat the collapsed piece as
    // disposable. The other branch does the same for q.
    if (p->FIsDegen) {
        q->SnapStartPtTo(p->FStartPt.X, p->FStartPt.Y, 0);
        p->FFlag = -1;
    } else if (q->FIsDegen) {
        p->SnapEndPtTo(q->FEndPt.X, q->FEndPt.Y, 0);
        q->FFlag = -1;
    }
    return true;
}

// Builds the corner between s and n from their present offset ends and hangs it on s as
// sub-segments. The ring itself is not relinked here; AddOffsetCorners does that once all joints
// are handled.
void TCurveList::AddOffsetCorner(TQSegment* s, TQSegment* n, float angle, float Offset, float KRadius1, float KRadius2,
                                 float MaxErr, TOutlineStyle style, float JoinRatio)
{
    const TPointF gIn = s->GetEntryGradient(), gOut = n->GetExitGradient();
    const TPointF P1 = s->FEndPt, P2 = n->FStartPt;
    const float Theta = float(std::atan2(-double(gIn.X), double(gIn.Y)));
    TOwnedSegs pieces;
    switch (style) {
    case osMitre: pieces = TQSegment::BuildBluntCorner(P1, P2, gIn, gOut, angle, Theta, Offset, MaxErr, 1.0f); break;
    case osRound:
        // The source corner is not passed in, so the centre is worked out from the two offset
        // ends, the angle and the offset.
        pieces = TQSegment::BuildRoundCorner(ChordNormalPt(P1, P2, angle, Offset), angle, Theta, Offset, MaxErr, 1.0f);
        break;
    case osClipped:
        pieces = TQSegment::BuildSharpCorner(P1, P2, gIn, gOut, angle, Theta, Offset, MaxErr, KRadius1, 1.0f);
        break;
    case osSmooth:
        pieces = TQSegment::BuildQuadrCorner(P1, P2, gIn, gOut, angle, Theta, Offset, MaxErr, KRadius1, 1.0f);
        break;
    default:
        pieces =
            TQSegment::BuildQuadrCorner1(P1, P2, gIn, gOut, angle, Theta, Offset, MaxErr, KRadius1, KRadius2, 1.0f);
        break;
    }
    // Straight pieces at either end of the corner are merged into the neighbours where the curve
    // allows it, which saves short segments. Emptiness is tested again for the second merge
    // because the first may have taken the sole piece.
    if (!pieces.empty() && AbsorbTrailingLine(s, pieces.front().get(), JoinRatio, 4 * MaxErr))
        pieces.erase(pieces.begin());
    if (!pieces.empty() && AbsorbLeadingLine(pieces.back().get(), n, JoinRatio, 4 * MaxErr))
        pieces.pop_back();
    for (TSegPtr& p : pieces)
        s->AddSubSeg(p.release());
}

// Closes the joints of a list whose segments are already offset: small gaps are snapped, outer
// turns met or given a corner, inner turns trimmed or bridged. New pieces wait as sub-segments
// until a second loop links them into the ring.
void TCurveList::AddOffsetCorners(float Offset, float MaxErr, TOutlineStyle OutlineStyle, float MinLength,
                                  float JoinRatio, float CornerAngle, float KRadius1, float KRadius2)
{
    const size_t count = Flist.size();
    for (size_t i = 0; i < count; ++i) {
        TQSegment* s = Flist[i];
        TQSegment* n = s->FNext;
        if (!n || n == s || (s->FFlag == -1 && n->FFlag == -1))
            continue;
        // The distance is squared, so the tolerance is too. A gap this small is closed at its
        // middle before any angle is considered.
        if (PtDistSqr(s->FEndPt, n->FStartPt) < MaxErr * MaxErr) {
            const TPointF m = Mid(s->FEndPt, n->FStartPt);
            s->SnapEndPtTo(m.X, m.Y, 0);
            n->SnapStartPtTo(m.X, m.Y, 0);
            continue;
        }
        const TPointF gIn = s->GetEntryGradient(), gOut = n->GetExitGradient();
        const float angle = PtAngleBetween(gIn, gOut);
        // Equal signs, or a zero angle, mean the outer side or a straight joint. The thresholds
        // below are those of GetCornerType for codes 1 and 2.
        if (double(angle) * Offset >= 0) {
            if (std::fabs(angle) < CornerAngle || std::fabs(double(angle) * Offset) < MinLength)
                MeetOffsetPieces(s, n);
            else
                AddOffsetCorner(s, n, angle, Offset, KRadius1, KRadius2, MaxErr, OutlineStyle, JoinRatio);
        } else if (!TrimAtIntersection(s, n, MaxErr)) {
            // No crossing was found, so a straight line closes the ring for now. The flag -1 makes
            // later joints in this loop treat it as a bridge.
            TSegPtr line = TQSegment::CreateLine(s->FEndPt, n->FStartPt, 1.0f);
            line->FFlag = -1;
            s->AddSubSeg(line.release());
        }
    }
    // The corner pieces go into the ring after their segment, which stays.
    for (TQSegment* q : Flist)
        q->FFlag = 0;
    // Bounded by the old count and read by index, because Flist grows inside the loop. With
    // sub-segments a and b, the ring s, n becomes s, a, b, n.
    for (size_t i = 0; i < count; ++i) {
        TQSegment* q = Flist[i];
        if (!q->FFirstSub)
            continue;
        TQSegment* oldNext = q->FNext;
        q->FNext = q->FFirstSub;
        q->FFirstSub->FPrev = q;
        q->FLastSub->FNext = oldNext;
        if (oldNext)
            oldNext->FPrev = q->FLastSub;
        // The walk must stop at FLastSub by comparison, as its FNext already leads on into the
        // ring.
        for (TQSegment* sub = q->FFirstSub; sub; sub = sub == q->FLastSub ? nullptr : sub->FNext) {
            sub->FParentSeg = nullptr;
            Flist.push_back(sub);
        }
        // Cleared because the pieces now belong to Flist and must not be reached as sub-segments
        // as well.
        q->FFirstSub = q->FLastSub = nullptr;
    }
    ReIndex();
}

// --- Welder --------------------------------------------------------------------------------------

void TCurveWelder::PrepareSource(TCurveList* SrcList)
{
    if (!SrcList)
        return;
    if (SrcList->FContourlist.empty())
        SrcList->RebuildContourlist();
    SrcList->ReIndex();
    for (TQSegment* s : SrcList->Flist) {
        s->FFlag = 0;
        s->FSplitVal = 1.0f;
        s->SetJT0(0.0f);
        s->SetJT1(0.0f);
    }
}

// Offsets each segment on its own and adds corner pieces at turns of code 2, leaving the ends
// unjoined. FJ0 and FJ1 record the joint code at each outer end, and FFlag 1 marks corner pieces;
// JoinOffsetPieces depends on both. Null is returned for fewer than two segments or an offset
// smaller than e.
std::unique_ptr<TCurveList> TCurveWelder::BuildRawOffsetContour(TCurveContour* SrcContour, float d, float e)
{
    if (!SrcContour || SrcContour->GetCount() < 2 || std::fabs(d) < e)
        return nullptr;
    auto L = std::make_unique<TCurveList>();
    L->Flist.reserve(size_t(SrcContour->GetCount()));
    TQSegment* s0 = SrcContour->GetItem(0);
    auto joint = [&](TQSegment* before, TQSegment* after, TQSegment*& Ls, TQSegment*& Rs, TPointF& gL, TPointF& gR,
                     float& angle) -> bool {
        Ls = ValidLeftOf(before);
        Rs = ValidRightOf(after);
        if (!Ls || !Rs)
            return false;
        gL = Ls->GetEntryGradient();
        gR = Rs->GetExitGradient();
        angle = PtAngleBetween(gL, gR);
        return true;
    };
    TQSegment *Ls, *Rs;
    TPointF gL, gR;
    float angle;
    // The joint before the first segment is classified ahead of the loop, since each segment's
    // first piece takes the code of the joint behind it.
    if (!joint(s0->FPrev, s0, Ls, Rs, gL, gR, angle))
        return nullptr;
    int32_t codeBefore = TCurveList::GetCornerType(gL, gR, angle, d, e, e, FOffsetCornerAngle);
    TQSegment* s = s0;
    int32_t steps = 0;
    do {
        // A degenerate segment adds nothing and leaves codeBefore alone, so the next real segment
        // still sees the last joint that was classified.
        if (!s->FIsDegen && joint(s, s->FNext, Ls, Rs, gL, gR, angle)) {
            const TPointF P = Ls->FEndPt, PL = Ls->EvalOffset(1, d), PR = Rs->EvalOffset(0, d);
            const int32_t c = TCurveList::GetCornerType(gL, gR, angle, d, e, e, FOffsetCornerAngle);
            TOwnedSegs pieces = s->BuildOffsetSegList(d, e, 1.0f);
            TOwnedSegs kept;
            for (TSegPtr& p : pieces) {
                if (p->FIsDegen)
                    p.reset();
                else
                    kept.push_back(std::move(p));
            }
            if (!kept.empty()) {
                // Just the outermost pieces get the code. With code 1 before and 3 after, three
                // pieces carry 1 on the first FJ0 and 3 on the last FJ1.
                kept.front()->FJ0 = codeBefore;
                kept.back()->FJ1 = c;
                for (TSegPtr& p : kept)
                    L->AddSegment(p.release());
            }
            if (c == 2) {
                TOwnedSegs corner = TCurveList::BuildOffsetCorner(P, PL, PR, gL, gR, angle, d, e, FOffsetSharpRadius,
                                                                  FOffsetSharpRadius2, FOffsetStyle);
                if (!corner.empty()) {
                    for (TSegPtr& p : corner)
                        p->FFlag = 1;
                    // Both outer ends take 2 to match the codes of the neighbouring offset pieces;
                    // a mismatch would make the joining step merely snap them.
                    corner.front()->FJ0 = 2;
                    corner.back()->FJ1 = 2;
                    for (TSegPtr& p : corner)
                        L->AddSegment(p.release());
                }
            }
            codeBefore = c;
        }
        // The step count ends the walk even if the links do not lead back to s0.
        s = s->FNext;
    } while (s && s != s0 && ++steps < SrcContour->GetCount());
    L->CloseCurrentContour();
    return L;
}

// Turns the loose pieces into a connected ring, choosing the treatment of each joint by the codes
// on its two sides. Removed pieces are unlinked at once but deleted after the walk, and new
// bridging lines are likewise held back, so the indexes stay valid.
void TCurveWelder::JoinOffsetPieces(TCurveList* List, float MaxErr)
{
    TSegVec newLines;
    // The two ends meet in their middle, unless a piece shorter than half the gap would turn back
    // on itself there (a spike whose sliver has the wrong winding): then the other end goes to it.
    auto snap = [](TQSegment* p, TQSegment* q) {
        TPointF m = Mid(p->FEndPt, q->FStartPt);
        const bool pBack = TurnsBack(p->FStartPt, p->FEndPt, m), qBack = TurnsBack(q->FEndPt, q->FStartPt, m);
        // For p from (0,0) to (1,0) and q from (-4,0) to (-4,5), the middle (-1.5,0) lies behind
        // p's start, so q is brought to (1,0) instead. If both pieces would turn back, the middle
        // is kept.
        if (pBack && !qBack)
            m = p->FEndPt;
        else if (qBack && !pBack)
            m = q->FStartPt;
        p->SnapEndPtTo(m.X, m.Y, 0);
        q->SnapStartPtTo(m.X, m.Y, 0);
    };
    const size_t n = List->Flist.size();
    for (size_t i = 0; i < n; ++i) {
        TQSegment* p = List->Flist[i];
        TQSegment* q = p->FNext;
        if (!q || q == p)
            continue;
        // Two bridging lines in a row become one, held by q, which also takes over p's outer joint
        // code.
        if (p->FFlag == -1 && q->FFlag == -1) {
            q->AssignLine(p->FStartPt, q->FEndPt, 1);
            q->FJ0 = p->FJ0;
            p->ShrinkToDegenPt(p->FStartPt);
            p->UnLink();
            continue;
        }
        // Differing codes mean the two ends were not prepared for the same joint, so no special
        // treatment applies.
        if (p->FJ1 != q->FJ0) {
            snap(p, q);
            continue;
        }
        switch (p->FJ1) {
        case -1:
        case 0: snap(p, q); break;
        case 1: TCurveList::MeetOffsetPieces(p, q); break;
        case 2: {
            bool pGone = false, qGone = false;
            // A straight corner piece, flagged 1, may be merged into the ordinary offset piece
            // beside it, flagged 0. The survivor inherits the code of the vanished outer end. If
            // neither merge works, the ends are snapped.
            if (p->FIsLine && p->FFlag == 1 && q->FFlag == 0 &&
                TCurveList::AbsorbLeadingLine(p, q, FOffsetJoinRatio, 2 * MaxErr)) {
                q->FJ0 = p->FJ0;
                p->ShrinkToDegenPt(p->FStartPt);
                p->UnLink();
                pGone = true;
            } else if (p->FFlag == 0 && q->FIsLine && q->FFlag == 1 &&
                       TCurveList::AbsorbTrailingLine(p, q, FOffsetJoinRatio, 2 * MaxErr)) {
                p->FJ1 = q->FJ1;
                q->ShrinkToDegenPt(q->FEndPt);
                q->UnLink();
                qGone = true;
            }
            if (!pGone && !qGone)
                snap(p, q);
            break;
        }
        case 3:
            if (TCurveList::TrimAtIntersection(p, q, MaxErr)) {
                p->FJ1 = 1;
                q->FJ0 = 1;
            } else {
                // The line is linked in on both sides here, but has no owner in the list until
                // newLines is appended at the end.
                TQSegment* line = TQSegment::CreateLine(p->FEndPt, q->FStartPt, 1).release();
                line->FFlag = -1;
                p->FNext = line;
                line->FPrev = p;
                line->FNext = q;
                q->FPrev = line;
                p->FJ1 = line->FJ0 = line->FJ1 = q->FJ0 = 1;
                newLines.push_back(line);
            }
            break;
        default: break;
        }
    }
    // Going backwards lets an element be erased without shifting those still to be visited.
    // Unlinking precedes the delete so that neighbours keep no pointer to the freed segment.
    for (size_t i = List->Flist.size(); i-- > 0;) {
        TQSegment* s = List->Flist[i];
        if (s->FIsDegen) {
            s->UnLink();
            delete s;
            List->Flist.erase(List->Flist.begin() + std::ptrdiff_t(i));
        }
    }
    for (TQSegment* s : newLines)
        List->Flist.push_back(s);
}

// Removes as many bridging lines as it can and then closes the remaining gaps exactly. It expects
// joined pieces, as it discards the joint codes JoinOffsetPieces relied on.
void TCurveWelder::CleanUpJoints(TCurveList* List, float e)
{
    bool anyDegen = false;
    for (TQSegment* s : List->Flist) {
        // Corner marks are dropped, but -1 stays because the next loop finds the bridging lines by
        // it.
        if (s->FFlag > 0)
            s->FFlag = 0;
        s->FJ0 = s->FJ1 = -1;
        s->FWindingDelta = 0;
        anyDegen = anyDegen || s->FIsDegen;
    }
    if (anyDegen)
        List->DeleteDegenSegs();
    bool removed = false;
    for (TQSegment* s : List->Flist) {
        if (s->FFlag != -1 || s->FIsDegen)
            continue;
        // A run of bridging lines is gathered into s, first backwards, then forwards. Swallowed
        // ones are marked degenerate, so the outer loop skips them, and deleted later because
        // Flist is being iterated.
        while (s->FPrev && s->FPrev != s && s->FPrev->FFlag == -1 && !s->FPrev->FIsDegen) {
            TQSegment* p = s->FPrev;
            s->SnapStartPtTo(p->FStartPt.X, p->FStartPt.Y, 0);
            p->ShrinkToDegenPt(p->FStartPt);
            p->FIsDegen = true;
            p->UnLink();
            removed = true;
        }
        while (s->FNext && s->FNext != s && s->FNext->FFlag == -1 && !s->FNext->FIsDegen) {
            TQSegment* nx = s->FNext;
            s->SnapEndPtTo(nx->FEndPt.X, nx->FEndPt.Y, 0);
            nx->ShrinkToDegenPt(nx->FEndPt);
            nx->FIsDegen = true;
            nx->UnLink();
            removed = true;
        }
        TQSegment* p = s->FPrev;
        TQSegment* nx = s->FNext;
        // With the run reduced to one line, its two real neighbours may cross after all; trimming
        // them there makes the line needless. The pointer tests exclude rings too small to have
        // two distinct neighbours.
        if (p && nx && p != s && nx != s && p != nx && !p->FIsDegen && !nx->FIsDegen && p->FFlag != -1 &&
            nx->FFlag != -1 && TCurveList::TrimAtIntersection(p, nx, e)) {
            s->FIsDegen = true;
            s->UnLink();
            removed = true;
        }
    }
    if (removed)
        List->DeleteDegenSegs();
    // Closing a gap can collapse a piece, and deleting that piece can open another gap, so the
    // pass repeats until nothing collapses. The guard limits it to 1000 rounds.
    for (int guard = 0; guard < 1000; ++guard) {
        bool degen = false;
        for (TQSegment* s : List->Flist) {
            TQSegment* nx = s->FNext;
            if (!nx || PtSame(s->FEndPt, nx->FStartPt))
                continue;
            const TPointF m = Mid(s->FEndPt, nx->FStartPt);
            s->SnapEndPtTo(m.X, m.Y, 0);
            nx->SnapStartPtTo(m.X, m.Y, 0);
            degen = degen || s->FIsDegen || nx->FIsDegen;
        }
        if (!degen)
            break;
        List->DeleteDegenSegs();
    }
}

// Gives the joined ring without welding out its self-crossings. Any exception, including one from
// the validation calls, becomes a null result.
std::unique_ptr<TCurveList> TCurveWelder::RawOffsetRing(TCurveContour* SrcContour, float Offset, float MaxErr)
{
    std::unique_ptr<TCurveList> L;
    try {
        L = BuildRawOffsetContour(SrcContour, Offset, MaxErr);
        if (!L || L->Flist.size() < 2)
            return nullptr;
        JoinOffsetPieces(L.get(), MaxErr);
        CleanUpJoints(L.get(), MaxErr);
        L->ReIndex();
        L->ValidateSegList();
        L->ValidateNoDegens();
        L->ValidateSegGeo();
        L->RebuildContourlist();
    } catch (...) {
        return nullptr;
    }
    return L;
}

// Offsets a contour and then removes the loops the offset produced. Null covers invalid input, too
// few pieces and any exception, so the caller cannot tell these apart.
std::unique_ptr<TCurveList> TCurveWelder::OffsetContour(TCurveContour* SrcContour, float Offset, float MaxErr,
                                                        bool Thin)
{
    std::unique_ptr<TCurveList> L;
    try {
        L = BuildRawOffsetContour(SrcContour, Offset, MaxErr);
    } catch (...) {
        return nullptr;
    }
    if (!L || L->Flist.size() < 2)
        return nullptr;
    try {
        JoinOffsetPieces(L.get(), MaxErr);
        CleanUpJoints(L.get(), MaxErr);
        L->ReIndex();
        // The copy is taken before validation and welding, so it shows the joined ring even when a
        // later step throws.
        FDebugcurvelist = L->ExactCopy();
        L->ValidateSegList();
        L->ValidateNoDegens();
        L->ValidateSegGeo();
        if (RawOffsetOnly()) {
            L->RebuildContourlist();
            return L;
        }
        SelfWeld(L.get());
        // The winding value passed on follows the sign of the source's area: 0 for a positive
        // area, -2 otherwise. Thin forces 0 whatever the area.
        const int32_t w = (Thin || SrcContour->GetTotalArea() > 0) ? 0 : -2;
        L->DeleteExtraWindingContours(w, 100);
        L->ReIndex();
    } catch (...) {
        return nullptr;
    }
    return L;
}

} // namespace curveclass
