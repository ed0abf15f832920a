// A relay that takes TLS over from both sides, in a file of its own: only the tests that use it
// bring in the fake servers' TLS (OpenSSL and the test bed's certificate), not the fuzz target
// whose peers share WirePeers.cpp.
#include "tests/support/PeerSockets.h"
#include "tests/support/PeerTls.h"
#include "tests/support/WirePeers.h"

#include <cstdio>

TlsRelay::TlsRelay(unsigned upstream, const char* address, unsigned port)
    : WirePeer(address, port), upstreamPort(upstream) {
    Start();
}

TlsRelay::~TlsRelay() {
    Stop();
}

QByteArray TlsRelay::FromServer() {
    Received();
    return fromServer;
}

void TlsRelay::Serve(int client) {
    const int server = ConnectLoopback(upstreamPort);
    QByteArray greeting, request;
    // Where either side's TLS fails, the other's connection goes with it.
    if (server >= 0 && ReadPacket(server, greeting, false) && WriteAll(client, greeting) &&
        ReadPacket(client, request, true) && WriteAll(server, request)) {
        received.clear(); // the request for TLS: what the client sends inside it is kept
        const std::unique_ptr<PeerTls> up = PeerTls::Connect(server);
        const std::unique_ptr<PeerTls> down = up ? PeerTls::Accept(client) : nullptr;
        // Told, so that a client's "connection reset" says which side's handshake failed.
        if (!down)
            std::fprintf(stderr, "TlsRelay: the %s's TLS handshake failed\n",
                         up ? "client" : "server");
        char buffer[16384];
        while (down) {
            const bool pending = up->Pending() || down->Pending();
            const unsigned ready = pending ? 0 : WaitReadable({client, server, stopPipe[0]});
            if (!pending && (ready == 0 || (ready & 4)))
                break;
            const bool fromClient = down->Pending() || (!up->Pending() && (ready & 1));
            PeerTls& from = fromClient ? *down : *up;
            const int n = from.Read(buffer, sizeof buffer);
            if (n <= 0)
                break;
            (fromClient ? received : fromServer).append(buffer, n);
            if (!(fromClient ? *up : *down).Write(QByteArray(buffer, n)))
                break;
        }
    }
    if (server >= 0)
        CloseSocket(server);
}
