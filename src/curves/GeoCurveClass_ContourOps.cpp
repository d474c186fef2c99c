// Contour operations that build other geometry: paths, reversed order, flat, plain-quadratic and
// warped copies, the hollow outline, the split at an axis line, dash stretches and sampled points.
#include "curves/GeoCurveClass.h"
#include "curves/QRUtils.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/geometry/PtMath.h"
#include <algorithm>
#include <cmath>
#include <functional>

namespace {
// Subdivisions halve a piece; this many levels is far below float resolution, so the limit only
// stops runaway recursion on non-finite input.
constexpr int kMaxSplitDepth = 40;
// Warps may be discontinuous inside a piece: the fit at this depth is accepted.
constexpr int kMaxWarpDepth = 9;
// Halving a conic into Bezier pieces stops here (2^16 pieces) whatever the fit error.
constexpr int kMaxPathSplitDepth = 16;

// Column pairs m[0], m[1] and m[2], m[3] scale x and y, and m[4], m[5] shift. Working in double
// leaves one rounding per coordinate.
TPointF ContourOpsMapBy(const TMatrixArray& m, const TPointF& p)
{
    return TPointF(float(double(m[0]) * p.X + double(m[2]) * p.Y + m[4]),
                   float(double(m[1]) * p.X + double(m[3]) * p.Y + m[5]));
}

using ptmath::Mid;
using ptmath::Dist2;
using ptmath::Sub;

// Lets callers map points without testing for a missing matrix.
IMatrix OrIdentity(const IMatrix& TM) { return TM ? TM : TMatrixObj::Create(); }

// Squared size of a few units in the last place of the piece's largest coordinate: the fit error
// cannot get below the rounding of the coordinates, however often the piece is halved.
double RoundingFloor2(const TPointF& A, const TPointF& B, const TPointF& C)
{
    double m = 0;
    // std::max keeps m when v is NaN, so such a coordinate does not spoil the result.
    for (float v : {A.X, A.Y, B.X, B.Y, C.X, C.Y})
        m = std::max(m, std::fabs(double(v)));
    // For a largest coordinate of 1024 this is 2^-11, about 0.0005, which is 4 units in the last
    // place there.
    const double r = m * 0x1p-21; // 4 to 8 units in the last place
    return r * r;
}

// Adds one conic as Bezier curves, halving until the cubic fits. MaxErr2 and the fit error are
// both squared distances.
void AddQRToPath(TGPGraphicsPath* Path, const TPointF& A, const TPointF& B, const TPointF& C, float w, float MaxErr2,
                 int depth = 0)
{
    const TCubicBezier Bz = QRToBzr(A, B, C, w);
    const float err = QRBzrFitError(A, B, C, w, Bz);
    // A NaN error fails the first two tests, so the depth limit is what ends the recursion then.
    if (MaxErr2 >= err || err <= RoundingFloor2(A, B, C) || depth >= kMaxPathSplitDepth) {
        Path->AddBezierPts(Bz.Pts[0], Bz.Pts[1], Bz.Pts[2], Bz.Pts[3]);
        return;
    }
    TPointF L1, M, R1;
    float w2;
    // Both halves share one weight, which moves towards 1: 0.7071 becomes 0.9239. The nearer to 1,
    // the better a cubic matches, so halving converges quickly.
    QRSplitHalf(A, B, C, w, L1, M, R1, w2);
    // First half first, since the path is built in drawing order.
    AddQRToPath(Path, A, L1, M, w2, MaxErr2, depth + 1);
    AddQRToPath(Path, M, R1, C, w2, MaxErr2, depth + 1);
}

// Pieces of a contour in raw space: (A, B, C, w) with lines given a midpoint control point.
struct TPiece {
    TPointF A, B, C;
    // For a line this is whatever weight the caller of RawPieces asked for, not a property of the
    // contour.
    float w;
    bool line;
};

// Collects the contour's pieces so that Flatten, FlattenQuads and Warp share one walk. lineWeight
// decides how lines behave there: 0 makes them count as flat, 1 makes them a parabola that can be
// bent.
std::vector<TPiece> RawPieces(const TGeoContour& k, bool withChord, float lineWeight)
{
    std::vector<TPiece> out;
    const TGeoCurve* o = k.Owner();
    for (int32_t i = k.StartIndex() + 1; i <= k.EndIndex(); ++i) {
        if (o->GetNode(i)->ct & ctControl) {
            // Zero initialisation leaves the line flag false for conics.
            TPiece p{};
            if (k.GetRawQR(i, p.A, p.B, p.C, p.w))
                out.push_back(p);
        } else if (!(o->GetNode(i - 1)->ct & ctControl)) {
            const TPointF a = o->GetNode(i - 1)->Pt, c = o->GetNode(i)->Pt;
            // With the control point in the middle and weight 1, the piece runs along the chord at
            // even speed, so equal steps of the parameter are equal distances.
            out.push_back({a, Mid(a, c), c, lineWeight, true});
        }
    }
    if (withChord && k.IsClosedLine()) {
        const TPointF a = o->GetNode(k.EndIndex())->Pt, c = o->GetNode(k.StartIndex())->Pt;
        // A chord between equal points would be a piece of no length.
        if (!(a == c))
            out.push_back({a, Mid(a, c), c, lineWeight, true});
    }
    return out;
}
} // namespace

