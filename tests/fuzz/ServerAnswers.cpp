/*
 * Drives the program's real connection and queries through a fixed run of steps and writes one
 * line of text per step, so that two runs can be compared or searched for a failure. Converse
 * holds the client's side and works against any port. StreamPeer plays the server from stored
 * bytes: Replay stores the stream, runs Converse, then waits until Serve has counted that client
 * as finished. The stream and the counters pass between the two sides under one mutex, and
 * Converse must run with it released, since Serve needs it to fetch the bytes.
 */
#include "tests/fuzz/ServerAnswers.h"

#include "data/EMyError.h"
#include "data/PersonTable.h"
#include "data/TMyConnection.h"
#include "data/TMyQuery.h"
#include "tests/support/PeerSockets.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace ServerAnswers {

namespace {

// Shared marker: step and StreamPeer::Replay write it, Failure searches for it. "connect: failed:
// timed out" yields "timed out".
const QString Failed = QStringLiteral("failed: ");

// A null cell pointer is SQL NULL. Other cells are decoded with the length given beside them, so a
// NUL byte inside a value does not end it.
QString Cells(char** cells, const unsigned long* lengths, int columns,
              const TMyConnection& connection) {
    QStringList out;
    for (int i = 0; i < columns; ++i)
        out.append(cells[i] ? connection.Decode(cells[i], lengths[i]) : QStringLiteral("NULL"));
    return out.join(QLatin1Char('|'));
}

// Every cell of an opened query, read as the grid reads it, and its named column as the action
// reads it.
QString Listed(TMyQuery& query, const QString& named) {
    QStringList rows;
    for (int row = 0; row < query.RecordCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < query.FieldCount(); ++column)
            cells.append(query.IsNull(row, column) ? QStringLiteral("NULL")
                                                   : query.Text(row, column));
        rows.append(cells.join(QLatin1Char('|')));
    }
    // FieldByName reads the current record, unlike Text(row, column), so the first row is selected
    // before the named column is read.
    query.SetRecNo(0);
    // The three texts go into one arg call, which fills %2 to %4 in a single pass: a cell that
    // itself holds "%4" stays as it is.
    return QStringLiteral("%1 rows, %2 '%3': %4")
        .arg(query.RecordCount())
        .arg(named, query.FieldByName(named).AsString(), rows.join(QStringLiteral("; ")));
}

} // namespace

// The 6 is the number of step calls in Converse; change both together. A run cut short has fewer
// lines.
bool Outcome::Complete() const {
    return steps.size() == 6 && Failure().isEmpty();
}

QString Outcome::Failure() const {
    for (const QString& step : steps)
        if (const qsizetype at = step.indexOf(Failed); at >= 0)
            return step.mid(at + Failed.size());
    return {};
}

