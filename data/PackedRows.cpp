/*
 * Packs rows into mapped blocks and reads cells back by walking the length tags. Append writes a
 * whole row into one block and records its start in rows_; Cell goes straight to that start and
 * steps over the cells before the wanted one. Value and Holds both rest on Cell. Blocks never
 * move, so the pointers in rows_ stay valid while the index itself is reallocated.
 */
#include "data/PackedRows.h"

#include "data/PageBlocks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Seven bits go into each byte: 127 takes one byte, 128 takes two.
std::size_t VarintSize(std::uint64_t value) {
    std::size_t size = 1;
    for (; value >= 0x80; value >>= 7)
        ++size;
    return size;
}

} // namespace

void PackedRows::Append(char** cells, const unsigned long* lengths, int columns) {
    columns_ = columns;
    // The exact size comes first, tags included, because a row must not straddle two blocks.
    std::size_t need = 0;
    for (int i = 0; i < columns; ++i)
        need += cells[i] ? VarintSize(lengths[i] + 1ull) + lengths[i] : 1;
    if (need > free_) {
        // A 3 MiB row gets a 4 MiB block; what was left in the previous block stays unused.
        const std::size_t size = blocks_.empty() && need <= FirstPageBlockSize
                                     ? FirstPageBlockSize
                                     : (need + PageBlockSize - 1) / PageBlockSize * PageBlockSize;
        if (blocks_.size() == blocks_.capacity()) // the new block is never left unowned
            blocks_.reserve(2 * blocks_.size() + 8);
        blocks_.push_back({MapPageBlock(size), size});
        end_ = blocks_.back().bytes;
        free_ = size;
    }
    // Both allocations come before the row is counted, so a throw leaves the earlier rows intact.
    if (count_ == capacity_)
        Reindex(std::max<std::size_t>(2 * capacity_, 1024));
    rows_[count_++] = end_;
    for (int i = 0; i < columns; ++i) {
        // A 300-byte cell has tag 301, written as 0xAD 0x02, low bits first.
        std::uint64_t tag = cells[i] ? lengths[i] + 1ull : 0;
        for (; tag >= 0x80; tag >>= 7)
            *end_++ = static_cast<char>(tag | 0x80);
        *end_++ = static_cast<char>(tag);
        if (cells[i]) {
            std::memcpy(end_, cells[i], lengths[i]);
            end_ += lengths[i];
        }
    }
    free_ -= need;
}

void PackedRows::Reindex(std::size_t capacity) {
    // Kept apart from rows_ until checked: a failed realloc leaves the old index valid and still
    // owned.
    void* grown = std::realloc(rows_, capacity * sizeof *rows_);
    if (!grown)
        throw std::bad_alloc();
    rows_ = static_cast<const char**>(grown);
    capacity_ = capacity;
}

PackedRows::~PackedRows() {
    std::free(rows_);
    for (const Block& block : blocks_)
        UnmapPageBlock(block.bytes, block.size);
}

void PackedRows::Seal() {
    // An empty index is skipped, since realloc to size zero may return null.
    if (count_ && count_ < capacity_)
        Reindex(count_);
}

int PackedRows::Count() const {
    return static_cast<int>(count_);
}

bool PackedRows::Cell(int row, int column, const char*& data, unsigned long& length) const {
    if (row < 0 || row >= Count() || column < 0 || column >= columns_)
        return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(rows_[row]);
    for (int i = 0;; ++i) {
        std::uint64_t tag = 0;
        for (int shift = 0;; shift += 7) {
            tag |= std::uint64_t(*p & 0x7F) << shift;
            if (!(*p++ & 0x80))
                break;
        }
        // NULL and an empty cell both have no bytes; only the tag, 0 or 1, tells them apart.
        const std::size_t size = tag ? tag - 1 : 0;
        if (i == column) {
            data = reinterpret_cast<const char*>(p);
            length = static_cast<unsigned long>(size);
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

// A cell outside the table matches nullopt, just as NULL does.
bool PackedRows::Holds(int row, int column, const std::optional<QByteArray>& value) const {
    const char* data;
    unsigned long length;
    if (!Cell(row, column, data, length))
        return !value;
    return value && static_cast<qsizetype>(length) == value->size() &&
           std::memcmp(data, value->constData(), length) == 0;
}