// --- Paths ---------------------------------------------------------------------------------------

std::unique_ptr<TGPGraphicsPath> TGeoContour::BuildPath(bool Closed, float MaxErr2, const IMatrix& TM) const
{
    auto p = std::make_unique<TGPGraphicsPath>();
    // MaxErr2 is a squared tolerance, as in AddToPath.
    AddToPath(p.get(), Closed, MaxErr2, TM);
    return p;
}

namespace {
void AddContourToPath(const TGeoContour& k, TGPGraphicsPath* Path, bool Closed, float MaxErr2, const IMatrix& TM,
                      const TBounds2D* clip)
{
    // With fewer than two nodes there is nothing to draw, and no empty figure is started.
    if (k.EndIndex() - k.StartIndex() <= 0)
        return;
    const TGeoCurve* o = k.Owner();
    const TMatrixArray m = TM ? TM->GetMatrixArray() : TMatrixArray{1, 0, 0, 1, 0, 0};
    // Nodes go through the curve's job frame first and TM second.
    auto map = [&](int32_t i) { return ContourOpsMapBy(m, o->JobPt(i)); };
    Path->StartFigure();
    // P is the end of the last piece added. Each branch that adds one must move it on, or the next
    // piece would start at the wrong place.
    TPointF P = map(k.StartIndex());
    for (int32_t i = k.StartIndex() + 1; i <= k.EndIndex(); ++i) {
        if (o->GetNode(i)->ct & ctControl) {
            // Wraps to the start node on a closed contour; a control node with no follower is left
            // out.
            const int32_t n = k.GetNextI(i);
            if (n < 0)
                continue;
            const TPointF Q = map(i), R = map(n);
            const float w = DecodeNodeWeight(o->GetNode(i)->w);
            const TBounds2D b = BoundsAddPt(BoundsAddPt(BoundsAddPt(InvalidBounds, P), Q), R);
            // The curve stays inside the box of its three points. If that misses the clip box, the
            // chord gives the same picture inside it for less work and keeps the figure connected.
            if (clip && !BoundsOverlapTol(b, *clip, 0))
                Path->AddLine(P, R);
            else
                AddQRToPath(Path, P, Q, R, w, MaxErr2);
            P = R;
        } else if (!(o->GetNode(i - 1)->ct & ctControl)) {
            const TPointF R = map(i);
            Path->AddLine(P, R);
            P = R;
        }
    }
    // Closing is up to the caller; the contour's own state is not consulted.
    if (Closed)
        Path->CloseFigure();
}
} // namespace

void TGeoContour::AddToPath(TGPGraphicsPath* Path, bool Closed, float MaxErr2, const IMatrix& TM) const
{
    AddContourToPath(*this, Path, Closed, MaxErr2, TM, nullptr);
}

// B is compared with mapped points, so it has to be given in the coordinates after TM.
void TGeoContour::AddToClippedPath(TGPGraphicsPath* Path, bool Closed, float MaxErr2, const TBounds2D& B,
                                   const IMatrix& TM) const
{
    AddContourToPath(*this, Path, Closed, MaxErr2, TM, &B);
}

// --- Node order ----------------------------------------------------------------------------------

