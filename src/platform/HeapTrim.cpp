/*
 * Wraps malloc_trim so that callers need no glibc check themselves.
 */
#include "platform/HeapTrim.h"
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void GiveFreeHeapBack()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
