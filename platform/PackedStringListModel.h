#pragma once

#include <QAbstractListModel>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

// Texts back to back in one byte buffer with a 32-bit end offset each, kept in the encoding they
// came in and decoded only when read. A list of a million names costs their bytes and four bytes
// a name, where a QStringList pays a heap block, a header, a pointer and two bytes a character.
class PackedStringList {
public:
    // Turns one entry's bytes into text.
    using Decoder = std::function<QString(QByteArrayView bytes)>;

    PackedStringList() = default;              // entries in UTF-8
    explicit PackedStringList(Decoder decode); // entries in an encoding of the caller's
    void SetDecoder(Decoder decode) { decode_ = std::move(decode); }
    // A list another thread reads while this one fills it: its buffers move only while `lock`
    // is held, which the reader holds while it reads an entry counted before.
    void GuardGrowth(std::mutex* lock) { lock_ = lock; }
    PackedStringList(PackedStringList&& other) noexcept { *this = std::move(other); }
    PackedStringList& operator=(PackedStringList&& other) noexcept; // leaves `other` empty

    void Reserve(qsizetype entries);
    // Refilling a list into the room of its last fill spares the system's fresh zeroed pages.
    void Clear(); // no entries; the room stays
    void Trim();  // gives back the room past the entries
    // std::length_error past 2^32 bytes in all.
    void Append(QByteArrayView bytes); // in the list's encoding
    void Append(QStringView text);     // a UTF-8 list only
    int Count() const { return static_cast<int>(count_); }
    // Decodes at most `maxBytes` of it when given (a display needs no more).
    QString At(int index, qsizetype maxBytes = -1) const;
    QByteArrayView Bytes(int index) const; // as appended

private:
    struct Free {
        void operator()(void* block) const { std::free(block); }
    };
    template <typename T>
    static void Regrow(std::unique_ptr<T, Free>& block, std::size_t count); // std::bad_alloc
    // Both grown with realloc: a large block moves by remapping its pages, never by copying
    // them, so a list of unknown length grows by doubling at no cost.
    std::unique_ptr<char, Free> bytes_;
    std::size_t size_ = 0, capacity_ = 0;
    std::unique_ptr<std::uint32_t, Free> ends_;
    std::size_t count_ = 0, room_ = 0;
    Decoder decode_; // empty: UTF-8
    std::mutex* lock_ = nullptr;
};

// A read-only list model over a PackedStringList: a row's QString is made only when a view asks
// for it, so a list view shows the rows on screen and never holds the rest as strings.
class PackedStringListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void SetEntries(PackedStringList entries); // one model reset
    PackedStringList TakeEntries();            // the same, leaving none

    // Rows shown while the list fills elsewhere: `row` gives one's text (at most `maxBytes` of
    // it decoded), taking whatever lock it needs; Grow tells of the rows that came in, up to
    // `count` in all. SetEntries ends it, or Keep with the very rows shown, which then tells
    // nothing anew.
    using LiveRow = std::function<QString(int row, qsizetype maxBytes)>;
    void ShowLive(LiveRow row); // one model reset: no rows
    void Grow(int count);
    void Keep(PackedStringList entries);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    PackedStringList entries_;
    LiveRow live_;
    int shown_ = 0; // rows shown live
};
