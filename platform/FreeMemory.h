#pragma once

// Hands the heap's free pages back to the operating system (glibc's malloc_trim, the C runtime's
// _heapmin on Windows), so memory a large listing used leaves the process's footprint once the
// listing is released.
void ReturnFreeMemory();

// Called once at start: every large block (a listing's buffers and row index) gets pages of its
// own, which go back to the system the moment the block is freed, so no later listing or
// refresh finds the footprint grown by what an earlier one left in the heap.
void KeepLargeBlocksApart();
