#include "tests/support/RsaKey.h"

#include <QFile>

#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

namespace {

// One DER element: tag, length, content.
QByteArray Der(char tag, const QByteArray& content) {
    // Below 128 bytes the length is one byte, which also covers empty content. Above that, a count
    // byte with its top bit set comes first: 257 bytes give 01 01, then 82 in front.
    QByteArray length;
    for (qsizetype n = content.size(); n > 0; n >>= 8)
        length.prepend(char(n & 0xff));
    if (content.size() >= 0x80)
        length.prepend(char(0x80 | length.size()));
    else
        length = QByteArray(1, char(content.size()));
    return QByteArray(1, tag) + length + content;
}

// A non-negative INTEGER from big-endian bytes.
QByteArray Integer(QByteArray bytes) {
    while (bytes.size() > 1 && bytes[0] == 0)
        bytes.remove(0, 1);
    // DER integers are signed, so a set top bit would read as negative: 80 becomes 00 80, while 01
    // 00 01 stays as it is.
    if (bytes.isEmpty() || (bytes[0] & 0x80))
        bytes.prepend('\0');
    return Der(0x02, bytes);
}

} // namespace

struct RsaKey::Key {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_KEY_HANDLE pair = nullptr;
    explicit Key(int bits) {
        if (!BCRYPT_SUCCESS(
                BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_RSA_ALGORITHM, nullptr, 0)))
            return;
        if (!BCRYPT_SUCCESS(BCryptGenerateKeyPair(algorithm, &pair, ULONG(bits), 0)) ||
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

RsaKey::RsaKey(int bits) : key(std::make_unique<Key>(bits)) {}

RsaKey::~RsaKey() = default;

QByteArray RsaKey::PublicPem() const {
    // Wine has no CryptExportPublicKeyInfoFromBCryptKeyHandle: the SubjectPublicKeyInfo is built
    // here from the key's modulus and exponent.
    ULONG size = 0;
    if (!key->pair || !BCRYPT_SUCCESS(BCryptExportKey(key->pair, nullptr, BCRYPT_RSAPUBLIC_BLOB,
                                                      nullptr, 0, &size, 0)))
        return {};
    QByteArray blob(qsizetype(size), Qt::Uninitialized);
    if (!BCRYPT_SUCCESS(BCryptExportKey(key->pair, nullptr, BCRYPT_RSAPUBLIC_BLOB,
                                        reinterpret_cast<PUCHAR>(blob.data()), size, &size, 0)))
        return {};
    // The blob is the header, then the exponent, then the modulus, both big-endian as Integer
    // expects.
    const auto* header = reinterpret_cast<const BCRYPT_RSAKEY_BLOB*>(blob.constData());
    const QByteArray exponent = blob.mid(sizeof *header, header->cbPublicExp);
    const QByteArray modulus = blob.mid(sizeof *header + header->cbPublicExp, header->cbModulus);
    const QByteArray rsa = Der(0x30, Integer(modulus) + Integer(exponent));
    // The explicit size 2 keeps the zero byte, at which a plain C string would end.
    const QByteArray algorithm =
        Der(0x30, Der(0x06, QByteArray::fromHex("2a864886f70d010101")) + QByteArray("\x05\x00", 2));
    // The zero byte in front of the key says that the bit string has no unused bits.
    const QByteArray base64 =
        Der(0x30, algorithm + Der(0x03, QByteArray(1, '\0') + rsa)).toBase64();
    QByteArray pem = "-----BEGIN PUBLIC KEY-----\n";
    for (qsizetype i = 0; i < base64.size(); i += 64)
        pem += base64.mid(i, 64) + '\n';
    return pem + "-----END PUBLIC KEY-----\n";
}

bool RsaKey::WritePublic(const QString& path) const {
    QFile file(path);
    const QByteArray pem = PublicPem();
    // The PEM is checked before the file is opened, so a missing key does not truncate an existing
    // file.
    return !pem.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(pem) == pem.size();
}

QByteArray RsaKey::Decrypt(const QByteArray& sealed) const {
    // OAEP works only if the sealing side used the same hash, SHA-1, and an empty label.
    BCRYPT_OAEP_PADDING_INFO padding{BCRYPT_SHA1_ALGORITHM, nullptr, 0};
    auto* in = reinterpret_cast<PUCHAR>(const_cast<char*>(sealed.constData()));
    ULONG length = 0;
    // With no output buffer the call only reports the size to allocate.
    if (!key->pair ||
        !BCRYPT_SUCCESS(BCryptDecrypt(key->pair, in, ULONG(sealed.size()), &padding, nullptr, 0,
                                      nullptr, 0, &length, BCRYPT_PAD_OAEP)))
        return {};
    QByteArray plain(qsizetype(length), Qt::Uninitialized);
    if (!BCRYPT_SUCCESS(BCryptDecrypt(key->pair, in, ULONG(sealed.size()), &padding, nullptr, 0,
                                      reinterpret_cast<PUCHAR>(plain.data()), length, &length,
                                      BCRYPT_PAD_OAEP)))
        return {};
    // The second call sets length to the bytes really written, which can be fewer than were
    // allocated.
    plain.truncate(qsizetype(length));
    return plain;
}
