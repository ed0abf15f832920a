#include "data/ConnectSecurity.h"

#include "data/ConnectOption.h"
#include "data/EMyError.h"
#include "data/LoginMethods.h"
#include "data/TlsPolicy.h"

#include <mysql.h>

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
    // with a scramble, client_ed25519 with a signature; caching_sha2_password, sha256_password,
    // mysql_clear_password and dialog are this program's own (LoginMethods), which send the
    // password only inside verified TLS or under the pinned server key, or refuse. A switch to
    // any other method ends the attempt with CR_PLUGIN_NOT_ALLOWED before anything is sent.
    if (!InstallLoginMethods(handle))
        throw EMyError(EMyError::Unsent,
                       "Невозможно подключиться к серверу! Библиотека MariaDB Connector/C уже "
                       "загрузила свои способы входа caching_sha2_password и sha256_password");
    SET_CONNECT_OPTION(handle, MARIADB_OPT_RESTRICTED_AUTH,
                       "mysql_native_password,client_ed25519,caching_sha2_password,sha256_password,"
                       "mysql_clear_password,dialog");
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
