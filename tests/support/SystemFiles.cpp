/*
 * OsLogin looks up the process's real user id and returns a null string without an entry; the
 * other answers are fixed.
 */
#include "SystemFiles.h"

#include <pwd.h>
#include <unistd.h>

QString OsLogin() {
    const passwd* entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

bool UnderWine() {
    return false;
}

bool ProtectLikeSystemFile(const QString&) {
    return true;
}
