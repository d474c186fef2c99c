/*
 * Measures and places inclusive runs of characters on one line. Range methods clip their ends to
 * the line first, which is why their loops use the looked-up characters without a null test.
 * Height and width placement write separate cell fields, so either may run first, but both
 * overwrite positions, so shifting has to come last.
 */
#include "text/ProxyCharClass.h"
#include <algorithm>

TProxyChar* TProxyLine::GetProxy(int32_t Index) const
{
    return (Index >= 0 && Index < Count()) ? FProxyList->ItemAs<TProxyChar>(Index) : nullptr;
}

// Changes both ends in place. On an empty line Pos2 becomes -1 while Pos1 is at least 0, so the
// result is false.
bool TProxyLine::Clip(int32_t& Pos1, int32_t& Pos2) const
{
    Pos1 = std::max(Pos1, 0);
    Pos2 = std::min(Pos2, Count() - 1);
    return Pos2 >= Pos1;
}

void TProxyLine::MeasureRangeHeight(int32_t Pos1, int32_t Pos2, float& MaxA, float& MaxD) const
{
    // Set before clipping, so an empty range reports zero heights.
    MaxA = 0;
    MaxD = 0;
    if (!Clip(Pos1, Pos2))
        return;
    for (int32_t i = Pos1; i <= Pos2; ++i) {
        const TProxyChar* p = GetProxy(i);
        MaxA = std::max(MaxA, p->Ascent());
        MaxD = std::max(MaxD, p->Descent());
    }
}

void TProxyLine::JustifyRangeHeight(int32_t Pos1, int32_t Pos2, float MaxA, float MaxD, float YPos)
{
    if (!Clip(Pos1, Pos2))
        return;
    for (int32_t i = Pos1; i <= Pos2; ++i) {
        TProxyChar* p = GetProxy(i);
        p->SetCellAscent(MaxA);
        p->SetCellDescent(MaxD);
        p->SetCellPosY(YPos);
    }
}

void TProxyLine::JustifyRangeWidth(int32_t Pos1, int32_t Pos2, float XPos)
{
    if (!Clip(Pos1, Pos2))
        return;
    float x = XPos;
    for (int32_t i = Pos1; i <= Pos2; ++i) {
        TProxyChar* p = GetProxy(i);
        // The last character leaves out its kern, as nothing in the range follows it. Widths 0.5
        // and 0.4 with a kern of 0.1, starting at 2, give cells at 2 and 2.6 with widths 0.6 and
        // 0.4.
        const float w = i == Pos2 ? p->BlackWidth() : p->BlackWidth() + p->MidKern();
        p->SetCellPosX(x);
        p->SetCellWidth(w);
        x += w;
    }
}

float TProxyLine::MeasureRangeWidth(int32_t Pos1, int32_t Pos2) const
{
    if (!Clip(Pos1, Pos2))
        return 0;
    float w = 0;
    for (int32_t i = Pos1; i <= Pos2; ++i) {
        const TProxyChar* p = GetProxy(i);
        // Must keep the same kern rule as JustifyRangeWidth, or measured and placed widths would
        // differ.
        w += i == Pos2 ? p->BlackWidth() : p->BlackWidth() + p->MidKern();
    }
    return w;
}

void TProxyLine::AdjustRangePos(int32_t Pos1, int32_t Pos2, float Dx, float Dy)
{
    if (!Clip(Pos1, Pos2))
        return;
    for (int32_t i = Pos1; i <= Pos2; ++i) {
        TProxyChar* p = GetProxy(i);
        p->SetCellPosX(p->CellPosX() + Dx);
        p->SetCellPosY(p->CellPosY() + Dy);
    }
}

int32_t TProxyLine::FirstBlackChar(int32_t Pos1, int32_t Pos2) const
{
    if (!Clip(Pos1, Pos2))
        return -1;
    for (int32_t i = Pos1; i <= Pos2; ++i)
        if (!GetProxy(i)->IsWS())
            return i;
    return -1;
}

int32_t TProxyLine::LastBlackChar(int32_t Pos1, int32_t Pos2) const
{
    if (!Clip(Pos1, Pos2))
        return -1;
    for (int32_t i = Pos2; i >= Pos1; --i)
        if (!GetProxy(i)->IsWS())
            return i;
    return -1;
}

int32_t TProxyLine::GetLastWhitChar(int32_t Pos) const
{
    if (Pos < 0 || Pos >= Count())
        return -1;
    // For "ab", two blanks and "c", Pos 1 starts at blank 2 and returns 3, while Pos 0 returns -1.
    int32_t i = GetProxy(Pos)->IsWS() ? Pos : -1;
    if (i < 0 && Pos + 1 < Count() && GetProxy(Pos + 1)->IsWS())
        i = Pos + 1;
    if (i < 0)
        return -1;
    while (i + 1 < Count() && GetProxy(i + 1)->IsWS())
        ++i;
    return i;
}
