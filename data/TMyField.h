#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>

class TMyQuery;

// A named column of a query. Every read takes the row that is current at that moment, so one
// field looked up after opening serves a whole walk; with no current row every read gives NULL.
class TMyField {
public:
    std::int32_t AsInteger() const; // NULL reads as 0
    QString AsString() const;       // NULL reads as ""
    bool IsNull() const;

    // A column's text as a 32-bit integer, the way AsInteger reads it; EMyError naming the field
    // when it is not one.
    static std::int32_t ParseInteger(QByteArrayView text, const QString& fieldName);

private:
    friend class TMyQuery;
    TMyField(const TMyQuery& query, int column) : query_(&query), column_(column) {}
    const TMyQuery* query_;
    int column_;
};
