#include "data/PageBlocks.h"

#include <windows.h>

#include <new>

// Large pages need a privilege the operator's account does not have: ordinary ones.
char* ReservePages(std::size_t size) {
    // VirtualAlloc reserves on 64 KiB bounds; the alignment to PageBlockSize only matters for
    // huge pages, which are not used here.
    void* range = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
    if (!range)
        throw std::bad_alloc();
    return static_cast<char*>(range);
}

void CommitPages(char* range, std::size_t from, std::size_t to) {
    if (to > from && !VirtualAlloc(range + from, to - from, MEM_COMMIT, PAGE_READWRITE))
        throw std::bad_alloc();
}

void DecommitPages(char* range, std::size_t from, std::size_t to) {
    if (to > from)
        VirtualFree(range + from, to - from, MEM_DECOMMIT);
}

void ReleasePages(char* range, std::size_t) {
    VirtualFree(range, 0, MEM_RELEASE);
}
