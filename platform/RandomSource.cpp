#include "platform/RandomSource.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>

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
    auto* bytes = reinterpret_cast<unsigned char*>(s.buffer.data());
    std::size_t filled = 0;
    const std::size_t size = sizeof(s.buffer);
    while (filled < size) {
        const ssize_t got = getrandom(bytes + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(got);
    }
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
