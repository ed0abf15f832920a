/*
 * Runs dbus-daemon as a child process, taking the first line it prints as the bus address.
 */
#include "SessionBus.h"

#include "ProgramDriver.h"

SessionBus::~SessionBus() {
    EndProcess(daemon);
}

bool SessionBus::Start() {
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon.waitForStarted() || !daemon.waitForReadyRead(10000))
        return false;
    address = daemon.readLine().trimmed();
    return !address.isEmpty();
}
