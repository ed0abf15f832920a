#include "data/ConnectSecurity.h"

#include "data/AccountKeys.h"
#include "data/ConnectOption.h"
#include "data/EMyError.h"
#include "data/PeerCertificate.h"
#include "data/SecretWipe.h"
#include "data/TlsPolicy.h"

#include <QCryptographicHash>
#include <QScopeGuard>

#include <mysql.h>
// The TLS session of the connection's transport: ma_pvio.h lays it out only with HAVE_TLS, and
// names uchar without defining it.
#define HAVE_TLS
using uchar = unsigned char;
#include <ma_pvio.h>

namespace {

// Connector/C 3.3 keeps its copy of the path past mysql_close: ReleaseConnectSecurity frees it
// after a login that connected; after one that failed the library has let go of it unfreed
// (found by LeakSanitizer, which is told of it in scripts/lsan.supp by this function's name).
void PinServerKey(MYSQL* handle, const QString& path) {
    SET_CONNECT_OPTION(handle, MYSQL_SERVER_PUBLIC_KEY, path.toLocal8Bit().constData());
}

} // namespace

void ApplyConnectSecurity(MYSQL* handle, const TlsPolicy& policy) {
    // Only methods that never let the password out unprotected: mysql_native_password answers
    // with a scramble, client_ed25519 and parsec with a signature; caching_sha2_password,
    // sha256_password, mysql_clear_password and dialog are this program's own (LoginMethods), which
    // send the password only inside verified TLS or under the pinned server key, or refuse. A
    // switch to any other method ends the attempt with CR_PLUGIN_NOT_ALLOWED before anything is
    // sent.
    if (!InstallLoginMethods(handle))
        throw EMyError(EMyError::Unsent,
                       "Невозможно подключиться к серверу! Библиотека MariaDB Connector/C уже "
                       "загрузила свои способы входа caching_sha2_password и sha256_password");
    // parsec answers with a signature too, where there is Ed25519 (not on Windows).
    SET_CONNECT_OPTION(handle, MARIADB_OPT_RESTRICTED_AUTH,
                       AccountKeys::Available()
                           ? "mysql_native_password,client_ed25519,parsec,caching_sha2_password,"
                             "sha256_password,mysql_clear_password,dialog"
                           : "mysql_native_password,client_ed25519,caching_sha2_password,"
                             "sha256_password,mysql_clear_password,dialog");
    if (!policy.ServerPublicKey.isEmpty())
        PinServerKey(handle, policy.ServerPublicKey);
    if (!policy.Required())
        return;
    // TLS is already demanded (MYSQL_OPT_SSL_ENFORCE); verification makes a server without TLS,
    // a certificate from another CA or one for another host fail the attempt with
    // CR_SSL_CONNECTION_ERROR, before the user name is sent. Connector/C copies the texts.
    const my_bool verify = 1;
    if (!policy.CaFile.isEmpty())
        SET_CONNECT_OPTION(handle, MYSQL_OPT_SSL_CA, policy.CaFile.toLocal8Bit().constData());
    if (!policy.CaPath.isEmpty())
        SET_CONNECT_OPTION(handle, MYSQL_OPT_SSL_CAPATH, policy.CaPath.toLocal8Bit().constData());
    SET_CONNECT_OPTION(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
}

bool ReleaseConnectSecurity(MYSQL* handle) {
    // Setting the pinned key to none frees the library's copy; only a reconnect, never made,
    // would need it again.
    return mysql_optionsv(handle, MYSQL_SERVER_PUBLIC_KEY, nullptr) == 0;
}

namespace {

QByteArray Sha(const QByteArray& bytes, QCryptographicHash::Algorithm algorithm) {
    return QCryptographicHash::hash(bytes, algorithm);
}

// Every byte compared, so that the time taken says nothing of where a forged proof went wrong.
bool SameProof(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

QByteArray ServerProof(const QByteArray& hash, const QByteArray& scramble,
                       const QByteArray& certificate) {
    return Sha(hash + scramble + certificate, QCryptographicHash::Sha256).toHex().toUpper();
}

QByteArrayList ProofHashes(const QByteArray& password, const QByteArray& parsecVerifier) {
    if (!parsecVerifier.isEmpty())
        return {parsecVerifier};
    QByteArray once = Sha(password, QCryptographicHash::Sha1);
    const QByteArray twice = Sha(once, QCryptographicHash::Sha1);
    WipeSecret(once);
    return {twice, AccountKeys::Ed25519AccountKey(password)};
}

LoginRefusal CheckServerProof(MYSQL* handle, const QByteArray& password) {
    QByteArray parsec = TakeParsecVerifier();
    QByteArrayList hashes;
    // The verifier last: only its last holder overwrites it.
    const auto wipe = qScopeGuard([&] {
        for (QByteArray& hash : hashes)
            WipeSecret(hash);
        WipeSecret(parsec);
    });
    my_bool verified = 0;
    mysql_get_optionv(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verified);
    // A verified certificate needs no proof; an empty password proves nothing.
    if (verified || !mysql_get_ssl_cipher(handle) || password.isEmpty())
        return {};
    const QByteArray message(handle->info ? handle->info : "");
    if (!message.startsWith('\x01'))
        return {};
    MARIADB_PVIO* transport = handle->net.pvio;
    const QByteArray certificate =
        PeerCertificate::Sha256(transport && transport->ctls ? transport->ctls->ssl : nullptr);
    if (certificate.isEmpty())
        return {}; // nothing to check it against (Windows)
    const QByteArray proof = message.mid(1).toUpper();
    const QByteArray scramble(handle->scramble_buff, 20);
    hashes = ProofHashes(password, parsec);
    for (const QByteArray& hash : hashes)
        if (!hash.isEmpty() && SameProof(ServerProof(hash, scramble, certificate), proof))
            return {};
    return {EMyError::ServerProofRefusal,
            "сервер прислал после входа подтверждение, которое не сходится ни с паролем, ни с "
            "сертификатом TLS, который он предъявил"};
}
