/*
 * Answers questions about the user, network and folders of a Unix test run, and alters file
 * ownership or modes for the policy-file tests; the Wine and protection helpers return fixed
 * answers.
 */
#include "tests/support/TestSystem.h"

#include <QFile>
#include <QFileInfo>

#include <net/if.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

QString OsLogin() {
    const passwd* entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

bool OnlyLoopback() {
    struct if_nameindex* names = if_nameindex();
    if (!names)
        return false;
    bool onlyLo = true;
    // The array ends with an entry whose index is 0; one name other than "lo" makes the answer
    // false for good.
    for (struct if_nameindex* n = names; n->if_index != 0; ++n)
        onlyLo &= std::strcmp(n->if_name, "lo") == 0;
    if_freenameindex(names);
    return onlyLo;
}

bool UnderWine() {
    return false;
}

bool ProtectLikeSystemFile(const QString&) {
    return true;
}

bool SpoilPolicyFile(const QString& kind, const QString& path, const QString& folder) {
    const QByteArray file = QFile::encodeName(path);
    if (kind == "another owner")
        return chown(file.constData(), 65534, 65534) == 0;
    if (kind == "group-writable")
        return chmod(file.constData(), 0664) == 0;
    if (kind == "folder open to all")
        return chmod(QFile::encodeName(folder).constData(), 0777) == 0;
    // mkfifo fails if the path exists, so the caller must remove the file first.
    if (kind == "fifo")
        return mkfifo(file.constData(), 0644) == 0;
    return false;
}

QString OpenFolderAbove(const QString& path) {
    for (QFileInfo above(path); !above.isRoot();) {
        // Stepping up before testing leaves path itself out and includes the root: /a/b/c tests
        // /a/b, /a, then /.
        above = QFileInfo(above.absolutePath());
        if (above.ownerId() != 0 || (above.permissions() & (QFile::WriteGroup | QFile::WriteOther)))
            return above.filePath();
    }
    return {};
}
