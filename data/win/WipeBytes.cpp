/*
 * Clears the caller's buffer in place through the Windows API.
 */
#include "data/WipeBytes.h"

#include <windows.h>

void WipeBytes(void* bytes, std::size_t size) {
    SecureZeroMemory(bytes, size);
}
