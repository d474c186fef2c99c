#pragma once
// Bounding boxes over runs of a contour's segments, so that a winding count visits only the runs
// whose box holds the point. A run whose box lies strictly on one side of the point's horizontal or
// vertical line keeps its points in two neighbouring quadrants: its quarter turns telescope to
// those of one step from its first to its last point, the exact integer the segment-by-segment
// sum gives. Segments need FStartPt, FCurvePt, FEndPt, FIsLine and FBounds.
#include "foundation/geometry/Geometry2D.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

template <class Seg>
class TWindingTree {
public:
    // Contours shorter than this are counted segment by segment.
    static constexpr size_t MinSegs = 32;

    bool Built() const { return FBuilt; }
    void Clear()
    {
        FNodes.clear();
        FBuilt = false;
    }
    void Build(const std::vector<Seg*>& L)
    {
        FNodes.clear();
        if (!L.empty())
            BuildNode(L, 0, int32_t(L.size()));
        FBuilt = true;
    }

    // Sum of Step(U, V, Pt) over the contour's path, as the plain loop: from the last segment's
    // end, through each curve's control point where InSeg(seg) holds, to each segment's end.
    template <class Step, class InSeg>
    int32_t Count(const std::vector<Seg*>& L, const TPointF& Pt, Step step, InSeg inSeg) const
    {
        return FNodes.empty() ? 0 : CountNode(0, L, Pt, step, inSeg);
    }

private:
    struct Node {
        int32_t Lo = 0, Hi = 0;        // segments [Lo, Hi)
        int32_t Left = -1, Right = -1; // children, or -1 for a leaf
        TBounds2D Box{};
        bool Prunable = true; // false when a coordinate is NaN
    };
    static constexpr int32_t LeafSize = 8;

    static const TPointF& StartOf(const std::vector<Seg*>& L, int32_t lo)
    {
        return (lo == 0 ? L.back() : L[size_t(lo - 1)])->FEndPt;
    }

    int32_t BuildNode(const std::vector<Seg*>& L, int32_t lo, int32_t hi)
    {
        const int32_t k = int32_t(FNodes.size());
        FNodes.emplace_back();
        Node n;
        n.Lo = lo;
        n.Hi = hi;
        if (hi - lo > LeafSize) {
            const int32_t mid = lo + (hi - lo) / 2;
            n.Left = BuildNode(L, lo, mid);
            n.Right = BuildNode(L, mid, hi);
            const Node &a = FNodes[size_t(n.Left)], &b = FNodes[size_t(n.Right)];
            n.Box = {{std::min(a.Box.Min.X, b.Box.Min.X), std::min(a.Box.Min.Y, b.Box.Min.Y)},
                     {std::max(a.Box.Max.X, b.Box.Max.X), std::max(a.Box.Max.Y, b.Box.Max.Y)}};
            n.Prunable = a.Prunable && b.Prunable;
        } else {
            const TPointF& u = StartOf(L, lo);
            n.Box = {u, u};
            auto add = [&n](const TPointF& p) {
                if (std::isnan(p.X) || std::isnan(p.Y))
                    n.Prunable = false;
                n.Box.Min.X = std::min(n.Box.Min.X, p.X);
                n.Box.Min.Y = std::min(n.Box.Min.Y, p.Y);
                n.Box.Max.X = std::max(n.Box.Max.X, p.X);
                n.Box.Max.Y = std::max(n.Box.Max.Y, p.Y);
            };
            add(u);
            for (int32_t i = lo; i < hi; ++i) {
                const Seg* s = L[size_t(i)];
                add(s->FEndPt);
                if (!s->FIsLine) {
                    add(s->FStartPt);
                    add(s->FCurvePt);
                    add(s->FBounds.Min);
                    add(s->FBounds.Max);
                }
            }
        }
        FNodes[size_t(k)] = n;
        return k;
    }

    template <class Step, class InSeg>
    int32_t CountNode(int32_t k, const std::vector<Seg*>& L, const TPointF& Pt, Step& step, InSeg& inSeg) const
    {
        const Node& n = FNodes[size_t(k)];
        if (n.Prunable && (n.Box.Min.X > Pt.X || n.Box.Max.X < Pt.X || n.Box.Min.Y > Pt.Y || n.Box.Max.Y < Pt.Y))
            return step(StartOf(L, n.Lo), L[size_t(n.Hi - 1)]->FEndPt, Pt);
        if (n.Left >= 0)
            return CountNode(n.Left, L, Pt, step, inSeg) + CountNode(n.Right, L, Pt, step, inSeg);
        int32_t r = 0;
        TPointF u = StartOf(L, n.Lo);
        for (int32_t i = n.Lo; i < n.Hi; ++i) {
            Seg* s = L[size_t(i)];
            if (!s->FIsLine && inSeg(s)) {
                r += step(u, s->FCurvePt, Pt);
                u = s->FCurvePt;
            }
            r += step(u, s->FEndPt, Pt);
            u = s->FEndPt;
        }
        return r;
    }

    std::vector<Node> FNodes;
    bool FBuilt = false;
};

// Switches the winding boxes of every contour in a list on for a scope (a winding stage) and off,
// dropping them, at its end.
template <class ContourList>
class TWindingIndexOn {
public:
    explicit TWindingIndexOn(ContourList& L) : FL(L)
    {
        for (auto& c : FL)
            c->SetWindingIndex(true);
    }
    ~TWindingIndexOn()
    {
        for (auto& c : FL)
            c->SetWindingIndex(false);
    }
    TWindingIndexOn(const TWindingIndexOn&) = delete;
    TWindingIndexOn& operator=(const TWindingIndexOn&) = delete;

private:
    ContourList& FL;
};
