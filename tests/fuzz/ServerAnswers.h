#pragma once

// One conversation of the program with a server, step by step as its windows hold it: connect,
// the character-set statement, the picker's listing, a registration, the directory's listing and
// a deletion check, all through the real connection and queries. The fuzz target of the server's
// answers, the replay of its inputs and the capture of its seeds share it.

#include "tests/support/WirePeers.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>

namespace ServerAnswers {

struct Parameters {
    QString schema = QStringLiteral("staff");
    QString user = QStringLiteral("operator");
    QString password = QStringLiteral("secret");
    int registered = 1; // prs_id the registration names
    QString login = QStringLiteral("ivanov");
    int checked = 2; // prs_id the deletion check names
};

// What each step read, or the failure that ended it, one line a step; the conversation stops
// once the connection is gone.
struct Outcome {
    QStringList steps;
    bool Complete() const; // every step ran and none failed
    // The text of the failure that ended the conversation, empty when none did.
    QString Failure() const;
};

Outcome Converse(unsigned port, const Parameters& parameters = {});

// A server that writes a given stream to each client it takes, whatever the client says, then
// closes its sending side and reads what the client sends until it closes too: the client reads
// the same bytes in the same order however fast it asks. One listener serves every replay (a
// listener of its own for each would use up the ports).
class StreamPeer : public WirePeer {
public:
    StreamPeer();
    ~StreamPeer() override;

    // The conversation over `stream`; returns once the peer is done with its client.
    Outcome Replay(const QByteArray& stream, const Parameters& parameters = {});

private:
    void Serve(int client) override;

    std::mutex mutex;
    std::condition_variable servedOne;
    QByteArray stream;
    quint64 taken = 0; // connections accepted
    quint64 served = 0;
};

// The same on a peer of its own.
Outcome Replay(const QByteArray& stream, const Parameters& parameters = {});

} // namespace ServerAnswers
