#include "data/TMyConnection.h"

#include "data/ConnectOption.h"
#include "data/ConnectSecurity.h"
#include "data/EMyError.h"
#include "data/LoginMethods.h"
#include "data/SecretWipe.h"
#include "data/SocketOptions.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

void MyResultDeleter::operator()(st_mysql_res* result) const {
    mysql_free_result(result);
}

namespace {

struct HandleDeleter {
    void operator()(MYSQL* handle) const { mysql_close(handle); }
};
using MysqlHandle = std::unique_ptr<MYSQL, HandleDeleter>;

// A request may change the session's character set only by naming one of these.
bool MayChangeCharset(const QByteArray& statement) {
    const QByteArray lower = statement.toLower();
    return lower.contains("names") || lower.contains("character") || lower.contains("charset");
}

// Whether the server's session tracking reported the client character set with the statement just
// read. Connector/C then switches its own set at once.
bool ReportedCharset(MYSQL* h) {
    const char* data = nullptr;
    size_t length = 0;
    for (int more =
             mysql_session_track_get_first(h, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length);
         more == 0;
         more = mysql_session_track_get_next(h, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length))
        if (QByteArrayView(data, static_cast<qsizetype>(length)) == "character_set_client")
            return true;
    return false;
}

// A column whose values are whole numbers, compared as numbers: one value names one row. DECIMAL,
// floating point and text are not: '007' and '7' are two texts but one number.
bool IsIntegerType(enum_field_types type) {
    return type == MYSQL_TYPE_TINY || type == MYSQL_TYPE_SHORT || type == MYSQL_TYPE_INT24 ||
           type == MYSQL_TYPE_LONG || type == MYSQL_TYPE_LONGLONG;
}

// Values the server cannot store as sent (too long for the column, a character the column's set
// lacks) are refused rather than cut or replaced: strict mode on for this session, added to the
// server's own modes. PAD_CHAR_TO_FULL_LENGTH goes: it reads an empty CHAR login as spaces, a
// login. Set once by the connect step itself, so no action pays a round trip for it; by this
// program rather than as Connector/C's init command, which would go out before the server's
// proof of its certificate is checked (CheckServerProof).
constexpr char StrictSession[] =
    "SET SESSION sql_mode = TRIM(BOTH ',' FROM REPLACE(CONCAT(',', @@SESSION.sql_mode, "
    "',STRICT_ALL_TABLES,'), ',PAD_CHAR_TO_FULL_LENGTH,', ','))";

// Connector/C takes a piece of an allowed method's name ("native", "sha2_password", ",", "") for
// an allowed one, as it finds the name in the list as a substring; it then fails to load a
// method of that name, answers the server with empty packets and reports a lost connection. No
// method this program uses has such a name: it is refused as a whole name of another would be.
bool MethodNotLoaded(const char* message) {
    // CR_AUTH_PLUGIN_CANNOT_LOAD's text, "Plugin %s could not be loaded: %s", which the lost
    // connection's number replaces but leaves standing.
    const QByteArray text(message);
    return text.startsWith("Plugin ") && text.contains(" could not be loaded: ");
}

// A request and the next result's reading, in frames of their own: Connector/C 3.3 drops the
// column packets of a result whose count it cannot allocate (a broken answer's) unfreed, and the
// sanitizers' list of the library's own leaks (scripts/lsan.supp) names these two.
[[gnu::noinline]] int SendQuery(MYSQL* h, const QByteArray& statement) {
    return mysql_real_query(h, statement.constData(), static_cast<unsigned long>(statement.size()));
}

[[gnu::noinline]] int NextResult(MYSQL* h) {
    return mysql_next_result(h);
}

} // namespace

// A connection attempt that an abandoned wait leaves to end on its own: it owns what it uses.
struct ConnectJob {
    MysqlHandle handle;
    QByteArray host;
    QByteArray user;
    QByteArray password;
    unsigned port = 0;
    unsigned deadPeer = 30;
    bool connected = false;
    bool released = false;
    LoginRefusal refusal;
};

