#pragma once

#include <QFile>
#include <QString>

// Where the site's TLS policy lives, and whether a policy file opened there may be followed.
namespace TlsPolicyFile {

// Linux: the path chosen when the program is built (/etc/orvalin-registrator/tls.conf).
// Windows: %ProgramData%\Orvalin\tls.conf.
QString SystemPath();

// Why the open file must not be followed, or empty. Linux: always empty, the file sits in /etc,
// which only root may change. Windows: ProgramData is open to every user, so the file itself must
// be owned by, and writable only by, the Administrators group and SYSTEM.
QString Untrusted(const QFile& file);

} // namespace TlsPolicyFile
