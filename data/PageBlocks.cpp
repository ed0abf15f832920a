#include "data/PageBlocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

char* ReservePages(std::size_t size) {
    // Reserved without access, the range counts against no commit limit until it is used.
    const std::size_t room = size + PageBlockSize;
    void* mapped =
        mmap(nullptr, room, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    // Aligned to the huge page's size, or the kernel could not back the range with huge pages.
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + PageBlockSize - 1) & ~(PageBlockSize - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::size_t tail = start + room - (aligned + size))
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    return reinterpret_cast<char*>(aligned);
}

void CommitPages(char* range, std::size_t from, std::size_t to) {
    if (to <= from)
        return;
    if (mprotect(range + from, to - from, PROT_READ | PROT_WRITE) != 0)
        throw std::bad_alloc();
    // A hint only: where huge pages are off, the range has ordinary ones.
    if (to > PageBlockSize) {
        const std::size_t huge = from > PageBlockSize ? from : PageBlockSize;
        madvise(range + huge, to - huge, MADV_HUGEPAGE);
    }
}

void DecommitPages(char* range, std::size_t from, std::size_t to) {
    if (to <= from)
        return;
    madvise(range + from, to - from, MADV_DONTNEED);
    mprotect(range + from, to - from, PROT_NONE);
}

void ReleasePages(char* range, std::size_t size) {
    munmap(range, size);
}
