#pragma once

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

// Rows of cells as a result set delivers them, in one packed store. Layout: the cells' bytes as
// they came from the wire (the connection's character set, never decoded here), each after a
// LEB128 tag (0 for NULL, else length + 1), rows back to back in one address range; and a 4-byte
// offset per row into it. A row costs its bytes plus one tag byte a short cell plus 4: a
// listing stays near the size of its raw text, where mysql_store_result needs more than twice
// that. Cells are decoded only when read.
//
// Both ranges are reserved at their greatest size and never move: one thread may append while
// another reads the rows counted so far. Clear keeps the pages for the next listing (no fresh
// zeroed pages for a refresh); the pages go back to the system when the store goes.
class PackedRows {
public:
    // The bytes of all rows together are limited to this (std::length_error past it).
    static constexpr std::size_t MaxBytes = std::size_t(4) * 1024 * 1024 * 1024 - 1;

    // Copies one row of `columns` cells (a NULL cell is a null pointer); every row has as many.
    // The row counts once it is whole.
    void Append(char** cells, const unsigned long* lengths, int columns);
    // No more rows come: the room past them is given back.
    void Seal();
    // No rows; the room stays. Not while another thread appends.
    void Clear();

    int Count() const; // the rows whole so far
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
    // One reserved range, committed as far as it is used.
    struct Range {
        char* base = nullptr;
        std::size_t committed = 0;
        void Reach(std::size_t reserve, std::size_t size); // committed to at least `size`
        void Trim(std::size_t size);                       // committed to about `size`
    };

    Range bytes_;                      // the cells
    Range index_;                      // std::uint32_t offset of each row in bytes_
    std::size_t used_ = 0, count_ = 0; // the appending thread's own
    std::atomic<int> whole_{0};        // rows readable by any thread
    int columns_ = 0;
};
