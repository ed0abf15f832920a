#include "tests/support/RsaKey.h"

#include <QFile>

#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

struct RsaKey::Key {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_KEY_HANDLE pair = nullptr;
    Key() {
        if (!BCRYPT_SUCCESS(
                BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_RSA_ALGORITHM, nullptr, 0)))
            return;
        if (!BCRYPT_SUCCESS(BCryptGenerateKeyPair(algorithm, &pair, 2048, 0)) ||
            !BCRYPT_SUCCESS(BCryptFinalizeKeyPair(pair, 0))) {
            if (pair)
                BCryptDestroyKey(pair);
            pair = nullptr;
        }
    }
    ~Key() {
        if (pair)
            BCryptDestroyKey(pair);
        if (algorithm)
            BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

RsaKey::RsaKey() : key(std::make_unique<Key>()) {}

RsaKey::~RsaKey() = default;

QByteArray RsaKey::PublicPem() const {
    DWORD size = 0;
    if (!key->pair || !CryptExportPublicKeyInfoFromBCryptKeyHandle(
                          key->pair, X509_ASN_ENCODING, nullptr, 0, nullptr, nullptr, &size))
        return {};
    QByteArray infoBytes(qsizetype(size), Qt::Uninitialized);
    auto* info = reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(infoBytes.data());
    if (!CryptExportPublicKeyInfoFromBCryptKeyHandle(key->pair, X509_ASN_ENCODING, nullptr, 0,
                                                     nullptr, info, &size))
        return {};
    BYTE* der = nullptr;
    DWORD derSize = 0;
    if (!CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, info, CRYPT_ENCODE_ALLOC_FLAG,
                             nullptr, &der, &derSize))
        return {};
    const QByteArray base64 =
        QByteArray(reinterpret_cast<const char*>(der), qsizetype(derSize)).toBase64();
    LocalFree(der);
    QByteArray pem = "-----BEGIN PUBLIC KEY-----\n";
    for (qsizetype i = 0; i < base64.size(); i += 64)
        pem += base64.mid(i, 64) + '\n';
    return pem + "-----END PUBLIC KEY-----\n";
}

bool RsaKey::WritePublic(const QString& path) const {
    QFile file(path);
    const QByteArray pem = PublicPem();
    return !pem.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(pem) == pem.size();
}

QByteArray RsaKey::Decrypt(const QByteArray& sealed) const {
    BCRYPT_OAEP_PADDING_INFO padding{BCRYPT_SHA1_ALGORITHM, nullptr, 0};
    auto* in = reinterpret_cast<PUCHAR>(const_cast<char*>(sealed.constData()));
    ULONG length = 0;
    if (!key->pair ||
        !BCRYPT_SUCCESS(BCryptDecrypt(key->pair, in, ULONG(sealed.size()), &padding, nullptr, 0,
                                      nullptr, 0, &length, BCRYPT_PAD_OAEP)))
        return {};
    QByteArray plain(qsizetype(length), Qt::Uninitialized);
    if (!BCRYPT_SUCCESS(BCryptDecrypt(key->pair, in, ULONG(sealed.size()), &padding, nullptr, 0,
                                      reinterpret_cast<PUCHAR>(plain.data()), length, &length,
                                      BCRYPT_PAD_OAEP)))
        return {};
    plain.truncate(qsizetype(length));
    return plain;
}
