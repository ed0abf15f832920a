#include "TMyQuery.h"

#include "EMyError.h"
#include "TMyConnection.h"

#include <mysql.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

// Parameter values never reach the server's parser as SQL: the statement text is split at its
// placeholders once, outside quoted literals, identifiers and comments, and each value is put in
// as a decimal integer or as a string literal escaped by mysql_real_escape_string for the
// connection's real character set (which also honours NO_BACKSLASH_ESCAPES). Text that came in as
// a value is never scanned again. Server-side prepared statements would do the same, but take one
// statement per request and an extra round trip to prepare it.

namespace {

// Column and parameter names are compared as MySQL does: without regard to case.
int IndexOfName(const QStringList& names, const QString& name) {
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

} // namespace

void TMyParam::SetAsString(const QString& value) {
    kind_ = Kind::String;
    text_ = value;
}

void TMyParam::SetAsInteger(std::int32_t value) {
    kind_ = Kind::Integer;
    integer_ = value;
}

struct TMyQuery::Statement {
    struct Placeholder {
        qsizetype begin, end;
        int param;
    };
    QString text;
    QStringList names;
    std::vector<Placeholder> placeholders;

    explicit Statement(QString sql) : text(std::move(sql)) { Scan(); }

    static bool IdentStart(char16_t c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    static bool IdentPart(char16_t c) { return IdentStart(c) || (c >= '0' && c <= '9'); }

    void Scan() {
        const qsizetype n = text.size();
        auto at = [&](qsizetype i) -> char16_t { return i < n ? text.at(i).unicode() : 0; };
        qsizetype i = 0;
        while (i < n) {
            const char16_t c = at(i);
            if (c == '\'' || c == '"' || c == '`') {
                // A doubled quote closes and at once reopens: the same as an escaped one.
                for (++i; i < n && at(i) != c; ++i)
                    if (c != '`' && at(i) == '\\')
                        ++i;
                ++i;
            } else if (c == '#' || (c == '-' && at(i + 1) == '-' && QChar::isSpace(at(i + 2)))) {
                while (i < n && at(i) != '\n')
                    ++i;
            } else if (c == '/' && at(i + 1) == '*') {
                const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
                i = close < 0 ? n : close + 2;
            } else if (c == ':' && IdentStart(at(i + 1)) && (i == 0 || at(i - 1) != ':')) {
                qsizetype end = i + 1;
                while (IdentPart(at(end)))
                    ++end;
                const QString name = text.mid(i + 1, end - i - 1);
                int param = IndexOfName(names, name);
                if (param < 0) {
                    param = static_cast<int>(names.size());
                    names.append(name);
                }
                placeholders.push_back({i, end, param});
                i = end;
            } else {
                ++i;
            }
        }
    }
};

// Every row in our own packed store: per cell a LEB128 length (0 for NULL, else length + 1) and the
// bytes, rows back to back in large blocks, plus one pointer per row for O(1) access. Cells are
// decoded only when read. This keeps the listing near the size of its raw text, where
// mysql_store_result needs more than twice that (row structures, pointer arrays, terminators).
struct TMyQuery::Rows {
    static constexpr std::size_t BlockSize = 256 * 1024;
    TextCodec codec;
    QStringList names;
    std::vector<int> keys; // columns the server marks as primary key
    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t free = 0; // room left in the last block
    char* end = nullptr;
    std::vector<const char*> rows;

    void Fields(st_mysql_res* result, const TextCodec& textCodec) {
        codec = textCodec;
        const unsigned count = mysql_num_fields(result);
        const MYSQL_FIELD* field = mysql_fetch_fields(result);
        for (unsigned i = 0; i < count; ++i) {
            names.append(codec.Decode(field[i].name, field[i].name_length));
            if (field[i].flags & PRI_KEY_FLAG)
                keys.push_back(static_cast<int>(i));
        }
    }

    static std::size_t VarintSize(std::uint64_t value) {
        std::size_t size = 1;
        for (; value >= 0x80; value >>= 7)
            ++size;
        return size;
    }

    void Append(char** cells, const unsigned long* lengths, unsigned columns) {
        std::size_t need = 0;
        for (unsigned i = 0; i < columns; ++i)
            need += cells[i] ? VarintSize(lengths[i] + 1ull) + lengths[i] : 1;
        if (need > free) {
            const std::size_t size = std::max(BlockSize, need);
            blocks.push_back(std::make_unique_for_overwrite<char[]>(size)); // written before read
            end = blocks.back().get();
            free = size;
        }
        rows.push_back(end);
        for (unsigned i = 0; i < columns; ++i) {
            std::uint64_t tag = cells[i] ? lengths[i] + 1ull : 0;
            for (; tag >= 0x80; tag >>= 7)
                *end++ = static_cast<char>(tag | 0x80);
            *end++ = static_cast<char>(tag);
            if (cells[i]) {
                std::memcpy(end, cells[i], lengths[i]);
                end += lengths[i];
            }
        }
        free -= need;
    }

