/*
 * Calls getrandom until the buffer is full, since one call may return fewer bytes than asked.
 */
#include "platform/SystemRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

void FillFromSystem(void* bytes, std::size_t size) {
    auto* out = static_cast<unsigned char*>(bytes);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = getrandom(out + filled, size - filled, 0);
        if (got < 0) {
            // A signal interrupted the call before it gave any bytes, so it is repeated.
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(got);
    }
}
