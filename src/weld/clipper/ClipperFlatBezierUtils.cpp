/*
 * Turns Bézier shapes into numbered flat points, runs boolean operations and cuts on them as
 * scaled integer polygons, and rebuilds curves from the outcome. AddBzShape gives each flat point
 * a Z equal to its index in FFlatSequence; the clipper carries that Z, and UnFlattenPath with
 * FitRun reads from it the source segment and parameter. The weld, clip and color operations first
 * self-weld the shapes into their caches, then combine these. They share FClipper, so it is
 * cleared before each load, and self-welding has to be finished before an operation loads its own
 * paths. Cuts do not use it.
 */
#include "weld/clipper/ClipperFlatBezierUtils.h"
#include "curves/BezUtils.h"
#include "foundation/geometry/PtMath.h"
#include <algorithm>
#include <cmath>

namespace {

constexpr float kFar = 2147483648.0f;

using ptmath::f32::Mid;

float Dist2(const TPointF& a, const TPointF& b) { return PtDistSqr(a, b); }

// Integer coordinate: times the scale, halves to even.
int64_t ToInt(float v, float scale) { return int64_t(std::llrint(double(v * scale))); }

TPath64 Reversed(TPath64 p)
{
    std::reverse(p.begin(), p.end());
    return p;
}

} // namespace

// ---- TFlatBezierSeg ----

std::unique_ptr<TFlatBezierSeg> TFlatBezierSeg::CreateLine(const TPointF& Pt1, const TPointF& Pt2)
{
    auto s = std::make_unique<TFlatBezierSeg>();
    s->Pta = Pt1;
    s->Ptd = Pt2;
    // Handles at one and two thirds make the cubic run along the line at even speed, so
    // FirstDerivative and SecondDerivative hold for lines without a separate case.
    s->Ptb = PtLerp(Pt1, Pt2, 0.33333334f);
    s->Ptc = PtLerp(Pt1, Pt2, 0.6666667f);
    s->IsLine = true;
    return s;
}

std::unique_ptr<TFlatBezierSeg> TFlatBezierSeg::CreateCurve(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Pt3,
                                            const TPointF& Pt4)
{
    auto s = std::make_unique<TFlatBezierSeg>();
    s->Pta = Pt1;
    s->Ptb = Pt2;
    s->Ptc = Pt3;
    s->Ptd = Pt4;
    return s;
}

std::unique_ptr<TFlatBezierSeg> TFlatBezierSeg::Clone() const
{
    auto c = IsLine ? CreateLine(Pta, Ptd) : CreateCurve(Pta, Ptb, Ptc, Ptd);
    c->IsFirst = IsFirst;
    c->SrcRef = SrcRef;
    c->SrcID = SrcID;
    c->Col = Col;
    return c;
}

TPointF TFlatBezierSeg::Eval(float T) const
{
    if (IsLine)
        return TPointF((1 - T) * Pta.X + T * Ptd.X, (1 - T) * Pta.Y + T * Ptd.Y);
    const float u = 1 - T;
    const float a = u * u * u, b = 3 * u * u * T, c = 3 * u * T * T, d = T * T * T;
    return TPointF(a * Pta.X + b * Ptb.X + c * Ptc.X + d * Ptd.X, a * Pta.Y + b * Ptb.Y + c * Ptc.Y + d * Ptd.Y);
}

TPointF TFlatBezierSeg::FirstDerivative(float T) const
{
    const float a = -3 + 6 * T - 3 * T * T, b = 3 - 12 * T + 9 * T * T, c = 6 * T - 9 * T * T, d = 3 * T * T;
    return TPointF(a * Pta.X + b * Ptb.X + c * Ptc.X + d * Ptd.X, a * Pta.Y + b * Ptb.Y + c * Ptc.Y + d * Ptd.Y);
}

TPointF TFlatBezierSeg::SecondDerivative(float T) const
{
    const float a = 6 - 6 * T, b = 18 * T - 12, c = 6 - 18 * T, d = 6 * T;
    return TPointF(a * Pta.X + b * Ptb.X + c * Ptc.X + d * Ptd.X, a * Pta.Y + b * Ptb.Y + c * Ptc.Y + d * Ptd.Y);
}

// Looks for the parameter in Lo..Hi at which a curve comes nearest to P: a first guess from the
// chord, then up to four Newton steps. D receives the squared distance for a curve, and S is the
// squared distance at which the steps stop early. Lo must not exceed Hi, since std::clamp requires
// that.
float TFlatBezierSeg::ClosestT(const TPointF& P, float Lo, float Hi, float S, float& D) const
{
    D = kFar;
    Lo = std::max(Lo, 0.0f);
    Hi = std::min(Hi, 1.0f);
    float T = (Lo + Hi) / 2;
    if (Lo == Hi) {
        D = Dist2(Eval(Lo), P);
        return Lo;
    }
    const TPointF A = Eval(Lo), B = Eval(Hi);
    const float dx = B.X - A.X, dy = B.Y - A.Y;
    // The guess measures P along the longer axis of the chord, which avoids dividing by the
    // smaller difference. With the chord (0,0)-(10,2) over 0..1 and P.X = 4 it gives T = 0.4.
    if (std::fabs(dx) > std::fabs(dy))
        T = Lo + (P.X - A.X) / dx * (Hi - Lo);
    else if (dy != 0)
        T = Lo + (P.Y - A.Y) / dy * (Hi - Lo);
    else {
        D = Dist2(Eval(T), P);
        return T;
    }
    if (IsLine)
        return T;
    D = Dist2(Eval(T), P);
    for (int step = 0; step < 4; ++step) {
        const TPointF p = Eval(T);
        const TPointF E(p.X - P.X, p.Y - P.Y);
        const TPointF F = FirstDerivative(T), G = SecondDerivative(T);
        // Newton's method on half the squared distance: its slope is the dot product of E and F,
        // and this is its second derivative.
        const float den = F.X * F.X + F.Y * F.Y + E.X * G.X + E.Y * G.Y;
        float T2 = T;
        if (std::fabs(den) > 1e-8f)
            T2 = std::clamp(T - (E.X * F.X + E.Y * F.Y) / den, Lo, Hi);
        if (T2 == T)
            break;
        const float d2 = Dist2(Eval(T2), P);
        // A step that moves away from P is thrown out, so T and D keep describing the nearest
        // point found so far.
        if (d2 > D)
            break;
        D = d2;
        T = T2;
        if (D <= S)
            break;
    }
    return T;
}

// ---- TFlatBezierShape ----

TBounds2D TFlatBezierShape::GetBounds()
{
    if (!FBoundsValid) {
        FBounds = EmptyBounds2D;
        for (const auto& s : FSegs) {
            FBounds = BoundsAddPt(FBounds, s->Pta);
            FBounds = BoundsAddPt(FBounds, s->Ptd);
            // A Bézier curve lies within the hull of its four points, so adding the handles is
            // enough to enclose it, though the box may be larger than the curve.
            if (!s->IsLine) {
                FBounds = BoundsAddPt(FBounds, s->Ptb);
                FBounds = BoundsAddPt(FBounds, s->Ptc);
            }
        }
        FBoundsValid = true;
    }
    return FBounds;
}

