#include "tests/support/PeerTls.h"

std::unique_ptr<PeerTls> PeerTls::Accept(int) {
    return nullptr;
}

std::unique_ptr<PeerTls> PeerTls::Connect(int) {
    return nullptr;
}

bool PeerTls::Available() {
    return false;
}

QByteArray PeerTls::CertificateSha256() {
    return {};
}

bool PeerTls::VerifiesEd25519(const QByteArray&, const QByteArray&, const QByteArray&) {
    return false;
}
