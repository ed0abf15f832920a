#include "tests/support/SilentListener.h"

#include <winsock2.h>

namespace {
// Winsock wants starting before the first socket; each listener holds one start of its own.
bool StartWinsock() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}
} // namespace

SilentListener::SilentListener() {
    if (!StartWinsock())
        return;
    // Windows keeps socket handles within 32 bits: the handle fits the int of the header.
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    fd = s == INVALID_SOCKET ? -1 : static_cast<int>(s);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (fd < 0 || bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(s, 8) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    port = ntohs(address.sin_port);
}

SilentListener::~SilentListener() {
    if (fd >= 0)
        closesocket(static_cast<SOCKET>(fd));
    WSACleanup();
}
