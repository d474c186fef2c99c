// TFragContour and TFragGraph of RasterGrayTracer: closed fragments nested into outer contours,
// holes, islands in holes and so on, decided on the integer grid by a crossing count.
#include "tracing/RasterGrayTracer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

// Sorts contours of equal colour number into a containment tree. A contour sums area, bounds and
// crossings over its fragments, and IsChild uses these to test one contour against another.
// BuildChildLists first hands each enclosed contour to a single container, then GroupSubChildLists
// pushes it down to its nearest one and sets the parents. Both passes use FFlag as scratch, and
// DropNestedFromList relies on the parents they leave.
int64_t TFragContour::ComputeArea() const
{
    int64_t a = 0;
    for (TFragment* f : FFragList)
        a += f->GetSignedArea();
    return a;
}

void TFragContour::ComputeBoundRect()
{
    // The box starts inverted so that the first fragment replaces every side; without fragments it
    // stays inverted and no point passes the test in GetWindingCountAt.
    FBoundRect = TRect{INT_MAX, INT_MAX, -INT_MAX, -INT_MAX};
    for (TFragment* f : FFragList) {
        const TRect b = f->GetBounds();
        FBoundRect.Left = std::min(FBoundRect.Left, b.Left);
        FBoundRect.Top = std::min(FBoundRect.Top, b.Top);
        FBoundRect.Right = std::max(FBoundRect.Right, b.Right);
        FBoundRect.Bottom = std::max(FBoundRect.Bottom, b.Bottom);
    }
    FBoundsValid = true;
}

TPoint TFragContour::GetStartPt() const { return FFragList.empty() ? TPoint{-1, -1} : FFragList.front()->GetLeftPt(); }

int32_t TFragContour::GetWindingCountAt(const TPoint& P)
{
    const TRect b = GetBoundRect();
    if (P.X < b.Left || P.X > b.Right || P.Y < b.Top || P.Y > b.Bottom)
        return 0;
    int32_t w = 0;
    for (TFragment* f : FFragList)
        w += f->GetCrossingCount(P);
    return w;
}

// Answers whether this contour encloses A, not the reverse. The cheap colour, box and area tests
// come before the walk over the fragments.
bool TFragContour::IsChild(TFragContour* A)
{
    if (!A || A->FColorNo != FColorNo)
        return false;
    const TRect ab = A->GetBoundRect();
    if (GetBoundRect().Bottom < ab.Top)
        return false;
    // A's points lie within its bounds, so where the columns do not meet the count below is 0.
    if (ab.Right < GetBoundRect().Left || ab.Left > GetBoundRect().Right)
        return false;
    if (std::abs(GetArea()) < std::abs(A->GetArea()))
        return false;
    // A's start point may be a grid point that A shares with this outline (shapes touching at a
    // pixel corner), where the count says nothing. The middle of A's first vertical step never lies
    // on another contour (no two contours share a pixel edge) nor level with a corner, so it is
    // counted on the doubled grid instead.
    int32_t w = 0;
    const TFragment* af = A->GetFragCount() > 0 ? A->GetFrag(0) : nullptr;
    int32_t step = 1;
    while (af && step < af->Count() && af->GetPts(step - 1).Y == af->GetPts(step).Y)
        ++step;
    if (af && step < af->Count()) {
        const TPoint a = af->GetPts(step - 1), b = af->GetPts(step);
        // A step from (3, 5) to (3, 6) gives P2 = (6, 11), that is (3, 5.5). Its odd Y never
        // equals a doubled corner, so the strict comparisons below miss no crossing.
        const TPoint P2{2 * a.X, 2 * a.Y + (b.Y > a.Y ? 1 : -1)};
        const TRect cb = GetBoundRect();
        if (P2.X >= 2 * cb.Left && P2.X <= 2 * cb.Right && P2.Y >= 2 * cb.Top && P2.Y <= 2 * cb.Bottom)
            for (TFragment* f : FFragList)
                for (int32_t i = 1; i < f->Count(); ++i) {
                    const TPoint p = f->GetPts(i - 1), q = f->GetPts(i);
                    if (p.Y != q.Y && 2 * p.X < P2.X && P2.Y > 2 * std::min(p.Y, q.Y) && P2.Y < 2 * std::max(p.Y, q.Y))
                        w += q.Y < p.Y ? 2 : -2;
                }
    } else {
        w = GetWindingCountAt(A->GetStartPt());
    }
    // Negative area means the opposite direction, which flips the sign of each crossing; without
    // this the rounding below would treat holes differently.
    if (GetArea() < 0)
        w = -w;
    // Odd means inside: w = 2 gives 3 / 2 = 1, while 0 gives 0 and 4 gives 5 / 2 = 2. An unflipped
    // -2 would truncate to 0 and read as outside.
    return ((w + 1) / 2) % 2 != 0;
}

