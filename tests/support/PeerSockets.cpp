#include "tests/support/PeerSockets.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

bool StartSockets() {
    return true;
}

void EndSockets() {}

int ListenOn(const char* address, unsigned& port) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(quint16(port));
    inet_pton(AF_INET, address, &where.sin_addr);
    socklen_t size = sizeof where;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&where), size) != 0 ||
        listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&where), &size) != 0) {
        if (listener >= 0)
            close(listener);
        return -1;
    }
    port = ntohs(where.sin_port);
    return listener;
}

int AcceptOne(int listener) {
    // A connection reset while it waited in the queue, or a signal, fails one accept but not the
    // listener: a peer that serves many would otherwise stop serving and leave every later client
    // to time out.
    for (;;) {
        const int client = accept(listener, nullptr, nullptr);
        if (client >= 0 || (errno != EINTR && errno != ECONNABORTED && errno != EPROTO))
            return client;
    }
}

int ConnectLoopback(unsigned port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(quint16(port));
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

qint64 SendSome(int fd, const char* data, qint64 size) {
    // May take fewer bytes than asked. Without MSG_NOSIGNAL a closed peer would end the whole test
    // process instead of giving -1.
    return send(fd, data, size_t(size), MSG_NOSIGNAL);
}

qint64 ReceiveSome(int fd, char* buffer, qint64 size) {
    return recv(fd, buffer, size_t(size), 0);
}

void CloseSocket(int fd) {
    close(fd);
}

void ShutDownSending(int fd) {
    shutdown(fd, SHUT_WR);
}

void ResetOnClose(int fd) {
    const linger now{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

bool OpenStopChannel(int ends[2]) {
    return pipe(ends) == 0;
}

void RingStop(int writeEnd) {
    const char stop = 1;
    [[maybe_unused]] const ssize_t n = write(writeEnd, &stop, 1);
}

unsigned WaitReadable(std::initializer_list<int> fds, int timeoutMs) {
    std::vector<pollfd> polled;
    for (int fd : fds)
        polled.push_back(pollfd{fd, POLLIN, 0});
    // A signal (SIGCHLD, when a test's helper process ends) interrupts poll() whatever
    // SA_RESTART says: that is no answer, and a relay that took it for one dropped its client.
    int got = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (int wait = timeoutMs;;) {
        got = poll(polled.data(), polled.size(), wait);
        if (got >= 0 || errno != EINTR)
            break;
        if (timeoutMs >= 0)
            wait = int(std::max<std::chrono::milliseconds::rep>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(
                       deadline - std::chrono::steady_clock::now())
                       .count()));
    }
    if (got <= 0)
        return 0;
    unsigned ready = 0;
    for (size_t i = 0; i < polled.size(); ++i)
        if (polled[i].revents)
            ready |= 1u << i;
    return ready;
}
