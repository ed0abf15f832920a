/*
 * Appending copies an entry's bytes to the end of one buffer and records where they stop; text is
 * decoded again at each read. The model takes its rows either from such a list or, while live_ is
 * set, from that callback, with shown_ as the row count. ShowLive starts the live state at no
 * rows, Grow announces rows as they come in, and Keep or SetEntries ends it with a finished list.
 */
#include "platform/PackedStringListModel.h"

#include "platform/ShownText.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

PackedStringList::PackedStringList(Decoder decode) : decode_(std::move(decode)) {}

template <typename T>
void PackedStringList::Regrow(std::unique_ptr<T, Free>& block, std::size_t count) {
    T* grown = static_cast<T*>(std::realloc(block.get(), count * sizeof(T)));
    if (!grown)
        throw std::bad_alloc();
    // realloc has already disposed of the old block, so it is let go unfreed; reset alone would
    // free it twice. When realloc fails, the old block is still owned and intact.
    block.release();
    block.reset(grown);
}

PackedStringList& PackedStringList::operator=(PackedStringList&& other) noexcept {
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    ends_ = std::move(other.ends_);
    count_ = std::exchange(other.count_, 0);
    room_ = std::exchange(other.room_, 0);
    decode_ = std::move(other.decode_);
    lock_ = std::exchange(other.lock_, nullptr);
    return *this;
}

void PackedStringList::Reserve(qsizetype entries) {
    const auto count = static_cast<std::size_t>(entries);
    if (count > room_) {
        std::unique_lock<std::mutex> hold;
        if (lock_)
            hold = std::unique_lock(*lock_);
        Regrow(ends_, count);
        room_ = count;
    }
}

void PackedStringList::Clear() {
    size_ = 0;
    count_ = 0;
}

void PackedStringList::Trim() {
    if (!count_) {
        *this = PackedStringList(std::move(decode_));
        return;
    }
    // Entries that are all empty leave size_ at 0, and a realloc to zero bytes may return null,
    // which Regrow would take for lack of memory.
    if (size_ < capacity_ && size_) {
        Regrow(bytes_, size_);
        capacity_ = size_;
    }
    if (count_ < room_) {
        Regrow(ends_, count_);
        room_ = count_;
    }
}

void PackedStringList::Append(QByteArrayView bytes) {
    const std::size_t size = size_ + static_cast<std::size_t>(bytes.size());
    // Checked before anything changes, so a refused entry leaves the list as it was.
    if (size > std::numeric_limits<std::uint32_t>::max() ||
        count_ >= static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("Слишком длинный список");
    if (size > capacity_) {
        // From nothing, a 10-byte entry makes room for 4096 bytes; the next growth gives 8192, or
        // more if the entry needs it.
        const std::size_t capacity = std::max({size, 2 * capacity_, std::size_t(4096)});
        std::unique_lock<std::mutex> hold;
        if (lock_)
            hold = std::unique_lock(*lock_);
        Regrow(bytes_, capacity);
        capacity_ = capacity;
    }
    // The lock taken for the bytes is released by now: Reserve locks the same mutex, which is not
    // recursive.
    if (count_ == room_)
        Reserve(static_cast<qsizetype>(std::max<std::size_t>(2 * room_, 1024)));
    if (!bytes.isEmpty())
        std::memcpy(bytes_.get() + size_, bytes.data(), static_cast<std::size_t>(bytes.size()));
    size_ = size;
    ends_.get()[count_++] = static_cast<std::uint32_t>(size);
}

void PackedStringList::Append(QStringView text) {
    if (decode_)
        throw std::logic_error("text added to a list in another encoding");
    Append(QByteArrayView(text.toUtf8()));
}

QByteArrayView PackedStringList::Bytes(int index) const {
    // "ab", "", "cde" have the ends 2, 2, 5, so entry 2 runs from 2 to 5. The index must be below
    // Count(); nothing checks it here.
    const std::uint32_t begin = index ? ends_.get()[index - 1] : 0;
    return QByteArrayView(bytes_.get() + begin, static_cast<qsizetype>(ends_.get()[index] - begin));
}

QString PackedStringList::At(int index, qsizetype maxBytes) const {
    QByteArrayView bytes = Bytes(index);
    if (maxBytes >= 0 && bytes.size() > maxBytes)
        bytes.truncate(maxBytes);
    return decode_ ? decode_(bytes) : QString::fromUtf8(bytes);
}

void PackedStringListModel::SetEntries(PackedStringList entries) {
    beginResetModel();
    entries_ = std::move(entries);
    live_ = nullptr;
    shown_ = 0;
    endResetModel();
}

void PackedStringListModel::ShowLive(LiveRow row) {
    beginResetModel();
    entries_ = PackedStringList();
    live_ = std::move(row);
    shown_ = 0;
    endResetModel();
}

void PackedStringListModel::Grow(int count) {
    // `count` is a total: with 100 rows shown, 250 inserts rows 100 to 249.
    if (!live_ || count <= shown_)
        return;
    beginInsertRows({}, shown_, count - 1);
    shown_ = count;
    endInsertRows();
}

void PackedStringListModel::Keep(PackedStringList entries) {
    // Only the counts are compared; equal ones swap the source without a signal, so views keep
    // their selection and scroll position.
    if (!live_ || entries.Count() != shown_) {
        SetEntries(std::move(entries));
        return;
    }
    entries_ = std::move(entries);
    live_ = nullptr;
    shown_ = 0;
}

PackedStringList PackedStringListModel::TakeEntries() {
    beginResetModel();
    PackedStringList entries = std::move(entries_);
    endResetModel();
    return entries;
}

int PackedStringListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : live_ ? shown_ : entries_.Count();
}

QVariant PackedStringListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // The byte cut may split a character, but 4000 bytes of UTF-8 decode to over 1300 UTF-16
    // units, so the broken end falls past the 1000 that ShownText keeps.
    return ShownText(live_ ? live_(index.row(), ShownBytesLimit)
                           : entries_.At(index.row(), ShownBytesLimit));
}

Qt::ItemFlags PackedStringListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
