/*
 * Listens but never accepts, so a client's connection stays in the backlog, where a wait of 0 ms
 * finds the listener readable.
 */
#include "tests/support/SilentListener.h"

#include "tests/support/PeerSockets.h"

SilentListener::SilentListener() : socketsStarted(StartSockets()) {
    if (socketsStarted)
        fd = ListenOn("127.0.0.1", port);
}

SilentListener::~SilentListener() {
    if (fd >= 0)
        CloseSocket(fd);
    if (socketsStarted)
        EndSockets();
}

bool SilentListener::Reached() const {
    return fd >= 0 && WaitReadable({fd}, 0) != 0;
}