void TFlatBezierShape::Clear()
{
    FSegs.clear();
    FBoundsValid = false;
}

std::unique_ptr<TFlatBezierShape> TFlatBezierShape::Clone(const TFlatBezierShape* s)
{
    if (!s)
        return nullptr;
    auto c = std::make_unique<TFlatBezierShape>();
    c->SrcRef = s->SrcRef;
    c->IsOpen = s->IsOpen;
    c->FillWinding = s->FillWinding;
    c->Color = s->Color;
    c->IsClip = s->IsClip;
    for (const auto& seg : s->FSegs) {
        c->FSegs.push_back(seg->Clone());
        c->FSegs.back()->Parent = c.get();
    }
    return c;
}

// Adds the segments behind those already present. IsFirst is not touched: AddBzShape starts a new
// contour only at index 0 or where IsFirst is set, so the list must carry that mark itself. With
// ATakeOwnership the list is emptied.
void TFlatBezierShape::AppendContour(TFlatBezierSegList& ASegList, bool ATakeOwnership)
{
    if (ASegList.empty())
        return;
    for (auto& s : ASegList)
        FSegs.push_back(ATakeOwnership ? std::move(s) : s->Clone());
    if (ATakeOwnership)
        ASegList.clear();
    for (auto& s : FSegs)
        s->Parent = this;
    FBoundsValid = false;
}

void TFlatBezierShape::Transform(const IMatrix& TM)
{
    if (!TM)
        return;
    for (auto& s : FSegs) {
        s->Pta = TM->toPt(s->Pta);
        s->Ptb = TM->toPt(s->Ptb);
        s->Ptc = TM->toPt(s->Ptc);
        s->Ptd = TM->toPt(s->Ptd);
    }
    FBoundsValid = false;
}

std::unique_ptr<TFlatBezierShape> TFlatBezierShape::CreateFromPathData(const TPathData* pd, const void* ASrcRef)
{
    return PathDataToBzShape(pd, ASrcRef);
}

// ---- TFlatShape ----

TFlatShape::TFlatShape(TFlatBezierShape* ASrcBz) : SrcShape(ASrcBz)
{
    if (ASrcBz) {
        IsOpen = ASrcBz->IsOpen;
        FillWinding = ASrcBz->FillWinding;
        Color = ASrcBz->Color;
        IsClip = ASrcBz->IsClip;
    }
}

TFlatContour* TFlatShape::GetContours(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return FList[size_t(index)].get();
}

TBounds2D TFlatShape::GetBounds() const { return SrcShape ? SrcShape->GetBounds() : EmptyBounds2D; }

// Each vertex carries its flat point's Z. With a scale of 100 the coordinate 1.234 becomes 123.
// Contours of fewer than two points are left out, so path and contour positions may differ.
TPaths64 TFlatShape::BuildPaths(float AScale) const
{
    TPaths64 out;
    for (const auto& c : FList) {
        if (c->size() < 2)
            continue;
        TPath64 p;
        p.reserve(c->size());
        for (const auto& fp : *c)
            p.emplace_back(ToInt(fp->Pt.X, AScale), ToInt(fp->Pt.Y, AScale), fp->Z);
        out.push_back(std::move(p));
    }
    return out;
}

namespace {

void MaxLevel(const TPolyPath64& n, int& best)
{
    best = std::max(best, n.Level());
    for (int i = 0; i < n.Count(); ++i)
        MaxLevel(*n.Child(i), best);
}

void CollectTreePaths(const TPolyPath64& n, bool solid, bool holes, TPaths64& out)
{
    for (int i = 0; i < n.Count(); ++i) {
        const TPolyPath64* c = n.Child(i);
        if (c->IsHole() ? holes : solid)
            out.push_back(c->Polygon());
        CollectTreePaths(*c, solid, holes, out);
    }
}

void CollectHoles(const TPolyPath64& n, int level, TPaths64& out)
{
    for (int i = 0; i < n.Count(); ++i) {
        const TPolyPath64* c = n.Child(i);
        if (c->Level() == level) {
            if (c->IsHole())
                out.push_back(c->Polygon());
        } else if (c->Level() < level) {
            CollectHoles(*c, level, out);
        }
    }
}

} // namespace

int TFlatShape::CalcTreeMaxLevelDepth() const
{
    int best = 0;
    if (CachedPathTree)
        MaxLevel(*CachedPathTree, best);
    return best;
}

TPaths64 TFlatShape::ExtractTreePaths(bool AllowSolid, bool AllowHoles) const
{
    TPaths64 out;
    if (CachedPathTree)
        CollectTreePaths(*CachedPathTree, AllowSolid, AllowHoles, out);
    return out;
}

TPaths64 TFlatShape::ExtractHolePathsForLevel(int ALevel) const
{
    TPaths64 out;
    if (CachedPathTree)
        CollectHoles(*CachedPathTree, ALevel, out);
    return out;
}

// ---- TFlatWelder ----

TFlatWelder::TFlatWelder()
{
    FFlatSequence.push_back(nullptr); // every flat point has an index of at least 1
    // Crossings made by the clipper have no flat point. FlatOf answers null for -1, so the rebuild
    // takes their position from the integer coordinates.
    FClipper.SetZCallback(
        [](const TPoint64&, const TPoint64&, const TPoint64&, const TPoint64&, TPoint64& pt) { pt.Z = -1; });
}

TFlatWelder::~TFlatWelder()
{
    FFlatshapes.clear();
    FBzShapes.clear();
}

TFlatShapeList TFlatWelder::ShapesOf(const TFlatShapeList* list) const
{
    // A null list stands for every shape added so far, an empty list for none.
    if (list)
        return *list;
    TFlatShapeList all;
    for (const auto& fs : FFlatshapes)
        all.push_back(fs.get());
    return all;
}

const TFlatPt* TFlatWelder::FlatOf(int64_t z) const
{
    if (z < 1 || z >= int64_t(FFlatSequence.size()))
        return nullptr;
    return FFlatSequence[size_t(z)];
}

TFlatShape* TFlatWelder::AddBzShape(std::unique_ptr<TFlatBezierShape> aBzShape)
{
    TFlatBezierShape* raw = aBzShape.release();
    return AddBzShape(raw, true);
}

