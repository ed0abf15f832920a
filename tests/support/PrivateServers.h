#pragma once

// A private pair of servers (tests/support/db-start.sh) for a test that stops, kills or restarts
// one of them; TestDb is pointed at it.

#include "tests/support/ServerControl.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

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
// options given; returns its new process id, 0 on failure.
inline qint64 RestartServer(const QString& dir, const QString& name, unsigned port,
                            const QStringList& options = {}) {
    if (!RestartServerIn(dir, name, port, options))
        return 0;
    QFile pid(dir + "/" + name + "/server.pid");
    return pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed().toLongLong() : 0;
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
        if (!StartServers(dir) || !UseServers(dir))
            return false;
        pid = qEnvironmentVariableIntValue("ORVALIN_TEST_SERVER_PID");
        return pid > 0;
    }
    void Stop() {
        if (!dir.isEmpty())
            StopServers(dir);
        dir.clear();
    }

    QString dir;    // the pair's folder (db-start.sh)
    qint64 pid = 0; // the plain server's process, as long as it runs

private:
    QTemporaryDir scratch{ScratchParent() + "/pair-XXXXXX"};
};
