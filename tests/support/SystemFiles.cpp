#include "SystemFiles.h"

bool UnderWine() {
    return false;
}

bool ProtectLikeSystemFile(const QString&) {
    return true;
}
