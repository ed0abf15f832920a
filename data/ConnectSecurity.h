#pragma once

#include "data/LoginMethods.h"

#include <QByteArray>
#include <QByteArrayList>

struct st_mysql;
struct TlsPolicy;

// Options of every connection attempt that keep the password and the session from whoever sits
// on the network path: which authentication methods may run, and verified TLS when the site's
// policy requires it. Nothing here touches host, port, protocol or plugin folder. Part of the
// connection: only it calls this, on its own handle before connecting.
void ApplyConnectSecurity(st_mysql* handle, const TlsPolicy& policy);

// Once the login is over, connected or not: lets go of what ApplyConnectSecurity left with the
// handle that the library would not free itself. False when the library did not take it (it only
// allocates for it: out of memory).
[[nodiscard]] bool ReleaseConnectSecurity(st_mysql* handle);

// Right after a login over TLS whose certificate nothing verified (no policy file), before the
// session's first statement: MariaDB 11.4+ ends a login with a proof that it knows both the
// account's password hash and the certificate it presented, SHA-256 over the hash, the
// greeting's scramble and the certificate's SHA-256, in hex behind a 0x01 byte, as the OK
// packet's message. A proof that does not hold (someone in the middle with a certificate of its
// own) is a refusal (EMyError::ServerProofRefusal); none offered, none is asked for. `password`
// is what the login sent, in CP1251.
LoginRefusal CheckServerProof(st_mysql* handle, const QByteArray& password);

// The proof as the server forms it, in upper-case hex.
QByteArray ServerProof(const QByteArray& hash, const QByteArray& scramble,
                       const QByteArray& certificate);
// What a proof after a login with `password` may be made over: parsec's verifier after a parsec
// login (TakeParsecVerifier); otherwise mysql_native_password's SHA1(SHA1(password)) and
// ed25519's public key, since Connector/C ran that login without saying which. Secrets: wiped by
// the caller.
QByteArrayList ProofHashes(const QByteArray& password, const QByteArray& parsecVerifier);