void TGeoContour::ReverseDirection()
{
    if (FEndIndex - FStartIndex + 1 < 2)
        return;
    TCurvePt* first = GetNode(FStartIndex);
    // The start node's flags are saved before either end is changed.
    const uint8_t a = first->ct;
    // A loop can keep its start node, so only the rest is turned round: P0 C1 P2 C3 becomes P0 C3
    // P2 C1, the same conics travelled backwards. The flags on P0 stay in place.
    if (a & ctLooped)
        std::reverse(GetNode(FStartIndex + 1), GetNode(FEndIndex) + 1);
    else {
        TCurvePt* last = GetNode(FEndIndex);
        // In an open contour the last node becomes the first. The start and loop flags move there
        // beforehand, so that they sit at the head again after the reversal.
        first->ct = uint8_t(first->ct & ~(ctStart | ctLooped));
        last->ct = uint8_t((last->ct & ~ctControl) | (a & (ctStart | ctLooped)));
        std::reverse(GetNode(FStartIndex), GetNode(FEndIndex) + 1);
    }
    // Turning round flips the sign of an area and leaves lengths and bounds alone. An area of 0
    // still reads as not computed.
    FRawArea = -FRawArea;
    FJobArea = -FJobArea;
}

// --- Copies into another curve -------------------------------------------------------------------

void TGeoContour::Flatten(TGeoCurve* DstGeo, float AngleTol, const IMatrix& TM) const
{
    // Writes straight lines only, splitting a conic until the turn between its two legs is below
    // AngleTol. Legs shorter than 0.001 also count as flat.
    const IMatrix M = OrIdentity(TM);
    std::function<void(const TPointF&, const TPointF&, const TPointF&, float, int)> step =
        [&](const TPointF& A, const TPointF& B, const TPointF& C, float w, int depth) {
            // An angle that cannot be measured (non-finite points) counts as flat.
            if (w <= 0.01f || Dist2(B, A) < 1e-6 || Dist2(C, B) < 1e-6 ||
                !(std::fabs(PtAngleBetween(Sub(B, A), Sub(C, B))) >= AngleTol) || depth >= kMaxSplitDepth) {
                // Both ends are sent, so pieces need no knowledge of what came before them.
                DstGeo->RawLineto(A);
                DstGeo->RawLineto(C);
                return;
            }
            TPointF L1, Mp, R1;
            float w2;
            QRSplitHalf(A, B, C, w, L1, Mp, R1, w2);
            // Halving also halves the turn of a circular arc: 90° becomes 45° on each side, then
            // 22.5°.
            step(A, L1, Mp, w2, depth + 1);
            step(Mp, R1, C, w2, depth + 1);
        };
    // The closing chord is included, and weight 0 sends lines straight to the flat branch.
    for (const TPiece& p : RawPieces(*this, true, 0))
        step(M->toPt(p.A), M->toPt(p.B), M->toPt(p.C), p.w, 0);
    DstGeo->CloseCurrentContour(IsClosed());
}

