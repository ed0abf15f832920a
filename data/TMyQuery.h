#pragma once

#include "data/TMyField.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TMyConnection;

// A positional parameter (:V0, :V1, ...): a string or a 32-bit integer; NULL until set.
class TMyParam {
public:
    void SetAsString(const QString& value);
    void SetAsInteger(std::int32_t value);

private:
    friend class TMyQuery;
    enum class Kind { Null, String, Integer };
    Kind kind_ = Kind::Null;
    QString text_;
    std::int32_t integer_ = 0;
};

// A statement over a TMyConnection. Opening fetches every row at once.
class TMyQuery : public QObject {
    Q_OBJECT
public:
    explicit TMyQuery(QObject* owner = nullptr);
    ~TMyQuery() override;

    TMyConnection* Connection = nullptr;
    QStringList SQL; // joined by line breaks into one statement text
    // When set, a listing whose columns are not these (in this order, any case) is a damaged
    // answer: the connection is closed and nothing of it is kept.
    QStringList ExpectedColumns;
    // Columns whose values name rows: a listing in which one of them is not of an integer type
    // is refused (EMyError::Unsent) and nothing of it kept. Another type reads '007' and '7' as
    // the same number, and a statement on that number would reach both rows.
    QStringList IntegerColumns;

    int ParamCount() const;
    TMyParam& Params(int index); // in order of appearance in SQL

    // A statement that returns no rows. A change the server stored with a warning or a note
    // (a value it cut or altered) raises EMyError: it is not what was sent; an answer with rows
    // is a damaged one (EMyError::Damaged).
    void Execute();
    // Rows the last Execute changed (an update: matched); -1 before one has succeeded.
    int RowsAffected() const;
    void Open(); // no-op when already open
    void Close();
    bool Active() const;
    // Re-runs the statement; keeps the current row by the result's key columns, else the first.
    // The old rows go before the new ones are read, so two listings are never held at once: a
    // refresh that fails leaves the query open with its columns and no rows.
    void Refresh();

    int RecordCount() const;
    int RecNo() const; // 0-based current row, -1 when there is none
    void SetRecNo(int row);

    TMyField FieldByName(const QString& name) const; // EMyError if unknown

    // One pass over a listing too large to hold twice: runs the statement and hands each row to
    // `row` as it arrives (`columns` cells in the connection's character set, a NULL cell a null
    // pointer), keeping none; the query's own rows are left as they were. Returns the result's
    // column names. `row` may run on another thread than the caller's.
    using RowVisitor = std::function<void(char** cells, const unsigned long* lengths, int columns)>;
    QStringList Stream(const RowVisitor& row);

    // Random access for views, without moving the current row.
    int FieldCount() const;
    QString FieldName(int column) const;
    QString Text(int row, int column, qsizetype maxBytes = -1) const; // maxBytes: of the cell
    bool IsNull(int row, int column) const;

signals:
    void DataAboutToChange();     // emitted right before the rows are replaced or dropped
    void DataChanged();           // opened, closed or refreshed: every row may differ
    void CurrentChanged(int row); // the current row moved

private:
    friend class TMyField;
    struct Rows;
    struct Statement;
    // The bytes of one cell; false for NULL (and for a row that does not exist).
    bool Cell(int row, int column, const char*& data, unsigned long& length) const;
    const Statement& Parsed() const;
    QByteArray Build();
    std::unique_ptr<Rows> Load(const QByteArray& request);
    void RequireIntegers(const QStringList& names, const std::vector<bool>& integers) const;
    void Replace(std::unique_ptr<Rows> rows, int current);

    std::unique_ptr<Rows> rows_;
    mutable std::unique_ptr<Statement> statement_;
    mutable std::vector<TMyParam> params_;
    int current_ = -1;
    int rowsAffected_ = -1;
};
