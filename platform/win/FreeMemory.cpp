#include "platform/FreeMemory.h"

#include <malloc.h>

void ReturnFreeMemory() {
    // The C runtime's counterpart of malloc_trim: its heap's free blocks go back to Windows.
    _heapmin();
}
