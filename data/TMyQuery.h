#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TMyConnection;

// A positional parameter (:V0, :V1, ...): a string or a 32-bit integer.
class TMyParam {
public:
    void SetAsString(const QString& value);
    void SetAsInteger(std::int32_t value);
    // internal state is the implementer's
};

// A named column of the current row.
class TMyField {
public:
    std::int32_t AsInteger() const; // NULL reads as 0
    QString AsString() const;       // NULL reads as ""
    bool IsNull() const;
};

// A statement over a TMyConnection. Opening fetches every row at once.
class TMyQuery : public QObject {
    Q_OBJECT
public:
    explicit TMyQuery(QObject* owner = nullptr);
    ~TMyQuery() override;

    TMyConnection* Connection = nullptr;
    QStringList SQL; // joined by spaces into one statement text

    int ParamCount() const;
    TMyParam& Params(int index); // in order of appearance in SQL

    void Execute(); // a statement that returns no rows
    void Open();    // no-op when already open
    void Close();
    bool Active() const;
    void Refresh(); // re-run; keeps the current row by the result's key columns, else the first

    int RecordCount() const;
    void First();
    void Next();
    bool Eof() const;
    int RecNo() const; // 0-based current row, -1 when there is none
    void SetRecNo(int row);

    TMyField FieldByName(const QString& name) const; // of the current row; EMyError if unknown

    // Random access for views, without moving the current row.
    int FieldCount() const;
    QString FieldName(int column) const;
    QString Text(int row, int column) const;
    bool IsNull(int row, int column) const;

signals:
    void DataChanged();           // opened, closed or refreshed: every row may differ
    void CurrentChanged(int row); // the current row moved
};
