/*
 * Runs Clipper2-style polygon clipping on top of ClipperLib and adds small polygon helpers for
 * area, bounds, point tests and rectangle clipping. TClipper64 stores copies of the added paths;
 * its Execute overloads empty their outputs and hand over to Run, which loads a new ClipperLib
 * clipper, executes it and converts the result, through a tree when open paths or nesting are
 * needed. The Z callback reaches the library's plain function through a thread-local pointer that
 * Run sets before executing and puts back on every way out. Rectangle clipping does its own edge
 * passes and does not use the library.
 */
#include "weld/clipper/Clipper2Layer.h"
#include <clipper.hpp>
#include <algorithm>
#include <array>
#include <tuple>
#include <cmath>
#include <limits>

namespace {

namespace CL = ClipperLib;

// An input segment with its end points' Z, ends in a fixed order.
using TSegmentKey = std::array<int64_t, 6>;

// Orders the two ends by X, Y, then Z, so both directions of an edge give one key: (5,0,2)-(1,0,3)
// and its reverse become 1,0,3,5,0,2. Z is part of the key, so edges at the same place with
// differently numbered ends stay apart.
TSegmentKey SegmentKey(const TPoint64& a, const TPoint64& b)
{
    const bool swap = std::tie(b.X, b.Y, b.Z) < std::tie(a.X, a.Y, a.Z);
    const TPoint64& p = swap ? b : a;
    const TPoint64& q = swap ? a : b;
    return {p.X, p.Y, p.Z, q.X, q.Y, q.Z};
}

void AddSegments(const TPaths64& paths, bool closed, std::vector<TSegmentKey>& out)
{
    for (const auto& path : paths)
        for (size_t i = 0; i < path.size(); ++i) {
            // A closed path gets its closing edge only from three points up; with two it would
            // repeat the one edge there is.
            if (i + 1 < path.size())
                out.push_back(SegmentKey(path[i], path[i + 1]));
            else if (closed && path.size() > 2)
                out.push_back(SegmentKey(path[i], path[0]));
        }
}

// The Z callback of the executing clipper. Clipper 6.4 gives a crossing's two edges in scan
// order; Clipper2 gives the subject edge first, which is found from the input segments.
struct TZContext {
    const TZCallback64* Callback = nullptr;
    std::vector<TSegmentKey> SubjectSegments; // sorted
    std::vector<TSegmentKey> ClipSegments;    // sorted
    bool Has(const std::vector<TSegmentKey>& set, const TPoint64& a, const TPoint64& b) const
    {
        // The binary search needs sorted lists, so Run sorts both after filling them.
        return std::binary_search(set.begin(), set.end(), SegmentKey(a, b));
    }
    bool IsSubject(const TPoint64& a, const TPoint64& b) const
    {
        // A segment found in both lists settles nothing, so neither IsSubject nor IsClip claims
        // it.
        return Has(SubjectSegments, a, b) && !Has(ClipSegments, a, b);
    }
    bool IsClip(const TPoint64& a, const TPoint64& b) const
    {
        return Has(ClipSegments, a, b) && !Has(SubjectSegments, a, b);
    }
};

// Clipper 6.4 takes a plain function as its Z callback; the clipper that is executing is found here.
thread_local const TZContext* tActiveZ = nullptr;

TPoint64 FromCL(const CL::IntPoint& p) { return TPoint64(p.X, p.Y, p.Z); }

CL::Path ToCL(const TPath64& path)
{
    CL::Path out;
    out.reserve(path.size());
    for (const auto& p : path)
        out.emplace_back(p.X, p.Y, p.Z);
    return out;
}

// Clipper 6.4 only asks for a crossing that lies on no edge end point and whose Z is still 0; a
// crossing on an end point takes that point's Z.
void ZFillThunk(CL::IntPoint& e1bot, CL::IntPoint& e1top, CL::IntPoint& e2bot, CL::IntPoint& e2top, CL::IntPoint& pt)
{
    if (!tActiveZ || !tActiveZ->Callback || !*tActiveZ->Callback)
        return;
    TPoint64 ip = FromCL(pt);
    TPoint64 b1 = FromCL(e1bot), t1 = FromCL(e1top), b2 = FromCL(e2bot), t2 = FromCL(e2top);
    // The edges change places when the first is surely a clip edge, or when the first is unclear
    // and the second is surely a subject edge. If both are unclear, for instance because both
    // lists hold them, the order stays. Without clips both edges are subjects and no search is
    // needed.
    if (!tActiveZ->ClipSegments.empty() &&
        (tActiveZ->IsClip(b1, t1) || (!tActiveZ->IsSubject(b1, t1) && tActiveZ->IsSubject(b2, t2)))) {
        std::swap(b1, b2);
        std::swap(t1, t2);
    }
    (*tActiveZ->Callback)(b1, t1, b2, t2, ip);
    // Only Z goes back, so a callback that moves the point has no effect on X or Y.
    pt.Z = ip.Z;
}

// Output path as Clipper2 builds it: no repeated neighbours (nor a repeated first vertex at the
// end); closed paths need three vertices, open paths two.
bool ConvertResult(const CL::Path& in, bool isOpen, TPath64& out)
{
    out.clear();
    out.reserve(in.size());
    for (const auto& p : in) {
        const TPoint64 q = FromCL(p);
        // Equality ignores Z, so of several neighbours at one place the first one's Z survives.
        if (out.empty() || !(out.back() == q))
            out.push_back(q);
    }
    if (!isOpen)
        while (out.size() > 1 && out.back() == out.front())
            out.pop_back();
    // For example, the closed input A, B, B, A shrinks to A, B and is refused.
    return out.size() >= (isOpen ? 2u : 3u);
}

void AddNodeChildren(const CL::PolyNode& node, TPolyPath64& target, TPaths64* open)
{
    for (const CL::PolyNode* child : node.Childs) {
        TPath64 path;
        if (child->IsOpen()) {
            if (open && ConvertResult(child->Contour, true, path))
                open->push_back(std::move(path));
            continue;
        }
        // A degenerate contour is left out; what it held moves up to its parent.
        if (ConvertResult(child->Contour, false, path))
            AddNodeChildren(*child, *target.AddChild(path), open);
        else
            AddNodeChildren(*child, target, open);
    }
}

CL::ClipType ToCL(TClipType t)
{
    switch (t) {
    case ctIntersection: return CL::ctIntersection;
    case ctDifference: return CL::ctDifference;
    case ctXor: return CL::ctXor;
    default: return CL::ctUnion;
    }
}

CL::PolyFillType ToCL(TFillRule r)
{
    switch (r) {
    case frNonZero: return CL::pftNonZero;
    case frPositive: return CL::pftPositive;
    case frNegative: return CL::pftNegative;
    default: return CL::pftEvenOdd;
    }
}

} // namespace

