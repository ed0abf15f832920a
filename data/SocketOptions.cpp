#include "data/SocketOptions.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace SocketOptions {

void BoundSilence(int socket, int idleSeconds, int intervalSeconds, int probes, int deadSeconds) {
    const int on = 1;
    const unsigned deadMs = static_cast<unsigned>(deadSeconds) * 1000u;
    setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    setsockopt(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &deadMs, sizeof deadMs);
}

void ShutDown(int socket) {
    // Closing then resets the connection and drops what is still unsent, so that a request
    // stuck on the way (packets dropped) does not reach the server later.
    const linger reset{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    shutdown(socket, SHUT_RDWR);
}

} // namespace SocketOptions
