#pragma once
// Row loops thirty-two bytes at a time where the processor has AVX2 (chosen when run; the build
// targets SSE2). Each wide loop gives the bytes its narrower road gives.
#if defined(__SSE2__) && defined(__GNUC__) && !defined(__AVX2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define CV_WIDE_ROWS 1
#define CV_WIDE_TARGET __attribute__((target("avx2")))

inline bool CvHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif
