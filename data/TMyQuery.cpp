#include "data/TMyQuery.h"

#include "data/ArrivalPoll.h"
#include "data/EMyError.h"
#include "data/PackedRows.h"
#include "data/StatementScanner.h"
#include "data/TMyConnection.h"

#include <algorithm>
#include <atomic>
#include <optional>

// Parameter values never reach the server's parser as SQL: the statement text is split at its
// placeholders once, outside quoted literals, identifiers and comments, and each value is put in
// as a decimal integer or as a string literal escaped by mysql_real_escape_string for the
// connection's real character set (which also honours NO_BACKSLASH_ESCAPES). Text that came in as
// a value is never scanned again. Server-side prepared statements would do the same, but take one
// statement per request and an extra round trip to prepare it.

void TMyParam::SetAsString(const QString& value) {
    kind_ = Kind::String;
    text_ = value;
}

void TMyParam::SetAsInteger(std::int32_t value) {
    kind_ = Kind::Integer;
    integer_ = value;
}

struct TMyQuery::Statement {
    QString text;
    ScannedStatement scanned;
};

// A listing as the query holds it: the cells with what it takes to read them. While it streams,
// the request thread appends to `cells` and the query's thread shows the rows counted whole.
struct TMyQuery::Rows {
    TextCodec codec;
    TMyConnection::ResultColumns columns;
    PackedRows cells;
    int shown = 0; // the rows the query's users have been told of

    // The row whose key columns hold these values, else the first row (-1 when empty).
    int Find(const QStringList& keyNames, const std::vector<std::optional<QByteArray>>& key) const {
        const std::vector<int>& keys = columns.keys;
        if (cells.Count() == 0)
            return -1;
        if (keyNames.isEmpty() || keyNames.size() != static_cast<qsizetype>(keys.size()))
            return 0;
        for (qsizetype k = 0; k < keyNames.size(); ++k)
            if (columns.names.at(keys[k]).compare(keyNames.at(k), Qt::CaseInsensitive) != 0)
                return 0;
        for (int row = 0; row < cells.Count(); ++row) {
            bool same = true;
            for (std::size_t k = 0; same && k < keys.size(); ++k)
                same = cells.Holds(row, keys[k], key[k]);
            if (same)
                return row;
        }
        return 0;
    }
};

TMyQuery::TMyQuery(QObject* owner) : QObject(owner) {}

TMyQuery::~TMyQuery() = default;

const TMyQuery::Statement& TMyQuery::Parsed() const {
    const QString text = SQL.join(QLatin1Char('\n'));
    if (!statement_ || statement_->text != text) {
        statement_ = std::make_unique<Statement>(Statement{text, ScanStatement(text)});
        params_.resize(statement_->scanned.names.size());
    }
    return *statement_;
}

int TMyQuery::ParamCount() const {
    return static_cast<int>(Parsed().scanned.names.size());
}

TMyParam& TMyQuery::Params(int index) {
    if (index < 0 || index >= ParamCount())
        throw EMyError(EMyError::Unsent,
                       QStringLiteral("Параметр %1 не найден").arg(index).toStdString());
    return params_[index];
}

QByteArray TMyQuery::Build() {
    if (!Connection)
        throw EMyError(EMyError::Unsent, "Запросу не задано соединение");
    const Statement& statement = Parsed();
    QByteArray out;
    qsizetype from = 0;
    for (const auto& p : statement.scanned.placeholders) {
        out += Connection->Encode(statement.text.mid(from, p.begin - from));
        const TMyParam& param = params_[p.param];
        switch (param.kind_) {
        case TMyParam::Kind::Null:
            out += "NULL";
            break;
        case TMyParam::Kind::Integer:
            out += QByteArray::number(param.integer_);
            break;
        case TMyParam::Kind::String:
            out += Connection->QuoteString(param.text_);
            break;
        }
        from = p.end;
    }
    out += Connection->Encode(statement.text.mid(from));
    return out;
}

bool TMyQuery::Expected(const QStringList& names) const {
    return ExpectedColumns.isEmpty() ||
           (names.size() == ExpectedColumns.size() &&
            std::equal(ExpectedColumns.begin(), ExpectedColumns.end(), names.begin(),
                       [](const QString& a, const QString& b) {
                           return a.compare(b, Qt::CaseInsensitive) == 0;
                       }));
}

