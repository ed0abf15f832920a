#pragma once

#include <QAbstractTableModel>
#include <QPointer>

class TMyQuery;

// Shows a TMyQuery's rows to an item view; decodes only the cells asked for.
class TMyDataSource : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TMyDataSource(QObject* owner = nullptr);

    void SetDataSet(TMyQuery* query);
    TMyQuery* DataSet() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QPointer<TMyQuery> query_;
};
