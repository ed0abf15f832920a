#include "data/PasswordKeys.h"

// CNG has PBKDF2 but no Ed25519, and the Windows edition carries no other cryptographic library
// (Connector/C's own Ed25519 code for client_ed25519 is not exported from libmariadb.dll): parsec
// accounts are refused as a method the program does not use (docs/windows.md).

bool PasswordKeys::Available() {
    return false;
}

QByteArray PasswordKeys::ParsecSeed(const QByteArray&, const QByteArray&, int) {
    return {};
}

QByteArray PasswordKeys::PublicKey(const QByteArray&) {
    return {};
}

QByteArray PasswordKeys::Sign(const QByteArray&, const QByteArray&) {
    return {};
}

QByteArray PasswordKeys::Ed25519AccountKey(const QByteArray&) {
    return {};
}
