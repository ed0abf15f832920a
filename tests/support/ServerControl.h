#pragma once

// The test run's MariaDB servers and network run on Linux, also when the test itself runs under
// Wine: these reach them, directly on Linux and on Windows through the helper that the Wine
// harness runs beside each test (scripts/lib/windows/wine-bed.sh).

#include <QString>
#include <QStringList>

// SIGSTOP to a server; true once every thread of it has stopped (kill returns before they all
// have, and a thread still running may answer a request sent meanwhile).
bool PauseServer(qint64 pid);
// SIGCONT.
bool ResumeServer(qint64 pid);
// SIGKILL (`force`) or SIGTERM; true once the process is gone.
bool EndServer(qint64 pid, bool force);
// True while the process lives.
bool ServerAlive(qint64 pid);

// Starts the servers of tests/support/db-start.sh in `dir` (on Windows with root at 127.0.0.1,
// the only way a Windows test reaches it), and stops and removes them (db-stop.sh).
bool StartServers(const QString& dir);
bool StopServers(const QString& dir);
// Starts the server `dir`/`name` (stopped before) again on its port (tests/support/db-restart.sh).
bool RestartServerIn(const QString& dir, const QString& name, unsigned port,
                     const QStringList& options);
// Drops every packet to and from a loopback port (nftables in the test run's network), or stops
// dropping them; false when the rule could not be changed.
bool DropPackets(unsigned port, bool drop);

// The folder a private pair of servers goes under: the servers reach it, and their Unix sockets'
// paths stay short enough.
QString ScratchParent();
