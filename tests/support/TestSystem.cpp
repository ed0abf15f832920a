#include "TestSystem.h"

#include <net/if.h>
#include <pwd.h>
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
