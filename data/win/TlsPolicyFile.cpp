/*
 * Builds the policy file's path under the ProgramData folder that Windows reports.
 */
#include "data/TlsPolicyFile.h"

#include "data/TlsPolicy.h"

#include <windows.h>

#include <shlobj.h>

namespace TlsPolicyFile {

QString SystemPath() {
    PWSTR folder = nullptr;
    // The buffer must be freed on failure too; freeing null does nothing.
    if (FAILED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder))) {
        CoTaskMemFree(folder);
        throw ETlsPolicyError("Папка ProgramData не найдена. Соединение не установлено");
    }
    const QString path = QString::fromWCharArray(folder) + QStringLiteral("\\Orvalin\\tls.conf");
    CoTaskMemFree(folder);
    return path;
}

} // namespace TlsPolicyFile