// ---- TPolyPath64 ----

int TPolyPath64::Level() const
{
    int result = 0;
    for (const TPolyPath64* p = FParent; p; p = p->FParent)
        ++result;
    return result;
}

bool TPolyPath64::IsHole() const
{
    const int lvl = Level();
    return lvl > 0 && (lvl & 1) == 0;
}

TPolyPath64* TPolyPath64::Child(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return FChildren[size_t(index)].get();
}

TPolyPath64* TPolyPath64::AddChild(const TPath64& path)
{
    auto child = std::make_unique<TPolyPath64>(this);
    child->FPolygon = path;
    FChildren.push_back(std::move(child));
    // The node lives on the heap, so the returned pointer stays valid when more children are
    // added, until Clear or the destructor removes it.
    return FChildren.back().get();
}

// ---- TClipper64 ----

void TClipper64::Clear()
{
    // The Z callback and the two option flags stay set.
    FSubjects.clear();
    FOpenSubjects.clear();
    FClips.clear();
}

void TClipper64::AddSubject(const TPath64& path) { FSubjects.push_back(path); }
void TClipper64::AddSubject(const TPaths64& paths) { AppendPaths(FSubjects, paths); }
void TClipper64::AddOpenSubject(const TPath64& path) { FOpenSubjects.push_back(path); }
void TClipper64::AddOpenSubject(const TPaths64& paths) { AppendPaths(FOpenSubjects, paths); }
void TClipper64::AddClip(const TPath64& path) { FClips.push_back(path); }
void TClipper64::AddClip(const TPaths64& paths) { AppendPaths(FClips, paths); }

bool TClipper64::Execute(TClipType clipType, TFillRule fillRule, TPaths64& closedSolutions)
{
    closedSolutions.clear();
    return Run(clipType, fillRule, &closedSolutions, nullptr, nullptr);
}

bool TClipper64::Execute(TClipType clipType, TFillRule fillRule, TPaths64& closedSolutions, TPaths64& openSolutions)
{
    closedSolutions.clear();
    openSolutions.clear();
    return Run(clipType, fillRule, &closedSolutions, nullptr, &openSolutions);
}

bool TClipper64::Execute(TClipType clipType, TFillRule fillRule, TPolyTree64& solutionTree, TPaths64& openSolutions)
{
    solutionTree.Clear();
    openSolutions.clear();
    return Run(clipType, fillRule, nullptr, &solutionTree, &openSolutions);
}

