/*
 * Runs TLS through OpenSSL over a socket that is already connected, as server or as client. The
 * static factories build a peer, run one handshake and hand the peer out only when it succeeded,
 * so Write, Read and Pending always work on an established session. The server's certificate and
 * key are read from the folder of the test run's CA file, and the digest is taken from that same
 * certificate file. The Ed25519 check uses no connection.
 */
#include "tests/support/PeerTls.h"

#include "tests/support/TestDb.h"

#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace {

// One deleter for every OpenSSL handle and the C file. unique_ptr does not call it for a null
// pointer, so fclose never gets a file that failed to open.
struct SslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    void operator()(FILE* file) const { fclose(file); }
};

QString CertificateDir() {
    return QFileInfo(TestDb::TlsCaFile()).absolutePath();
}

class OpenSslPeer : public PeerTls {
public:
    bool Handshake(int fd) {
        const QString dir = CertificateDir();
        ctx.reset(SSL_CTX_new(TLS_server_method()));
        // The certificate goes in before the key: OpenSSL then checks the key against it, and a
        // pair that does not match fails here instead of during the handshake.
        if (!ctx ||
            SSL_CTX_use_certificate_chain_file(ctx.get(), qPrintable(dir + "/server-cert.pem")) !=
                1 ||
            SSL_CTX_use_PrivateKey_file(ctx.get(), qPrintable(dir + "/server-key.pem"),
                                        SSL_FILETYPE_PEM) != 1)
            return false;
        ssl.reset(SSL_new(ctx.get()));
        // SSL_set_fd does not take over the descriptor: freeing the session leaves the socket
        // open, and closing it stays with the caller.
        SSL_set_fd(ssl.get(), fd);
        return SSL_accept(ssl.get()) == 1;
    }
    bool ClientHandshake(int fd) {
        ctx.reset(SSL_CTX_new(TLS_client_method()));
        if (!ctx)
            return false;
        SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
        // Upstream in TLS 1.2: after a TLS 1.3 handshake the server sends session tickets
        // unasked, and on two loaded cores the relay then lost its client (connection reset)
        // in most runs; TLS 1.2 sends them inside the handshake, and the relay held 8 of 8.
        SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION);
        ssl.reset(SSL_new(ctx.get()));
        SSL_set_fd(ssl.get(), fd);
        return SSL_connect(ssl.get()) == 1;
    }
    bool Write(const QByteArray& bytes) override {
        return SSL_write(ssl.get(), bytes.constData(), int(bytes.size())) == bytes.size();
    }
    int Read(char* buffer, int size) override { return SSL_read(ssl.get(), buffer, size); }
    // A record of 100 bytes read into a buffer of 40 leaves 60 here. The socket may show nothing
    // to read by then, so waiting on it alone could stall.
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

std::unique_ptr<PeerTls> PeerTls::Connect(int fd) {
    auto peer = std::make_unique<OpenSslPeer>();
    if (!peer->ClientHandshake(fd))
        return nullptr;
    return peer;
}

bool PeerTls::Available() {
    return true;
}

QByteArray PeerTls::CertificateSha256() {
    const std::unique_ptr<FILE, SslDeleter> file(
        fopen(qPrintable(CertificateDir() + "/server-cert.pem"), "r"));
    // A missing file gives a null certificate, and so an empty result below.
    const std::unique_ptr<X509, SslDeleter> certificate(
        file ? PEM_read_X509(file.get(), nullptr, nullptr, nullptr) : nullptr);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // The digest covers the certificate's binary DER form, not the PEM text: 32 bytes, unencoded.
    if (!certificate || X509_digest(certificate.get(), EVP_sha256(), digest, &length) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(digest), qsizetype(length));
}

bool PeerTls::VerifiesEd25519(const QByteArray& key, const QByteArray& message,
                              const QByteArray& signature) {
    // The key is the raw 32 bytes; another length gives no key, and the answer is false.
    const std::unique_ptr<EVP_PKEY, SslDeleter> publicKey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
        size_t(key.size())));
    const std::unique_ptr<EVP_MD_CTX, SslDeleter> context(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing and takes the message whole. A wrong
    // signature gives 0 and an error may give a negative value, hence the comparison with 1.
    return publicKey && context &&
           EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) == 1 &&
           EVP_DigestVerify(context.get(),
                            reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size())) == 1;
}