void TGeoContour::FlattenQuads(TGeoCurve* DstGeo, float JobTol, const IMatrix& TM) const
{
    const IMatrix M = OrIdentity(TM);
    // Distances are compared squared.
    const double T2 = double(JobTol) * JobTol;
    std::function<void(const TPointF&, const TPointF&, const TPointF&, float, int)> step =
        [&](const TPointF& A, const TPointF& B, const TPointF& C, float w, int depth) {
            // A very low weight or a leg shorter than 0.001 leaves nothing visible of the curve,
            // so its chord is used.
            if (w <= 0.01f || Dist2(B, A) < 1e-6 || Dist2(C, B) < 1e-6) {
                DstGeo->RawLineto(A);
                DstGeo->RawLineto(C);
                return;
            }
            // The middles are compared only for a weight near 1 that is not 1.
            if ((w > 0.8f && (IsZeroUlps(w - 1) || Dist2(QREval(A, B, C, 0.5f, w), QREval(A, B, C, 0.5f, 1)) <= T2)) ||
                depth >= kMaxSplitDepth) {
                // Written with weight 1 whatever w was; the test above has bounded the difference
                // at the middle, or the depth limit was reached.
                DstGeo->RawCurveto(A, B, C, 1.0f);
                return;
            }
            // Halving brings a low weight to 1 in a few steps: 0.5 becomes 0.866 and then 0.966.
            if (w < 1) {
                TPointF L1, Mp, R1;
                float w2;
                QRSplitHalf(A, B, C, w, L1, Mp, R1, w2);
                step(A, L1, Mp, w2, depth + 1);
                step(Mp, R1, C, w2, depth + 1);
                return;
            }
            // Weights above 1 are cut at equal parameters, 0 to 1/3, 1/3 to 2/3 and 2/3 to 1. Each
            // part has a weight of its own, unlike after QRSplitHalf.
            for (int k = 0; k < 3; ++k) {
                TPointF P0, P1, P2;
                float ws;
                QRSubSpline(A, B, C, float(k / 3.0), float((k + 1) / 3.0), w, P0, P1, P2, ws);
                step(P0, P1, P2, ws, depth + 1);
            }
        };
    for (const TPiece& p : RawPieces(*this, false, 0)) {
        // Lines are passed on directly and never enter the recursion.
        if (p.line) {
            DstGeo->RawLineto(M->toPt(p.A));
            DstGeo->RawLineto(M->toPt(p.C));
        } else
            step(M->toPt(p.A), M->toPt(p.B), M->toPt(p.C), p.w, 0);
    }
    // True just where a straight chord is missing. RawPieces was asked to leave the chord out, so
    // closing the contour supplies it.
    DstGeo->CloseCurrentContour(IsClosedLine());
}

void TGeoContour::Warp(TGeoCurve* DstGeo, float JobTol, const TWarpPointFunc& aWarpFunc, const IMatrix& TM) const
{
    const IMatrix M = OrIdentity(TM);
    // The floor of 1e-6, a distance of 0.001, keeps a zero tolerance from forcing each piece down
    // to the depth limit.
    const double T2 = std::max(double(JobTol) * JobTol, 1e-6);
    std::function<void(const TPointF&, const TPointF&, const TPointF&, float, int)> step =
        [&](const TPointF& A, const TPointF& B, const TPointF& C, float w, int depth) {
            const TCubicBezier Bz = QRToBzr(A, B, C, w);
            const bool last = depth >= kMaxWarpDepth;
            // The cubic must stand in for the conic before it is warped, as the later comparison
            // only sees the cubic.
            if (T2 >= QRBzrFitError(A, B, C, w, Bz) || last) {
                const TPointF W0 = aWarpFunc(Bz.Pts[0]), W3 = aWarpFunc(Bz.Pts[3]);
                // The warped points at 0, 1/3, 2/3 and 1 fix the cubic N. Control points cannot
                // simply be warped, because they do not lie on the curve.
                const TPointF W1 = aWarpFunc(BzrEval(Bz, 1.0f / 3)), W2 = aWarpFunc(BzrEval(Bz, 2.0f / 3));
                const TCubicBezier N = BzrThrough4Pts(W0, W1, W2, W3);
                double E = 0;
                // Compares the warped curve with N at 0.1 to 0.9. The ends match by construction
                // and need no test.
                for (int k = 1; k <= 9; ++k) {
                    const float t = float(k / 10.0);
                    E = std::max(E, double(PtDistSqr(aWarpFunc(BzrEval(Bz, t)), BzrEval(N, t))));
                }
                if (T2 >= E || last) {
                    // RawAddBzr turns the cubic into conics again, with a tolerance of its own on
                    // top of the warp error.
                    DstGeo->RawAddBzr(N, JobTol);
                    return;
                }
            }
            TPointF L1, Mp, R1;
            float w2;
            // Nine levels of halving allow up to 512 parts for one source piece.
            QRSplitHalf(A, B, C, w, L1, Mp, R1, w2);
            step(A, L1, Mp, w2, depth + 1);
            step(Mp, R1, C, w2, depth + 1);
        };
    // Lines and the closing chord take part with weight 1, since a warp can bend them as well.
    for (const TPiece& p : RawPieces(*this, true, 1))
        step(M->toPt(p.A), M->toPt(p.B), M->toPt(p.C), p.w, 0);
    DstGeo->CloseCurrentContour(IsClosedLine());
}

