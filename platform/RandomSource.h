#pragma once

#include <cstdint>

// The program's one random source for passwords. Every draw comes from the operating system's
// secure generator (SystemRandom.h), so a password cannot be predicted from the clock; Randomize
// mixes the caller's counter in and drops any bytes buffered before it.
namespace RandomSource {

void Randomize(std::uint32_t counter);
std::uint32_t Random32();
int RandomBit();         // 0 or 1, equally likely
double RandomFraction(); // Random32() / 2^32, in [0, 1)

// The low 32 bits of the monotonic high-resolution clock, in nanoseconds.
std::uint32_t HighResolutionCounter();

} // namespace RandomSource
