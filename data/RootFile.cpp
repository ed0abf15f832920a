#include "data/RootFile.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owned by root and writable by nobody else; empty when so. `of`, `into`: "файла", "файл".
QString Untrusted(const struct stat& info, const QString& of, const QString& into) {
    if (info.st_uid != 0)
        return QStringLiteral("владелец %1 — не root").arg(of);
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("в %1 может писать не только root").arg(into);
    return {};
}

QString UntrustedFolder(const struct stat& info, const QByteArray& folder) {
    const QString named = QStringLiteral("«%1»").arg(QFile::decodeName(folder));
    return Untrusted(info, "папки " + named, "папку " + named);
}

// Where a path leads, found one name at a time as the system follows it: every folder it passes
// through, also those a link passes through on its way, must be root's alone, or whoever may
// write one could put another file or link in place of the next name.
struct Resolved {
    bool absent = false; // a name on the way is not there, and no link led to it
    QString refusal;
    QByteArray path; // without links, "." or ".."
};

Resolved Resolve(const QByteArray& path) {
    Resolved out;
    QByteArrayList pending = path.split('/');
    QByteArray current = "/";
    struct stat info {};
    if (stat("/", &info) != 0 || !(out.refusal = UntrustedFolder(info, current)).isEmpty()) {
        if (out.refusal.isEmpty())
            out.refusal = QStringLiteral("папка «/» не читается");
        return out;
    }
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray name = pending.takeFirst();
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") { // a folder already passed through
            current.truncate(qMax<qsizetype>(current.lastIndexOf('/'), 1));
            continue;
        }
        const QByteArray next = current == "/" ? "/" + name : current + "/" + name;
        if (lstat(next.constData(), &info) != 0) {
            out.absent = errno == ENOENT && links == 0;
            if (!out.absent) // a link to nowhere is a file the administrator meant to be there
                out.refusal = QStringLiteral("файл не читается");
            return out;
        }
        if (S_ISLNK(info.st_mode)) {
            char target[PATH_MAX];
            const ssize_t length = readlink(next.constData(), target, sizeof target);
            if (++links > 40 || length <= 0 || length >= ssize_t(sizeof target)) {
                out.refusal = QStringLiteral("файл не читается");
                return out;
            }
            const QByteArray to(target, length);
            pending = to.split('/') + pending;
            if (to.startsWith('/'))
                current = "/";
            continue;
        }
        current = next;
        if (pending.isEmpty())
            break;
        if (!S_ISDIR(info.st_mode)) {
            out.refusal = QStringLiteral("файл не читается");
            return out;
        }
        if (!(out.refusal = UntrustedFolder(info, current)).isEmpty())
            return out;
    }
    out.path = current;
    return out;
}

// The start of a read: false, with `out` told why, when there is nothing to open.
bool Reached(const QString& path, Resolved& resolved, RootFile& out) {
    resolved = Resolve(QFile::encodeName(path));
    out.absent = resolved.absent;
    out.refusal = resolved.refusal;
    return !out.absent && out.refusal.isEmpty();
}

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            close(fd);
    }
};

} // namespace

RootFile RootFile::Read(const QString& path, qint64 maxSize) {
    RootFile file;
    Resolved resolved;
    if (!Reached(path, resolved, file))
        return file;
    // Without blocking, and the name as resolved: a FIFO opens at once and is then refused as
    // no regular file.
    const Descriptor opened{
        open(resolved.path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW)};
    struct stat info {};
    if (opened.fd < 0 || fstat(opened.fd, &info) != 0) {
        file.refusal = QStringLiteral("файл не читается");
        return file;
    }
    if (!S_ISREG(info.st_mode))
        file.refusal = QStringLiteral("это не обычный файл");
    else
        file.refusal = Untrusted(info, QStringLiteral("файла"), QStringLiteral("файл"));
    if (!file.refusal.isEmpty())
        return file;
    file.content.resize(maxSize + 1);
    qsizetype got = 0;
    while (got < file.content.size()) {
        const ssize_t n =
            read(opened.fd, file.content.data() + got, size_t(file.content.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            file.refusal = QStringLiteral("файл не читается");
        if (n <= 0)
            break;
        got += n;
    }
    file.content.truncate(got);
    return file;
}

RootFile RootFile::CheckFolder(const QString& path, qint64 maxSize) {
    RootFile folder;
    Resolved resolved;
    if (!Reached(path, resolved, folder))
        return folder;
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(opendir(resolved.path.constData()), closedir);
    struct stat info {};
    if (!entries || fstat(dirfd(entries.get()), &info) != 0) {
        folder.refusal = QStringLiteral("папка не читается");
        return folder;
    }
    if (!(folder.refusal = UntrustedFolder(info, resolved.path)).isEmpty())
        return folder;
    // Each entry may be a certificate the library trusts: each is held to the rule.
    while (const dirent* entry = readdir(entries.get())) {
        const QByteArray name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const QString file = QFile::decodeName(resolved.path + "/" + name);
        const RootFile read = Read(file, maxSize);
        if (read.absent || !read.refusal.isEmpty()) {
            folder.refusal =
                QStringLiteral("файл «%1»: %2")
                    .arg(file, read.absent ? QStringLiteral("файл не читается") : read.refusal);
            return folder;
        }
    }
    return folder;
}