// Flattens the shape into contours of flat points. Without AssumeOwnership the caller has to keep
// aBzShape alive as long as the welder uses it, because SrcShape and each flat point's Seg point
// into it.
TFlatShape* TFlatWelder::AddBzShape(TFlatBezierShape* aBzShape, bool AssumeOwnership)
{
    if (!aBzShape)
        return nullptr;
    if (AssumeOwnership)
        FBzShapes.emplace_back(aBzShape);
    FFlatshapes.push_back(std::make_unique<TFlatShape>(aBzShape));
    TFlatShape* fs = FFlatshapes.back().get();
    // Squared limit for the flatness test: a curve strays from its chord by at most a quarter of
    // the length measured there, hence 4 * FFlatTol.
    const float Q = (4 * FFlatTol) * (4 * FFlatTol);

    TFlatContour* contour = nullptr;
    const auto add = [&](TFlatBezierSeg* seg, const TPointF& p, float t) {
        auto fp = std::make_unique<TFlatPt>();
        fp->Pt = p;
        fp->T = t;
        fp->Seg = seg;
        // Z is taken before the push, so it equals the point's index in FFlatSequence. The points
        // live on the heap and keep their address while contours grow.
        fp->Z = int64_t(FFlatSequence.size());
        FFlatSequence.push_back(fp.get());
        contour->push_back(std::move(fp));
    };
    // Recursive halving until the piece is flat (always split at depth 0, at most depth 10).
    const auto subdivide = [&](auto& self, TFlatBezierSeg* seg, const TPointF(&P)[4], float a, float b, int depth) -> void {
        if (depth >= 1) {
            // u and v are three times the offsets of the handles from the points at one and two
            // thirds of the chord. For (0,0), (1,0.5), (2,0), (3,0) u is (0, 1.5) and v is 0, so
            // 2.25 is compared with Q.
            const float ux = 3 * P[1].X - 2 * P[0].X - P[3].X, uy = 3 * P[1].Y - 2 * P[0].Y - P[3].Y;
            const float vx = 3 * P[2].X - 2 * P[3].X - P[0].X, vy = 3 * P[2].Y - 2 * P[3].Y - P[0].Y;
            const float ux2 = ux * ux, vx2 = vx * vx, uy2 = uy * uy, vy2 = vy * vy;
            if (std::max(ux2, vx2) + std::max(uy2, vy2) <= Q || depth > 9) {
                add(seg, P[3], b);
                return;
            }
        }
        // De Casteljau halving: both halves share m, the curve point at the middle parameter. Left
        // goes before right, so along a segment T rises with Z, and FitRun can find a point's
        // neighbours at Z - 1 and Z + 1.
        const TPointF p01 = Mid(P[0], P[1]), p12 = Mid(P[1], P[2]), p23 = Mid(P[2], P[3]);
        const TPointF p012 = Mid(p01, p12), p123 = Mid(p12, p23);
        const TPointF m = Mid(p012, p123);
        const TPointF L[4] = {P[0], p01, p012, m};
        const TPointF R[4] = {m, p123, p23, P[3]};
        const float c = (a + b) / 2;
        self(self, seg, L, a, c, depth + 1);
        self(self, seg, R, c, b, depth + 1);
    };

    const TFlatBezierSegList& segs = aBzShape->Segs();
    for (size_t i = 0; i < segs.size(); ++i) {
        TFlatBezierSeg* s = segs[i].get();
        // Only a contour's first point has T = 0. A joint between two segments is stored once, as
        // the end (T = 1) of the earlier one.
        if (i == 0 || s->IsFirst) {
            fs->List().push_back(std::make_unique<TFlatContour>());
            contour = fs->List().back().get();
            add(s, s->Pta, 0);
        }
        if (s->IsLine) {
            add(s, s->Ptd, 1);
        } else {
            const TPointF P[4] = {s->Pta, s->Ptb, s->Ptc, s->Ptd};
            subdivide(subdivide, s, P, 0.0f, 1.0f, 0);
        }
    }
    return fs;
}

// Fills the shape's cache with the union of its own contours under its own fill rule, which is why
// later operations can use frNonZero on CachedPaths. A filled cache is kept and not computed
// again.
void TFlatWelder::SelfWeldShape(TFlatShape* fs, bool AsTree)
{
    if (!fs)
        return;
    if (fs->IsOpen)
        AsTree = false;
    if (AsTree ? fs->CachedPathTree != nullptr : !fs->CachedPaths.empty())
        return;
    TPaths64 paths = fs->BuildPaths(FBigScale);
    if (fs->IsOpen) {
        fs->CachedPaths = std::move(paths);
        return;
    }
    FClipper.Clear();
    FClipper.AddSubject(paths);
    if (AsTree) {
        auto tree = std::make_unique<TPolyTree64>();
        TPaths64 open;
        FClipper.Execute(ctUnion, fs->FillRule(), *tree, open);
        fs->CachedPathTree = std::move(tree);
        // No open subject was added, so this empties CachedPaths. An operation that needs the flat
        // form then welds the shape again.
        fs->CachedPaths = std::move(open);
    } else {
        FClipper.Execute(ctUnion, fs->FillRule(), fs->CachedPaths);
    }
}

void TFlatWelder::SelfWeldShapes(const TFlatShapeList* list, bool AsTree)
{
    for (TFlatShape* fs : ShapesOf(list))
        SelfWeldShape(fs, AsTree);
}

// ---- rebuilding ----

std::unique_ptr<TFlatBezierShape> TFlatWelder::UnFlattenPaths(const TPaths64& APaths, bool AClosed, const TFlatBezierShape* ASrcBzShape)
{
    if (APaths.empty())
        return nullptr;
    auto shape = std::make_unique<TFlatBezierShape>();
    shape->IsOpen = !AClosed;
    if (ASrcBzShape) {
        shape->SrcRef = ASrcBzShape->SrcRef;
        shape->Color = ASrcBzShape->Color;
        shape->FillWinding = ASrcBzShape->FillWinding;
    }
    for (const auto& p : APaths)
        if (auto segs = UnFlattenPath(p, AClosed))
            shape->AppendContour(*segs, true);
    return shape;
}

