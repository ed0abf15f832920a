/*
 * Clears the caller's buffer in place through the C library.
 */
#include "data/WipeBytes.h"

#include <string.h>

void WipeBytes(void* bytes, std::size_t size) {
    explicit_bzero(bytes, size);
}
