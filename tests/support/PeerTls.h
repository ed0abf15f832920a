#pragma once

// The server's side of TLS on a wire peer's connection, with the test run's server certificate;
// and a client's side, checking nothing, for a relay's way on to a real server.
// Linux: OpenSSL. Windows: none (the Windows build has no OpenSSL): Accept fails, and the tests
// that need a TLS peer skip under Windows with PeerTlsMissing.

#include <QByteArray>

#include <memory>

inline constexpr char PeerTlsMissing[] =
    "the test's fake server speaks TLS through OpenSSL, which the Windows build does not have";

class PeerTls {
public:
    // The handshake on the connected socket `fd`; nullptr when it fails.
    static std::unique_ptr<PeerTls> Accept(int fd);
    // The client's handshake on the connected socket `fd`, taking whatever certificate the
    // server presents; nullptr when it fails.
    static std::unique_ptr<PeerTls> Connect(int fd);
    static bool Available();
    // SHA-256 of the certificate Accept presents; empty under Windows.
    static QByteArray CertificateSha256();
    // Whether `signature` is Ed25519's of `message` under the public `key` (parsec's check on
    // the server's side); false under Windows.
    static bool VerifiesEd25519(const QByteArray& key, const QByteArray& message,
                                const QByteArray& signature);
    virtual ~PeerTls() = default;

    virtual bool Write(const QByteArray& bytes) = 0;
    // Up to `size` bytes; 0 or less once the client has closed or on failure.
    virtual int Read(char* buffer, int size) = 0;
    // True when decrypted bytes wait to be read, so that the socket need not be waited on.
    virtual bool Pending() = 0;
};