// Walks the path once and rebuilds its segments. Vertices inside a curve are gathered into runs;
// all others are anchors. Neighbouring anchors are joined by a line, and a run is handed to FitRun
// together with the anchor on either side. For the closed path 0 (corner), 1, 2, 3 (inside one
// curve), 4 (corner), a successful fit gives a curve from 0 to 4 and then a line from 4 to 0.
std::unique_ptr<TFlatBezierSegList> TFlatWelder::UnFlattenPath(const TPath64& APath, bool AClosed)
{
    const int N = int(APath.size());
    if (N < 2 || FBigScale == 0)
        return nullptr;
    // Closed paths below a quarter of a square unit are dropped: with a scale of 100 the limit is
    // 50 * 50 = 2500 in integer area.
    if (AClosed && double(0.5f * FBigScale) * double(0.5f * FBigScale) > std::fabs(Area(APath)))
        return nullptr;
    const float k = 1.0f / FBigScale;

    // Vertices that moved away from their flat point no longer name it.
    TPath64 p = APath;
    const float far2 = (3 * k) * (3 * k);
    for (auto& v : p) {
        const TFlatPt* fp = FlatOf(v.Z);
        if (v.Z >= 1 && (!fp || Dist2(TPointF(float(v.X) * k, float(v.Y) * k), fp->Pt) > far2))
            v.Z = -1;
    }
    std::vector<TPointF> pts(static_cast<size_t>(N));
    std::vector<bool> inner(static_cast<size_t>(N), false);
    for (int i = 0; i < N; ++i) {
        const TFlatPt* fp = FlatOf(p[size_t(i)].Z);
        // The flat point's own coordinates avoid the rounding of the integer grid and allow the
        // exact comparisons in FitRun.
        pts[size_t(i)] = fp ? fp->Pt : TPointF(float(p[size_t(i)].X) * k, float(p[size_t(i)].Y) * k);
        inner[size_t(i)] = fp && !fp->Seg->IsLine && fp->T != 0 && fp->T != 1;
    }
    const auto together = [&](int a, int b) { return FlatOf(p[size_t(a)].Z)->Seg == FlatOf(p[size_t(b)].Z)->Seg; };

    auto out = std::make_unique<TFlatBezierSegList>();
    int S = 0;
    if (AClosed) {
        // A closed walk starts at an anchor, so no run is split by the start of the path.
        while (S < N && inner[size_t(S)])
            ++S;
        if (S == N) {
            // Every vertex inner: vertex 0 becomes the anchor, so the walk ends after one round
            // with the last run flushed there.
            S = 0;
            inner[0] = false;
        }
    }
    // No line between equal points (a loop that repeats its first vertex at its end).
    const auto addLine = [&](int a, int b) {
        if (a != b && !(pts[size_t(a)] == pts[size_t(b)]))
            out->push_back(TFlatBezierSeg::CreateLine(pts[size_t(a)], pts[size_t(b)]));
    };
    int A = S;
    bool run = false;
    int R = 0, L = 0;
    const auto flush = [&](int E) {
        // If no curve fits and FFallbackToLines is set, the run becomes lines from A through each
        // of its vertices to E. Either way E is the next anchor.
        if (!FitRun(p, pts, A, R, L, E, *out) && FFallbackToLines) {
            addLine(A, R);
            for (int j = R; j != E; j = (j + 1) % N)
                addLine(j, (j + 1) % N);
        }
        A = E;
        run = false;
    };
    int i = S;
    while (true) {
        i = (i + 1) % N;
        if (!AClosed && i == S)
            break;
        if (inner[size_t(i)]) {
            if (!run) {
                R = L = i;
                run = true;
            } else if (together(R, i)) {
                L = i;
            } else {
                flush(i);
            }
        } else if (!run) {
            addLine(A, i);
            A = i;
        } else {
            flush(i);
        }
        if (AClosed && i == S)
            break;
    }
    // An open path that ends inside a curve: its last run ends at the last vertex.
    if (!AClosed && run) {
        // One vertex alone gives a line. Otherwise the last vertex becomes the end anchor and the
        // run shrinks by one: with inner vertices 3, 4, 5 the run is 3 to 4 and E is 5.
        if (R == L) {
            addLine(A, R);
        } else {
            const int E = L;
            L = E - 1;
            flush(E);
        }
    }
    if (!out->empty())
        out->front()->IsFirst = true;
    return out;
}

// Replaces the run R..L between the anchors A and E by one cubic that follows the part of the
// source segment they came from. It answers false and adds nothing when the vertices name no
// common segment, an anchor lies too far from the curve, the range is empty, or the check at the
// end fails.
bool TFlatWelder::FitRun(const TPath64& p, const std::vector<TPointF>& pts, int A, int R, int L, int E, TFlatBezierSegList& out)
{
    if (FBigScale == 0 || p[size_t(R)].Z <= 0 || p[size_t(L)].Z <= 0)
        return false;
    const TFlatPt* fr = FlatOf(p[size_t(R)].Z);
    const TFlatPt* fl = FlatOf(p[size_t(L)].Z);
    if (!fr || !fl || fr->Seg != fl->Seg)
        return false;
    const TFlatBezierSeg* s = fr->Seg;
    const float W = (2 * FFlatTol) * (2 * FFlatTol);
    const float k = 1.0f / FBigScale;

    // The clipper may have turned the path round. m and n are the ends of the run with the lower
    // and higher T, Pm and Pn the anchors next to them. With T going from 0.75 to 0.25, m is L and
    // Pm is E.
    const bool backwards = fr->T > fl->T;
    const TFlatPt* fm = backwards ? fl : fr;
    const TFlatPt* fn = backwards ? fr : fl;
    const int m = backwards ? L : R, n = backwards ? R : L;
    int Pm = backwards ? E : A, Pn = backwards ? A : E;
    const float tm = fm->T, tn = fn->T;
    if (tm == 0)
        Pm = m;
    if (tn == 1)
        Pn = n;

    const TFlatPt* before = FlatOf(fm->Z - 1);
    const TFlatPt* after = FlatOf(fn->Z + 1);
    // An anchor is expected between the run's end and the next flat point of the same segment,
    // which bounds the search. With flat points at 0.25, 0.5 and 0.75 and tm = 0.5, lo is 0.25. If
    // the neighbour belongs to another segment, the segment's own end is the limit.
    const float lo = tm == 0 ? 0 : (before && before->Seg == s ? before->T : 0);
    const float hi = tn == 1 ? 1 : (after && after->Seg == s ? after->T : 1);
    // One vertex alone does not tell the direction, so both anchors are searched over the whole
    // range lo..hi.
    const bool single = tm == tn;

    float tPm, tPn, d;
    // An anchor exactly on the segment's start gets T = 0 without a search, so an end that was not
    // cut stays exact.
    if (lo == 0 && pts[size_t(Pm)] == s->Pta) {
        tPm = 0;
    } else {
        tPm = s->ClosestT(pts[size_t(Pm)], lo, single ? hi : tm, k * k, d);
        if (d > W)
            return false;
    }
    if (hi == 1 && pts[size_t(Pn)] == s->Ptd) {
        tPn = 1;
    } else {
        tPn = s->ClosestT(pts[size_t(Pn)], single ? lo : tn, hi, k * k, d);
        if (d > W)
            return false;
    }
    // Back to path order: t0 belongs to A and t1 to E, so t0 is the larger one on a reversed path.
    const float t0 = backwards ? tPn : tPm, t1 = backwards ? tPm : tPn;
    if (t0 == t1)
        return false;

    // The anchors themselves are passed, not their nearest points on the source, so that the ends
    // join the neighbouring segments. The two points between come from the source at thirds of the
    // range: with t0 = 0.2 and t1 = 0.8, at T = 0.4 and 0.6.
    const TCubicBezier b =
        BzrThrough4Pts(pts[size_t(A)], s->Eval(t0 + (t1 - t0) / 3), s->Eval(t0 + 2 * (t1 - t0) / 3), pts[size_t(E)]);
    auto seg = TFlatBezierSeg::CreateCurve(b.Pts[0], b.Pts[1], b.Pts[2], b.Pts[3]);
    if (FCheckFitValues) {
        const int N = int(p.size());
        float worst = 0;
        int j = R;
        do {
            const TFlatPt* fp = FlatOf(p[size_t(j)].Z);
            if (fp)
                worst = std::max(worst, Dist2(fp->Pt, seg->Eval((fp->T - t0) / (t1 - t0))));
            j = (j + 1) % N;
        } while (j != L && R != L);
        if (worst > W)
            return false;
    }
    out.push_back(std::move(seg));
    return true;
}

