// The connection's reading of a server's answers: a peer writes the input to the real connection
// as everything the server says (greeting, login, each statement's answer), and the conversation
// of the windows runs over it. Nothing may crash, leak or read out of bounds; a broken answer is
// refused. The seeds are captures of the test bed's server (hostile_replayed_answers).

#include "tests/fuzz/ServerAnswers.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ServerAnswers::StreamPeer peer;
    const ServerAnswers::Outcome outcome =
        peer.Replay(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    // Triage of one input: what the conversation came to.
    if (std::getenv("ORVALIN_ANSWERS_SHOW"))
        std::fprintf(stderr, "%s\n", qPrintable(outcome.steps.join(QLatin1Char('\n'))));
    return 0;
}
