#include "platform/SystemRandom.h"

#include <windows.h>

#include <bcrypt.h>

#include <system_error>

void FillFromSystem(void* bytes, std::size_t size) {
    // The system's preferred generator needs no algorithm handle; one call fills the buffer.
    const NTSTATUS status =
        BCryptGenRandom(nullptr, static_cast<PUCHAR>(bytes), static_cast<ULONG>(size),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0)
        throw std::system_error(static_cast<int>(status), std::system_category(),
                                "BCryptGenRandom");
}
