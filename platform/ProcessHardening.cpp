#include "platform/ProcessHardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

void MakeProcessUndumpable() {
    // Neither call can fail for the process itself with these arguments.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