// ---- operations ----

std::unique_ptr<TFlatBezierShapeList> TFlatWelder::WeldAll(const TFlatShapeList* list)
{
    // Gives at most two shapes, the closed outcome first and the open one after it. They mix all
    // inputs and get no source shape, so SrcRef and Color are not carried over.
    const TFlatShapeList shapes = ShapesOf(list);
    SelfWeldShapes(&shapes, false);
    FClipper.Clear();
    bool anyOpen = false;
    for (TFlatShape* fs : shapes) {
        if (fs->CachedPaths.empty())
            continue;
        if (fs->IsOpen) {
            FClipper.AddOpenSubject(fs->CachedPaths);
            anyOpen = true;
        } else {
            FClipper.AddSubject(fs->CachedPaths);
        }
    }
    TPaths64 closed, open;
    if (anyOpen)
        FClipper.Execute(ctUnion, frNonZero, closed, open);
    else
        FClipper.Execute(ctUnion, frNonZero, closed);
    if (closed.empty() && open.empty())
        return nullptr;
    auto result = std::make_unique<TFlatBezierShapeList>();
    if (auto c = UnFlattenPaths(closed, true, nullptr))
        result->push_back(std::move(c));
    if (auto o = UnFlattenPaths(open, false, nullptr))
        result->push_back(std::move(o));
    return result;
}

std::unique_ptr<TFlatBezierShapeList> TFlatWelder::DoSelfWeld(const TFlatShapeList* list)
{
    if (!list && FFlatshapes.empty())
        return nullptr;
    const TFlatShapeList shapes = ShapesOf(list);
    SelfWeldShapes(&shapes, false);
    auto result = std::make_unique<TFlatBezierShapeList>();
    for (TFlatShape* fs : shapes)
        if (!fs->CachedPaths.empty())
            if (auto s = UnFlattenPaths(fs->CachedPaths, !fs->IsOpen, fs->SrcShape))
                result->push_back(std::move(s));
    return result;
}

std::unique_ptr<TFlatBezierShapeList> TFlatWelder::ClipEach(TWeldOp WeldOp, const TFlatShapeList* list)
{
    // The remaining operations, woSlice among them, keep the part inside the clips; woSlice adds
    // the part outside in a second pass below.
    const TClipType ct = WeldOp == woPunchOut ? ctDifference : WeldOp == woXOR ? ctXor : ctIntersection;
    const TFlatShapeList shapes = ShapesOf(list);
    SelfWeldShapes(&shapes, false);
    std::vector<TFlatShape*> clips;
    for (TFlatShape* fs : shapes)
        if (!fs->IsOpen && fs->IsClip && !fs->CachedPaths.empty())
            clips.push_back(fs);

    auto result = std::make_unique<TFlatBezierShapeList>();
    const auto run = [&](TFlatShape* fs, TClipType op) {
        FClipper.Clear();
        for (TFlatShape* c : clips)
            FClipper.AddClip(c->CachedPaths);
        TPaths64 closed, open;
        if (fs->IsOpen) {
            FClipper.AddOpenSubject(fs->CachedPaths);
            FClipper.Execute(op, frNonZero, closed, open);
        } else {
            FClipper.AddSubject(fs->CachedPaths);
            FClipper.Execute(op, frNonZero, closed);
        }
        for (auto [paths, isClosed] : {std::pair{&closed, true}, std::pair{&open, false}})
            if (auto s = UnFlattenPaths(*paths, isClosed, nullptr)) {
                s->SrcRef = fs->SrcShape;
                result->push_back(std::move(s));
            }
    };
    for (TFlatShape* fs : shapes) {
        if (fs->CachedPaths.empty() || fs->IsClip)
            continue;
        run(fs, ct);
        if (WeldOp == woSlice)
            run(fs, ctDifference);
    }
    if (result->empty())
        return nullptr;
    return result;
}

std::unique_ptr<TFlatBezierShapeList> TFlatWelder::ClipHolesEach(const TFlatShapeList* list)
{
    const TFlatShapeList shapes = ShapesOf(list);
    std::vector<TFlatShape*> clips;
    for (TFlatShape* fs : shapes) {
        if (fs->IsOpen)
            continue;
        SelfWeldShape(fs, !fs->IsClip);
        if (fs->IsClip && !fs->CachedPaths.empty())
            clips.push_back(fs);
    }
    auto result = std::make_unique<TFlatBezierShapeList>();
    for (TFlatShape* fs : shapes) {
        if (fs->IsOpen || fs->IsClip || !fs->CachedPathTree)
            continue;
        const int depth = fs->CalcTreeMaxLevelDepth();
        if (depth == 0)
            continue;
        TPaths64 solids = fs->ExtractTreePaths(true, false);
        // The last hole difference of this shape (not of an earlier one) decides the union below.
        TPaths64 lastDiff;
        for (int level = 1; level <= depth; ++level) {
            const TPaths64 holes = fs->ExtractHolePathsForLevel(level);
            if (holes.empty())
                continue;
            FClipper.Clear();
            for (TFlatShape* c : clips)
                FClipper.AddClip(c->CachedPaths);
            // A hole runs opposite to an outer polygon. Reversed, it is clipped as a solid; what
            // is left is turned back and joins the solids as a hole. The part a clip covers is
            // thus filled.
            for (const auto& h : holes)
                FClipper.AddSubject(Reversed(h));
            FClipper.Execute(ctDifference, frNonZero, lastDiff);
            for (const auto& d : lastDiff)
                solids.push_back(Reversed(d));
        }
        // A depth above 2 means that there are islands inside holes. Execute refills lastDiff at
        // each level that has holes.
        if (!lastDiff.empty() && depth > 2) {
            FClipper.Clear();
            FClipper.AddSubject(solids);
            TPaths64 united;
            FClipper.Execute(ctUnion, frNonZero, united);
            solids = std::move(united);
        }
        if (!solids.empty())
            if (auto s = UnFlattenPaths(solids, true, nullptr)) {
                s->SrcRef = fs->SrcShape;
                result->push_back(std::move(s));
            }
    }
    if (result->empty())
        return nullptr;
    return result;
}

