#include "PackedStringListModel.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

void PackedStringList::Append(QStringView text) {
    const std::size_t size = units_.size() + static_cast<std::size_t>(text.size());
    if (size > std::numeric_limits<std::uint32_t>::max() ||
        ends_.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("Слишком длинный список");
    if (size > units_.capacity() && ends_.size() >= 64) {
        // Past a sample, grown at once to what it projects for every reserved entry, an eighth to
        // spare: doubling would copy, and fault in, the whole buffer again at every step.
        const std::size_t entries = std::max(ends_.capacity(), ends_.size() + 1);
        const std::size_t projected = size * entries / (ends_.size() + 1);
        units_.reserve(std::min<std::size_t>(std::max(projected + projected / 8, 2 * size),
                                             std::numeric_limits<std::uint32_t>::max()));
    }
    units_.insert(units_.end(), text.utf16(), text.utf16() + text.size());
    ends_.push_back(static_cast<std::uint32_t>(size));
}

QString PackedStringList::At(int index) const {
    const std::uint32_t begin = index ? ends_[index - 1] : 0;
    return QString(reinterpret_cast<const QChar*>(units_.data() + begin),
                   static_cast<qsizetype>(ends_[index] - begin));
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
