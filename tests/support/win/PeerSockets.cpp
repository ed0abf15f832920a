#include "tests/support/PeerSockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <vector>

namespace {
SOCKET S(int fd) {
    return static_cast<SOCKET>(fd);
}
int Fd(SOCKET s) {
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}
} // namespace

bool StartSockets() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void EndSockets() {
    WSACleanup();
}

int ListenOn(const char* address, unsigned& port) {
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(quint16(port));
    inet_pton(AF_INET, address, &where.sin_addr);
    int size = sizeof where;
    if (listener == INVALID_SOCKET ||
        bind(listener, reinterpret_cast<sockaddr*>(&where), size) != 0 ||
        listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&where), &size) != 0) {
        if (listener != INVALID_SOCKET)
            closesocket(listener);
        return -1;
    }
    port = ntohs(where.sin_port);
    return Fd(listener);
}

int AcceptOne(int listener) {
    return Fd(accept(S(listener), nullptr, nullptr));
}

int ConnectLoopback(unsigned port) {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(u_short(port));
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s != INVALID_SOCKET && connect(s, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        closesocket(s);
        return -1;
    }
    return Fd(s);
}

qint64 SendSome(int fd, const char* data, qint64 size) {
    return send(S(fd), data, int(size), 0); // Winsock raises no signal
}

qint64 ReceiveSome(int fd, char* buffer, qint64 size) {
    return recv(S(fd), buffer, int(size), 0);
}

void CloseSocket(int fd) {
    closesocket(S(fd));
}

void ShutDownSending(int fd) {
    shutdown(S(fd), SD_SEND);
}

void ResetOnClose(int fd) {
    const linger now{1, 0};
    setsockopt(S(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&now), sizeof now);
}

// Windows cannot poll a pipe: the channel is a connected pair of loopback sockets.
bool OpenStopChannel(int ends[2]) {
    unsigned port = 0;
    const int listener = ListenOn("127.0.0.1", port);
    if (listener < 0)
        return false;
    // The listener's backlog completes the connection, so connecting before accepting does not
    // block a single thread.
    ends[1] = ConnectLoopback(port);
    ends[0] = ends[1] < 0 ? -1 : AcceptOne(listener);
    CloseSocket(listener);
    if (ends[0] < 0 && ends[1] >= 0)
        CloseSocket(ends[1]);
    return ends[0] >= 0;
}

void RingStop(int writeEnd) {
    const char stop = 1;
    send(S(writeEnd), &stop, 1, 0);
}

unsigned WaitReadable(std::initializer_list<int> fds, int timeoutMs) {
    std::vector<WSAPOLLFD> polled;
    for (int fd : fds)
        polled.push_back(WSAPOLLFD{S(fd), POLLRDNORM, 0});
    if (WSAPoll(polled.data(), ULONG(polled.size()), timeoutMs) <= 0)
        return 0;
    // Bit i answers for the i-th descriptor: if only the second is ready, the result is 2. Hangups
    // and errors set revents too, so they also count as ready.
    unsigned ready = 0;
    for (size_t i = 0; i < polled.size(); ++i)
        if (polled[i].revents)
            ready |= 1u << i;
    return ready;
}
