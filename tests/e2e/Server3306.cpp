/*
 * Runs a private database server through a shell script and reads back what the script leaves in
 * its directory. Start comes first: it sets the directory, socket path and login that the other
 * methods build on. SQL goes through the mariadb client as root over that socket, so schemas and
 * checks don't depend on the operator's login.
 */
#include "Server3306.h"

#include <QFile>
#include <QTest>

namespace {

const QString Script = ORVALIN_SOURCE_DIR "/tests/e2e/server-3306.sh";

} // namespace

Server3306::~Server3306() {
    // Start sets dir before running the script, so a failed start is stopped too, while an object
    // never started runs nothing.
    if (!dir.isEmpty())
        Run(Script, {"stop", dir});
}

int Server3306::Start(const QString& database, const QString& rows, const QString& tablesFile) {
    if (!scratch.isValid())
        return -1;
    dir = scratch.filePath("db");
    // Indexed by Kind, so the order must match the enum: Kind::Mysql is 1 and gives "mysql".
    const char* const names[] = {"testbed", "mysql", "mariadb"};
    const RunResult started = Run(Script, {"start", dir, names[int(kind)]});
    if (started.code == NoRoot)
        unavailable = started.out;
    // The script's code passes through unchanged, which lets StartOrSkip tell PortTaken (3) and
    // NoRoot (4) from other failures.
    if (started.code != 0)
        return started.code;

    QFile env(dir + "/env");
    if (!env.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : env.readAll().split('\n')) {
        const QString l = QString::fromUtf8(line);
        if (l.startsWith("socket="))
            socket = l.mid(7);
        else if (l.startsWith("user="))
            user = l.mid(5);
        else if (l.startsWith("password="))
            password = l.mid(9);
    }
    if (socket.isEmpty() || user.isEmpty() || password.isEmpty())
        return -1;
    return AddSchema(database, rows, tablesFile).code == 0 ? 0 : -1;
}

RunResult Server3306::AddSchema(const QString& database, const QString& rows,
                                const QString& tablesFile) const {
    QFile tables(ORVALIN_SOURCE_DIR "/scripts/" + tablesFile);
    if (!tables.open(QIODevice::ReadOnly))
        return {-1, {}};
    // One arg call fills all three places in a single pass, so a "%1" inside the tables or rows
    // stays as it is.
    return Sql(QString("CREATE DATABASE %1;\nUSE %1;\n%2\n%3")
                   .arg(database, QString::fromUtf8(tables.readAll()), rows));
}

void Server3306::StartOrSkip(const QString& database, const QString& rows, const QString& tables) {
    const int started = Start(database, rows, tables);
    if (started == PortTaken)
        QSKIP(PortTakenNote);
    if (started == NoRoot)
        QSKIP(qPrintable(unavailable));
    QCOMPARE(started, 0);
}

RunResult Server3306::Sql(const QString& sql) const {
    // The client accepts --no-defaults only as its first option.
    return Run("mariadb", {"--no-defaults", "--socket=" + socket, "-uroot", "-N", "-B",
                           "--default-character-set=utf8mb4", "-e", sql});
}

pid_t Server3306::Pid() const {
    QFile file(dir + "/server.pid");
    return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : 0;
}

qsizetype Server3306::QueuedBytes() {
    const RunResult queued =
        Run("ss", {"-Htn", "state", "established", "( sport = :3306 or dport = :3306 )"});
    qsizetype inFlight = 0;
    for (const QString& line : queued.out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.simplified().split(' ');
        // With a state filter ss drops the state column, leaving the receive and send queues
        // first: "0 52 ..." adds 52.
        inFlight += f.value(0).toLongLong() + f.value(1).toLongLong();
    }
    return inFlight;
}

int Server3306::Sessions() const {
    const RunResult count =
        Sql("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = '" + user + "'");
    // -1 keeps a failed query apart from no sessions.
    return count.code == 0 ? count.out.toInt() : -1;
}

bool Server3306::Restart(const QString& tls) {
    return Run(Script, {"restart", dir, tls}).code == 0;
}

bool Server3306::Prime() const {
    return Run(Script, {"prime", dir}).code == 0;
}

QString Server3306::SiteCa() const {
    QFile env(dir + "/env");
    if (!env.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : env.readAll().split('\n'))
        if (line.startsWith("site_ca="))
            return QString::fromUtf8(line.mid(8));
    return {};
}
