// TFragContour and TFragGraph of RasterGrayTracer: closed fragments nested into outer contours,
// holes, islands in holes and so on, decided on the integer grid by a crossing count.
#include "tracing/RasterGrayTracer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

int32_t TFragContour::GetArea()
{
    if (FArea == 0)
        for (TFragment* f : FFragList)
            FArea += f->GetSignedArea();
    return FArea;
}

TRect TFragContour::GetBoundRect()
{
    if (!FBoundsValid) {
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
    return FBoundRect;
}

TPoint TFragContour::GetStartPt() const
{
    return FFragList.empty() ? TPoint{-1, -1} : FFragList.front()->GetLeftPt();
}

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

bool TFragContour::IsChild(TFragContour* A)
{
    if (!A || A->FColorNo != FColorNo)
        return false;
    if (GetBoundRect().Bottom < A->GetBoundRect().Top)
        return false;
    if (std::abs(GetArea()) < std::abs(A->GetArea()))
        return false;
    int32_t w = GetWindingCountAt(A->GetStartPt());
    if (GetArea() < 0)
        w = -w;
    return ((w + 1) / 2) % 2 != 0;
}

void TFragContour::AddChild(TFragContour* aContour)
{
    FChildList.push_back(aContour);
}

void TFragContour::GroupSubChildLists()
{
    if (FChildList.size() <= 1) {
        if (!FChildList.empty())
            FChildList.front()->FParent = this;
        return;
    }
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
            if (A->GetBoundRect().Left > C->GetBoundRect().Right)
                break;
            if (A->FFlag == 0 && C->IsChild(A)) {
                A->FFlag = 1;
                C->AddChild(A);
            }
        }
    }
    std::erase_if(FChildList, [](TFragContour* c) { return c->FFlag == 1; });
    for (TFragContour* c : FChildList) {
        c->FParent = this;
        c->GroupSubChildLists();
    }
}

TFragContour* TFragGraph::AddContour(std::unique_ptr<TFragContour> C)
{
    TFragContour* p = C.get();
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
    std::erase_if(FContours, [](TFragContour* c) { return c->FParent != nullptr; });
}
