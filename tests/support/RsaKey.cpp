/*
 * Generates an RSA key pair through OpenSSL, exports its public half as PEM and decrypts with its
 * private half. If no pair could be generated, the PEM comes out empty and writing it to a file
 * fails.
 */
#include "tests/support/RsaKey.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

struct RsaKey::Key {
    explicit Key(int bits) : pair(EVP_RSA_gen(unsigned(bits))) {}
    ~Key() { EVP_PKEY_free(pair); }
    EVP_PKEY* pair;
};

RsaKey::RsaKey(int bits) : key(std::make_unique<Key>(bits)) {}

// Defaulted here, where Key is complete: unique_ptr cannot delete an incomplete type.
RsaKey::~RsaKey() = default;

QByteArray RsaKey::PublicPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    QByteArray pem;
    if (bio && key->pair && PEM_write_bio_PUBKEY(bio, key->pair) == 1) {
        char* data = nullptr;
        const long length = BIO_get_mem_data(bio, &data);
        // The bytes belong to the BIO, so they are copied before it is freed.
        pem = QByteArray(data, qsizetype(length));
    }
    BIO_free(bio);
    return pem;
}

bool RsaKey::WritePublic(const QString& path) const {
    QFile file(path);
    const QByteArray pem = PublicPem();
    return !pem.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(pem) == pem.size();
}

QByteArray RsaKey::Decrypt(const QByteArray& sealed) const {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key->pair, nullptr);
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
    size_t length = 0;
    QByteArray plain;
    if (context && EVP_PKEY_decrypt_init(context) > 0 &&
        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING) > 0 &&
        EVP_PKEY_decrypt(context, nullptr, &length, in, size_t(sealed.size())) > 0) {
        // The call without a buffer gives only an upper bound, 256 for a 2048-bit key. The second
        // sets the true length, so a 9-byte text is cut from 256 to 9.
        plain.resize(qsizetype(length));
        if (EVP_PKEY_decrypt(context, reinterpret_cast<unsigned char*>(plain.data()), &length, in,
                             size_t(sealed.size())) > 0)
            plain.truncate(qsizetype(length));
        else
            plain.clear();
    }
    EVP_PKEY_CTX_free(context);
    return plain;
}
