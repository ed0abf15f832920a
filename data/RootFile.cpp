#include "data/RootFile.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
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

} // namespace

RootFile RootFile::Read(const QString& path, qint64 maxSize) {
    RootFile file;
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (lstat(name.constData(), &info) != 0) {
        file.absent = errno == ENOENT;
        if (!file.absent)
            file.refusal = QStringLiteral("файл не читается");
        return file;
    }
    char real[PATH_MAX];
    if (!realpath(name.constData(), real)) {
        file.refusal = QStringLiteral("файл не читается"); // a link to nowhere, for one
        return file;
    }
    // Every folder from the root down: whoever may write one may put another file in its place.
    QByteArray folder = real;
    while (folder.size() > 1) {
        folder.truncate(qMax<qsizetype>(folder.lastIndexOf('/'), 1));
        struct stat above {};
        if (stat(folder.constData(), &above) != 0) {
            file.refusal = QStringLiteral("папка «%1» не читается").arg(QFile::decodeName(folder));
            return file;
        }
        const QString named = QStringLiteral("«%1»").arg(QFile::decodeName(folder));
        file.refusal = Untrusted(above, "папки " + named, "папку " + named);
        if (!file.refusal.isEmpty())
            return file;
    }
    // Without blocking: a FIFO opens at once and is then refused as no regular file.
    const int fd = open(real, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        file.refusal = QStringLiteral("файл не читается");
        return file;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        file.refusal = QStringLiteral("это не обычный файл");
    else
        file.refusal = Untrusted(info, QStringLiteral("файла"), QStringLiteral("файл"));
    if (file.refusal.isEmpty()) {
        file.content.resize(maxSize + 1);
        qsizetype got = 0;
        while (got < file.content.size()) {
            const ssize_t n =
                read(fd, file.content.data() + got, size_t(file.content.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                file.refusal = QStringLiteral("файл не читается");
            if (n <= 0)
                break;
            got += n;
        }
        file.content.truncate(got);
    }
    close(fd);
    return file;
}
