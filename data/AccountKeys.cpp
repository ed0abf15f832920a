/*
 * Derives Ed25519 keys and signatures from passwords, with OpenSSL doing the field arithmetic.
 * There are two separate paths. ParsecSeed stretches a password and salt into a 32-byte seed, the
 * form PublicKey and Sign take. Ed25519AccountKey instead hashes a password of whatever length
 * into a scalar and has BaseMultiple compute the public key, because OpenSSL's raw private key
 * must be exactly 32 bytes. Apart from Available, the public functions keep no state and report a
 * failed OpenSSL step with an empty array.
 */
#include "data/AccountKeys.h"

#include "data/SecretWipe.h"
#include "data/WipeBytes.h"

#include <QCryptographicHash>
#include <QScopeGuard>

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <array>
#include <memory>
#include <utility>

namespace {

constexpr int SeedLength = 32;

struct Free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    void operator()(BN_CTX* context) const { BN_CTX_free(context); }
};

// The size is checked first because OpenSSL is told to read SeedLength bytes, whatever the array
// holds. Null also covers a refusal by OpenSSL, so callers test the result.
std::unique_ptr<EVP_PKEY, Free> SeedKey(const QByteArray& seed) {
    if (seed.size() != SeedLength)
        return nullptr;
    return std::unique_ptr<EVP_PKEY, Free>(EVP_PKEY_new_raw_private_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(seed.constData()),
        SeedLength));
}

// Points of edwards25519 in extended coordinates (X:Y:Z:T, x = X/Z, y = Y/Z, xy = T/Z), for the
// one product OpenSSL does not offer: the public key of a secret scalar given as such.
struct Curve {
    BN_CTX* bn;
    BIGNUM* p;
    BIGNUM* d2; // 2d
    // Temporaries shared by every Add on this curve, so none of them may also serve as a
    // coordinate of a point.
    BIGNUM* scratch[9];
};

struct Point {
    // Borrowed from the BN_CTX: copying or swapping a Point moves pointers, not numbers.
    BIGNUM* c[4]; // X Y Z T
};

// The result may be the same point as an input: both inputs are read for the last time when D is
// computed, before r is first written. The ladder doubles in place this way.
void Add(const Curve& k, Point& r, const Point& a, const Point& b) {
    // The unified addition for a = -1 (Hisil-Wong-Carter-Dawson), also right for doubling.
    BIGNUM *A = k.scratch[0], *B = k.scratch[1], *C = k.scratch[2], *D = k.scratch[3],
           *t = k.scratch[4], *E = k.scratch[5], *F = k.scratch[6], *G = k.scratch[7],
           *H = k.scratch[8];
    BN_mod_sub(A, a.c[1], a.c[0], k.p, k.bn);
    BN_mod_sub(t, b.c[1], b.c[0], k.p, k.bn);
    BN_mod_mul(A, A, t, k.p, k.bn);
    BN_mod_add(B, a.c[1], a.c[0], k.p, k.bn);
    BN_mod_add(t, b.c[1], b.c[0], k.p, k.bn);
    BN_mod_mul(B, B, t, k.p, k.bn);
    BN_mod_mul(C, a.c[3], b.c[3], k.p, k.bn);
    BN_mod_mul(C, C, k.d2, k.p, k.bn);
    BN_mod_mul(D, a.c[2], b.c[2], k.p, k.bn);
    BN_mod_add(D, D, D, k.p, k.bn);
    BN_mod_sub(E, B, A, k.p, k.bn);
    BN_mod_sub(F, D, C, k.p, k.bn);
    BN_mod_add(G, D, C, k.p, k.bn);
    BN_mod_add(H, B, A, k.p, k.bn);
    BN_mod_mul(r.c[0], E, F, k.p, k.bn);
    BN_mod_mul(r.c[1], G, H, k.p, k.bn);
    BN_mod_mul(r.c[3], E, H, k.p, k.bn);
    BN_mod_mul(r.c[2], F, G, k.p, k.bn);
}

