#include "data/PageBlocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

char* MapPageBlock(std::size_t size) {
    if (size < PageBlockSize) {
        void* mapped =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<char*>(mapped);
    }
    // Aligned to the huge page's size, or the kernel could not back the block with huge pages.
    const std::size_t room = size + PageBlockSize;
    void* mapped = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + PageBlockSize - 1) & ~(PageBlockSize - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::size_t tail = start + room - (aligned + size))
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    // A hint only: where huge pages are off, the block has ordinary ones.
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<char*>(aligned);
}

void UnmapPageBlock(char* block, std::size_t size) {
    munmap(block, size);
}
