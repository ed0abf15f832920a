/*
 * Reads RSA public keys from PEM, held in memory or in a file, to measure one, compare two or
 * encrypt a secret under one. Both ReadKey overloads end in the same parse, so a missing file, bad
 * PEM or another key type reaches the callers alike, as a null key.
 */
#include "data/ServerKey.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace {

struct Free {
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

std::unique_ptr<EVP_PKEY, Free> ReadKey(BIO* from) {
    std::unique_ptr<EVP_PKEY, Free> key(from ? PEM_read_bio_PUBKEY(from, nullptr, nullptr, nullptr)
                                             : nullptr);
    // A key of another type, such as EC, parses well too; dropping it here lets callers take
    // non-null to mean RSA.
    if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        key.reset();
    return key;
}

std::unique_ptr<EVP_PKEY, Free> ReadKey(const char* path) {
    const std::unique_ptr<BIO, Free> file(BIO_new_file(path, "r"));
    return ReadKey(file.get());
}

} // namespace

int ServerKey::Bits(const QByteArray& pem) {
    // The BIO reads the bytes of `pem` in place, without a copy, so `pem` must outlive it.
    const std::unique_ptr<BIO, Free> memory(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    const auto key = ReadKey(memory.get());
    return key ? EVP_PKEY_get_bits(key.get()) : 0;
}

bool ServerKey::Same(const char* path, const QByteArray& pem) {
    const std::unique_ptr<BIO, Free> memory(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    const auto sent = ReadKey(memory.get());
    const auto pinned = ReadKey(path);
    // EVP_PKEY_eq can also return negative values, which a plain truth test would take for a
    // match.
    return sent && pinned && EVP_PKEY_eq(sent.get(), pinned.get()) == 1;
}

QByteArray ServerKey::Seal(const char* path, const QByteArray& secret) {
    const auto key = ReadKey(path);
    const std::unique_ptr<EVP_PKEY_CTX, Free> context(key ? EVP_PKEY_CTX_new(key.get(), nullptr)
                                                          : nullptr);
    const auto* in = reinterpret_cast<const unsigned char*>(secret.constData());
    size_t length = 0;
    // Padding can be set only after the init. The null output asks just for the room needed: 256
    // bytes for a 2048-bit key.
    if (!context || EVP_PKEY_encrypt_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_encrypt(context.get(), nullptr, &length, in, size_t(secret.size())) <= 0)
        return {};
    QByteArray sealed(qsizetype(length), Qt::Uninitialized);
    if (EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char*>(sealed.data()), &length,
                         in, size_t(secret.size())) <= 0)
        return {};
    sealed.truncate(qsizetype(length));
    return sealed;
}