void TFragContour::AddChild(TFragContour* aContour) { FChildList.push_back(aContour); }

void TFragContour::GroupSubChildLists()
{
    if (FChildList.size() <= 1) {
        if (!FChildList.empty())
            FChildList.front()->FParent = this;
        return;
    }
    // A container's left edge is never right of its content's, so it sorts first; on a tie the
    // larger area does.
    std::sort(FChildList.begin(), FChildList.end(), [](TFragContour* a, TFragContour* b) {
        if (a->FColorNo != b->FColorNo)
            return a->FColorNo < b->FColorNo;
        if (a->GetBoundRect().Left != b->GetBoundRect().Left)
            return a->GetBoundRect().Left < b->GetBoundRect().Left;
        return std::abs(a->GetArea()) > std::abs(b->GetArea());
    });
    for (TFragContour* c : FChildList) {
        c->FFlag = 0;
        c->FParent = nullptr;
    }
    const size_t n = FChildList.size();
    for (size_t i = 0; i < n; ++i) {
        TFragContour* C = FChildList[i];
        for (size_t j = i + 1; j < n; ++j) {
            TFragContour* A = FChildList[j];
            // Later contours of this colour start even further right, so none can lie in C.
            if (A->GetBoundRect().Left > C->GetBoundRect().Right)
                break;
            if (A->FFlag == 0 && C->IsChild(A)) {
                A->FFlag = 1;
                C->AddChild(A);
            }
        }
    }
    // The flagged contours now sit in a sibling's list, and the recursion below gives them their
    // parent.
    std::erase_if(FChildList, [](TFragContour* c) { return c->FFlag == 1; });
    for (TFragContour* c : FChildList) {
        c->FParent = this;
        c->GroupSubChildLists();
    }
}

TFragContour* TFragGraph::AddContour(std::unique_ptr<TFragContour> C)
{
    TFragContour* p = C.get();
    // FOwned keeps the contour alive; FContours holds plain pointers that can be sorted and
    // dropped freely.
    FOwned.push_back(std::move(C));
    FContours.push_back(p);
    return p;
}

void TFragGraph::BuildChildLists()
{
    std::sort(FContours.begin(), FContours.end(), [](TFragContour* a, TFragContour* b) {
        if (a->FColorNo != b->FColorNo)
            return a->FColorNo < b->FColorNo;
        if (a->GetBoundRect().Top != b->GetBoundRect().Top)
            return a->GetBoundRect().Top < b->GetBoundRect().Top;
        return std::abs(a->GetArea()) > std::abs(b->GetArea());
    });
    for (TFragContour* c : FContours) {
        c->ClearChildlist();
        c->FFlag = 0;
        c->FParent = nullptr;
    }
    const size_t n = FContours.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        TFragContour* C = FContours[i];
        for (size_t j = i + 1; j < n; ++j) {
            TFragContour* A = FContours[j];
            if (A->FColorNo != C->FColorNo || A->GetBoundRect().Top > C->GetBoundRect().Bottom)
                break;
            // The flag keeps A in one list only, that of the first container in sort order, which
            // may be several levels above it.
            if (A->FFlag == 0 && C->IsChild(A)) {
                A->FFlag = 1;
                C->AddChild(A);
            }
        }
    }
    for (TFragContour* c : FContours)
        c->GroupSubChildLists();
}

void TFragGraph::DropNestedFromList()
{
    // Nested contours stay owned by FOwned and reachable through their parents, but a later
    // BuildChildLists would no longer see them.
    std::erase_if(FContours, [](TFragContour* c) { return c->FParent != nullptr; });
}