QString TMyQuery::NonIntegerColumn(const QStringList& names,
                                   const std::vector<bool>& integers) const {
    for (const QString& name : IntegerColumns) {
        const int column = IndexOfName(names, name);
        if (column >= 0 && !integers.at(static_cast<std::size_t>(column)))
            return name;
    }
    return {};
}

void TMyQuery::RequireIntegers(const QStringList& names, const std::vector<bool>& integers) const {
    if (const QString name = NonIntegerColumn(names, integers); !name.isEmpty())
        throw EMyError(EMyError::Unsent,
                       QStringLiteral("Столбец «%1» таблицы не целого типа: по такому номеру "
                                      "нельзя однозначно указать сотрудника. Список не показан, в "
                                      "таблице ничего не изменено")
                           .arg(name)
                           .toStdString());
}

void TMyQuery::Load(Rows& rows, const QByteArray& request, const std::function<void()>& opened) {
    TMyConnection::ColumnsSink header;
    if (opened)
        header = [&](const TMyConnection::ResultColumns& columns) {
            if (!Expected(columns.names) ||
                !NonIntegerColumn(columns.names, columns.integers).isEmpty())
                return; // never shown; raised below
            rows.columns = columns;
            rows.codec = Connection->Codec();
            opened();
        };
    TMyConnection::ResultColumns columns = Connection->RequestListing(
        request,
        [&](char** cells, const unsigned long* lengths, int count) {
            rows.cells.Append(cells, lengths, count);
        },
        header);
    rows.cells.Seal();
    if (!Expected(columns.names))
        Connection->RaiseDamaged(QStringLiteral("столбцы «%1» вместо «%2»")
                                     .arg(columns.names.join(QStringLiteral(", ")),
                                          ExpectedColumns.join(QStringLiteral(", "))));
    RequireIntegers(columns.names, columns.integers);
    rows.columns = std::move(columns);
    // The set after the request: a request that starts by changing it gets its rows in the new one.
    rows.codec = Connection->Codec();
}

QStringList TMyQuery::Stream(const RowVisitor& visit,
                             const std::function<void(const QStringList& names)>& opened) {
    const QByteArray request = Build();
    TMyConnection::ColumnsSink header;
    if (opened)
        header = [&](const TMyConnection::ResultColumns& columns) {
            if (NonIntegerColumn(columns.names, columns.integers).isEmpty())
                opened(columns.names);
        };
    const TMyConnection::ResultColumns columns = Connection->RequestListing(request, visit, header);
    RequireIntegers(columns.names, columns.integers);
    return columns.names;
}

void TMyQuery::Execute() {
    rowsAffected_ = -1;
    const QByteArray request = Build();
    std::int64_t changed = -1;
    try {
        // A change answered with rows is not the server's answer to it: the rest cannot be
        // trusted, and the change is not known to have been made.
        if (Connection->Request(request))
            Connection->RaiseDamaged(QStringLiteral("на изменение сервер ответил набором строк"));
        // Strict mode (set when connecting) refuses most such values outright; trailing spaces
        // cut to fit a column, and whatever a server lets through its mode, come back as a
        // warning or note only. The count comes with the server's answer: nothing more is asked
        // unless it is there.
        changed = Connection->RowsAffected();
        if (changed > 0 && Connection->WarningCount() > 0)
            Connection->RaiseWarning();
    } catch (const EMyError& e) {
        // Lost after the statement went out: the server may have made the change all the same.
        if (!e.MayHaveRun())
            throw;
        throw EMyError(e.ErrorCode, std::string(e.what()) +
                                        ". Изменение могло дойти до сервера: проверьте его после "
                                        "подключения");
    }
    rowsAffected_ = static_cast<int>(std::min<std::int64_t>(changed, INT32_MAX));
}

int TMyQuery::RowsAffected() const {
    return rowsAffected_;
}

