/*
 * Hashes the peer certificate of an OpenSSL session, giving 32 raw bytes or an empty array.
 */
#include "data/PeerCertificate.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

QByteArray PeerCertificate::Sha256(void* tlsSession) {
    // The get0 call lends the certificate without adding a reference, so nothing is freed here.
    X509* certificate =
        tlsSession ? SSL_get0_peer_certificate(static_cast<SSL*>(tlsSession)) : nullptr;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!certificate || X509_digest(certificate, EVP_sha256(), digest, &length) != 1 ||
        length != 32)
        return {};
    return QByteArray(reinterpret_cast<const char*>(digest), qsizetype(length));
}
