/*
 * Decides from an owner and a DACL whether only administrative accounts could change a file or
 * folder, and lists the folders on the way to a file so that each can be judged too. The
 * descriptor check stops at the first failure and returns its reason as Russian text; an empty
 * string means nothing was found against the object. The path function works on text alone and
 * opens nothing: RootFile opens the listed folders from the root down and hands each descriptor
 * back here.
 */
#include "data/win/AdminOnly.h"

#include <QRegularExpression>

#include <aclapi.h>
#include <sddl.h>

namespace AdminOnly {

namespace {

// The account that installs Windows' own files; C:\ belongs to it.
constexpr wchar_t TrustedInstaller[] =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Compares SIDs, not names, which differ between language editions of Windows. If the conversion
// fails the account counts as an outsider, so an error leads to refusal.
bool IsAdministration(PSID sid) {
    if (IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid))
        return true;
    PSID installer = nullptr;
    if (!ConvertStringSidToSidW(TrustedInstaller, &installer))
        return false;
    const bool same = EqualSid(sid, installer);
    LocalFree(installer);
    return same;
}

// Serves the messages only, no decision rests on it. A SID with no account behind it, or a name
// too long for the buffers, is shown in its S-1-... form.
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
constexpr ACCESS_MASK FileChanging = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER |
                                     DELETE | GENERIC_WRITE | GENERIC_ALL;
// In a folder, adding a file or folder (FILE_ADD_FILE, FILE_ADD_SUBDIRECTORY, and GENERIC_WRITE
// made of them) replaces nothing that is there; deleting or renaming an entry, or the folder, does.
constexpr ACCESS_MASK FolderChanging =
    FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | DELETE | GENERIC_ALL;

// Skipping denials can only make the verdict stricter: a right granted by one entry counts even
// where a denial cancels it.
bool Denies(BYTE type) {
    return type == ACCESS_DENIED_ACE_TYPE || type == ACCESS_DENIED_OBJECT_ACE_TYPE ||
           type == ACCESS_DENIED_CALLBACK_ACE_TYPE ||
           type == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE;
}

} // namespace

QString Untrusted(PSECURITY_DESCRIPTOR descriptor, Object kind, const QString& folder) {
    const bool isFile = kind == Object::File;
    const QString named = QStringLiteral("«%1»").arg(folder);
    const QString of = isFile ? QStringLiteral("файла") : QStringLiteral("папки ") + named;
    const QString it = isFile ? QStringLiteral("файл") : QStringLiteral("папку ") + named;
    const QString unreadable =
        isFile ? QStringLiteral("права доступа к файлу не читаются")
               : QStringLiteral("права доступа к папке %1 не читаются").arg(named);
    // Owner and DACL will point into the descriptor, so they are not freed here and last only as
    // long as it does.
    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE, present = FALSE, daclDefaulted = FALSE;
    PACL dacl = nullptr;
    if (!descriptor || !IsValidSecurityDescriptor(descriptor) ||
        !GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted) || !owner ||
        !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &daclDefaulted))
        return unreadable;
    if (!IsAdministration(owner))
        return QStringLiteral("владелец %1 — %2, а не администраторы или SYSTEM")
            .arg(of, AccountName(owner));
    // An empty DACL is a different case: it grants nobody anything, and passes the loop below with
    // no entries.
    if (!present || !dacl)
        return QStringLiteral("%1 может изменить любой пользователь").arg(it);
    const ACCESS_MASK changing = isFile ? FileChanging : FolderChanging;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry))
            return unreadable;
        const auto* header = static_cast<ACE_HEADER*>(entry);
        // An inherit-only entry is for what is made inside later; a denial takes rights away.
        if (header->AceFlags & INHERIT_ONLY_ACE || Denies(header->AceType))
            continue;
        // Entries of other types may hold their SID elsewhere, as object entries do after their
        // GUIDs, so they are refused instead of being misread.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            return isFile ? QStringLiteral("права доступа к файлу непривычного вида")
                          : QStringLiteral("права доступа к папке %1 непривычного вида").arg(named);
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        // FILE_ADD_FILE is the same bit as FILE_WRITE_DATA: granted to Users, it refuses a file
        // but passes a folder.
        if ((allowed->Mask & changing) && !IsAdministration(sid))
            return QStringLiteral("%1 может изменить не только администратор или SYSTEM, но и %2")
                .arg(it, AccountName(sid));
    }
    return {};
}

QStringList FoldersAbove(const QString& file) {
    // Group 1 is the root with its backslash, group 2 the folders between; the file name is
    // matched but not captured. D:\a\b\c.txt gives "D:\" and "a\b\", hence D:\, D:\a and D:\a\b.
    static const QRegularExpression form(
        QStringLiteral(R"(^([A-Za-z]:\\|\\\\[^\\/?]+\\[^\\/]+\\)([^/]*\\)?[^\\/]+$)"));
    const QRegularExpressionMatch match = form.match(file);
    if (!match.hasMatch())
        return {};
    QStringList folders{match.captured(1)};
    QString folder = match.captured(1);
    for (const QString& part : match.captured(2).split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        // With dot parts the list would not name the folders really passed through.
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
        if (!folder.endsWith(QLatin1Char('\\')))
            folder += QLatin1Char('\\');
        folders << (folder += part);
    }
    return folders;
}

} // namespace AdminOnly
