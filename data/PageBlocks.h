#pragma once

#include <cstddef>

// Blocks of whole pages straight from the operating system, for a listing's packed rows: a freed
// block goes back to the system at once, and where the system allows it a block is backed by
// huge pages, so writing a listing into fresh memory takes one page fault per 2 MiB rather than
// one per 4 KiB.
inline constexpr std::size_t PageBlockSize = std::size_t(2) * 1024 * 1024;
// A small listing's one block: huge pages would multiply its footprint.
inline constexpr std::size_t FirstPageBlockSize = 256 * 1024;

// `size`: FirstPageBlockSize or a multiple of PageBlockSize. std::bad_alloc when the system has
// no room.
char* MapPageBlock(std::size_t size);
void UnmapPageBlock(char* block, std::size_t size);