    // The same columns without a row.
    std::unique_ptr<Rows> Columns() const {
        auto empty = std::make_unique<Rows>();
        empty->codec = codec;
        empty->names = names;
        empty->keys = keys;
        return empty;
    }

    int Count() const { return static_cast<int>(rows.size()); }

    bool Cell(int row, int column, const char*& data, unsigned long& length) const {
        if (row < 0 || row >= Count() || column < 0 || column >= names.size())
            return false;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(rows[row]);
        for (int i = 0;; ++i) {
            std::uint64_t tag = 0;
            for (int shift = 0;; shift += 7) {
                tag |= std::uint64_t(*p & 0x7F) << shift;
                if (!(*p++ & 0x80))
                    break;
            }
            const std::size_t size = tag ? tag - 1 : 0;
            if (i == column) {
                data = reinterpret_cast<const char*>(p);
                length = static_cast<unsigned long>(size);
                return tag != 0;
            }
            p += size;
        }
    }

    std::optional<QByteArray> Value(int row, int column) const {
        const char* data;
        unsigned long length;
        if (!Cell(row, column, data, length))
            return std::nullopt;
        return QByteArray(data, static_cast<qsizetype>(length));
    }

    // The row whose key columns hold these values, else the first row (-1 when empty).
    int Find(const QStringList& keyNames, const std::vector<std::optional<QByteArray>>& key) const {
        if (Count() == 0)
            return -1;
        if (keyNames.isEmpty() || keyNames.size() != static_cast<qsizetype>(keys.size()))
            return 0;
        for (qsizetype k = 0; k < keyNames.size(); ++k)
            if (names.at(keys[k]).compare(keyNames.at(k), Qt::CaseInsensitive) != 0)
                return 0;
        for (int row = 0; row < Count(); ++row) {
            bool same = true;
            for (std::size_t k = 0; same && k < keys.size(); ++k)
                same = Holds(row, keys[k], key[k]);
            if (same)
                return row;
        }
        return 0;
    }

