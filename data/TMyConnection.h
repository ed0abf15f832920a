#pragma once

#include "MyResult.h"
#include "ServerWait.h"
#include "TextCodec.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

struct st_mysql;

// The one client connection to the server. Owned through the Qt parent tree.
class TMyConnection : public QObject {
    Q_OBJECT
public:
    explicit TMyConnection(QObject* owner = nullptr);
    ~TMyConnection() override;

    QString Username;
    QString Password;
    QString Server;
    unsigned Port = 3306;            // tests may set another
    unsigned ConnectionTimeout = 15; // seconds
    unsigned ReadTimeout = 60;       // seconds one wait for the server's answer may last
    unsigned WriteTimeout = 60;      // seconds one write to the server may last

    bool Connected() const;
    // true opens the connection (raises EMyError on failure); false closes it and never fails.
    void SetConnected(bool value);

    // Runs one request (several statements separated by ";" allowed), drains every result and
    // raises the first error. Text is encoded in the connection's character set.
    void ExecuteDirect(const QString& sql);
    // The same for an encoded request. The rows of the first result set are handed to `row` as
    // they arrive (cells, lengths; a NULL cell is a null pointer) and not kept by the library;
    // returns that result set for its fields (null when the request gave none).
    using RowSink = std::function<void(char** cells, const unsigned long* lengths)>;
    MyResult Request(const QByteArray& statement, const RowSink& row = {});

    // Encoding of the connection: CP1251 once the character-set statement has run, else UTF-8.
    // Raises EMyError (with a Russian message naming the character) for text the set cannot hold.
    QByteArray Encode(const QString& text) const;
    QString Decode(const char* data, size_t length) const;
    const TextCodec& Codec() const;

    // Quotes a value as a string literal for the connection's real character set.
    QByteArray QuoteString(const QString& value);

    st_mysql* Handle() const;       // nullptr while not connected
    [[noreturn]] void RaiseError(); // EMyError from the handle's last error

    // With a waiter, every blocking exchange with the server (connecting, each request) runs on
    // a worker thread while the waiter keeps the calling thread going; a RowSink then runs on
    // that worker thread. The waiter may abandon the exchange: a request is then cut off and
    // the connection counts as lost. Without a waiter the calling thread blocks.
    void SetWaiter(ServerWaiter waiter);

signals:
    // The connection was found lost (gone, broken off, a wait expired or was abandoned): it is
    // closed now and SetConnected(true) may open it again. Emitted before the failure is raised.
    void Lost();

private:
    MyResult Converse(st_mysql* h, const QByteArray& statement, const RowSink& sink,
                      const char* charsetBefore);

    struct Impl;
    std::unique_ptr<Impl> d;
};
