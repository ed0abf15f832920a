/*
 * Reports TLS peers as unavailable: Accept always yields null.
 */
#include "tests/support/PeerTls.h"

std::unique_ptr<PeerTls> PeerTls::Accept(int) {
    return nullptr;
}

bool PeerTls::Available() {
    return false;
}