namespace {

// Keepalive: a peer that vanished (host down, cable pulled) leaves a waiting read unanswered
// until the read time-out; probes after a third of the dead-peer bound of silence (10 s of 30),
// then every sixth (5 s), find it within about that bound, while a server that is only slow
// still answers them from its kernel. Unacknowledged writes (packets dropped on the path) give up
// after the same bound instead of the system's 15 minutes.
void BoundSilence(MYSQL* h, unsigned deadSeconds) {
    const int dead = static_cast<int>(std::max(deadSeconds, 3u));
    const int idle = dead / 3;
    const int interval = std::max(dead / 6, 1);
    SocketOptions::BoundSilence(static_cast<int>(mysql_get_socket(h)), idle, interval,
                                std::max((dead - idle) / interval, 1), dead);
}

} // namespace

// Threads. While a request runs with a waiter, the request thread alone uses the MYSQL of `handle`
// (every Connector/C call of Converse and of a RowSink), `codec` (FollowCharset; a RowSink's
// Decode), `rowsAffected` and `warnings`; the window's thread touches none of them until the call
// has returned (its future), since it waits in the waiter meanwhile and a second call is refused.
// `calls`, `socket` and `handle` itself (reset, moved in) are the window's thread's alone: the
// cut-off gets the socket's number by value. A connect attempt uses only its own ConnectJob.
struct TMyConnection::Impl {
    MysqlHandle handle;
    ServerCalls calls;
    TextCodec codec;
    std::int64_t rowsAffected = -1;
    unsigned warnings = 0;
    int socket = -1;

    MYSQL* Live() const;
    void FollowCharset(TMyConnection& self, bool reported, const QByteArray& statement);
    void Drop(TMyConnection& self);
    [[noreturn]] void Lose(TMyConnection& self, int error, const QString& message);
};

// The handle for a call that needs the server: CR_SERVER_GONE_ERROR while not connected.
MYSQL* TMyConnection::Impl::Live() const {
    if (!handle)
        throw EMyError(CR_SERVER_GONE_ERROR, "Нет соединения с сервером");
    return handle.get();
}

// Closes what is left of the connection and tells the windows; Lose also raises the failure.
void TMyConnection::Impl::Drop(TMyConnection& self) {
    handle.reset();
    socket = -1;
    codec = TextCodec();
    emit self.Lost();
}

void TMyConnection::Impl::Lose(TMyConnection& self, int error, const QString& message) {
    Drop(self);
    throw EMyError(error, message.toUtf8().toStdString());
}

namespace {

const QString Reconnect = QStringLiteral("Соединение с сервером разорвано; подключитесь снова");

QString DamagedMessage(const QString& what) {
    return QStringLiteral("Ответ сервера повреждён (%1). %2").arg(what, Reconnect);
}

QString LostMessage(const EMyError& e, unsigned readTimeout, qint64 waitedMs) {
    if (e.Damaged())
        return DamagedMessage(QString::fromUtf8(e.what()));
    // Connector/C reports an expired read like any other lost connection.
    if (EMyError::BrokeOffDuringRequest(e.ErrorCode) &&
        waitedMs >= qint64(readTimeout) * 1000 - 500)
        return QStringLiteral("Сервер не ответил за %1 с (%2). %3")
            .arg(readTimeout)
            .arg(QString::fromUtf8(e.what()), Reconnect);
    return QStringLiteral("Связь с сервером потеряна (%1). %2")
        .arg(QString::fromUtf8(e.what()), Reconnect);
}

} // namespace

TMyConnection::TMyConnection(QObject* owner) : QObject(owner), d(std::make_unique<Impl>()) {}

TMyConnection::~TMyConnection() = default;

bool TMyConnection::Connected() const {
    return d->handle != nullptr;
}

