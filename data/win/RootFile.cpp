#include "data/RootFile.h"

#include "data/win/AdminOnly.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <string>

#include <aclapi.h>

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

std::wstring Wide(const QString& path) {
    return path.toStdWString();
}

// The object itself, a link not followed: a link's owner could point it elsewhere later.
Handle Open(const QString& path, DWORD access) {
    const HANDLE handle = CreateFileW(
        Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// The judgement of the object open as `handle`, or why it could not be made.
QString Judge(HANDLE handle, AdminOnly::Object kind, const QString& folder) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        descriptor = nullptr;
    const QString why = AdminOnly::Untrusted(descriptor, kind, folder);
    LocalFree(descriptor);
    return why;
}

// Every folder from the volume's root down: whoever may delete or rename an entry in one of
// them may put another file in the policy's place, or take it away.
QString UntrustedFolders(const QStringList& folders) {
    for (const QString& folder : folders) {
        const Handle handle = Open(folder, READ_CONTROL | FILE_READ_ATTRIBUTES);
        BY_HANDLE_FILE_INFORMATION info{};
        if (!handle || !GetFileInformationByHandle(handle.get(), &info))
            return QStringLiteral("папка «%1» не читается").arg(folder);
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return QStringLiteral("папка «%1» — ссылка на другое место").arg(folder);
        if (const QString why = Judge(handle.get(), AdminOnly::Object::Folder, folder);
            !why.isEmpty())
            return why;
    }
    return {};
}

} // namespace

RootFile RootFile::Read(const QString& path, qint64 maxSize) {
    RootFile result;
    const QString full =
        QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QStringList folders = AdminOnly::FoldersAbove(full);
    if (folders.isEmpty()) {
        result.refusal = QStringLiteral("путь к файлу непривычного вида");
        return result;
    }
    const Handle file = Open(full, GENERIC_READ);
    if (!file) {
        const DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND) { // its folder is not there: nothing was ever set up
            result.absent = true;
        } else if (error != ERROR_FILE_NOT_FOUND) {
            result.refusal = QStringLiteral("файл не читается");
        } else if (const QString why = UntrustedFolders(folders); !why.isEmpty()) {
            // Not there, in a folder someone else controls: he may have taken it away.
            result.refusal =
                QStringLiteral("файла нет, а убрать его мог не только администратор: ") + why;
        } else {
            result.absent = true;
        }
        return result;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) {
        result.refusal = QStringLiteral("файл не читается");
        return result;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        result.refusal = QStringLiteral("это ссылка, а не сам файл");
        return result;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ||
        GetFileType(file.get()) != FILE_TYPE_DISK) {
        result.refusal = QStringLiteral("это не обычный файл");
        return result;
    }
    result.refusal = UntrustedFolders(folders);
    if (result.refusal.isEmpty())
        // The handle the file is read through: what was judged is what is read.
        result.refusal = Judge(file.get(), AdminOnly::Object::File, {});
    if (!result.refusal.isEmpty())
        return result;
    result.content.resize(maxSize + 1);
    qsizetype got = 0;
    while (got < result.content.size()) {
        DWORD n = 0;
        if (!ReadFile(file.get(), result.content.data() + got, DWORD(result.content.size() - got),
                      &n, nullptr)) {
            result.refusal = QStringLiteral("файл не читается");
            break;
        }
        if (n == 0)
            break;
        got += n;
    }
    result.content.truncate(got);
    return result;
}

// Each entry is read as the policy file is, which judges the folder and every one above it too.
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
