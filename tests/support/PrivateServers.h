#pragma once

// A private pair of servers (tests/support/db-start.sh) for a test that stops, kills or restarts
// one of them; TestDb is pointed at it.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

inline bool RunScript(const char* script, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(ORVALIN_SOURCE_DIR "/tests/support/") + script, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Takes over the environment that db-start.sh wrote: TestDb then talks to these servers.
inline bool UseServers(const QString& dir) {
    QFile env(dir + "/env");
    if (!env.open(QIODevice::ReadOnly))
        return false;
    for (QByteArray line : env.readAll().split('\n')) {
        if (!line.startsWith("export "))
            continue;
        line = line.mid(7);
        const qsizetype eq = line.indexOf('=');
        QByteArray value = line.mid(eq + 1);
        if (value.startsWith('\'') && value.endsWith('\''))
            value = value.mid(1, value.size() - 2);
        qputenv(line.left(eq).constData(), value);
    }
    return true;
}

// Starts the server of `dir`/`name` (plain or tls, stopped before) again on its port with the
// options given; returns its new process id, 0 on failure. The start's ping goes without TLS:
// the server may be given a TLS that the client tools refuse.
inline pid_t RestartServer(const QString& dir, const QString& name, unsigned port,
                           const QStringList& options = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(
        "bash",
        QStringList{"-c",
                    "source \"$0\" && "
                    "mariadb-admin() { command mariadb-admin \"$1\" --skip-ssl \"${@:2}\"; } && "
                    "mdb_start \"$1\" \"$2\" \"${@:3}\"",
                    QStringLiteral(ORVALIN_SOURCE_DIR "/scripts/lib/mariadb-server.sh"),
                    dir + "/" + name, QString::number(port)} +
            options);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return 0;
    QFile pid(dir + "/" + name + "/server.pid");
    return pid.open(QIODevice::ReadOnly) ? pid_t(pid.readAll().trimmed().toInt()) : 0;
}

// The private pair of one test: Start (from initTestCase) starts it and points TestDb at it; it is
// stopped by Stop (from cleanupTestCase) or with this object.
class PrivatePair {
public:
    PrivatePair() = default;
    ~PrivatePair() { Stop(); }
    PrivatePair(const PrivatePair&) = delete;
    PrivatePair& operator=(const PrivatePair&) = delete;

    bool Start() {
        if (!scratch.isValid())
            return false;
        dir = scratch.filePath("db");
        if (!RunScript("db-start.sh", {dir}) || !UseServers(dir))
            return false;
        pid = pid_t(qEnvironmentVariableIntValue("ORVALIN_TEST_SERVER_PID"));
        return pid > 0;
    }
    void Stop() {
        if (!dir.isEmpty())
            RunScript("db-stop.sh", {dir});
        dir.clear();
    }

    QString dir;   // the pair's folder (db-start.sh)
    pid_t pid = 0; // the plain server's process, as long as it runs

private:
    QTemporaryDir scratch;
};
