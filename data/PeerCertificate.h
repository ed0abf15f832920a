#pragma once

#include <QByteArray>

// The certificate the server presented on the connection's TLS, as Connector/C's TLS layer holds
// the session (`tlsSession`: its `ssl` member). Linux: an OpenSSL SSL. Windows: the session is
// Connector/C's own Schannel context, whose layout it does not publish: nothing is read there.
namespace PeerCertificate {

// SHA-256 of the certificate's DER bytes; empty when there is none or it cannot be read.
QByteArray Sha256(void* tlsSession);

} // namespace PeerCertificate
