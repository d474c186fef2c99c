#pragma once
// Small list and number utilities of the graphics layer.
#include <cstdint>
#include <vector>

// Frees every item from the last to the first, then clears the list; a null list is ignored.
template <typename T>
void FreeListObjects(std::vector<T*>* list)
{
    if (!list)
        return;
    for (auto it = list->rbegin(); it != list->rend(); ++it)
        delete *it;
    list->clear();
}
template <typename T>
void ClearObjList(std::vector<T*>* list)
{
    FreeListObjects(list);
}

// |a - b| <= max(min(|a|, |b|) * 0.0001, 0.0001).
bool IsSameSingle(float a, float b);
// |x| <= 0.0001.
bool IsZeroSingle(float x);
// a / b in 64 bits rounded to 32; 2147483648.0 when the division fails.
float SafeDivide(float a, float b);
inline int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int32_t MinInt2(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t MaxInt2(int32_t a, int32_t b) { return a > b ? a : b; }
// Trunc(x) + 1 when Frac(x) > 0, else Trunc(x).
int32_t CeilPos(double x);
