#pragma once

#include <cstddef>

// Address ranges of whole pages straight from the operating system, for a listing's packed rows.
// A range is reserved at its greatest size and never moves, so rows already written can be read
// (from another thread too) while more are added; its pages are committed as it fills and go
// back to the system when it is given back. Where the system allows it the part past the first
// 2 MiB is backed by huge pages, so writing a listing into fresh memory takes one page fault per
// 2 MiB rather than one per 4 KiB.
inline constexpr std::size_t PageBlockSize = std::size_t(2) * 1024 * 1024;
// A small listing's first commitment: huge pages would multiply its footprint.
inline constexpr std::size_t FirstPageBlockSize = 256 * 1024;

// Reserves `size` bytes (a multiple of PageBlockSize) of addresses without memory behind them,
// aligned to PageBlockSize. std::bad_alloc when the system has no room.
char* ReservePages(std::size_t size);
// Makes [range + from, range + to) usable (zeroed); both multiples of FirstPageBlockSize.
// std::bad_alloc when the system has no memory for it.
void CommitPages(char* range, std::size_t from, std::size_t to);
// Gives the memory of [range + from, range + to) back; the addresses stay reserved.
void DecommitPages(char* range, std::size_t from, std::size_t to);
void ReleasePages(char* range, std::size_t size);
