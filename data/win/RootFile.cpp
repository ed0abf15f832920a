#include "data/RootFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <windows.h>

#include <aclapi.h>
#include <io.h>
#include <sddl.h>

namespace {

bool IsAdministration(PSID sid) {
    return IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
           IsWellKnownSid(sid, WinLocalSystemSid);
}

QString AccountName(PSID sid) {
    wchar_t name[256], domain[256];
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use;
    if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        return domainSize ? QString::fromWCharArray(domain) + QLatin1Char('\\') +
                                QString::fromWCharArray(name)
                          : QString::fromWCharArray(name);
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return QStringLiteral("?");
    const QString shown = QString::fromWCharArray(text);
    LocalFree(text);
    return shown;
}

// Rights that let an account change what the file says, or who may change it.
constexpr ACCESS_MASK Changing = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER |
                                 DELETE | GENERIC_WRITE | GENERIC_ALL;

// Why the open file must not be followed, or empty: ProgramData is open to every user, so the
// file itself must be owned by, and writable only by, the Administrators group and SYSTEM.
QString Untrusted(const QFile& file) {
    // The handle the file was read through: what was checked is what is read.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (handle == INVALID_HANDLE_VALUE ||
        GetSecurityInfo(handle, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return QStringLiteral("права доступа к файлу не читаются");
    QString why;
    if (!IsAdministration(owner))
        why = QStringLiteral("владелец файла — %1, а не администраторы или SYSTEM")
                  .arg(AccountName(owner));
    else if (!dacl)
        why = QStringLiteral("файл может изменить любой пользователь");
    for (DWORD i = 0; why.isEmpty() && i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) {
            why = QStringLiteral("права доступа к файлу не читаются");
            break;
        }
        const auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceFlags & INHERIT_ONLY_ACE || header->AceType == ACCESS_DENIED_ACE_TYPE)
            continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            why = QStringLiteral("права доступа к файлу непривычного вида");
            break;
        }
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if ((allowed->Mask & Changing) && !IsAdministration(sid))
            why = QStringLiteral("файл может изменить не только администратор или SYSTEM, "
                                 "но и %1")
                      .arg(AccountName(sid));
    }
    LocalFree(descriptor);
    return why;
}

} // namespace

RootFile RootFile::Read(const QString& path, qint64 maxSize) {
    RootFile result;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        result.absent = true;
        return result;
    }
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        result.refusal = info.isFile() || info.isSymLink() ? QStringLiteral("файл не читается")
                                                           : QStringLiteral("это не обычный файл");
        return result;
    }
    result.refusal = Untrusted(file);
    if (result.refusal.isEmpty())
        result.content = file.read(maxSize + 1);
    return result;
}

// The folder's own access list is not judged: each entry is, as the policy file is.
RootFile RootFile::CheckFolder(const QString& path, qint64 maxSize) {
    RootFile result;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        result.absent = true;
        return result;
    }
    const QDir folder(path);
    if (!info.isDir() || !folder.isReadable()) {
        result.refusal = QStringLiteral("папка не читается");
        return result;
    }
    for (const QFileInfo& entry : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                       QDir::Hidden | QDir::System))
        if (const RootFile read = Read(entry.filePath(), maxSize);
            read.absent || !read.refusal.isEmpty()) {
            result.refusal =
                QStringLiteral("файл «%1»: %2")
                    .arg(QDir::toNativeSeparators(entry.filePath()),
                         read.absent ? QStringLiteral("файл не читается") : read.refusal);
            return result;
        }
    return result;
}
