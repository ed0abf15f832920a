/*
 * Presents a query's rows to Qt views without copying them: each cell is read from the query when
 * a view asks. The query's change signals are relayed as model resets or row insertions, so views
 * follow opening, refreshing and streaming. The query is not owned.
 */
#include "data/TMyDataSource.h"

#include "data/TMyQuery.h"

TMyDataSource::TMyDataSource(QObject* owner) : QAbstractTableModel(owner) {}

void TMyDataSource::SetDataSet(TMyQuery* query) {
    beginResetModel();
    if (query_)
        disconnect(query_, nullptr, this, nullptr);
    query_ = query;
    if (query_) {
        connect(query_, &TMyQuery::DataAboutToChange, this, &TMyDataSource::beginResetModel);
        connect(query_, &TMyQuery::DataChanged, this, &TMyDataSource::endResetModel);
        // The query emits this before raising its record count, so rowCount() still gives the old
        // total, as beginInsertRows() requires.
        connect(query_, &TMyQuery::RowsAboutToArrive, this,
                [this](int first, int last) { beginInsertRows({}, first, last); });
        connect(query_, &TMyQuery::RowsArrived, this, &TMyDataSource::endInsertRows);
        // A query released before its source: the view must not ask the dead query for rows.
        connect(query_, &QObject::destroyed, this, [this] {
            // The QPointer is already null when destroyed is emitted, so views reset to zero rows
            // and columns.
            beginResetModel();
            endResetModel();
        });
    }
    endResetModel();
}

TMyQuery* TMyDataSource::DataSet() const {
    return query_;
}

int TMyDataSource::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !query_ || !query_->Active() ? 0 : query_->RecordCount();
}

int TMyDataSource::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !query_ ? 0 : query_->FieldCount();
}

QVariant TMyDataSource::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || !query_)
        return {};
    // NULL cells and rows not yet shown give an empty string.
    return query_->Text(index.row(), index.column(), MaxShownBytes);
}

QVariant TMyDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && query_)
        return query_->FieldName(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
