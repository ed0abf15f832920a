#pragma once

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <vector>

// Rows of cells as a result set delivers them, in one packed store: per cell a LEB128 length
// (0 for NULL, else length + 1) and the bytes, rows back to back in large blocks, plus one pointer
// per row for O(1) access. Cells are decoded only when read. This keeps a listing near the size
// of its raw text, where mysql_store_result needs more than twice that (row structures, pointer
// arrays, terminators). The blocks are page blocks of the system's: a released listing leaves
// nothing behind in the heap.
class PackedRows {
public:
    // Copies one row of `columns` cells (a NULL cell is a null pointer); every row has as many.
    void Append(char** cells, const unsigned long* lengths, int columns);
    // No more rows come: the row index gives back the room it kept for more.
    void Seal();

    int Count() const;
    // The bytes of one cell; false for NULL (and for a cell that does not exist).
    bool Cell(int row, int column, const char*& data, unsigned long& length) const;
    std::optional<QByteArray> Value(int row, int column) const; // nullopt for NULL
    // Whether the cell holds `value` (nullopt: NULL). Compared in place: a walk over every row
    // would otherwise cost a heap block per cell.
    bool Holds(int row, int column, const std::optional<QByteArray>& value) const;

    PackedRows() = default;
    PackedRows(const PackedRows&) = delete;
    PackedRows& operator=(const PackedRows&) = delete;
    ~PackedRows();

private:
    struct Block {
        char* bytes;
        std::size_t size;
    };
    void Reindex(std::size_t capacity); // the row index's room, in rows

    std::vector<Block> blocks_; // from MapPageBlock
    std::size_t free_ = 0;      // room left in the last block
    char* end_ = nullptr;
    // Grown by realloc: past glibc's mapping bound a grown or shrunk index moves by remapping its
    // pages, never by copying them (a std::vector would copy it at each doubling and at Seal).
    const char** rows_ = nullptr;
    std::size_t count_ = 0, capacity_ = 0;
    int columns_ = 0;
};
