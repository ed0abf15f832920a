#include "platform/FreeMemory.h"

#include <malloc.h>

void ReturnFreeMemory() {
    // The C runtime's counterpart of malloc_trim: its heap's free blocks go back to Windows.
    _heapmin();
}

void KeepLargeBlocksApart() {
    // Nothing to set: the Windows heap gives every block over about 512 KiB a region of its own
    // (VirtualAlloc), released when the block is freed.
}
