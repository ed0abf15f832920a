#include "ConnectSecurity.h"

#include "ConnectOption.h"
#include "TlsPolicy.h"

#include <mysql.h>

void ApplyConnectSecurity(MYSQL* handle, const TlsPolicy& policy) {
    // Only methods that prove the password without sending it: mysql_native_password answers
    // with a scramble, client_ed25519 with a signature. mysql_clear_password and dialog send the
    // password itself; so does the full path of caching_sha2_password (and sha256_password):
    // in clear inside TLS, or under an RSA key the server hands over unchecked. Over unverified
    // TLS a relay with a certificate of its own reads it, so caching_sha2_password, the default
    // of MySQL 8 accounts, is allowed only when the server's certificate is verified. A switch
    // to any other method ends the attempt with CR_PLUGIN_NOT_ALLOWED before anything is sent.
    const char* const allowed = policy.Required()
                                    ? "mysql_native_password,client_ed25519,caching_sha2_password"
                                    : "mysql_native_password,client_ed25519";
    SetConnectOption(handle, MARIADB_OPT_RESTRICTED_AUTH, allowed, "MARIADB_OPT_RESTRICTED_AUTH");
    if (!policy.Required())
        return;
    // TLS is already demanded (MYSQL_OPT_SSL_ENFORCE); verification makes a server without TLS,
    // a certificate from another CA or one for another host fail the attempt with
    // CR_SSL_CONNECTION_ERROR, before the user name is sent. Connector/C copies the texts.
    const my_bool verify = 1;
    if (!policy.CaFile.isEmpty())
        SetConnectOption(handle, MYSQL_OPT_SSL_CA, policy.CaFile.toLocal8Bit().constData(),
                         "MYSQL_OPT_SSL_CA");
    if (!policy.CaPath.isEmpty())
        SetConnectOption(handle, MYSQL_OPT_SSL_CAPATH, policy.CaPath.toLocal8Bit().constData(),
                         "MYSQL_OPT_SSL_CAPATH");
    SetConnectOption(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify,
                     "MYSQL_OPT_SSL_VERIFY_SERVER_CERT");
}