Outcome Converse(unsigned port, const Parameters& p) {
    TMyConnection connection;
    connection.Server = QStringLiteral("127.0.0.1");
    connection.Port = port;
    connection.Username = p.user;
    connection.Password = p.password;
    connection.Tls = TlsPolicy();
    // Bounds for a peer that stops answering; the stream peers close instead.
    connection.ConnectionTimeout = 5;
    connection.ReadTimeout = 5;
    connection.WriteTimeout = 5;

    // The query keeps a pointer to the local connection, so it must not outlive Converse.
    const auto query = [&](const QString& sql) {
        auto q = std::make_unique<TMyQuery>();
        q->Connection = &connection;
        q->SQL.append(sql);
        return q;
    };
    Outcome outcome;
    const auto step = [&](const char* name, const std::function<QString()>& body) {
        // The first step runs unconnected, as it is the one that connects. Later ones are skipped
        // without a line once the connection is gone, but a refusal that leaves it open lets the
        // next step run.
        if (!outcome.steps.isEmpty() && !connection.Connected())
            return;
        QString line = QString::fromLatin1(name) + QStringLiteral(": ");
        try {
            // When body throws, line still holds just the step's name, and the failure is appended
            // to that. Exceptions other than EMyError leave Converse.
            line += body();
        } catch (const EMyError& e) {
            line += Failed + QString::fromUtf8(e.what());
        }
        outcome.steps.append(line);
    };

    step("connect", [&] {
        connection.SetConnected(true);
        return QStringLiteral("ok");
    });
    step("charset", [&] {
        query(PersonTable::CharsetStatement)->Execute();
        // Tells which set the client's own codec uses after the statement, not what the server
        // claims.
        return connection.Codec().CharacterSet() == TextCodec::Set::Cp1251
                   ? QStringLiteral("cp1251")
                   : QStringLiteral("other");
    });
    step("picker", [&] {
        QStringList rows;
        const QStringList names =
            query(PersonTable::PickerListing(p.schema))
                ->Stream([&](char** cells, const unsigned long* lengths, int columns) {
                    rows.append(Cells(cells, lengths, columns, connection));
                });
        return names.join(QLatin1Char(',')) + QStringLiteral(": ") +
               rows.join(QStringLiteral("; "));
    });
    step("registration", [&] {
        const auto update = query(PersonTable::Registration(p.schema));
        update->Params(0).SetAsString(p.login);
        update->Params(1).SetAsString(QStringLiteral("Qwerty"));
        update->Params(2).SetAsInteger(p.registered);
        update->Execute();
        return QStringLiteral("%1 rows").arg(update->RowsAffected());
    });
    step("directory", [&] {
        const auto listing = query(PersonTable::DirectoryListing(p.schema));
        // Has to be set before Open, which refuses a listing of another shape.
        listing->ExpectedColumns = {QStringLiteral("prs_id"), QStringLiteral("prs_name"),
                                    QStringLiteral("prs_position"), QStringLiteral("prs_login")};
        listing->Open();
        return Listed(*listing, QStringLiteral("prs_id"));
    });
    step("deletion check", [&] {
        const auto check = query(PersonTable::DeletionCheck(p.schema));
        check->Params(0).SetAsInteger(p.checked);
        check->Open();
        return Listed(*check, QStringLiteral("prs_login"));
    });
    return outcome;
}

StreamPeer::StreamPeer() {
    // Set before Start, so that the listener goes on to further clients after the first.
    serveMany = true;
    Start();
}

StreamPeer::~StreamPeer() {
    // Stopped here because Serve uses this class's members, which are gone by the time the base
    // destructor runs.
    Stop();
}

Outcome StreamPeer::Replay(const QByteArray& bytes, const Parameters& parameters) {
    if (Port() == 0)
        return {{QStringLiteral("peer: ") + Failed + QStringLiteral("no listener")}};
    quint64 wanted = 0;
    {
        const std::lock_guard lock(mutex);
        stream = bytes;
        // With 3 clients served so far, this replay waits for the count to reach 4. Replays must
        // not overlap: a second one would replace the stream and wait for the same number.
        wanted = served + 1;
    }
    Outcome outcome = Converse(Port(), parameters);
    std::unique_lock lock(mutex);
    // The connection is closed by now; the peer only has its end to read. A client that never
    // came or left its connection open is a fault of its own: told, and the run ends there.
    if (!servedOne.wait_for(lock, std::chrono::seconds(5), [&] { return served >= wanted; })) {
        // Taken below the wanted number means that the client never came; equal to it, that its
        // connection was accepted but has not ended.
        std::fprintf(stderr, "StreamPeer: connection %llu not served (%llu taken): %s\n",
                     static_cast<unsigned long long>(wanted),
                     static_cast<unsigned long long>(taken),
                     qPrintable(outcome.steps.join(QStringLiteral(" / "))));
        std::abort();
    }
    return outcome;
}

void StreamPeer::Serve(int client) {
    QByteArray bytes;
    {
        const std::lock_guard lock(mutex);
        // Copied so that the mutex is free during the sending, which can block.
        bytes = stream;
        ++taken;
    }
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 n = SendSome(client, bytes.constData() + done, bytes.size() - done);
        // A client that left early is still drained and counted below, or Replay would wait in
        // vain.
        if (n <= 0)
            break;
        done += n;
    }
    // Closing at once would reset the connection under what the client has yet to read.
    ShutDownSending(client);
    DrainClient(client);
    // The client has closed: nothing of the stream can be lost any more.
    ResetOnClose(client);
    received.clear();
    const std::lock_guard lock(mutex);
    // Counted last, so Replay returns only after this client is finished with. A count reached
    // before Replay starts waiting is not missed, as the wait checks it first.
    ++served;
    servedOne.notify_all();
}

Outcome Replay(const QByteArray& stream, const Parameters& parameters) {
    StreamPeer peer;
    return peer.Replay(stream, parameters);
}

} // namespace ServerAnswers
