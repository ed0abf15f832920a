#pragma once

// A MySQL 8.4-like server on the loopback network of the test run, for the login methods
// MariaDB does not have: caching_sha2_password (fast path, or the request for full
// authentication), sha256_password, a switch to another method; TLS on request. It also speaks
// what the test bed's MariaDB 10.11 lacks: MariaDB 11.6's parsec and MariaDB 11.4's proof of
// its certificate after the login. Received() is
// every byte the client sent, read inside TLS once TLS is set up. After the login it answers
// statements as MySQL 8.4 would the ones this program sends.

#include "tests/support/RsaKey.h"
#include "tests/support/WirePeers.h"

#include <QByteArrayList>

struct Mysql8Script {
    QByteArray plugin = "caching_sha2_password"; // named in the greeting
    bool fullAuth = false; // caching_sha2_password: "perform full authentication" (0x01 0x04)
    QByteArray switchTo;   // asked for after the client's first answer, when not empty
    int switches = 1;      // how often, each after the client's answer to the one before
    bool scrambleInSwitch = true;           // false: a switch request without its scramble
    QByteArray fastPathAnswer = "\x01\x03"; // caching_sha2_password's: fast_auth_success
    bool tls = false;                       // offers TLS with the test run's server certificate
    // The account's password: the fast path's scramble, the password in clear inside TLS or
    // under the server's key must prove it, or the login is refused with 1045.
    QByteArray password;
    const RsaKey* serverKey = nullptr; // handed over on request, and decrypts
    quint16 warnings = 0;              // with every statement's answer
    // parsec, when switched to: the server's nonce; the ext-salt that answers the client's empty
    // request ('P', iteration factor, salt; sent behind 0x01 as the server escapes it); the
    // account's public key, under which the client's signature of both nonces must verify.
    QByteArray parsecNonce;
    QByteArray extSalt;
    QByteArray parsecKey;
    // The proof of its certificate in the OK packet that ends the login, when not empty: SHA-256
    // of `proofHash` (what the account's method stores), the greeting's scramble and
    // `proofCertificate` (this peer's own certificate when empty; another one's as a relay
    // passes a real server's proof on), in hex behind 0x01.
    QByteArray proofHash;
    QByteArray proofCertificate;
};

class Mysql8Peer : public WirePeer {
public:
    explicit Mysql8Peer(Mysql8Script script);
    ~Mysql8Peer() override;

    // Once the client has closed: what it sent to log in, in order: the authentication data of
    // its answer to the greeting, then each packet up to the server's verdict.
    QByteArrayList LoginAnswers();
    // The 20 bytes of the greeting's scramble.
    static QByteArray Scramble();

private:
    void Serve(int client) override;

    Mysql8Script script;
    QByteArrayList answers;
};
