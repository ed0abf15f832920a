/*
 * Packs result rows into two growing address ranges, one for tagged cell bytes and one for row
 * offsets, and reads cells back in place. Append measures a row, commits room in both ranges,
 * writes it, and last publishes the new count, which Cell checks before touching either range.
 * Value and Hold build on Cell. Seal trims spare pages after the last row, while Clear resets the
 * counters and keeps the pages.
 */
#include "data/PackedRows.h"

#include "data/PageBlocks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// Seven bits go into each byte, as Append writes them: 127 takes one byte, 128 takes two.
std::size_t VarintSize(std::uint64_t value) {
    std::size_t size = 1;
    for (; value >= 0x80; value >>= 7)
        ++size;
    return size;
}

// The row index's room: every row of a listing the bytes' limit allows, at 4 bytes a row.
constexpr std::size_t IndexReserve = std::size_t(2) * 1024 * 1024 * 1024 * sizeof(std::uint32_t);
// Comes to exactly 4 GiB, a multiple of PageBlockSize as ReservePages requires.
constexpr std::size_t BytesReserve = PackedRows::MaxBytes + 1;

// Small stores commit in small steps, large ones in huge pages.
std::size_t CommitStep(std::size_t size) {
    // 300 KiB rounds up to 512 KiB, 3 MiB to 4 MiB.
    const std::size_t step = size < PageBlockSize ? FirstPageBlockSize : PageBlockSize;
    return (size + step - 1) / step * step;
}

} // namespace

void PackedRows::Range::Reach(std::size_t reserve, std::size_t size) {
    if (size <= committed)
        return;
    if (!base)
        base = ReservePages(reserve);
    // `committed` moves only after CommitPages returns, so a throw leaves it true to the pages.
    const std::size_t to = CommitStep(size);
    CommitPages(base, committed, to);
    committed = to;
}

void PackedRows::Range::Trim(std::size_t size) {
    const std::size_t to = size ? CommitStep(size) : 0;
    if (to >= committed)
        return;
    DecommitPages(base, to, committed);
    committed = to;
}

void PackedRows::Append(char** cells, const unsigned long* lengths, int columns) {
    if (count_ == 0)
        columns_ = columns;
    std::size_t need = 0;
    for (int i = 0; i < columns; ++i)
        need += cells[i] ? VarintSize(lengths[i] + 1ull) + lengths[i] : 1;
    // Subtracting from the limit avoids a sum that could wrap; used_ never exceeds MaxBytes.
    if (need > MaxBytes - used_ || count_ >= std::size_t(INT32_MAX))
        throw std::length_error("Слишком длинный список");
    // Both ranges grow before anything is written, so a failed commit leaves the counted rows
    // intact.
    bytes_.Reach(BytesReserve, used_ + need);
    index_.Reach(IndexReserve, (count_ + 1) * sizeof(std::uint32_t));
    char* end = bytes_.base + used_;
    reinterpret_cast<std::uint32_t*>(index_.base)[count_] = static_cast<std::uint32_t>(used_);
    for (int i = 0; i < columns; ++i) {
        // A length of 299 gives tag 300, written as 0xAC 0x02, low bits first.
        std::uint64_t tag = cells[i] ? lengths[i] + 1ull : 0;
        for (; tag >= 0x80; tag >>= 7)
            *end++ = static_cast<char>(tag | 0x80);
        *end++ = static_cast<char>(tag);
        if (cells[i]) {
            std::memcpy(end, cells[i], lengths[i]);
            end += lengths[i];
        }
    }
    used_ += need;
    // The release pairs with the acquire in Count: a reader that sees this row also sees its
    // bytes, offset and columns_.
    whole_.store(static_cast<int>(++count_), std::memory_order_release);
}

PackedRows::~PackedRows() {
    if (bytes_.base)
        ReleasePages(bytes_.base, BytesReserve);
    if (index_.base)
        ReleasePages(index_.base, IndexReserve);
}

void PackedRows::Seal() {
    bytes_.Trim(used_);
    index_.Trim(count_ * sizeof(std::uint32_t));
}

void PackedRows::Clear() {
    whole_.store(0, std::memory_order_relaxed);
    used_ = 0;
    count_ = 0;
}

int PackedRows::Count() const {
    return whole_.load(std::memory_order_acquire);
}

bool PackedRows::Cell(int row, int column, const char*& data, unsigned long& length) const {
    // The row is tested first, since columns_ may be read only once a row is published.
    if (row < 0 || row >= Count() || column < 0 || column >= columns_)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(
        bytes_.base + reinterpret_cast<const std::uint32_t*>(index_.base)[row]);
    // Cells have no offsets of their own, so those before the wanted one are stepped over by their
    // tags.
    for (int i = 0;; ++i) {
        std::uint64_t tag = 0;
        for (int shift = 0;; shift += 7) {
            tag |= std::uint64_t(*p & 0x7F) << shift;
            if (!(*p++ & 0x80))
                break;
        }
        const std::size_t size = tag ? tag - 1 : 0;
        if (i == column) {
            data = reinterpret_cast<const char*>(p);
            length = static_cast<unsigned long>(size);
            // An empty cell has tag 1 and returns true with length 0; only NULL has tag 0.
            return tag != 0;
        }
        p += size;
    }
}

std::optional<QByteArray> PackedRows::Value(int row, int column) const {
    const char* data;
    unsigned long length;
    if (!Cell(row, column, data, length))
        return std::nullopt;
    return QByteArray(data, static_cast<qsizetype>(length));
}

bool PackedRows::Holds(int row, int column, const std::optional<QByteArray>& value) const {
    const char* data;
    unsigned long length;
    if (!Cell(row, column, data, length))
        return !value;
    return value && static_cast<qsizetype>(length) == value->size() &&
           std::memcmp(data, value->constData(), length) == 0;
}
