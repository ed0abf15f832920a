#pragma once

#include <QByteArray>
#include <QString>

// The server's RSA public key as the site's administrator pinned it (PEM, in a file).
namespace ServerKey {

// Shorter keys are refused: a 1024-bit modulus is within reach of factoring.
inline constexpr int MinimumBits = 2048;

// The size in bits of the RSA public key in `pem` (the first PUBLIC KEY block); 0 when there is
// none.
int Bits(const QByteArray& pem);

// `secret` encrypted under the key in `path` with RSA-OAEP, as MySQL's caching_sha2_password and
// sha256_password take it; empty when the key cannot be read or the secret is too long for it.
QByteArray Seal(const char* path, const QByteArray& secret);

// Whether `pem`, as a server sends its key when asked, holds the same RSA public key as the file
// in `path`; false when either cannot be read.
bool Same(const char* path, const QByteArray& pem);

} // namespace ServerKey
