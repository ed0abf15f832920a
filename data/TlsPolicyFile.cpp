/*
 * Gives the policy file's path from a macro that a build can predefine.
 */
#include "data/TlsPolicyFile.h"

#ifndef ORVALIN_TLS_POLICY_FILE
#define ORVALIN_TLS_POLICY_FILE "/etc/orvalin-registrator/tls.conf"
#endif

namespace TlsPolicyFile {

QString SystemPath() {
    return QStringLiteral(ORVALIN_TLS_POLICY_FILE);
}

} // namespace TlsPolicyFile
