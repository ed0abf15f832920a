/*
 * Server-side TLS over a socket that is already connected. Accept builds the peer, runs the
 * blocking handshake and hands the peer out only if that succeeded, so Write, Read and Pending can
 * count on a finished session.
 */
#include "tests/support/PeerTls.h"

#include "tests/support/TestDb.h"

#include <QFileInfo>

#include <openssl/ssl.h>

namespace {

struct SslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};

class OpenSslPeer : public PeerTls {
public:
    bool Handshake(int fd) {
        // The server's certificate and key are expected in the same folder as the CA file.
        const QString dir = QFileInfo(TestDb::TlsCaFile()).absolutePath();
        ctx.reset(SSL_CTX_new(TLS_server_method()));
        if (!ctx ||
            SSL_CTX_use_certificate_chain_file(ctx.get(), qPrintable(dir + "/server-cert.pem")) !=
                1 ||
            SSL_CTX_use_PrivateKey_file(ctx.get(), qPrintable(dir + "/server-key.pem"),
                                        SSL_FILETYPE_PEM) != 1)
            return false;
        ssl.reset(SSL_new(ctx.get()));
        // The descriptor stays the caller's: SSL_free does not close a socket set this way.
        SSL_set_fd(ssl.get(), fd);
        return SSL_accept(ssl.get()) == 1;
    }
    bool Write(const QByteArray& bytes) override {
        return SSL_write(ssl.get(), bytes.constData(), int(bytes.size())) == bytes.size();
    }
    int Read(char* buffer, int size) override { return SSL_read(ssl.get(), buffer, size); }
    // One TLS record may hold more than a Read took; that rest sits in OpenSSL, where polling the
    // socket cannot see it.
    bool Pending() override { return SSL_pending(ssl.get()) > 0; }

private:
    std::unique_ptr<SSL_CTX, SslDeleter> ctx;
    std::unique_ptr<SSL, SslDeleter> ssl;
};

} // namespace

std::unique_ptr<PeerTls> PeerTls::Accept(int fd) {
    auto peer = std::make_unique<OpenSslPeer>();
    if (!peer->Handshake(fd))
        return nullptr;
    return peer;
}

bool PeerTls::Available() {
    return true;
}