bool TClipper64::Run(TClipType clipType, TFillRule fillRule, TPaths64* closed, TPolyTree64* tree, TPaths64* open)
{
    if (clipType == ctNone)
        return true;
    try {
        // Each bool turns its option bit on or leaves it 0. The library clipper is new on each
        // run, so the stored paths can be executed again with another operation.
        CL::Clipper c(CL::ioPreserveCollinear * FPreserveCollinear | CL::ioReverseSolution * FReverseSolution);
        // Clipper 6.4 reports an execution without usable paths as a failure; Clipper2 gives an
        // empty solution.
        bool any = false;
        for (const auto& p : FSubjects)
            any |= c.AddPath(ToCL(p), CL::ptSubject, true);
        for (const auto& p : FOpenSubjects)
            any |= c.AddPath(ToCL(p), CL::ptSubject, false);
        for (const auto& p : FClips)
            any |= c.AddPath(ToCL(p), CL::ptClip, true);
        if (!any)
            return true;
        if (FZCallback)
            c.ZFillFunction(&ZFillThunk);

        TZContext zContext;
        zContext.Callback = &FZCallback;
        // The segment lists serve only to tell subject from clip edges, so they are built only
        // with a callback and at least one clip.
        if (FZCallback && !FClips.empty()) {
            AddSegments(FSubjects, true, zContext.SubjectSegments);
            AddSegments(FOpenSubjects, false, zContext.SubjectSegments);
            AddSegments(FClips, true, zContext.ClipSegments);
            std::sort(zContext.SubjectSegments.begin(), zContext.SubjectSegments.end());
            std::sort(zContext.ClipSegments.begin(), zContext.ClipSegments.end());
        }
        // The previous pointer is kept for a callback that runs another clipper on the same
        // thread. The destructor of Restore puts it back on return and on an exception, so
        // tActiveZ is not left pointing to a dead zContext.
        const TZContext* previous = tActiveZ;
        tActiveZ = &zContext;
        struct Restore {
            const TZContext* p;
            ~Restore() { tActiveZ = p; }
        } restore{previous};

        const CL::PolyFillType pft = ToCL(fillRule);
        // Open paths come out only through a tree in Clipper 6.4.
        if (tree || !FOpenSubjects.empty()) {
            CL::PolyTree pt;
            if (!c.Execute(ToCL(clipType), pt, pft, pft))
                return false;
            // Callers that asked for flat lists get the tree built in scratch and flattened
            // afterwards, parents before their children.
            TPolyTree64 scratch;
            AddNodeChildren(pt, tree ? *tree : scratch, open);
            if (closed)
                *closed = PolyTreeToPaths64(scratch);
            return true;
        }
        CL::Paths sol;
        if (!c.Execute(ToCL(clipType), sol, pft, pft))
            return false;
        // closed is not null here: the Execute overloads pass either it or a tree.
        closed->reserve(sol.size());
        TPath64 path;
        for (const auto& p : sol)
            if (ConvertResult(p, false, path))
                closed->push_back(path);
        return true;
    } catch (const CL::clipperException& e) {
        throw EClipper2LibException(QString::fromUtf8(e.what()));
    }
}

// ---- functions ----

double Area(const TPath64& path)
{
    const size_t n = path.size();
    if (n < 3)
        return 0.0;
    double a = 0.0;
    const TPoint64* prev = &path[n - 1];
    for (const auto& cur : path) {
        // For the square (0,0), (10,0), (10,10), (0,10) only the edge from (10,10) to (0,10)
        // counts: (10 + 10) * (10 - 0) = 200, halved to 100. Converting to double first avoids
        // integer overflow in the products.
        a += (double(prev->Y) + double(cur.Y)) * (double(prev->X) - double(cur.X));
        prev = &cur;
    }
    return a * 0.5;
}

double Area(const TPaths64& paths)
{
    double a = 0.0;
    for (const auto& p : paths)
        a += Area(p);
    return a;
}

// A path without area counts as positive.
bool IsPositive(const TPath64& path) { return Area(path) >= 0.0; }

TPointInPolygonResult PointInPolygon(const TPoint64& pt, const TPath64& polygon)
{
    if (polygon.size() < 3)
        return pipOutside;
    // The library answers 0 for outside, 1 for inside and -1 for on the border, which the default
    // case takes.
    switch (CL::PointInPolygon(CL::IntPoint(pt.X, pt.Y, pt.Z), ToCL(polygon))) {
    case 0: return pipOutside;
    case 1: return pipInside;
    default: return pipOn;
    }
}

TRect64 GetBounds(const TPath64& path) { return GetBounds(TPaths64{path}); }

