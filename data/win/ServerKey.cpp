#include "data/ServerKey.h"

#include <QFile>

#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

namespace {

// Sole owner of the handle; a copy would destroy it twice.
struct KeyHandle {
    BCRYPT_KEY_HANDLE handle = nullptr;
    KeyHandle() = default;
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    ~KeyHandle() {
        if (handle)
            BCryptDestroyKey(handle);
    }
};

// The DER bytes of the first "PUBLIC KEY" block of the text, as OpenSSL's PEM_read_bio_PUBKEY
// finds it on Linux: other blocks and text around it are passed over. Empty when there is none.
QByteArray KeyDer(const QByteArray& text) {
    const QByteArray begin = "-----BEGIN PUBLIC KEY-----", end = "-----END PUBLIC KEY-----";
    const qsizetype from = text.indexOf(begin);
    const qsizetype to = from < 0 ? -1 : text.indexOf(end, from);
    if (to < 0)
        return {};
    const QByteArray pem = text.mid(from, to + end.size() - from);
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.constData(), DWORD(pem.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &size, nullptr, nullptr))
        return {};
    QByteArray der(qsizetype(size), Qt::Uninitialized);
    if (!CryptStringToBinaryA(pem.constData(), DWORD(pem.size()), CRYPT_STRING_BASE64HEADER,
                              reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr))
        return {};
    der.truncate(qsizetype(size));
    return der;
}

// The modulus's length in bits of an RSA key as a public key info holds it (its
// RSAPublicKey decoded into CryptoAPI's blob: a header, then RSAPUBKEY with bitlen); 0 when it
// cannot be read. CNG's BCRYPT_KEY_LENGTH property would say it too, but Wine 8 has it not.
DWORD ModulusBits(const CERT_PUBLIC_KEY_INFO& info) {
    BYTE* blob = nullptr;
    DWORD size = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, RSA_CSP_PUBLICKEYBLOB, info.PublicKey.pbData,
                             info.PublicKey.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &blob, &size))
        return 0;
    DWORD bits = 0;
    if (size >= sizeof(PUBLICKEYSTRUC) + sizeof(RSAPUBKEY))
        bits = reinterpret_cast<const RSAPUBKEY*>(blob + sizeof(PUBLICKEYSTRUC))->bitlen;
    LocalFree(blob);
    return bits;
}

// Only an RSA key is taken; `bits`, when given, gets the modulus's length.
bool ReadKey(const QByteArray& text, KeyHandle& key, DWORD* bits = nullptr) {
    const QByteArray der = KeyDer(text);
    if (der.isEmpty())
        return false;
    CERT_PUBLIC_KEY_INFO* info = nullptr;
    DWORD infoSize = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO,
                             reinterpret_cast<const BYTE*>(der.constData()), DWORD(der.size()),
                             CRYPT_DECODE_ALLOC_FLAG, nullptr, &info, &infoSize))
        return false;
    const bool rsa =
        info->Algorithm.pszObjId && qstrcmp(info->Algorithm.pszObjId, szOID_RSA_RSA) == 0;
    const bool imported =
        rsa && CryptImportPublicKeyInfoEx2(X509_ASN_ENCODING, info, 0, nullptr, &key.handle);
    if (imported && bits)
        *bits = ModulusBits(*info);
    LocalFree(info);
    return imported;
}

bool ReadKeyFile(const QString& path, KeyHandle& key) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && ReadKey(file.readAll(), key);
}

} // namespace

int ServerKey::Bits(const QByteArray& pem) {
    KeyHandle key;
    DWORD bits = 0;
    return ReadKey(pem, key, &bits) ? int(bits) : 0;
}

// DER is one encoding per key: the same RSA key gives the same bytes.
bool ServerKey::Same(const char* path, const QByteArray& pem) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray pinned = file.readAll();
    KeyHandle sentKey, pinnedKey;
    return ReadKey(pem, sentKey) && ReadKey(pinned, pinnedKey) && KeyDer(pem) == KeyDer(pinned);
}

QByteArray ServerKey::Seal(const char* path, const QByteArray& secret) {
    KeyHandle key;
    if (!ReadKeyFile(QString::fromLocal8Bit(path), key))
        return {};
    // SHA-1 and no label: the OAEP that MySQL's servers undo.
    BCRYPT_OAEP_PADDING_INFO padding{BCRYPT_SHA1_ALGORITHM, nullptr, 0};
    auto* in = reinterpret_cast<PUCHAR>(const_cast<char*>(secret.constData()));
    ULONG length = 0;
    if (!BCRYPT_SUCCESS(BCryptEncrypt(key.handle, in, ULONG(secret.size()), &padding, nullptr, 0,
                                      nullptr, 0, &length, BCRYPT_PAD_OAEP)))
        return {};
    QByteArray sealed(qsizetype(length), Qt::Uninitialized);
    if (!BCRYPT_SUCCESS(BCryptEncrypt(key.handle, in, ULONG(secret.size()), &padding, nullptr, 0,
                                      reinterpret_cast<PUCHAR>(sealed.data()), length, &length,
                                      BCRYPT_PAD_OAEP)))
        return {};
    sealed.truncate(qsizetype(length));
    return sealed;
}
