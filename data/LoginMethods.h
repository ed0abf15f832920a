#pragma once

#include <QByteArray>

struct st_mysql;

// The login methods of MySQL 8 that may have to send the password itself, as this program runs
// them in place of Connector/C's own: caching_sha2_password, sha256_password, and refusals for
// mysql_clear_password and dialog; and MariaDB's parsec, which Connector/C 3.3 lacks. Part of
// the connection: only ConnectSecurity installs them.

// A refusal by one of these methods: an EMyError number (ClearTextRefusal, Sha256Refusal,
// FullAuthRefusal, ServerKeyMismatch; CR_MALFORMED_PACKET for an answer no server gives; 0 for
// none) and what was missing or wrong, in Russian.
struct LoginRefusal {
    int code = 0;
    const char* reason = "";
};

// Puts this program's methods in place of the library's, once per process; false when the
// library already runs others under these names (the attempt must then not go on).
bool InstallLoginMethods(st_mysql* handle);

// The refusal of the last login attempt on this thread, if one of these methods refused, and
// clears it, and what the methods counted of that attempt (its switches): called before each. The
// library itself reports such a refusal as CR_UNKNOWN_ERROR.
LoginRefusal TakeLoginRefusal();

// What the last parsec login on this thread derived as the server stores it ('P', the iteration
// factor, the salt, the public key), for the server's proof of its certificate; empty when none
// ran. Clears it.
QByteArray TakeParsecVerifier();
// Overwrites it, when no proof needed it.
void DropParsecVerifier();
