#pragma once

#include <QString>

#include <stdexcept>

// What the site's administrator requires of the connection's TLS. Empty: TLS when the server
// offers it, unverified (a server without TLS is reached in plain text). With a CA file or folder:
// TLS is required and the server's certificate must come from that CA and name the host typed.
struct TlsPolicy {
    QString CaFile; // ssl-ca
    QString CaPath; // ssl-capath: a folder of hashed CA certificates
    // server-public-key: the MySQL server's RSA key (PEM), under which the password may go out
    // on a connection without TLS when the server asks for it itself.
    QString ServerPublicKey;

    bool Required() const { return !CaFile.isEmpty() || !CaPath.isEmpty(); }

    // The program's system-wide file, chosen when the program is built.
    static QString SystemFile();
    // Reads a policy file: no file, no requirement. The file accepts "ssl-ca = PATH",
    // "ssl-capath = PATH" and "server-public-key = PATH" only, so nothing in it can change where
    // the program connects or which methods it logs in by. A file that is there but cannot be read
    // or holds anything else raises ETlsPolicyError: the site asked for verified TLS, so a file we
    // cannot follow must not end in an unverified connection.
    static TlsPolicy Read(const QString& path);
};

// A policy file that is there but unusable. The message is Russian, UTF-8.
class ETlsPolicyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
