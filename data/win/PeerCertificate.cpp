#include "data/PeerCertificate.h"

// Connector/C's Schannel session (its SC_CTX) is private to the library, and the library
// offers no call for the peer's certificate in 3.3: the server's proof of its certificate cannot
// be checked, and a connection without the site's policy file behaves as before (docs/windows.md).
QByteArray PeerCertificate::Sha256(void*) {
    return {};
}
