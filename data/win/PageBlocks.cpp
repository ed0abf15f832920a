#include "data/PageBlocks.h"

#include <windows.h>

#include <new>

char* MapPageBlock(std::size_t size) {
    // Large pages need a privilege the operator's account does not have: ordinary ones.
    void* block = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!block)
        throw std::bad_alloc();
    return static_cast<char*>(block);
}

void UnmapPageBlock(char* block, std::size_t) {
    VirtualFree(block, 0, MEM_RELEASE);
}
