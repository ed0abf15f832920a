#pragma once

#include <stdexcept>
#include <string>

// Every failure of the server or of the connection. The message is UTF-8.
class EMyError : public std::runtime_error {
public:
    EMyError(int errorCode, const std::string& message)
        : std::runtime_error(message), ErrorCode(errorCode) {}

    // The server's error number, the client library's, or Unsent.
    int ErrorCode;

    // This access layer refused the call, and nothing of it was sent: text the connection's
    // character set cannot hold, an unknown field or parameter, a closed query, a connection
    // busy with another call, a connect option the client library did not take.
    static constexpr int Unsent = 0;
    // This layer's login methods (LoginMethods) refused to let the password out: the server
    // asked for mysql_clear_password or dialog; for sha256_password, or for caching_sha2_password's
    // full authentication, with no protected way to send it. Nothing of the password was sent.
    static constexpr int ClearTextRefusal = -1;
    static constexpr int Sha256Refusal = -2;
    static constexpr int FullAuthRefusal = -3;
    // A login over TLS whose certificate nothing verified ended with the server's proof of that
    // certificate (MariaDB 11.4+), and the proof did not hold: someone in the middle presented
    // another certificate. The connection was ended with nothing more sent.
    static constexpr int ServerProofRefusal = -4;
    // Asked for its RSA key before the password was sealed, the server (or whoever answers in its
    // place) sent another key than the one the administrator pinned. Nothing of the password was
    // sent.
    static constexpr int ServerKeyMismatch = -5;

    // What the actions tell apart, decided from the number here and nowhere else.
    bool NotSent() const { return ErrorCode == Unsent; }
    bool AccessDenied() const;        // the user name or password was refused
    bool Unreachable() const;         // no server answered at that host and port
    bool TlsRefused() const;          // no protected connection as required; nothing was sent
    bool AuthMethodRefused() const;   // the server asked for a method this program does not use
    bool ClearTextRefused() const;    // the server asked for the password in clear
    bool Sha256Refused() const;       // sha256_password with no protected way for the password
    bool FullAuthRefused() const;     // caching_sha2_password's full authentication, the same
    bool ServerProofRefused() const;  // the server's proof of its TLS certificate did not hold
    bool ServerKeyMismatched() const; // the server's key is not the pinned one
    // The connection is gone (dropped, broken off, killed, a wait expired or abandoned); it has
    // been closed and Lost() emitted.
    bool Lost() const { return IsLost(ErrorCode); }
    // The server's answer broke the protocol (a malformed packet, a result of the wrong shape, an
    // exchange out of step): nothing after it on the wire can be trusted, so it counts as lost.
    bool Damaged() const { return IsDamaged(ErrorCode); }
    // Lost after the request went out: the server may have run it all the same.
    bool MayHaveRun() const;
    // The server kept the row because something needs it: another table refers to it, or a
    // trigger refused with SIGNAL. Not a missing right or a read-only server.
    bool InUse() const;

    static bool IsLost(int errorCode);    // as Lost(), for a bare number
    static bool IsDamaged(int errorCode); // as Damaged(), for a bare number
    // Of a failed connect step: whether its number means that the server was not reached
    // (refused, unknown host, nothing answered before the time-out).
    static bool UnreachableAtConnect(int clientError);
    // Of a lost request: whether the connection broke off while it ran, which is also how
    // Connector/C reports a read that waited out its time-out.
    static bool BrokeOffDuringRequest(int errorCode);
    // A Galera node outside the primary component (cut off, or still joining) refuses every
    // statement on a table with this number.
    static bool ClusterNodeNotServing(int serverError);
};
