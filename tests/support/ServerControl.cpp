/*
 * Controls the test servers through signals, helper scripts and nftables. Signals go straight to a
 * process id, and where their effect comes later, Await polls for it: PauseServer through Stopped,
 * EndServer through ServerAlive. Whatever needs a program goes through Run, which turns its
 * outcome into a bool.
 */
#include "tests/support/ServerControl.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace {

// False when the program cannot start, crashes, returns nonzero or overruns the time limit; in the
// last case the QProcess destructor kills it.
bool Run(const QString& program, const QStringList& args, int timeoutMs = 120000) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit &&
           p.exitCode() == 0;
}

QString Script(const char* name) {
    return QStringLiteral(ORVALIN_TESTS_DIR "/support/") + name;
}

bool Stopped(qint64 pid) {
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& id : ids) {
        QFile stat(tasks.filePath(id + "/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // the thread has ended
        const QByteArray text = stat.readAll();
        // The name in parentheses may itself hold spaces or ')', hence the search from the end: in
        // "12 (a b) T" the last ')' is at 7 and the state at 9. An empty read counts as not
        // stopped.
        const qsizetype state = text.lastIndexOf(')') + 2;
        if (state >= text.size() || (text[state] != 'T' && text[state] != 't'))
            return false;
    }
    // No task folder means that the process is gone, which is not the same as stopped.
    return !ids.isEmpty();
}

// Polls `done` for up to `ms`.
template <typename Done> bool Await(Done done, int ms) {
    // Checks before the first sleep, so a condition already met costs no time; with 5000 ms the
    // last check comes after 500 sleeps.
    for (int waited = 0; !done(); waited += 10) {
        if (waited >= ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

bool PauseServer(qint64 pid) {
    return kill(pid_t(pid), SIGSTOP) == 0 && Await([pid] { return Stopped(pid); }, 5000);
}

bool ResumeServer(qint64 pid) {
    return kill(pid_t(pid), SIGCONT) == 0;
}

bool EndServer(qint64 pid, bool force) {
    return kill(pid_t(pid), force ? SIGKILL : SIGTERM) == 0 &&
           Await([pid] { return !ServerAlive(pid); }, 10000);
}

bool ServerAlive(qint64 pid) {
    // Signal 0 delivers nothing; kill only checks that the process could be signalled.
    return kill(pid_t(pid), 0) == 0;
}

bool StartServers(const QString& dir) {
    return Run(Script("db-start.sh"), {dir});
}

bool StopServers(const QString& dir) {
    return Run(Script("db-stop.sh"), {dir});
}

bool RestartServerIn(const QString& dir, const QString& name, unsigned port,
                     const QStringList& options) {
    return Run(Script("db-restart.sh"), QStringList{dir, name, QString::number(port)} + options,
               60000);
}

bool DropPackets(unsigned port, bool drop) {
    const QString table = QString("orvalin_drop_%1").arg(port);
    if (!drop)
        return Run("nft", {"delete table inet " + table}, 10000);
    // The table belongs to this port alone, so deleting it lifts both rules at once. On loopback
    // the requests (dport) and the replies (sport) both pass the output hook.
    return Run("nft",
               {QString("add table inet %1; "
                        "add chain inet %1 output { type filter hook output priority 0; }; "
                        "add rule inet %1 output tcp dport %2 drop; "
                        "add rule inet %1 output tcp sport %2 drop")
                    .arg(table)
                    .arg(port)},
               10000);
}

QString ScratchParent() {
    return QDir::tempPath();
}
