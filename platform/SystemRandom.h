#pragma once

#include <cstddef>

// Fills `size` bytes from the operating system's secure generator: getrandom on Linux,
// BCryptGenRandom on Windows. Raises std::system_error when the system refuses.
void FillFromSystem(void* bytes, std::size_t size);
