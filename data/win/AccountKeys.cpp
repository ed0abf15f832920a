#include "data/AccountKeys.h"

// CNG has PBKDF2 but no Ed25519, and the Windows edition carries no other cryptographic library
// (Connector/C's own Ed25519 code for client_ed25519 is not exported from libmariadb.dll): parsec
// accounts are refused as a method the program does not use (docs/windows.md).

bool AccountKeys::Available() {
    return false;
}

QByteArray AccountKeys::ParsecSeed(const QByteArray&, const QByteArray&, int) {
    return {};
}

QByteArray AccountKeys::PublicKey(const QByteArray&) {
    return {};
}

QByteArray AccountKeys::Sign(const QByteArray&, const QByteArray&) {
    return {};
}

QByteArray AccountKeys::Ed25519AccountKey(const QByteArray&) {
    return {};
}
