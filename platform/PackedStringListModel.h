#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// Texts back to back in one UTF-16 buffer with a 32-bit end offset each. A list of a million
// names costs their characters and four bytes a name, where a QStringList pays a heap block, a
// header and a pointer for every one.
class PackedStringList {
public:
    void Reserve(qsizetype entries) { ends_.reserve(static_cast<std::size_t>(entries)); }
    void Append(QStringView text); // std::length_error past 2^32 UTF-16 units in all
    int Count() const { return static_cast<int>(ends_.size()); }
    QString At(int index) const;

private:
    std::vector<char16_t> units_;
    std::vector<std::uint32_t> ends_;
};

// A read-only list model over a PackedStringList: a row's QString is made only when a view asks
// for it, so a list view shows the rows on screen and never holds the rest as strings.
class PackedStringListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void SetEntries(PackedStringList entries); // one model reset

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    PackedStringList entries_;
};
