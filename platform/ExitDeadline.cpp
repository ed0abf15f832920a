#include "platform/ExitDeadline.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

void EndProcessWithin(std::chrono::milliseconds bound, int status) {
    try {
        // Detached: it only sleeps, and an exit that comes first takes it along.
        std::thread([bound, status] {
            std::this_thread::sleep_for(bound);
            std::fputs("The program's shutdown did not end in time; it ends without it.\n", stderr);
            // No exit handlers: one of them may be what waits.
            std::_Exit(status);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the process ends as it would without a bound.
    }
}
