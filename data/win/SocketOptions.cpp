#include "data/SocketOptions.h"

#include <winsock2.h>

#include <mstcpip.h>
#include <ws2tcpip.h>

namespace SocketOptions {
namespace {

// Windows 10 1709 and later; MinGW's headers lack the numbers.
constexpr int KeepIdle = 3;      // TCP_KEEPIDLE, seconds
constexpr int KeepCount = 16;    // TCP_KEEPCNT
constexpr int KeepInterval = 17; // TCP_KEEPINTVL, seconds
constexpr int MaxRetransmit = 5; // TCP_MAXRT: seconds of unacknowledged data before giving up

bool SetInt(SOCKET s, int level, int option, int value) {
    return setsockopt(s, level, option, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

} // namespace

void BoundSilence(int socket, int idleSeconds, int intervalSeconds, int probes, int deadSeconds) {
    // The handle went through an int: Windows keeps handles within 32 bits.
    const auto s = static_cast<SOCKET>(socket);
    SetInt(s, SOL_SOCKET, SO_KEEPALIVE, 1);
    const bool perOption = SetInt(s, IPPROTO_TCP, KeepIdle, idleSeconds) &&
                           SetInt(s, IPPROTO_TCP, KeepInterval, intervalSeconds);
    SetInt(s, IPPROTO_TCP, KeepCount, probes);
    if (!perOption) {
        // Older systems take idle time and interval in one call, in milliseconds, and send ten
        // probes whatever is asked.
        tcp_keepalive values{1, static_cast<ULONG>(idleSeconds) * 1000u,
                             static_cast<ULONG>(intervalSeconds) * 1000u};
        DWORD returned = 0;
        WSAIoctl(s, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr,
                 nullptr);
    }
    // The bound on unacknowledged data counts whole seconds here, not milliseconds.
    SetInt(s, IPPROTO_TCP, MaxRetransmit, deadSeconds);
}

void ShutDown(int socket) {
    // As on Linux: closing then resets the connection and drops what is still unsent.
    const auto s = static_cast<SOCKET>(socket);
    const linger reset{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
    shutdown(s, SD_BOTH);
}

} // namespace SocketOptions
