#pragma once

#include <QByteArray>
#include <QString>

// The server's RSA public key as the site's administrator pinned it (PEM, in a file).
namespace ServerKey {

// Whether the file holds one RSA public key in PEM.
bool Usable(const QString& path);

// `secret` encrypted under the key in `path` with RSA-OAEP, as MySQL's caching_sha2_password and
// sha256_password take it; empty when the key cannot be read or the secret is too long for it.
QByteArray Seal(const char* path, const QByteArray& secret);

} // namespace ServerKey