void TGeoContour::DumpHollow(TGeoCurve* DstGeo, const IMatrix& TM) const
{
    if (!DstGeo)
        return;
    // Matched by the EndUpdate at the end; a return added in between would leave the update open.
    DstGeo->BeginUpdate(1e-4f);
    TQRSplineList L = GetRawQRSplineList();
    if (TM)
        for (auto& q : L)
            q->Transform(TM);
    for (const auto& q : L) {
        if (q->IsLine()) {
            DstGeo->RawLineto(q->Pta());
            DstGeo->RawLineto(q->Ptc());
        } else
            DstGeo->RawCurveto(q->Pta(), q->Ptb(), q->Ptc(), q->w());
    }
    // A looped contour gives two closed outlines, one each way. Otherwise the way out and the way
    // back join into a single closed outline that encloses no area.
    if (IsLooped())
        DstGeo->CloseCurrentContour(true);
    // The way back takes the pieces in reverse with their ends swapped. Control point and weight
    // are the same in both directions.
    for (auto it = L.rbegin(); it != L.rend(); ++it) {
        const TQRSpline& q = **it;
        if (q.IsLine()) {
            DstGeo->RawLineto(q.Ptc());
            DstGeo->RawLineto(q.Pta());
        } else
            DstGeo->RawCurveto(q.Ptc(), q.Ptb(), q.Pta(), q.w());
    }
    DstGeo->CloseCurrentContour(true);
    DstGeo->EndUpdate();
}

// --- Split at an axis line -------------------------------------------------------------------------

