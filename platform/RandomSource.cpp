#include "platform/RandomSource.h"

#include "platform/SystemRandom.h"

#include <array>
#include <chrono>

namespace RandomSource {
namespace {

struct State {
    std::array<std::uint32_t, 1024> buffer{};
    std::size_t next = buffer.size();
    std::uint32_t mix = 0;
};

State& Generator() {
    static State state; // one state for the whole program, used on the user-interface thread
    return state;
}

void Refill(State& s) {
    FillFromSystem(s.buffer.data(), sizeof(s.buffer));
    s.next = 0;
}

} // namespace

void Randomize(std::uint32_t counter) {
    State& s = Generator();
    s.mix = counter;
    s.next = s.buffer.size();
}

std::uint32_t Random32() {
    State& s = Generator();
    if (s.next == s.buffer.size())
        Refill(s);
    // XOR with a fixed word keeps a uniform draw uniform.
    return s.buffer[s.next++] ^ s.mix;
}

int RandomBit() {
    return static_cast<int>(Random32() >> 31);
}

double RandomFraction() {
    return Random32() / 4294967296.0;
}

std::uint32_t HighResolutionCounter() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

} // namespace RandomSource
