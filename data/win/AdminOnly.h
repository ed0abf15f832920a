#pragma once

#include <QString>
#include <QStringList>

#include <windows.h>

// The judgement of win/RootFile.cpp, apart from the reading: whether a file, or a folder on the
// way to it, could have been changed by anyone but the administrators. It takes a security
// descriptor however it was obtained (from an open handle, or built by a test: Wine keeps none).
namespace AdminOnly {

enum class Object { File, Folder };

// Why an object with this descriptor (owner and DACL) is not the administrators' alone, or empty.
// The owner must be Administrators, SYSTEM or TrustedInstaller (an owner may always rewrite the
// DACL); no entry that applies to the object may give anyone else a right that changes it: for a
// file its data, for a folder deleting or renaming what it holds (adding an entry replaces
// none), and for both deleting it or changing its owner or DACL. A NULL DACL lets everyone in.
// `folder`: the folder's path, empty for the file itself.
QString Untrusted(PSECURITY_DESCRIPTOR descriptor, Object kind, const QString& folder = {});

// The folders from the volume's root down to the one that holds `file`, a full Windows path
// ("C:\\ProgramData\\Orvalin\\tls.conf": "C:\\", "C:\\ProgramData", "C:\\ProgramData\\Orvalin";
// a UNC path starts at "\\\\server\\share\\"). Empty for a path of another form.
QStringList FoldersAbove(const QString& file);

} // namespace AdminOnly
