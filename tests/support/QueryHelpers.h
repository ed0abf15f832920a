#pragma once

#include "data/TMyConnection.h"
#include "data/TMyQuery.h"

#include <QStringList>
#include <QVariant>

// Runs one request (several statements separated by ";" allowed) as the queries send theirs:
// encoded in the connection's set, every result drained, the first error raised.
inline void ExecuteDirect(TMyConnection& connection, const QString& sql) {
    connection.Request(connection.Encode(sql));
}

// Runs a statement through the access layer and returns its first column as text; parameters
// are strings, or integers when given as int.
inline QStringList Column(TMyConnection& connection, const QString& sql,
                          const QVariantList& params = {}) {
    TMyQuery query;
    query.Connection = &connection;
    query.SQL.append(sql);
    for (int i = 0; i < params.size(); ++i) {
        if (params[i].typeId() == QMetaType::Int)
            query.Params(i).SetAsInteger(params[i].toInt());
        else
            query.Params(i).SetAsString(params[i].toString());
    }
    query.Open();
    QStringList out;
    for (int row = 0; row < query.RecordCount(); ++row)
        out << query.Text(row, 0);
    return out;
}

inline QString Value(TMyConnection& connection, const QString& sql,
                     const QVariantList& params = {}) {
    return Column(connection, sql, params).value(0);
}
