#pragma once

#include <QString>

// Where the site's TLS policy lives; RootFile reads it.
namespace TlsPolicyFile {

// Linux: the path chosen when the program is built (/etc/orvalin-registrator/tls.conf).
// Windows: %ProgramData%\Orvalin\tls.conf.
QString SystemPath();

} // namespace TlsPolicyFile
