#pragma once

#include "data/MyResult.h"
#include "data/ServerCall.h"
#include "data/TextCodec.h"
#include "data/TlsPolicy.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct st_mysql;

// The one client connection to the server. Owned through the Qt parent tree.
class TMyConnection : public QObject {
    Q_OBJECT
public:
    explicit TMyConnection(QObject* owner = nullptr);
    ~TMyConnection() override;

    QString Username;
    QString Password; // overwritten and emptied when an attempt to connect ends
    QString Server;
    unsigned Port = 3306;            // tests may set another
    unsigned ConnectionTimeout = 15; // seconds
    // The site's TLS requirement; unset, each attempt reads TlsPolicy::SystemFile() (tests give
    // one directly). A policy file that is there but unusable raises ETlsPolicyError.
    std::optional<TlsPolicy> Tls;
    unsigned ReadTimeout = 60;  // seconds one wait for the server's answer may last
    unsigned WriteTimeout = 60; // seconds one write to the server may last
    // Seconds of silence after which a vanished peer (host down, packets dropped) counts as gone,
    // also while nothing is awaited.
    unsigned DeadPeerTimeout = 30;

    bool Connected() const;
    // true opens the connection (raises EMyError on failure); false closes it and never fails.
    void SetConnected(bool value);

    // Runs one encoded request (several statements separated by ";" allowed), drains every result
    // and raises the first error. The rows of the first result set are handed to `row` as
    // they arrive (cells, lengths; a NULL cell is a null pointer) and not kept by the library;
    // returns that result set for its fields (null when the request gave none). On every exit,
    // a failure included, the encoding follows the set the session now uses.
    using RowSink = std::function<void(char** cells, const unsigned long* lengths)>;
    MyResult Request(const QByteArray& statement, const RowSink& row = {});

    // The columns of a result set: their names, decoded in the connection's set, those the
    // server marks as primary key, and for each whether its type is an integer type.
    struct ResultColumns {
        QStringList names;
        std::vector<int> keys;
        std::vector<bool> integers;
    };
    // A request for a listing: Request handing each row of its first result set to `row` with
    // the set's column count; returns that set's columns, named in the set the session uses
    // after the request. EMyError when the request gave no result set.
    // `columns`, when given, is told the set's columns before its first row, on the thread the
    // rows come on: a listing shown as it streams. The wait then looks for a quick answer only
    // briefly, so that the calling thread can show the first rows at once.
    using ListingSink =
        std::function<void(char** cells, const unsigned long* lengths, int columns)>;
    using ColumnsSink = std::function<void(const ResultColumns& columns)>;
    ResultColumns RequestListing(const QByteArray& statement, const ListingSink& row,
                                 const ColumnsSink& columns = {});

    // Of the last statement of the last request: the rows it changed (for an update, the rows it
    // matched), -1 when it gave rows or the request failed; and the server's count of the
    // warnings and notes it raised.
    std::int64_t RowsAffected() const;
    unsigned WarningCount() const;
    // EMyError with the first warning the server holds for the last statement.
    [[noreturn]] void RaiseWarning();

    // Encoding of the connection: CP1251 from the login on (the handshake names it, and the
    // character-set statement keeps it); another set only if a request switches to one.
    // Raises EMyError (with a Russian message naming the character) for text the set cannot hold.
    QByteArray Encode(const QString& text) const;
    QString Decode(const char* data, size_t length) const;
    const TextCodec& Codec() const;

    // Quotes a value as a string literal for the connection's real character set.
    QByteArray QuoteString(const QString& value);

    st_mysql* Handle() const;       // nullptr while not connected
    [[noreturn]] void RaiseError(); // EMyError from the handle's last error
    // An answer of the wrong shape: the connection is closed (Lost() emitted) and EMyError
    // raised, Damaged(), naming `what`.
    [[noreturn]] void RaiseDamaged(const QString& what);

    // With a waiter, every blocking exchange with the server (connecting, each request) runs on
    // another thread while the waiter keeps the calling thread going; a RowSink then runs on
    // that thread. The waiter may abandon the exchange: a request is then cut off and the
    // connection counts as lost (EMyError::Lost()). Without a waiter the calling thread blocks.
    // One exchange at a time: another call meanwhile is refused (EMyError::Unsent).
    void SetWaiter(ServerCall::Waiter waiter);

signals:
    // The connection was found lost (gone, broken off, a wait expired or was abandoned): it is
    // closed now and SetConnected(true) may open it again. Emitted before the failure is raised.
    void Lost();

private:
    using ResultSink = std::function<void(st_mysql_res* result)>; // before the first row
    MyResult Exchange(const QByteArray& statement, const RowSink& sink, const ResultSink& opened);
    MyResult Converse(st_mysql* h, const QByteArray& statement, const RowSink& sink,
                      const ResultSink& opened);
    MyResult RunRequest(st_mysql* h, const QByteArray& statement, const RowSink& sink,
                        const ResultSink& opened, bool& reported);
    ResultColumns Columns(st_mysql_res* result) const;

    struct Impl;
    std::unique_ptr<Impl> d;
};
