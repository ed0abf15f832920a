#include "PackedStringListModel.h"

#include <limits>
#include <stdexcept>

void PackedStringList::Append(QStringView text) {
    const std::size_t size = units_.size() + static_cast<std::size_t>(text.size());
    if (size > std::numeric_limits<std::uint32_t>::max() ||
        ends_.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("Слишком длинный список");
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