std::unique_ptr<TFlatBezierShapeList> TFlatWelder::ColorLayerWeld(uint32_t ABaseCol, const TFlatShapeList* list)
{
    struct TColLayer {
        uint32_t Col = 0;
        TPaths64 Paths;
        TBounds2D Bounds = EmptyBounds2D;
    };
    const TFlatShapeList shapes = ShapesOf(list);
    SelfWeldShapes(&shapes, false);
    const float M = 4 * FFlatTol;

    std::vector<TFlatShape*> sorted;
    for (TFlatShape* fs : shapes)
        if (!fs->CachedPaths.empty())
            sorted.push_back(fs);
    if (sorted.empty())
        return nullptr;
    // Only the low 25 bits decide the layer. Colors that differ above them share one, which takes
    // the full color of its first shape.
    const auto key = [](const TFlatShape* fs) { return fs->Color & 0x1FFFFFFu; };
    std::stable_sort(sorted.begin(), sorted.end(), [&](auto* a, auto* b) { return key(a) < key(b); });
    std::vector<TColLayer> layers;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i == 0 || key(sorted[i]) != key(sorted[i - 1]))
            layers.push_back(TColLayer{sorted[i]->Color, {}, EmptyBounds2D});
        sorted[i]->ColIndex = int32_t(layers.size() - 1);
    }
    int base = -1;
    if (ABaseCol != 0)
        for (size_t i = 0; i < layers.size() && base < 0; ++i)
            if (layers[i].Col == ABaseCol)
                base = int(i);

    const auto clip = [&](TClipType op, const TPaths64& subj, const TPaths64& clp) {
        FClipper.Clear();
        FClipper.AddSubject(subj);
        FClipper.AddClip(clp);
        TPaths64 out;
        FClipper.Execute(op, frNonZero, out);
        return out;
    };
    // Shapes are painted in their given order, not in color order: each joins its own layer and is
    // cut out of the others, so a later shape covers an earlier one. A red square followed by an
    // overlapping blue one loses the overlap.
    for (TFlatShape* fs : shapes) {
        if (fs->IsOpen || fs->CachedPaths.empty() || !BoundsValid(fs->GetBounds()))
            continue;
        const TBounds2D b = fs->GetBounds();
        TColLayer& own = layers[size_t(fs->ColIndex)];
        if (BoundsOverlapTol(b, own.Bounds, M))
            own.Paths = own.Paths.empty() ? fs->CachedPaths : clip(ctUnion, own.Paths, fs->CachedPaths);
        else
            AppendPaths(own.Paths, fs->CachedPaths);
        // The box only grows and may be larger than what later cuts leave, which can cost an extra
        // clip but misses none.
        own.Bounds = BoundsUnion(own.Bounds, b);
        for (size_t i = 0; i < layers.size(); ++i)
            if (int32_t(i) != fs->ColIndex && !layers[i].Paths.empty() && BoundsOverlapTol(layers[i].Bounds, b, M))
                layers[i].Paths = clip(ctDifference, layers[i].Paths, fs->CachedPaths);
    }
    auto result = std::make_unique<TFlatBezierShapeList>();
    if (base >= 0) {
        FClipper.Clear();
        for (const auto& l : layers)
            FClipper.AddSubject(l.Paths);
        // The silhouette takes the place of the base layer's own paths and is added first, with
        // the other layers after it.
        TPaths64 silhouette;
        FClipper.Execute(ctUnion, frNonZero, silhouette);
        layers[size_t(base)].Paths.clear();
        if (auto s = UnFlattenPaths(silhouette, true, nullptr)) {
            s->Color = ABaseCol;
            result->push_back(std::move(s));
        }
    }
    for (const auto& l : layers)
        if (!l.Paths.empty())
            if (auto s = UnFlattenPaths(l.Paths, true, nullptr)) {
                s->Color = l.Col;
                result->push_back(std::move(s));
            }
    for (TFlatShape* fs : shapes)
        if (fs->IsOpen && !fs->CachedPaths.empty())
            if (auto s = UnFlattenPaths(fs->CachedPaths, false, fs->SrcShape))
                result->push_back(std::move(s));
    if (result->empty())
        return nullptr;
    return result;
}

// ---- path conversions ----

std::unique_ptr<TFlatBezierShape> PathDataToBzShape(const TPathData* pd, const void* ASrcRef)
{
    if (!pd || pd->Count() < 2)
        return nullptr;
    TFlatBezierSegList segs;
    TPointF cur, start;
    bool first = true;
    const auto push = [&](std::unique_ptr<TFlatBezierSeg> s) {
        s->IsFirst = first;
        s->SrcRef = ASrcRef;
        first = false;
        segs.push_back(std::move(s));
    };
    const auto& e = pd->Entries();
    for (size_t i = 0; i < e.size(); ++i) {
        switch (e[i].Kind) {
        case TPathPointKind::MoveTo:
            cur = start = e[i].Point;
            first = true;
            break;
        case TPathPointKind::LineTo:
            push(TFlatBezierSeg::CreateLine(cur, e[i].Point));
            cur = e[i].Point;
            break;
        case TPathPointKind::CurveTo:
            // A curve takes three entries. If the list ends before the third, moving i to the end
            // stops the loop and keeps what was read.
            if (i + 2 >= e.size()) {
                i = e.size();
                break;
            }
            push(TFlatBezierSeg::CreateCurve(cur, e[i].Point, e[i + 1].Point, e[i + 2].Point));
            cur = e[i + 2].Point;
            i += 2;
            break;
        case TPathPointKind::Close:
            if (!(cur == start)) {
                push(TFlatBezierSeg::CreateLine(cur, start));
                first = true;
            }
            break;
        }
    }
    if (segs.empty())
        return nullptr;
    auto shape = std::make_unique<TFlatBezierShape>();
    shape->SrcRef = ASrcRef;
    shape->AppendContour(segs, true);
    return shape;
}

std::unique_ptr<TPathData> BzSegsToPathData(const TFlatBezierSegList& list, bool AClose)
{
    if (list.empty())
        return nullptr;
    auto pd = std::make_unique<TPathData>();
    for (size_t i = 0; i < list.size(); ++i) {
        const TFlatBezierSeg& s = *list[i];
        if (i == 0 || s.IsFirst) {
            if (AClose && !pd->IsEmpty())
                pd->ClosePath();
            pd->MoveTo(s.Pta);
        }
        if (s.IsLine)
            pd->LineTo(s.Ptd);
        else
            pd->CurveTo(s.Ptb, s.Ptc, s.Ptd);
    }
    if (AClose && pd->Count() > 1)
        pd->ClosePath();
    return pd;
}

// ---- slicing ----

