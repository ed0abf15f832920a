#pragma once

#include "data/TMyField.h"
#include "data/TextCodec.h"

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

// A statement over a TMyConnection. Opening fetches every row; while they stream in over a
// waiting loop they are shown as they come (RowsArrived), the first row current from the first.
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
    // No-op when already open. A failure leaves the query closed: rows shown meanwhile go.
    void Open();
    void Close();
    bool Active() const;
    // Re-runs the statement; keeps the current row by the result's key columns, else the first.
    // The old rows go before the new ones are read into their room, so two listings are never
    // held at once: a refresh that fails leaves the query open with its columns and no rows.
    // The new rows are shown once all are in.
    void Refresh();

    int RecordCount() const;
    int RecNo() const; // 0-based current row, -1 when there is none
    void SetRecNo(int row);

    TMyField FieldByName(const QString& name) const; // EMyError if unknown

    // One pass over a listing too large to hold twice: runs the statement and hands each row to
    // `row` as it arrives (`columns` cells in the connection's character set, a NULL cell a null
    // pointer), keeping none; the query's own rows are left as they were. Returns the result's
    // column names. `row` may run on another thread than the caller's.
    // `opened`, when given, is told the column names before the first row, on the thread the
    // rows come on: rows to be shown as they come (see TMyConnection::RequestListing).
    using RowVisitor = std::function<void(char** cells, const unsigned long* lengths, int columns)>;
    QStringList Stream(const RowVisitor& row,
                       const std::function<void(const QStringList& names)>& opened = {});

    // Random access for views, without moving the current row.
    int FieldCount() const;
    QString FieldName(int column) const;
    QString Text(int row, int column, qsizetype maxBytes = -1) const; // maxBytes: of the cell
    bool IsNull(int row, int column) const;

signals:
    void DataAboutToChange();     // emitted right before the rows are replaced or dropped
    void DataChanged();           // opened, closed or refreshed: every row may differ
    void CurrentChanged(int row); // the current row moved
    // Rows first..last came in at the end while the listing streams; none of the others changed.
    void RowsAboutToArrive(int first, int last);
    void RowsArrived(int first, int last);

private:
    friend class TMyField;
    struct Rows;
    struct Statement;
    // The bytes of one cell; false for NULL (and for a row that does not exist).
    bool Cell(int row, int column, const char*& data, unsigned long& length) const;
    const Statement& Parsed() const;
    QByteArray Build();
    bool Expected(const QStringList& names) const;
    // The first column of IntegerColumns the listing has that is of no integer type (empty when
    // none); RequireIntegers raises the refusal for it. A listing with one is never shown.
    QString NonIntegerColumn(const QStringList& names, const std::vector<bool>& integers) const;
    void RequireIntegers(const QStringList& names, const std::vector<bool>& integers) const;
    // Reads the listing into `rows`; `opened`, when given, is called on the request thread once
    // the expected columns are known and rows may follow.
    void Load(Rows& rows, const QByteArray& request, const std::function<void()>& opened);
    void Replace(std::unique_ptr<Rows> rows, int current); // every row told anew
    bool ShowArrived(); // tells of the rows whole so far; whether there were new ones

    std::unique_ptr<Rows> rows_;
    mutable std::unique_ptr<Statement> statement_;
    mutable std::vector<TMyParam> params_;
    // What the users were last told in full: the end of a streamed listing that changes it
    // tells every row anew.
    QStringList shownNames_;
    TextCodec::Set shownSet_ = TextCodec::Set::Utf8mb4;
    int current_ = -1;
    int rowsAffected_ = -1;
};
