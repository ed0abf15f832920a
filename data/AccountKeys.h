#pragma once

#include <QByteArray>

// The Ed25519 keys that MariaDB's parsec and ed25519 accounts derive from the password. Linux:
// OpenSSL. Windows: none, CNG has no Ed25519: Available() is false there and the rest return
// empty. Every key returned is a secret's copy: the caller wipes it.
namespace AccountKeys {

bool Available();

// parsec: PBKDF2-HMAC-SHA512 of the password over the server's salt, 32 bytes, the Ed25519
// seed; empty on failure.
QByteArray ParsecSeed(const QByteArray& password, const QByteArray& salt, int iterations);
// Ed25519 (RFC 8032) of a 32-byte seed: its public key, and its signature of `message`.
QByteArray PublicKey(const QByteArray& seed);
QByteArray Sign(const QByteArray& seed, const QByteArray& message);

// ed25519 accounts hash the password itself into the secret scalar (the seed of RFC 8032 has
// the password's length): the public key the server stores for `password`.
QByteArray Ed25519AccountKey(const QByteArray& password);

} // namespace AccountKeys
