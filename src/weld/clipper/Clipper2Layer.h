#pragma once
// The Clipper2 calls the weld code uses, built on Clipper 6.4.2 (compiled with a Z coordinate and
// open paths). Results are the polygons Clipper2 gives; their start vertex and order may differ.
//
// Defaults follow Clipper2: collinear vertices are kept, solutions are not reversed, outer
// polygons have a positive area and holes a negative one.
#include "platform/Exceptions.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// An integer point; Z names the point's source and travels through the clipping. Equality compares
// X and Y only, as in Clipper2.
struct TPoint64 {
    int64_t X = 0;
    int64_t Y = 0;
    int64_t Z = 0;
    constexpr TPoint64() = default;
    constexpr TPoint64(int64_t x, int64_t y, int64_t z = 0) : X(x), Y(y), Z(z) {}
    friend constexpr bool operator==(const TPoint64& a, const TPoint64& b) { return a.X == b.X && a.Y == b.Y; }
};

using TPath64 = std::vector<TPoint64>;
using TPaths64 = std::vector<TPath64>;

struct TRect64 {
    int64_t Left = 0;
    int64_t Top = 0;
    int64_t Right = 0;
    int64_t Bottom = 0;
    constexpr TRect64() = default;
    constexpr TRect64(int64_t l, int64_t t, int64_t r, int64_t b) : Left(l), Top(t), Right(r), Bottom(b) {}
    constexpr int64_t Width() const { return Right - Left; }
    constexpr int64_t Height() const { return Bottom - Top; }
    constexpr bool IsEmpty() const { return Bottom <= Top || Right <= Left; }
    friend constexpr bool operator==(const TRect64& a, const TRect64& b)
    {
        return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
    }
};

enum TClipType {
    ctNone,         // no operation: empty solution
    ctIntersection, // regions covered by subjects and clips
    ctUnion,        // regions covered by subjects or clips
    ctDifference,   // subject regions not covered by clips
    ctXor           // regions covered by subjects or clips but not both
};

enum TFillRule {
    frEvenOdd,  // odd winding counts are filled
    frNonZero,  // non-zero winding counts are filled
    frPositive, // positive winding counts are filled
    frNegative  // negative winding counts are filled
};

enum TPointInPolygonResult { pipInside, pipOutside, pipOn };

// Called for a vertex the clipper makes where two edges cross: the two edges' end points (bot1-top1
// and bot2-top2, a subject edge first when a subject and a clip edge cross) and the new point, whose
// Z the callback may set. It may be called more than once
// for one crossing, so it must give the same Z each time.
using TZCallback64 = std::function<void(const TPoint64& bot1, const TPoint64& top1, const TPoint64& bot2,
                                        const TPoint64& top2, TPoint64& pt)>;

// Clipper's failures (a coordinate beyond its range).
class EClipper2LibException : public Exception {
public:
    using Exception::Exception;
};

// One polygon of a solution tree with the polygons nested directly inside it. The tree itself is
// level 0 with no polygon; outer polygons are at odd levels, holes at even levels above 0.
class TPolyPath64 {
public:
    explicit TPolyPath64(TPolyPath64* parent = nullptr) : FParent(parent) {}
    virtual ~TPolyPath64() = default;
    TPolyPath64(const TPolyPath64&) = delete;
    TPolyPath64& operator=(const TPolyPath64&) = delete;

    TPolyPath64* Parent() const { return FParent; }
    int Level() const;
    bool IsHole() const;
    int Count() const { return int(FChildren.size()); }
    // The child at index, nullptr out of range.
    TPolyPath64* Child(int index) const;
    const TPath64& Polygon() const { return FPolygon; }

    TPolyPath64* AddChild(const TPath64& path);
    void Clear() { FChildren.clear(); }

private:
    TPolyPath64* FParent;
    TPath64 FPolygon;
    std::vector<std::unique_ptr<TPolyPath64>> FChildren;
};

class TPolyTree64 : public TPolyPath64 {
public:
    TPolyTree64() : TPolyPath64(nullptr) {}
};

class TClipper64 {
public:
    TClipper64() = default;

    // Forgets every subject, open subject and clip.
    void Clear();
    void AddSubject(const TPath64& path);
    void AddSubject(const TPaths64& paths);
    void AddOpenSubject(const TPath64& path);
    void AddOpenSubject(const TPaths64& paths);
    void AddClip(const TPath64& path);
    void AddClip(const TPaths64& paths);

    // Closed solution only (open subjects' results are dropped).
    bool Execute(TClipType clipType, TFillRule fillRule, TPaths64& closedSolutions);
    bool Execute(TClipType clipType, TFillRule fillRule, TPaths64& closedSolutions, TPaths64& openSolutions);
    bool Execute(TClipType clipType, TFillRule fillRule, TPolyTree64& solutionTree, TPaths64& openSolutions);

    const TZCallback64& ZCallback() const { return FZCallback; }
    void SetZCallback(TZCallback64 callback) { FZCallback = std::move(callback); }
    bool PreserveCollinear() const { return FPreserveCollinear; }
    void SetPreserveCollinear(bool value) { FPreserveCollinear = value; }
    bool ReverseSolution() const { return FReverseSolution; }
    void SetReverseSolution(bool value) { FReverseSolution = value; }

private:
    bool Run(TClipType clipType, TFillRule fillRule, TPaths64* closed, TPolyTree64* tree, TPaths64* open);

    TPaths64 FSubjects;
    TPaths64 FOpenSubjects;
    TPaths64 FClips;
    TZCallback64 FZCallback;
    bool FPreserveCollinear = true;
    bool FReverseSolution = false;
};

// Signed area (shoelace); positive for the orientation Clipper gives outer polygons.
double Area(const TPath64& path);
double Area(const TPaths64& paths);
bool IsPositive(const TPath64& path);
TPointInPolygonResult PointInPolygon(const TPoint64& pt, const TPath64& polygon);
// Bounds of all vertices; (0, 0, 0, 0) when there are none.
TRect64 GetBounds(const TPath64& path);
TRect64 GetBounds(const TPaths64& paths);
void AppendPaths(TPaths64& paths, const TPaths64& extra);
// Every polygon of the tree, parents before children.
TPaths64 PolyTreeToPaths64(const TPolyTree64& tree);
// Clips closed paths to the rectangle (Sutherland-Hodgman: exact for convex paths). New vertices
// get Z 0; results of fewer than three vertices are dropped.
TPath64 RectClip(const TRect64& rect, const TPath64& path);
TPaths64 RectClip(const TRect64& rect, const TPaths64& paths);
