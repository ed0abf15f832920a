/*
 * Reads one column of the query's current row at each call, so a field stores no value and must
 * not outlive its query.
 */
#include "data/TMyField.h"

#include "data/EMyError.h"
#include "data/TMyQuery.h"

#include <charconv>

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
    // from_chars stops at the first character it cannot use, so the end is checked too: "12a"
    // yields 12 but stops before the a. Empty text and 2147483648 fail by error code.
    if (error != std::errc() || end != text.data() + text.size())
        throw EMyError(EMyError::Unsent,
                       QStringLiteral("Значение поля «%1» не является 32-битным целым числом")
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
