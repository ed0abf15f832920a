#include "PackedStringListModel.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

PackedStringList::PackedStringList(Decoder decode) : decode_(std::move(decode)) {}

void PackedStringList::Append(QByteArrayView bytes) {
    const std::size_t size = bytes_.size() + static_cast<std::size_t>(bytes.size());
    if (size > std::numeric_limits<std::uint32_t>::max() ||
        ends_.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("Слишком длинный список");
    if (size > bytes_.capacity() && ends_.size() >= 64) {
        // Past a sample, grown at once to what it projects for every reserved entry, an eighth to
        // spare: doubling would copy, and fault in, the whole buffer again at every step.
        const std::size_t entries = std::max(ends_.capacity(), ends_.size() + 1);
        const std::size_t projected = size * entries / (ends_.size() + 1);
        bytes_.reserve(std::min<std::size_t>(std::max(projected + projected / 8, 2 * size),
                                             std::numeric_limits<std::uint32_t>::max()));
    }
    bytes_.insert(bytes_.end(), bytes.data(), bytes.data() + bytes.size());
    ends_.push_back(static_cast<std::uint32_t>(size));
}

void PackedStringList::Append(QStringView text) {
    if (decode_)
        throw std::logic_error("text added to a list in another encoding");
    Append(QByteArrayView(text.toUtf8()));
}

QString PackedStringList::At(int index) const {
    const std::uint32_t begin = index ? ends_[index - 1] : 0;
    const QByteArrayView bytes(bytes_.data() + begin, static_cast<qsizetype>(ends_[index] - begin));
    return decode_ ? decode_(bytes) : QString::fromUtf8(bytes);
}

void PackedStringListModel::SetEntries(PackedStringList entries) {
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

int PackedStringListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : entries_.Count();
}

QVariant PackedStringListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= entries_.Count() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return entries_.At(index.row());
}

Qt::ItemFlags PackedStringListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