namespace {

constexpr int64_t kUp = -2;     // crossing towards +y
constexpr int64_t kDown = -1;   // crossing towards -y
constexpr int64_t kIgnore = -3; // crossing left out of the pieces

bool IsCrossing(const TPoint64& p) { return p.Z == kUp || p.Z == kDown; }

// Numbers the direction of the last edge: 0 is +x, 1 is +y, 2 is -x, 3 is -y. Y is looked at
// first, so only a level edge gives 0 or 2; (0,0) to (10,1) gives 1.
int32_t DirOf(const TPoint64& prev, const TPoint64& last)
{
    if (last.Y > prev.Y)
        return 1;
    if (last.Y < prev.Y)
        return 3;
    return last.X > prev.X ? 0 : 2;
}

int64_t EvenRound(float v, float scale) { return ToInt(v, scale) & ~int64_t(1); }

} // namespace

TSliceSeg::TSliceSeg(TPath64 path) : Path(std::move(path))
{
    StartPt = Path.front();
    EndPt = Path.back();
    // Dir comes from the last edge, so a path needs at least two points, as the callers ensure. A
    // piece between two neighbouring crossings returns to the cut from the side it went to: one
    // that starts upward ends with Dir 3.
    const TPoint64& a = Path[Path.size() - 2];
    const TPoint64& b = Path.back();
    const int64_t dy = b.Y - a.Y, dx = b.X - a.X;
    Dir = dy > 0 ? 1 : dy < 0 ? 3 : (dx < 0 ? 2 : 0);
}

bool TFlatWelder::SliceIntersectionTest(const TPointF& APt1, const TPointF& APt2, const TBounds2D& B)
{
    const TBounds2D S = BoundsAddPt(MakeBounds(APt1, APt1), APt2);
    if (!BoundsOverlapTol(S, B, 0.2f))
        return false;
    if (BoundsInsideTol(S, B, 0.2f))
        return true;
    const TPointF c[4] = {MakePt(B.Min.X, B.Min.Y), MakePt(B.Max.X, B.Min.Y), MakePt(B.Max.X, B.Max.Y),
                          MakePt(B.Min.X, B.Max.Y)};
    TPointF p;
    for (int i = 0; i < 4; ++i)
        if (SegIntersectPt(APt1, APt2, c[i], c[(i + 1) % 4], p))
            return true;
    return false;
}

std::unique_ptr<TFlatBezierShapeList> TFlatWelder::SliceBzShape(const TFlatBezierShape* InBzShape, const TPointF& aPt1,
                                                        const TPointF& aPt2)
{
    if (!InBzShape || PtDistSqr(aPt1, aPt2) < 1)
        return nullptr;
    // Moves aPt1 to the origin and turns the cut onto the x axis, so that slicing needs only level
    // cuts; inv brings the pieces back afterwards.
    const float a = std::atan2(aPt2.Y - aPt1.Y, aPt2.X - aPt1.X);
    IMatrix shift = TMatrixObj::Create(1.0f, 1.0f, -aPt1.X, -aPt1.Y);
    IMatrix turn = TMatrixObj::Create();
    turn->Rotate(-a);
    IMatrix M = TMatrixObj::Create(shift, turn);
    const TPointF P = M->toPt(aPt2);
    IMatrix inv = M->Inverse();

    auto clone = TFlatBezierShape::Clone(InBzShape);
    clone->Transform(M);
    TFlatShape* fs = AddBzShape(std::move(clone));
    auto result = SliceFlatShape(0, P.X, 0, fs);
    if (result)
        for (auto& s : *result)
            s->Transform(inv);
    return result;
}

std::unique_ptr<TFlatBezierShapeList> TFlatWelder::SliceFlatShape(float x0, float x1, float y, TFlatShape* shape)
{
    if (!shape)
        return nullptr;
    // An open shape just falls into pieces. A closed one gets chords along the cut and is joined
    // to loops, which are then sorted into outlines and holes.
    TPaths64 pieces = CutAtLine(x0, x1, y, shape);
    if (!shape->IsOpen)
        pieces = JoinSlicePieces(AddCutChords(pieces));
    if (pieces.empty())
        return nullptr;
    std::unique_ptr<TFlatBezierShapeList> result;
    const auto add = [&](std::unique_ptr<TFlatBezierShape> s) {
        if (!s)
            return;
        if (!result)
            result = std::make_unique<TFlatBezierShapeList>();
        result->push_back(std::move(s));
    };
    if (shape->IsOpen) {
        for (const auto& p : pieces)
            add(UnFlattenPaths(TPaths64{p}, false, shape->SrcShape));
    } else {
        for (auto& area : GroupSliceAreas(ToInt(y, FBigScale) | 1, pieces)) {
            if (area.Area < 0)
                continue;
            TPaths64 paths{area.Path};
            AppendPaths(paths, area.ChildPaths);
            add(UnFlattenPaths(paths, true, shape->SrcShape));
        }
    }
    return result;
}

