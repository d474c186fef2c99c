#pragma once
// Handing the C library's free heap back to the system.

// Returns the free pages of the C library's heap to the system (glibc's malloc_trim); nothing
// elsewhere. Blocks freed by a large design stay in the heap otherwise, and the process keeps them.
void GiveFreeHeapBack();
