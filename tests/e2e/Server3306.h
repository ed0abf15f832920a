#pragma once

// A private server on 127.0.0.1:3306, the port the program always connects to, for the runs of
// the whole program (server-3306.sh): this machine's MariaDB, or MySQL 9.7 or MariaDB 11.8 from
// their Debian roots (scripts/lib/server-roots.sh). Stopped when this goes.

#include "ProgramDriver.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/types.h>

class Server3306 {
public:
    static constexpr int PortTaken = 3; // what Start gives when anything holds the port
    static constexpr const char* PortTakenNote =
        "port 3306 is taken: this test runs only in a network of its own (run-test.sh)";
    static constexpr int NoRoot = 4; // the server's Debian root was not made (Unavailable says why)

    enum class Kind { TestBed, Mysql, Mariadb };

    static inline const QString DefaultTables = "person-tables.sql";
    static inline const QString MediumTextTables = "person-tables-mediumtext.sql";

    explicit Server3306(Kind kind = Kind::TestBed) : kind(kind) {}
    ~Server3306();
    Server3306(const Server3306&) = delete;
    Server3306& operator=(const Server3306&) = delete;

    // 0 once the server takes the operator's connections and has `database` with the person
    // tables of scripts/`tables`, `rows` (statements run in it) put in.
    int Start(const QString& database, const QString& rows, const QString& tables = DefaultTables);
    // Start for a test's initTestCase, as its last statement: skips the whole test where the port
    // is taken (outside a network of its own) or the server's root was not made, fails it where
    // the server does not start.
    void StartOrSkip(const QString& database, const QString& rows,
                     const QString& tables = DefaultTables);
    // Another schema `database` with the person tables of scripts/`tables` and `rows` put in.
    RunResult AddSchema(const QString& database, const QString& rows,
                        const QString& tables = DefaultTables) const;
    // The operator's login over TCP.
    const QString& User() const { return user; }
    const QString& Password() const { return password; }
    // The server process, to stop and resume it; 0 when not started.
    pid_t Pid() const;

    // The operator's sessions open on the server.
    int Sessions() const;
    // Bytes of statements between the program and the server, both ways: more than 0 while a
    // statement is on its way to the server stopped.
    static qsizetype QueuedBytes();

    // Runs statements as root over the socket; rows by lines, columns split by tabs.
    RunResult Sql(const QString& sql) const;

    // A server from a root stopped (if it still runs) and started again on its data; MySQL's
    // password cache is then empty, and `tls` says what it offers: "own" (the certificate it
    // made itself), "none" (no TLS) or "site" (a certificate for 127.0.0.1 from the CA that
    // SiteCa names). True once it answers again.
    bool Restart(const QString& tls = "own");
    QString SiteCa() const;
    // MySQL: the operator's password put in the server's cache, by a login of MySQL's own client
    // over TLS, as an office's first login does.
    bool Prime() const;

    // Why the server's root is missing, after Start gave NoRoot.
    const QString& Unavailable() const { return unavailable; }

private:
    Kind kind;
    // Not named for the test, as a QTemporaryDir is by default: the server's Unix socket lies in
    // it, and a long test name under a long build path went past the 107 bytes a socket's path
    // may have.
    QTemporaryDir scratch{QDir::tempPath() + "/e2e-XXXXXX"};
    QString dir, socket, user, password, unavailable;
};