TPaths64 TFlatWelder::CutAtLine(float x0, float x1, float y, const TFlatShape* shape) const
{
    const int64_t yL = ToInt(y, FBigScale) | 1; // odd: no even vertex lies on it
    const int64_t xLo = EvenRound(x0, FBigScale), xHi = EvenRound(x1, FBigScale);
    const auto vertex = [&](const TFlatPt* fp) {
        return TPoint64(EvenRound(fp->Pt.X, FBigScale), EvenRound(fp->Pt.Y, FBigScale), fp->Z);
    };

    TPaths64 paths;
    for (const auto& c : shape->List()) {
        if (c->empty())
            continue;
        // A closed contour begins with its last point, so the first edge handled is the closing
        // edge.
        const TFlatPt* prev = shape->IsOpen ? c->front().get() : c->back().get();
        TPath64 path{vertex(prev)};
        for (size_t i = shape->IsOpen ? 1 : 0; i < c->size(); ++i) {
            const TFlatPt* cur = (*c)[i].get();
            if (PtDistSqr(cur->Pt, prev->Pt) != 0) {
                const TPoint64 A = vertex(prev), B = vertex(cur);
                // Vertices are even and the line is odd, so A.Y - yL is never 0 and each vertex is
                // clearly on one side. An edge that crosses has B.Y different from A.Y, so the
                // division below has no zero divisor.
                const bool crosses =
                    !(A.X < xLo && B.X < xLo) && !(A.X > xHi && B.X > xHi) && ((A.Y - yL) < 0) != ((B.Y - yL) < 0);
                if (crosses) {
                    // The product of two 64-bit differences can exceed 64 bits. For (0,0) to
                    // (10,10) and yL = 5 it is 50, and 50 / 10 gives X = 5.
                    const __int128 num = __int128(B.X - A.X) * (yL - A.Y);
                    const int64_t X = A.X + int64_t(num / (B.Y - A.Y)); // truncating division
                    if (xLo <= X && X <= xHi)
                        path.emplace_back(X, yL, A.Y < B.Y ? kUp : kDown);
                }
                path.push_back(B);
            }
            prev = cur;
        }
        paths.push_back(std::move(path));
    }

    if (!shape->IsOpen) {
        // Crossings where the cut would begin or end inside the shape are left out.
        std::vector<TPoint64*> xs;
        for (auto& p : paths)
            for (auto& v : p)
                if (IsCrossing(v))
                    xs.push_back(&v);
        std::stable_sort(xs.begin(), xs.end(), [](const TPoint64* a, const TPoint64* b) { return a->X < b->X; });
        // On a positive outline the cut, followed towards +x, enters at a downward crossing and
        // leaves at an upward one. A leading kUp is an exit without an entry, and a trailing kDown
        // an entry without an exit.
        for (size_t i = 0; i < xs.size() && xs[i]->Z == kUp; ++i)
            xs[i]->Z = kIgnore;
        for (size_t i = xs.size(); i > 0 && xs[i - 1]->Z == kDown; --i)
            xs[i - 1]->Z = kIgnore;
        for (auto& p : paths)
            if (p.size() > 1 && p.front() == p.back() && (p.front().Z == kIgnore || p.back().Z == kIgnore))
                p.front().Z = p.back().Z = kIgnore;
    }

    TPaths64 pieces;
    for (const auto& src : paths) {
        if (src.size() < 2)
            continue;
        TPath64 path = src;
        if (!shape->IsOpen) {
            const auto it = std::find_if(path.begin(), path.end(), [](const TPoint64& v) { return IsCrossing(v); });
            if (it != path.end()) {
                const size_t i = size_t(it - path.begin());
                // Turns the closed path so that it starts and ends with its first crossing;
                // begin() + 1 skips the first vertex, which the end repeats. The path v, c, w, v
                // becomes c, w, v, c.
                TPath64 rotated(path.begin() + long(i), path.end());
                rotated.insert(rotated.end(), path.begin() + 1, path.begin() + long(i) + 1);
                path = std::move(rotated);
            }
        }
        TPath64 piece;
        for (const auto& v : path) {
            if (v.Z == kIgnore)
                continue;
            piece.push_back(v);
            if (IsCrossing(v)) {
                if (piece.size() >= 2)
                    pieces.push_back(piece);
                piece = TPath64{v};
            }
        }
        if (piece.size() >= 2) {
            // A closed contour comes back to its start (not repeated when it already ends there).
            if (!shape->IsOpen && !(piece.back() == path.front()))
                piece.push_back(path.front());
            pieces.push_back(std::move(piece));
        }
    }
    return pieces;
}

TPaths64 TFlatWelder::AddCutChords(const TPaths64& pieces)
{
    std::vector<TSliceSeg> segs;
    for (const auto& p : pieces)
        if (p.size() >= 2)
            segs.emplace_back(p);
    // Each crossing starts a piece, so the start points in order of X list the crossings along the
    // cut. Contours the cut missed start at a flat point with positive Z; they are removed from
    // this list but stay in out.
    std::stable_sort(segs.begin(), segs.end(),
                     [](const TSliceSeg& a, const TSliceSeg& b) { return a.StartPt.X < b.StartPt.X; });
    segs.erase(
        std::remove_if(segs.begin(), segs.end(), [](const TSliceSeg& s) { return s.StartPt.Z > 0 || s.EndPt.Z > 0; }),
        segs.end());
    TPaths64 out = pieces;
    for (size_t i = 0; i + 1 < segs.size(); ++i) {
        const TSliceSeg& a = segs[i];
        const TSliceSeg& b = segs[i + 1];
        // Between a downward and an upward neighbour the cut runs inside the shape and gets a
        // chord in both directions, one for each side. For a ring with crossings down 0, up 3,
        // down 7, up 10 there are chords 0-3 and 7-10, and none across the hole.
        if (a.StartPt.Z == kDown && b.StartPt.Z == kUp) {
            out.push_back(TPath64{a.StartPt, b.StartPt});
            out.push_back(TPath64{b.StartPt, a.StartPt});
        }
    }
    return out;
}

TPaths64 TFlatWelder::JoinSlicePieces(const TPaths64& pieces)
{
    std::vector<TSliceSeg> segs;
    for (const auto& p : pieces)
        if (p.size() >= 2)
            segs.emplace_back(p);
    TPaths64 out;
    while (!segs.empty()) {
        // For the square 0..10 cut at y = 5, the chord from (10,5) to (0,5) comes first and
        // arrives with 2. The lower piece from (0,5) has Dir 1 and is taken; the opposite chord
        // has Dir 0 and is refused. At (10,5) the upper piece has Dir 3 against arrival 1, so the
        // lower loop is complete.
        TPath64 cur = std::move(segs.back().Path);
        segs.pop_back();
        while (true) {
            const int32_t arrival = DirOf(cur[cur.size() - 2], cur.back());
            int chosen = -1, turnLeft = -1;
            for (int i = 0; i < int(segs.size()); ++i) {
                const TSliceSeg& s = segs[size_t(i)];
                // Opposite directions are refused, which keeps a loop from going straight back
                // along a chord or across the cut.
                if (!(s.StartPt == cur.back()) || std::abs(s.Dir - arrival) == 2)
                    continue;
                if (chosen < 0)
                    chosen = i;
                // When several pieces start here, one whose Dir is the next number after arrival
                // wins over the first match.
                if (s.Dir == (arrival + 1) % 4)
                    turnLeft = i;
            }
            if (turnLeft >= 0)
                chosen = turnLeft;
            if (chosen < 0)
                break;
            const TPath64& next = segs[size_t(chosen)].Path;
            cur.insert(cur.end(), next.begin() + 1, next.end());
            segs.erase(segs.begin() + chosen);
        }
        if (cur.size() >= 2)
            out.push_back(std::move(cur));
    }
    return out;
}

std::vector<TAreaPath> TFlatWelder::GroupSliceAreas(int64_t yL, const TPaths64& loops)
{
    std::vector<TAreaPath> outers, holes;
    for (const auto& l : loops) {
        if (l.size() < 2)
            continue;
        TAreaPath a;
        a.Path = l;
        a.Area = Area(l);
        const TRect64 b = GetBounds(l);
        // Bit 1 says that the loop reaches y values below yL, bit 2 that it reaches values above;
        // a loop from 0 to 5 with yL = 5 gets 1.
        a.TopFlags = (b.Top < yL ? 1 : 0) | (b.Bottom > yL ? 2 : 0);
        (a.Area > 0 ? outers : holes).push_back(std::move(a));
    }
    // Only the first vertex of a hole is tested, and on the border counts as inside. The smallest
    // outline that holds it takes it; a hole in no outline is dropped.
    for (auto& h : holes) {
        TAreaPath* best = nullptr;
        for (auto& o : outers)
            if (PointInPolygon(h.Path.front(), o.Path) != pipOutside && (!best || o.Area < best->Area))
                best = &o;
        if (best)
            best->ChildPaths.push_back(std::move(h.Path));
    }
    return outers;
}