void TGeoContour::Split(TGeoCurve* TopCurve, TGeoCurve* BottomCurve, float SplitVal, float Tol, bool Horizontal,
                        bool Connect)
{
    // Signed distance from the split line, which is a fixed Y if Horizontal is set and a fixed X
    // if not.
    auto across = [&](const TPointF& p) { return double(Horizontal ? p.Y : p.X) - SplitVal; };
    // The point farthest from the line decides the side: distances -0.2 and 3 give 1. If even that
    // one is within Tol, the answer is 0, meaning on the line.
    auto side = [&](std::initializer_list<TPointF> pts) {
        double best = 0;
        bool have = false;
        for (const TPointF& p : pts) {
            const double v = across(p);
            if (!have || std::fabs(v) > std::fabs(best)) {
                best = v;
                have = true;
            }
        }
        if (std::fabs(best) <= Tol)
            return 0;
        return best < 0 ? -1 : 1;
    };
    const TBounds2D B = JobBounds();
    const int a = side({B.Min}), b = side({B.Max});
    // Both corners of the bounds lie clearly on the same side, so the contour is copied uncut. A
    // corner within Tol gives 0 and takes the long way.
    if (a * b > 0) {
        TGeoCurve* dst = a < 0 ? TopCurve : BottomCurve;
        // Either target may be null; its part is then dropped.
        if (dst)
            dst->JobAddContour(this, nullptr);
        return;
    }
    const bool closed = IsClosed();
    // Each run of pieces on one side becomes a contour of its own in that side's curve.
    struct TRun {
        int side;
        // Held in job coordinates until the runs are handed over.
        TCurvePtArray nodes;
    };
    std::vector<TRun> runs;
    // 0 means that no run has started yet; afterwards it is -1 or 1.
    int s = 0;
    auto setSide = [&](int v) {
        // A first piece lying on the line has side 0 and is counted to the positive side.
        s = v < 0 ? -1 : 1;
        runs.push_back({s, {}});
    };
    auto switchSide = [&](int v) {
        // Only a strict change of side starts a new run. A piece on the line, with v = 0, stays
        // with the current one.
        if (v * s < 0) {
            setSide(v);
            return true;
        }
        return false;
    };
    auto addNode = [&](const TPointF& p, uint8_t kind, float w) {
        TCurvePt n;
        n.Pt = p;
        n.ct = kind;
        n.w = kind & ctControl ? EncodeNodeWeight(w) : 0;
        runs.back().nodes.push_back(n);
    };
    // Within a run the start A is already there as the end of the previous piece. It is added only
    // when a run begins, else the node would appear twice. With check false the piece stays in the
    // current run without a side test.
    auto addLine = [&](const TPointF& A, const TPointF& Bp, bool check) {
        if (s == 0) {
            setSide(side({A, Bp}));
            addNode(A, 0, 0);
        } else if (check && switchSide(side({A, Bp})))
            addNode(A, 0, 0);
        addNode(Bp, 0, 0);
    };
    // Same rules as addLine, with the control point also taking part in the choice of side.
    auto addQR = [&](const TPointF& A, const TPointF& Bp, const TPointF& C, float w, bool check) {
        if (s == 0) {
            setSide(side({A, Bp, C}));
            addNode(A, 0, 0);
        } else if (check && switchSide(side({A, Bp, C})))
            addNode(A, 0, 0);
        addNode(Bp, ctControl, w);
        addNode(C, 0, 0);
    };
    auto cutLine = [&](const TPointF& A, const TPointF& Bp) {
        TPointF s1[2], s2[2];
        const int r = SplitLineAtLevel(A, Bp, SplitVal, Tol, Horizontal, s1, s2);
        // An uncut line goes in whole, and its side is tested only for a result of 1.
        if (r < 2)
            addLine(A, Bp, r == 1);
        else {
            addLine(s1[0], s1[1], true);
            addLine(s2[0], s2[1], true);
        }
    };
    for (int32_t i = FStartIndex + 1; i <= FEndIndex; ++i) {
        if (IsControl(i)) {
            TPointF A, Bp, C;
            float w;
            if (!GetJobQR(i, A, Bp, C, w))
                continue;
            // A conic meets a straight line at most twice, so three parts are enough.
            TQRSplitRec recs[3];
            const int r = QRSplitAtLine(A, Bp, C, w, SplitVal, Tol, Horizontal, recs);
            if (r < 2)
                addQR(A, Bp, C, w, r == 1);
            else
                for (int k = 0; k < r; ++k)
                    addQR(recs[k].A, recs[k].B, recs[k].C, recs[k].w, true);
        } else if (!IsControl(i - 1))
            cutLine(FOwner->JobPt(i - 1), FOwner->JobPt(i));
    }
    if (IsClosedLine()) {
        const TPointF A = FOwner->JobPt(FEndIndex), C = FOwner->JobPt(FStartIndex);
        // A chord no longer than Tol is left out.
        if (Dist2(A, C) > double(Tol) * Tol)
            cutLine(A, C);
    }
    // A closed contour whose first and last runs lie on one side meets itself at its start node.
    if (closed && runs.size() >= 2 && runs.front().side == runs.back().side) {
        // The last run is continued by the first one, which is then removed. Sides -1, 1, -1
        // become 1, -1, where the remaining -1 run passes through the old start node.
        TCurvePtArray& tail = runs.back().nodes;
        const TCurvePtArray& head = runs.front().nodes;
        auto from = head.begin();
        // The joint may be stored in both runs; the second copy is skipped.
        if (!tail.empty() && from != head.end() && from->Pt == tail.back().Pt)
            ++from;
        tail.insert(tail.end(), from, head.end());
        runs.erase(runs.begin());
    }
    // Has to be taken after the merge. One remaining run means that the contour never changed
    // sides.
    const bool whole = runs.size() == 1;
    for (TRun& run : runs) {
        TGeoCurve* dst = run.side < 0 ? TopCurve : BottomCurve;
        // A single node draws nothing.
        if (!dst || run.nodes.size() < 2)
            continue;
        uint8_t f = ctStart;
        if (closed) {
            f |= ctSplitPiece;
            // Connect closes each part with a chord along the split line. An undivided closed
            // contour stays looped in either case.
            if (Connect || whole)
                f |= ctLooped;
        }
        run.nodes.front().ct |= f;
        // Each target converts with its own frame, which may differ from that of this contour's
        // owner.
        for (TCurvePt& n : run.nodes)
            n.Pt = dst->JobToPure(n.Pt);
        dst->AppendPendingNodes(run.nodes);
    }
}

// --- Dash stretches and sampled points -------------------------------------------------------------