    // Compared in place: a refresh walks every row, and a copy per cell would cost a heap block.
    bool Holds(int row, int column, const std::optional<QByteArray>& value) const {
        const char* data;
        unsigned long length;
        if (!Cell(row, column, data, length))
            return !value;
        return value && static_cast<qsizetype>(length) == value->size() &&
               std::memcmp(data, value->constData(), length) == 0;
    }
};

TMyQuery::TMyQuery(QObject* owner) : QObject(owner) {}

TMyQuery::~TMyQuery() = default;

const TMyQuery::Statement& TMyQuery::Parsed() const {
    const QString text = SQL.join(QLatin1Char('\n'));
    if (!statement_ || statement_->text != text) {
        statement_ = std::make_unique<Statement>(text);
        params_.resize(statement_->names.size());
    }
    return *statement_;
}

int TMyQuery::ParamCount() const {
    return static_cast<int>(Parsed().names.size());
}

TMyParam& TMyQuery::Params(int index) {
    if (index < 0 || index >= ParamCount())
        throw EMyError(0, QStringLiteral("Параметр %1 не найден").arg(index).toStdString());
    return params_[index];
}

QByteArray TMyQuery::Build() {
    if (!Connection)
        throw EMyError(0, "Запросу не задано соединение");
    const Statement& statement = Parsed();
    QByteArray out;
    qsizetype from = 0;
    for (const auto& p : statement.placeholders) {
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

std::unique_ptr<TMyQuery::Rows> TMyQuery::Load(const QByteArray& request) {
    auto rows = std::make_unique<Rows>();
    MyResult fields = Connection->Request(request, [&](char** cells, const unsigned long* lengths) {
        rows->Append(cells, lengths,
                     static_cast<unsigned>(mysql_field_count(Connection->Handle())));
    });
    if (!fields)
        throw EMyError(0, "Запрос не вернул набора строк");
    // The set after the request: a request that starts by changing it gets its rows in the new one.
    rows->Fields(fields.get(), Connection->Codec());
    rows->rows.shrink_to_fit(); // the row index is final now
    return rows;
}

QStringList TMyQuery::Stream(const RowVisitor& visit) {
    const QByteArray request = Build();
    int columns = -1;
    MyResult fields = Connection->Request(request, [&](char** cells, const unsigned long* lengths) {
        if (columns < 0)
            columns = static_cast<int>(mysql_field_count(Connection->Handle()));
        visit(cells, lengths, columns);
    });
    if (!fields)
        throw EMyError(0, "Запрос не вернул набора строк");
    Rows names;
    names.Fields(fields.get(), Connection->Codec());
    return names.names;
}

void TMyQuery::Execute() {
    rowsAffected_ = -1;
    const QByteArray request = Build();
    try {
        Connection->Request(request);
    } catch (const EMyError& e) {
        // Lost after the statement went out: the server may have made the change all the same.
        if (e.ErrorCode != 2013)
            throw;
        throw EMyError(e.ErrorCode, std::string(e.what()) +
                                        ". Изменение могло дойти до сервера: проверьте его после "
                                        "подключения");
    }
    // Strict mode (set when connecting) refuses most such values outright; trailing spaces cut to
    // fit a column, and whatever a server lets through its mode, come back as a warning or note
    // only. The count comes with the server's answer: nothing more is asked unless it is there.
    const std::int64_t changed = Connection->RowsAffected();
    if (changed > 0 && Connection->WarningCount() > 0)
        Connection->RaiseWarning();
    rowsAffected_ = static_cast<int>(std::min<std::int64_t>(changed, INT32_MAX));
}

int TMyQuery::RowsAffected() const {
    return rowsAffected_;
}

void TMyQuery::Open() {
    if (rows_)
        return;
    const QByteArray request = Build();
    auto rows = Load(request);
    const int first = rows->Count() ? 0 : -1;
    Replace(std::move(rows), first);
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
        throw EMyError(0, "Набор данных закрыт");
    QStringList keyNames;
    std::vector<std::optional<QByteArray>> key;
    for (int column : rows_->keys) {
        keyNames.append(rows_->names.at(column));
        key.push_back(rows_->Value(current_, column));
    }
    if (current_ < 0)
        keyNames.clear();
    const QByteArray request = Build();
    // Only the key outlives the old rows; should the read fail, the columns stay without rows.
    Replace(rows_->Columns(), -1);
    auto rows = Load(request);
    const int current = rows->Find(keyNames, key);
    Replace(std::move(rows), current);
}

void TMyQuery::Replace(std::unique_ptr<Rows> rows, int current) {
    emit DataAboutToChange();
    rows_ = std::move(rows);
    current_ = current;
    eof_ = current < 0;
    emit DataChanged();
    emit CurrentChanged(current_);
}

int TMyQuery::RecordCount() const {
    return rows_ ? rows_->Count() : 0;
}

void TMyQuery::First() {
    SetRecNo(0);
    eof_ = RecordCount() == 0;
}

void TMyQuery::Next() {
    if (current_ + 1 < RecordCount())
        SetRecNo(current_ + 1);
    else
        eof_ = true;
}

bool TMyQuery::Eof() const {
    return eof_;
}

int TMyQuery::RecNo() const {
    return current_;
}

void TMyQuery::SetRecNo(int row) {
    if (row < 0 || row >= RecordCount())
        return;
    eof_ = false;
    if (row == current_)
        return;
    current_ = row;
    emit CurrentChanged(row);
}

TMyField TMyQuery::FieldByName(const QString& name) const {
    const int column = rows_ ? IndexOfName(rows_->names, name) : -1;
    if (column < 0)
        throw EMyError(0, QStringLiteral("Field '%1' not found").arg(name).toStdString());
    return TMyField(*this, column);
}

int TMyQuery::FieldCount() const {
    return rows_ ? static_cast<int>(rows_->names.size()) : 0;
}

QString TMyQuery::FieldName(int column) const {
    return rows_ ? rows_->names.value(column) : QString();
}

bool TMyQuery::Cell(int row, int column, const char*& data, unsigned long& length) const {
    return rows_ && rows_->Cell(row, column, data, length);
}

QString TMyQuery::Text(int row, int column) const {
    const char* data;
    unsigned long length;
    return Cell(row, column, data, length) ? rows_->codec.Decode(data, length) : QString();
}

bool TMyQuery::IsNull(int row, int column) const {
    const char* data;
    unsigned long length;
    return !Cell(row, column, data, length);
}

std::int32_t TMyField::AsInteger() const {
    const char* data;
    unsigned long length;
    if (!query_->Cell(query_->current_, column_, data, length))
        return 0;
    return ParseInteger(QByteArrayView(data, static_cast<qsizetype>(length)),
                        query_->FieldName(column_));
}

std::int32_t TMyField::ParseInteger(QByteArrayView text, const QString& fieldName) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw EMyError(0, QStringLiteral("Значение поля «%1» не является 32-битным целым числом")
                              .arg(fieldName)
                              .toStdString());
    return value;
}

QString TMyField::AsString() const {
    return query_->Text(query_->current_, column_);
}

bool TMyField::IsNull() const {
    return query_->IsNull(query_->current_, column_);
}