// The rows are shown as they come, from a poll in the loop that waits for them; a
// listing that fails is never left partly shown. Without a waiting loop they show at the end.
void TMyQuery::Open() {
    if (rows_)
        return;
    const QByteArray request = Build();
    auto rows = std::make_unique<Rows>();
    Rows& incoming = *rows;
    std::atomic<bool> opened{false};
    ArrivalPoll poll([&] {
        if (!opened.load(std::memory_order_acquire))
            return false;
        if (rows)
            Replace(std::move(rows), -1); // the columns, no rows yet
        return ShowArrived();
    });
    poll.Start();
    try {
        Load(incoming, request, [&opened] { opened.store(true, std::memory_order_release); });
    } catch (...) {
        if (!rows)
            Replace(nullptr, -1);
        throw;
    }
    poll.Stop();
    if (rows) {
        const int first = rows->cells.Count() ? 0 : -1;
        Replace(std::move(rows), first);
        return;
    }
    ShowArrived();
    // Columns or a set that changed with the request's end: every row told anew.
    if (rows_->columns.names != shownNames_ || rows_->codec.CharacterSet() != shownSet_)
        Replace(std::move(rows_), current_);
}

void TMyQuery::Close() {
    if (rows_)
        Replace(nullptr, -1);
}

bool TMyQuery::Active() const {
    return rows_ != nullptr;
}

void TMyQuery::Refresh() {
    if (!rows_)
        throw EMyError(EMyError::Unsent, "Набор данных закрыт");
    QStringList keyNames;
    std::vector<std::optional<QByteArray>> key;
    for (int column : rows_->columns.keys) {
        keyNames.append(rows_->columns.names.at(column));
        key.push_back(rows_->cells.Value(current_, column));
    }
    if (current_ < 0)
        keyNames.clear();
    const QByteArray request = Build();
    // Only the key outlives the old rows, whose pages the new ones fill again; should the read
    // fail, the columns stay without rows.
    emit DataAboutToChange();
    rows_->shown = 0;
    rows_->cells.Clear();
    current_ = -1;
    emit DataChanged();
    emit CurrentChanged(current_);
    try {
        Load(*rows_, request, {});
    } catch (...) {
        rows_->cells.Clear();
        rows_->cells.Seal();
        throw;
    }
    const int current = rows_->Find(keyNames, key);
    Replace(std::move(rows_), current);
}

bool TMyQuery::ShowArrived() {
    const int whole = rows_->cells.Count();
    if (whole <= rows_->shown)
        return false;
    const int first = rows_->shown;
    emit RowsAboutToArrive(first, whole - 1);
    rows_->shown = whole;
    emit RowsArrived(first, whole - 1);
    if (current_ < 0) { // the first entry, as after every opening
        current_ = 0;
        emit CurrentChanged(current_);
    }
    return true;
}

void TMyQuery::Replace(std::unique_ptr<Rows> rows, int current) {
    emit DataAboutToChange();
    rows_ = std::move(rows);
    shownNames_.clear();
    if (rows_) {
        rows_->shown = rows_->cells.Count();
        shownNames_ = rows_->columns.names;
        shownSet_ = rows_->codec.CharacterSet();
    }
    current_ = current;
    emit DataChanged();
    emit CurrentChanged(current_);
}

int TMyQuery::RecordCount() const {
    return rows_ ? rows_->shown : 0;
}

int TMyQuery::RecNo() const {
    return current_;
}

void TMyQuery::SetRecNo(int row) {
    if (row < 0 || row >= RecordCount())
        return;
    if (row == current_)
        return;
    current_ = row;
    emit CurrentChanged(row);
}

TMyField TMyQuery::FieldByName(const QString& name) const {
    const int column = rows_ ? IndexOfName(rows_->columns.names, name) : -1;
    if (column < 0)
        throw EMyError(EMyError::Unsent,
                       QStringLiteral("Field '%1' not found").arg(name).toStdString());
    return TMyField(*this, column);
}

int TMyQuery::FieldCount() const {
    return rows_ ? static_cast<int>(rows_->columns.names.size()) : 0;
}

QString TMyQuery::FieldName(int column) const {
    return rows_ ? rows_->columns.names.value(column) : QString();
}

bool TMyQuery::Cell(int row, int column, const char*& data, unsigned long& length) const {
    return rows_ && row < rows_->shown && rows_->cells.Cell(row, column, data, length);
}

QString TMyQuery::Text(int row, int column, qsizetype maxBytes) const {
    const char* data;
    unsigned long length;
    if (!Cell(row, column, data, length))
        return {};
    if (maxBytes >= 0)
        length = std::min<unsigned long>(length, static_cast<unsigned long>(maxBytes));
    return rows_->codec.Decode(data, length);
}

bool TMyQuery::IsNull(int row, int column) const {
    const char* data;
    unsigned long length;
    return !Cell(row, column, data, length);
}