TRect64 GetBounds(const TPaths64& paths)
{
    constexpr int64_t hi = std::numeric_limits<int64_t>::max();
    constexpr int64_t lo = std::numeric_limits<int64_t>::min();
    // Starts inverted, so the first point sets all four sides. With no points the inverted box
    // must not get out, hence the any flag.
    TRect64 r(hi, hi, lo, lo);
    bool any = false;
    for (const auto& path : paths)
        for (const auto& p : path) {
            any = true;
            r.Left = std::min(r.Left, p.X);
            r.Top = std::min(r.Top, p.Y);
            r.Right = std::max(r.Right, p.X);
            r.Bottom = std::max(r.Bottom, p.Y);
        }
    return any ? r : TRect64();
}

void AppendPaths(TPaths64& paths, const TPaths64& extra) { paths.insert(paths.end(), extra.begin(), extra.end()); }

namespace {

void CollectTree(const TPolyPath64& node, TPaths64& out)
{
    for (int i = 0; i < node.Count(); ++i) {
        const TPolyPath64* child = node.Child(i);
        out.push_back(child->Polygon());
        CollectTree(*child, out);
    }
}

// One Sutherland-Hodgman pass against the half plane of one rectangle edge.
template <typename Inside, typename Cross>
TPath64 ClipEdge(const TPath64& in, Inside inside, Cross cross)
{
    TPath64 out;
    if (in.empty())
        return out;
    out.reserve(in.size() + 4);
    // Starting from the last point makes the closing edge the first one tested. A crossing is
    // added before the point it leads to, on entering as well as on leaving.
    TPoint64 prev = in.back();
    bool prevIn = inside(prev);
    for (const auto& cur : in) {
        const bool curIn = inside(cur);
        if (curIn != prevIn)
            out.push_back(cross(prev, cur));
        if (curIn)
            out.push_back(cur);
        prev = cur;
        prevIn = curIn;
    }
    return out;
}

// ClipEdge calls this only for edges whose ends lie on different sides of b, so b1 - b0 is not 0.
// Lerp(0, 10, 0, 4, 1) gives t = 0.25 and 2.5, rounded to 3.
int64_t Lerp(int64_t a0, int64_t a1, int64_t b0, int64_t b1, int64_t b)
{
    // The coordinate a at which the edge from (a0, b0) to (a1, b1) reaches b.
    const double t = (double(b) - double(b0)) / (double(b1) - double(b0));
    return int64_t(std::llround(double(a0) + (double(a1) - double(a0)) * t));
}

} // namespace

TPaths64 PolyTreeToPaths64(const TPolyTree64& tree)
{
    TPaths64 out;
    CollectTree(tree, out);
    return out;
}

TPath64 RectClip(const TRect64& rect, const TPath64& path)
{
    if (rect.IsEmpty() || path.size() < 3)
        return {};
    // The four passes feed each other, left, right, top, then bottom, and each keeps points lying
    // on its edge.
    TPath64 p = ClipEdge(
        path, [&](const TPoint64& q) { return q.X >= rect.Left; },
        [&](const TPoint64& a, const TPoint64& b) { return TPoint64(rect.Left, Lerp(a.Y, b.Y, a.X, b.X, rect.Left)); });
    p = ClipEdge(
        p, [&](const TPoint64& q) { return q.X <= rect.Right; },
        [&](const TPoint64& a, const TPoint64& b) {
            return TPoint64(rect.Right, Lerp(a.Y, b.Y, a.X, b.X, rect.Right));
        });
    p = ClipEdge(
        p, [&](const TPoint64& q) { return q.Y >= rect.Top; },
        [&](const TPoint64& a, const TPoint64& b) { return TPoint64(Lerp(a.X, b.X, a.Y, b.Y, rect.Top), rect.Top); });
    p = ClipEdge(
        p, [&](const TPoint64& q) { return q.Y <= rect.Bottom; },
        [&](const TPoint64& a, const TPoint64& b) {
            return TPoint64(Lerp(a.X, b.X, a.Y, b.Y, rect.Bottom), rect.Bottom);
        });
    // Corners hit by two passes and rounding can leave repeated points, also between the end and
    // the start.
    TPath64 out;
    out.reserve(p.size());
    for (const auto& q : p)
        if (out.empty() || !(out.back() == q))
            out.push_back(q);
    while (out.size() > 1 && out.back() == out.front())
        out.pop_back();
    if (out.size() < 3)
        out.clear();
    return out;
}

TPaths64 RectClip(const TRect64& rect, const TPaths64& paths)
{
    TPaths64 out;
    for (const auto& p : paths) {
        TPath64 r = RectClip(rect, p);
        if (!r.empty())
            out.push_back(std::move(r));
    }
    return out;
}
