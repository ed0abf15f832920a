#pragma once

#include <cstddef>

// Overwrites `size` bytes with zeros in a store the compiler may not drop: explicit_bzero on
// Linux, SecureZeroMemory on Windows.
void WipeBytes(void* bytes, std::size_t size);
