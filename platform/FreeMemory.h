#pragma once

// Hands the heap's free pages back to the operating system (glibc's malloc_trim, the C runtime's
// _heapmin on Windows), so memory a large listing used leaves the process's footprint once the
// listing is released.
void ReturnFreeMemory();
