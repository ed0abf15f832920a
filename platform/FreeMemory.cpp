#include "platform/FreeMemory.h"

#include <malloc.h>

void ReturnFreeMemory() {
    malloc_trim(0);
}

void KeepLargeBlocksApart() {
    // glibc maps a block of 128 KiB or more apart, but raises that bound to the size of each such
    // block freed (up to 32 MiB): from the first freed listing on, the next listing's buffers
    // come from the heap, and the heap keeps what small blocks pin between them. A fixed bound
    // keeps them in mappings of their own.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}