// scalar * B, the base point, encoded as RFC 8032 encodes a public key; empty on failure.
QByteArray BaseMultiple(const std::array<unsigned char, 32>& scalar) {
    const std::unique_ptr<BN_CTX, Free> bn(BN_CTX_new());
    if (!bn)
        return {};
    BN_CTX_start(bn.get());
    // Declared after bn, so the frame ends before the context is freed, on early returns too.
    const auto end = qScopeGuard([&] { BN_CTX_end(bn.get()); });
    BIGNUM* all[30];
    for (BIGNUM*& n : all)
        if (!(n = BN_CTX_get(bn.get())))
            return {};
    Curve k{bn.get(), all[0], all[1], {}};
    for (int i = 0; i < 9; ++i)
        k.scratch[i] = all[2 + i];
    Point r0{{all[11], all[12], all[13], all[14]}}; // the neutral point, then scalar * B
    Point r1{{all[15], all[16], all[17], all[18]}}; // r0 + B throughout
    Point sum{{all[19], all[20], all[21], all[22]}};
    BIGNUM *x = all[23], *y = all[24], *z = all[25], *d = all[26], *t = all[27];
    // p = 2^255 - 19; d = -121665/121666; B: y = 4/5 with x even.
    BN_set_bit(k.p, 255);
    BN_sub_word(k.p, 19);
    BN_set_word(t, 121666);
    BN_mod_inverse(t, t, k.p, bn.get());
    BN_set_word(d, 121665);
    BN_mod_mul(d, d, t, k.p, bn.get());
    // The fraction is below p, so subtracting it from p gives its negative without leaving the
    // field.
    BN_sub(d, k.p, d);
    BN_mod_add(k.d2, d, d, k.p, bn.get());
    BN_dec2bn(&x, "15112221349535400772501151409588531511454012693041857206046113283949847762202");
    BN_dec2bn(&y, "46316835694926478169428394003475163141307993866256225615783033603165251855960");
    // The neutral point is x = 0, y = 1, hence (0:1:1:0).
    BN_zero(r0.c[0]);
    BN_one(r0.c[1]);
    BN_one(r0.c[2]);
    BN_zero(r0.c[3]);
    BN_copy(r1.c[0], x);
    BN_copy(r1.c[1], y);
    BN_one(r1.c[2]);
    BN_mod_mul(r1.c[3], x, y, k.p, bn.get());
    // A ladder: the same additions for every bit of the scalar, whatever its value.
    Point* low = &r0;
    Point* high = &r1;
    // Each step doubles r0 and adds B when the bit is 1, while r1 stays one B ahead. For the bits
    // 101, r0 goes 0, 1, 2, 5 times B and r1 goes 1, 2, 3, 6. Leading zero bits leave r0 neutral.
    for (int bit = 255; bit >= 0; --bit) {
        if ((scalar[size_t(bit / 8)] >> (bit % 8)) & 1)
            std::swap(low, high);
        // The sum has to come before the doubling, which overwrites low. On a 1 bit low is r1, so
        // r1 is doubled and r0 receives the sum; the second swap restores the roles for the next
        // bit.
        Add(k, sum, *low, *high);
        Add(k, *low, *low, *low);
        std::swap(*high, sum);
        if ((scalar[size_t(bit / 8)] >> (bit % 8)) & 1)
            std::swap(low, high);
    }
    // Dividing X and Y by Z gives the plain coordinates that the encoding needs.
    if (!BN_mod_inverse(z, r0.c[2], k.p, bn.get()))
        return {};
    BN_mod_mul(x, r0.c[0], z, k.p, bn.get());
    BN_mod_mul(y, r0.c[1], z, k.p, bn.get());
    QByteArray encoded(SeedLength, Qt::Uninitialized);
    // y is below 2^255, so its 32 little-endian bytes leave the top bit free for the parity of x.
    if (BN_bn2lebinpad(y, reinterpret_cast<unsigned char*>(encoded.data()), SeedLength) !=
        SeedLength)
        return {};
    if (BN_is_odd(x))
        encoded[SeedLength - 1] = char(encoded[SeedLength - 1] | 0x80);
    // Clears through the whole array because the ladder's swaps have moved numbers between the
    // points, and the intermediates depend on the secret scalar.
    for (BIGNUM* n : all)
        BN_clear(n);
    return encoded;
}

} // namespace

bool AccountKeys::Available() {
    return true;
}

QByteArray AccountKeys::ParsecSeed(const QByteArray& password, const QByteArray& salt,
                                   int iterations) {
    QByteArray seed(SeedLength, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha512(), SeedLength,
                          reinterpret_cast<unsigned char*>(seed.data())) != 1) {
        WipeSecret(seed);
        return {};
    }
    return seed;
}

QByteArray AccountKeys::PublicKey(const QByteArray& seed) {
    const auto key = SeedKey(seed);
    QByteArray out(SeedLength, Qt::Uninitialized);
    size_t length = SeedLength;
    if (!key ||
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(out.data()),
                                    &length) != 1 ||
        length != SeedLength)
        return {};
    return out;
}

// No digest is named because Ed25519 does its own hashing, and the message goes in as a whole in
// one call. The signature is 64 bytes.
QByteArray AccountKeys::Sign(const QByteArray& seed, const QByteArray& message) {
    const auto key = SeedKey(seed);
    const std::unique_ptr<EVP_MD_CTX, Free> context(EVP_MD_CTX_new());
    QByteArray signature(64, Qt::Uninitialized);
    size_t length = size_t(signature.size());
    if (!key || !context ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       size_t(message.size())) != 1 ||
        length != 64)
        return {};
    return signature;
}

// For a password of exactly 32 bytes this gives the same key as PublicKey would with the password
// as seed.
QByteArray AccountKeys::Ed25519AccountKey(const QByteArray& password) {
    QByteArray hash = QCryptographicHash::hash(password, QCryptographicHash::Sha512);
    std::array<unsigned char, 32> scalar;
    // Only the first 32 of the 64 hash bytes form the scalar; Ed25519 uses the other half for
    // signing alone.
    for (size_t i = 0; i < scalar.size(); ++i)
        scalar[i] = static_cast<unsigned char>(hash[qsizetype(i)]);
    WipeSecret(hash);
    // Clamped as RFC 8032 clamps the first half of the seed's hash.
    scalar[0] &= 248;
    // Bit 255 is cleared and bit 254 set: a last byte of 0x00 becomes 0x40, and 0xFF becomes 0x7F.
    scalar[31] &= 127;
    scalar[31] |= 64;
    QByteArray key = BaseMultiple(scalar);
    WipeBytes(scalar.data(), scalar.size());
    return key;
}
