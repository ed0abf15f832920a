#pragma once

#include <QAbstractTableModel>
#include <QPointer>

class TMyQuery;

// Shows a TMyQuery's rows to an item view; decodes only the cells asked for.
class TMyDataSource : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TMyDataSource(QObject* owner = nullptr);

    // Of a cell, at most this many bytes are decoded for display: far more than a view shows.
    static constexpr qsizetype MaxShownBytes = 64 * 1024;

    void SetDataSet(TMyQuery* query);
    TMyQuery* DataSet() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QPointer<TMyQuery> query_;
};