void TGeoContour::JobAppendLengthArray(TGeoCurve* DstCurve, const TSingleArray& LA, float Tol) const
{
    // Without a positive entry, settle() would never find a stretch to stop at. This covers an
    // empty array too.
    if (!DstCurve || std::none_of(LA.begin(), LA.end(), [](float v) { return v > 0; }))
        return;
    const bool closed = IsClosed() || IsLooped();
    TSingleArray order = LA;
    // Lengths alternate dash and gap. A closed contour starts with the gap instead: {3, 1} becomes
    // {1, 3} with drawing off, so 1 is skipped before the first 3 is drawn.
    if (closed)
        for (size_t k = 0; k + 1 < order.size(); k += 2)
            std::swap(order[k], order[k + 1]);
    // On or off is kept apart from the index k, so with an odd number of entries the roles swap on
    // each pass through the array.
    bool emitOn = !closed;
    size_t k = 0;
    // Non-positive entries are stretches of no length: they toggle without cutting.
    auto settle = [&]() {
        // In {3, 0, 2} on an open contour the zero gap toggles twice, so 2 is drawn as a dash of
        // its own right after 3.
        while (!(order[k] > 0)) {
            emitOn = !emitOn;
            k = (k + 1) % order.size();
        }
        return order[k];
    };
    // r is what is left of the current stretch, and carries over from piece to piece.
    float r = settle();
    DstCurve->BeginUpdate(FOwner->PureTol(Tol));
    struct TEnd {
        TGeoCurve* c;
        // The destructor ends the update on each way out, exceptions included.
        ~TEnd() { c->EndUpdate(); }
    } end{DstCurve};
    const TQRSplineList S = GetJobQRSplineList();
    for (const auto& src : S) {
        std::unique_ptr<TQRSpline> Q = src->Clone();
        while (Q) {
            std::unique_ptr<TQRSpline> L, R;
            r = Q->SplitAtLength(r, Tol, L, R);
            // The piece ran out before the stretch did: with 10 left and a piece of 4, the next
            // one continues with 6. L is then the whole piece.
            if (r > 0) {
                if (emitOn)
                    DstCurve->JobAddQRSpline(L.get());
                break;
            }
            if (emitOn) {
                DstCurve->JobAddQRSpline(L.get());
                // The dash is complete, so its contour ends here and the next dash cannot join it.
                DstCurve->CloseCurrentContour(false);
            }
            emitOn = !emitOn;
            k = (k + 1) % order.size();
            r = settle();
            // The rest of the piece goes on with the next stretch; a null rest ends the loop.
            Q = std::move(R);
        }
    }
}

TGeoPtList TGeoContour::JobGetGeoPtList(float StartLen, float LenStep) const
{
    TGeoPtList out;
    // Written this way round so that NaN is refused along with zero and negative steps.
    if (!(LenStep > 0))
        return out;
    const float eps = LenStep / 10000;
    // Distance still to go to the next point. With StartLen 0, a step of 3 and a piece of length
    // 10, points fall at 0, 3, 6 and 9, and the next piece starts with 2 to go.
    float r = StartLen;
    const TQRSplineList S = GetJobQRSplineList();
    auto addPt = [&](const TPointF& p, float normal) {
        auto g = std::make_unique<TGeoPt>();
        g->SetJobPt(p);
        g->SetNormal(normal);
        out.push_back(std::move(g));
    };
    for (const auto& src : S) {
        std::unique_ptr<TQRSpline> Q = src->Clone();
        // Far from the origin a step can lie below the coordinates' float resolution, so a split
        // may not shorten the piece: the points a piece can give are bounded by its length.
        const double pieceLen = double(src->CalcLength(0, 1));
        // A length of 10 and a step of 3 allow six passes, a little more than the points that fit.
        // A length that is not finite allows a single pass.
        const double maxSteps = std::isfinite(pieceLen) ? pieceLen / double(LenStep) + 2 : 0;
        double steps = 0;
        while (Q && steps <= maxSteps) {
            ++steps;
            // The next point falls on the start of this piece, which SplitAtLength is not asked to
            // cut. Moving r on afterwards keeps the point from being added twice.
            if (eps >= r) {
                const TPointF g = Q->StartGr();
                // The normal is an angle in radians and is not brought back into -pi..pi.
                addPt(Q->Pta(), float(std::atan2(double(g.Y), double(g.X)) - M_PI / 2));
                r = LenStep;
            }
            std::unique_ptr<TQRSpline> L, R;
            r = Q->SplitAtLength(r, eps, L, R);
            // The piece is used up; the remaining distance is taken into the next one.
            if (r > 0)
                break;
            const TPointF g = L->EndGr();
            addPt(L->Ptc(), float(std::atan2(double(g.Y), double(g.X)) + M_PI / 2));
            r = LenStep;
            Q = std::move(R);
        }
    }
    return out;
}
