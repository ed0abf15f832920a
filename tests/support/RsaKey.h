#pragma once

// A throwaway RSA key pair for the tests of the pinned server key.

#include <QByteArray>
#include <QString>

#include <memory>

class RsaKey {
public:
    explicit RsaKey(int bits = 2048); // 2048 bits, as MySQL makes its own
    ~RsaKey();

    QByteArray PublicPem() const;
    // Writes the public key in PEM to `path`; false when it cannot.
    bool WritePublic(const QString& path) const;
    // RSA-OAEP decryption with the private key; empty when it fails.
    QByteArray Decrypt(const QByteArray& sealed) const;

private:
    struct Key;
    std::unique_ptr<Key> key;
};