void TMyConnection::SetConnected(bool value) {
    if (!value) {
        // COM_QUIT is written without waiting for an answer, so a dead peer does not hold us up.
        d->handle.reset();
        d->socket = -1;
        d->codec = TextCodec();
        return;
    }
    if (d->handle)
        return;
    // However the attempt ends, the password's copies of ours go with it.
    const auto wipePassword = qScopeGuard([this] { WipeSecret(Password); });

    // Connector/C gives a host text meaning beyond one host: a comma makes a list of hosts to
    // try, ";" or "=" a connection string whose options (plugin_dir, default_auth, ...) override
    // ours, "x://" a URL handled by a client plugin. No host name or address holds these.
    if (std::any_of(Server.begin(), Server.end(), [](QChar c) {
            return c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('=') ||
                   c == QLatin1Char('/') || c == QChar(0);
        }))
        throw EMyError(CR_CONN_HOST_ERROR,
                       ("Unknown server host '" + Server.toUtf8() + "'").toStdString());
    // Connector/C sends the operating system's login for an empty user name, and a NUL would
    // cut the name or the password short: the server must only ever see what was typed.
    if (Username.isEmpty() || Username.contains(QChar(0)) || Password.contains(QChar(0)))
        throw EMyError(ER_ACCESS_DENIED_ERROR,
                       ("Access denied for user '" + Username.toUtf8() +
                        "' (using password: " + (Password.isEmpty() ? "NO" : "YES") + ")")
                           .toStdString());
    // The login speaks CP1251 like the rest of the session: the server takes the user name in the
    // set the handshake names, and compares the password's bytes with those it was set from.
    // Text CP1251 cannot hold is refused here, before anything is sent.
    const TextCodec cp1251(TextCodec::Set::Cp1251);
    const QByteArray user = cp1251.Encode(Username);
    QByteArray password = cp1251.Encode(Password);

    MysqlHandle handle(mysql_init(nullptr));
    if (!handle)
        throw EMyError(CR_OUT_OF_MEMORY, "Не хватило памяти для соединения с сервером");
    MYSQL* h = handle.get();
    const unsigned protocol = MYSQL_PROTOCOL_TCP; // also for "localhost": never the Unix socket
    const unsigned timeout = ConnectionTimeout;
    // Encrypts whenever the server offers TLS; Connector/C 3.3 without certificate verification
    // goes on in plain text with a server that offers none.
    const my_bool enforceTls = 1;
    const unsigned localInfile = 0; // the server may not ask for a file of this machine
    // Each wait for the server is bounded: a read waits up to a minute for the next part of the
    // answer (the largest listing sorts a million rows before its first one in a few seconds,
    // and then streams continuously, also over a slow link), a write as long.
    const unsigned readTimeout = ReadTimeout;
    const unsigned writeTimeout = WriteTimeout;
    SET_CONNECT_OPTION(h, MYSQL_OPT_PROTOCOL, &protocol);
    SET_CONNECT_OPTION(h, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    SET_CONNECT_OPTION(h, MYSQL_SET_CHARSET_NAME, "cp1251");
    SET_CONNECT_OPTION(h, MYSQL_OPT_SSL_ENFORCE, &enforceTls);
    SET_CONNECT_OPTION(h, MYSQL_OPT_LOCAL_INFILE, &localInfile);
    SET_CONNECT_OPTION(h, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    SET_CONNECT_OPTION(h, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    ApplyConnectSecurity(h, Tls ? *Tls : TlsPolicy::Read(TlsPolicy::SystemFile()));

    auto job = std::make_shared<ConnectJob>();
    job->handle = std::move(handle);
    job->host = Server.isEmpty() ? QByteArray("localhost") : Server.toUtf8();
    job->user = user;
    job->password = std::move(password);
    job->port = Port;
    job->deadPeer = DeadPeerTimeout;
    // The library's time-out bounds each wait of the attempt, not the name lookup before them,
    // which a name server that does not answer holds for the resolver's own time: the attempt
    // as a whole gets the same bound, and a second for the library to report first.
    const auto bound = std::chrono::seconds(ConnectionTimeout + 1);
    const ServerCalls::Ending ending = d->calls.Connect(
        [job] {
            MYSQL* h = job->handle.get();
            TakeLoginRefusal(); // none left from an earlier attempt on this thread
            DropParsecVerifier();
            // CLIENT_FOUND_ROWS: an update counts the rows it matched, also those it left as they
            // were.
            // Connector/C 3.3 looks at the server's version for a progress report (error 65535)
            // also in the greeting, before the greeting has given one: a greeting of that error
            // made it read a null pointer. An empty version (no MariaDB's) stands in. The library
            // frees it when the attempt fails before taking the greeting's, and drops it unfreed
            // when it takes that (and then the thread id).
            constexpr unsigned long NoThread = std::numeric_limits<unsigned long>::max();
            char* const standIn = strdup("");
            h->server_version = standIn;
            h->thread_id = NoThread;
            job->connected =
                mysql_real_connect(h, job->host.constData(), job->user.constData(),
                                   job->password.constData(), nullptr, job->port, nullptr,
                                   CLIENT_MULTI_STATEMENTS | CLIENT_FOUND_ROWS) != nullptr;
            if (h->thread_id != NoThread)
                free(standIn);
            job->refusal = TakeLoginRefusal();
            if (job->connected) {
                job->refusal = CheckServerProof(h, job->password);
                // Refused: not even COM_QUIT goes to whoever presented that certificate.
                if (job->refusal.code != 0)
                    SocketOptions::ShutDown(static_cast<int>(mysql_get_socket(h)));
                job->connected = job->refusal.code == 0 &&
                                 mysql_real_query(h, StrictSession, sizeof StrictSession - 1) == 0;
            }
            DropParsecVerifier();
            job->released = ReleaseConnectSecurity(h);
            // The library keeps its own copy only to reconnect, which this connection never does.
            WipeSecret(h->passwd);
            WipeSecret(job->password);
            if (job->connected)
                BoundSilence(h, job->deadPeer);
        },
        bound);
    if (ending.expired)
        throw EMyError(CR_CONN_HOST_ERROR,
                       QStringLiteral("Сервер «%1» не найден или не ответил за %2 с")
                           .arg(QString::fromUtf8(job->host))
                           .arg(ConnectionTimeout)
                           .toStdString());
    if (ending.abandoned) {
        ending.RaiseWaiterFailure();
        throw EMyError(CR_SERVER_LOST, "Подключение к серверу прервано");
    }
    if (!job->connected && job->refusal.code != 0 && !EMyError::IsDamaged(job->refusal.code))
        throw EMyError(job->refusal.code, job->refusal.reason);
    if (!job->connected) {
        // A login method's own word for a damaged answer, else the library's.
        const bool ours = job->refusal.code != 0;
        const int error =
            ours ? job->refusal.code : static_cast<int>(mysql_errno(job->handle.get()));
        const char* message = ours ? job->refusal.reason : mysql_error(job->handle.get());
        QString text = ours ? QString::fromUtf8(job->refusal.reason)
                            : cp1251.Decode(message, std::strlen(message));
        if (MethodNotLoaded(message))
            throw EMyError(CR_PLUGIN_NOT_ALLOWED, text.toUtf8().toStdString());
        if (EMyError::IsDamaged(error))
            text =
                QStringLiteral("Ответ сервера повреждён (%1). Соединение не установлено").arg(text);
        throw EMyError(EMyError::UnreachableAtConnect(error) ? CR_CONN_HOST_ERROR : error,
                       text.toUtf8().toStdString());
    }
    // The library has not let go of what the security options left: a lack of memory, which the
    // session would meet next.
    if (!job->released)
        throw EMyError(CR_OUT_OF_MEMORY, "Не хватило памяти для соединения с сервером");
    d->socket = static_cast<int>(mysql_get_socket(job->handle.get()));
    d->handle = std::move(job->handle);
    d->codec = cp1251;
}

void TMyConnection::SetWaiter(ServerCall::Waiter waiter) {
    d->calls.SetWaiter(std::move(waiter));
}

MyResult TMyConnection::Request(const QByteArray& statement, const RowSink& sink) {
    return Exchange(statement, sink, {});
}

MyResult TMyConnection::Exchange(const QByteArray& statement, const RowSink& sink,
                                 const ResultSink& opened) {
    MYSQL* h = d->Live();
    d->rowsAffected = -1;
    d->warnings = 0;
    MyResult first;
    QElapsedTimer clock;
    clock.start();
    const int socket = d->socket;
    ServerCalls::Ending ending;
    try {
        ending = d->calls.Request([&] { first = Converse(h, statement, sink, opened); },
                                  [socket] { SocketOptions::ShutDown(socket); },
                                  opened ? ServerCalls::BriefLook : ServerCalls::QuickAnswer);
    } catch (const EMyError& e) {
        // Past the login a TLS failure is the channel breaking under the request (the server
        // gone): lost like any other, and the statement may have run.
        if (e.ErrorCode == CR_SSL_CONNECTION_ERROR) {
            first.reset();
            d->Lose(*this, CR_SERVER_LOST, LostMessage(e, ReadTimeout, clock.elapsed()));
        }
        if (e.Lost()) {
            first.reset();
            d->Lose(*this, e.ErrorCode, LostMessage(e, ReadTimeout, clock.elapsed()));
        }
        throw;
    }
    if (ending.abandoned) {
        first.reset();
        d->Drop(*this); // cut off under the connection
        ending.RaiseWaiterFailure();
        throw EMyError(CR_SERVER_LOST,
                       (QStringLiteral("Ожидание ответа сервера прервано. ") + Reconnect)
                           .toUtf8()
                           .toStdString());
    }
    return first;
}

TMyConnection::ResultColumns TMyConnection::RequestListing(const QByteArray& statement,
                                                           const ListingSink& row,
                                                           const ColumnsSink& columns) {
    int count = -1;
    ResultSink opened;
    if (columns)
        opened = [&](st_mysql_res* result) { columns(Columns(result)); };
    const MyResult result = Exchange(
        statement,
        [&](char** cells, const unsigned long* lengths) {
            if (count < 0)
                count = static_cast<int>(mysql_field_count(Handle()));
            row(cells, lengths, count);
        },
        opened);
    if (!result)
        RaiseDamaged(QStringLiteral("запрос не вернул набора строк"));
    return Columns(result.get());
}

TMyConnection::ResultColumns TMyConnection::Columns(st_mysql_res* result) const {
    ResultColumns out;
    const unsigned count = mysql_num_fields(result);
    const MYSQL_FIELD* field = mysql_fetch_fields(result);
    for (unsigned i = 0; i < count; ++i) {
        out.names.append(Decode(field[i].name, field[i].name_length));
        if (field[i].flags & PRI_KEY_FLAG)
            out.keys.push_back(static_cast<int>(i));
        out.integers.push_back(IsIntegerType(field[i].type));
    }
    return out;
}

// One request's exchange with the server, on the thread the waiter chose. The session's set is
// followed on every exit, failures included, or the next text would go out in the wrong one.
MyResult TMyConnection::Converse(st_mysql* h, const QByteArray& statement, const RowSink& sink,
                                 const ResultSink& opened) {
    bool reported = false;
    try {
        MyResult first = RunRequest(h, statement, sink, opened, reported);
        d->FollowCharset(*this, reported, statement);
        return first;
    } catch (...) {
        d->rowsAffected = -1;
        // Statements before the failing one may have changed the set; the request's own failure
        // is the one told. After a lost or damaged exchange nothing more is sent.
        bool lost = EMyError::IsLost(static_cast<int>(mysql_errno(h)));
        try {
            throw;
        } catch (const EMyError& e) {
            lost = lost || e.Lost();
        } catch (...) {
        }
        if (!lost) {
            try {
                d->FollowCharset(*this, reported, statement);
            } catch (const EMyError&) {
            }
        }
        throw;
    }
}

MyResult TMyConnection::RunRequest(st_mysql* h, const QByteArray& statement, const RowSink& sink,
                                   const ResultSink& opened, bool& reported) {
    // Connector/C answers some failures with -1 instead of 1: any non-zero is an error.
    if (SendQuery(h, statement))
        RaiseError();
    MyResult first;
    for (;;) {
        reported |= ReportedCharset(h);
        if (mysql_field_count(h) != 0) {
            const bool wanted = !first;
            // Rows wanted are read one by one straight from the wire, the others stored and
            // dropped.
            MyResult result(wanted && sink ? mysql_use_result(h) : mysql_store_result(h));
            if (!result)
                RaiseError();
            if (wanted && sink) {
                if (opened)
                    opened(result.get());
                while (MYSQL_ROW row = mysql_fetch_row(result.get()))
                    sink(row, mysql_fetch_lengths(result.get()));
                if (mysql_errno(h))
                    RaiseError(); // the connection broke off in the middle of the rows
            }
            if (wanted)
                first = std::move(result);
        }
        d->rowsAffected = static_cast<std::int64_t>(mysql_affected_rows(h));
        d->warnings = mysql_warning_count(h);
        const int next = NextResult(h);
        if (next == -1)
            break;
        if (next != 0)
            RaiseError(); // the failing statement's own error; the rest of the request is dropped
    }
    return first;
}

// The client takes the new set from the server's session tracking. A server that does not
// track leaves the client on the old set: then ask, and set it to what the session now uses.
// The connection's text then follows the client's set.
void TMyConnection::Impl::FollowCharset(TMyConnection& self, bool reported,
                                        const QByteArray& statement) {
    MYSQL* h = handle.get();
    if (!h)
        return;
    const QByteArray now = mysql_character_set_name(h);
    if (!reported && MayChangeCharset(statement)) {
        static constexpr char ask[] = "SELECT @@character_set_client";
        if (SendQuery(h, QByteArray::fromRawData(ask, sizeof ask - 1)))
            self.RaiseError();
        MyResult result(mysql_store_result(h));
        if (!result)
            self.RaiseError();
        MYSQL_ROW row =
            mysql_num_fields(result.get()) == 1 ? mysql_fetch_row(result.get()) : nullptr;
        if (!row || !row[0])
            throw EMyError(CR_MALFORMED_PACKET, "SELECT @@character_set_client: нет значения");
        if (now != row[0] && mysql_set_character_set(h, row[0]))
            self.RaiseError();
    }
    TextCodec next;
    const char* name = mysql_character_set_name(h);
    if (!TextCodec::ForCharsetName(name, next))
        throw EMyError(CR_CANT_READ_CHARSET,
                       QStringLiteral("Кодировка соединения «%1» не поддерживается")
                           .arg(QString::fromUtf8(name))
                           .toStdString());
    codec = next;
}

QByteArray TMyConnection::Encode(const QString& text) const {
    return d->codec.Encode(text);
}

QString TMyConnection::Decode(const char* data, size_t length) const {
    return d->codec.Decode(data, length);
}

const TextCodec& TMyConnection::Codec() const {
    return d->codec;
}

QByteArray TMyConnection::QuoteString(const QString& value) {
    MYSQL* h = d->Live();
    const QByteArray raw = Encode(value);
    QByteArray quoted(raw.size() * 2 + 3, Qt::Uninitialized);
    quoted[0] = '\'';
    // Escapes for the connection's real character set and honours NO_BACKSLASH_ESCAPES.
    const unsigned long length = mysql_real_escape_string(h, quoted.data() + 1, raw.constData(),
                                                          static_cast<unsigned long>(raw.size()));
    if (length == static_cast<unsigned long>(-1))
        throw EMyError(EMyError::Unsent, "Значение нельзя записать строковым литералом");
    quoted[length + 1] = '\'';
    quoted.truncate(static_cast<qsizetype>(length) + 2);
    return quoted;
}

std::int64_t TMyConnection::RowsAffected() const {
    return d->rowsAffected;
}

unsigned TMyConnection::WarningCount() const {
    return d->warnings;
}

void TMyConnection::RaiseWarning() {
    int code = ER_UNKNOWN_ERROR; // should the server hold none of them any more
    QString message;
    // Stored whole, then read here: a result of another shape is refused before a cell is read.
    const MyResult warnings = Request("SHOW WARNINGS");
    if (!warnings || mysql_num_fields(warnings.get()) != 3)
        RaiseDamaged(QStringLiteral("SHOW WARNINGS: не три столбца"));
    if (MYSQL_ROW row = mysql_fetch_row(warnings.get()); row && row[1] && row[2]) {
        const unsigned long* lengths = mysql_fetch_lengths(warnings.get());
        bool number = false;
        code = QByteArray(row[1], static_cast<qsizetype>(lengths[1])).toInt(&number);
        if (!number)
            RaiseDamaged(QStringLiteral("SHOW WARNINGS: код не число"));
        message = Decode(row[2], lengths[2]);
    }
    throw EMyError(code, QStringLiteral("Сервер сохранил данные не так, как они были переданы: %1")
                             .arg(message)
                             .toUtf8()
                             .toStdString());
}

st_mysql* TMyConnection::Handle() const {
    return d->handle.get();
}

void TMyConnection::RaiseDamaged(const QString& what) {
    d->Lose(*this, CR_MALFORMED_PACKET, DamagedMessage(what));
}

void TMyConnection::RaiseError() {
    MYSQL* h = d->Live();
    const char* message = mysql_error(h);
    const int error = static_cast<int>(mysql_errno(h));
    // A call that failed without saying why got an answer it could not take.
    if (error == 0)
        throw EMyError(CR_MALFORMED_PACKET, "ответ не того вида, что ожидался");
    QString text = Decode(message, std::strlen(message));
    if (text.isEmpty())
        text = QStringLiteral("Сервер вернул ошибку %1 без описания").arg(error);
    // A cluster node that does not serve gives an English text the operator cannot act on.
    if (EMyError::ClusterNodeNotServing(error))
        text = QStringLiteral("Узел кластера сейчас не обслуживает запросы: он отделён от "
                              "остальных узлов или ещё не присоединился к ним. Подключитесь к "
                              "другому узлу кластера (%1)")
                   .arg(text);
    throw EMyError(error, text.toUtf8().toStdString());
}
