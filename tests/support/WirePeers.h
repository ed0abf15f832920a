#pragma once

// Hostile peers on the loopback network of the test run, each serving one client connection on a
// thread of its own and keeping every byte the client sent. Received() waits until the client has
// closed its side, so a test reads what was sent without waiting on a clock.

#include <QByteArray>
#include <QByteArrayList>

#include <functional>
#include <mutex>
#include <thread>

// One protocol packet: the payload's length and sequence number in front of it.
QByteArray WirePacket(quint8 sequence, const QByteArray& payload);
// Writes the whole of `bytes`; false when the socket took less.
bool WriteAll(int fd, const QByteArray& bytes);

class WirePeer {
public:
    WirePeer(const WirePeer&) = delete;
    WirePeer& operator=(const WirePeer&) = delete;
    virtual ~WirePeer();

    unsigned Port() const { return port; } // 0 when no listener could be set up
    // Everything the client sent, once the client has closed the connection (it must have been
    // made and be closed, or this waits).
    QByteArray Received();

protected:
    // Listens on `address` (an IPv4 loopback address in text), at `port` or one the system picks.
    explicit WirePeer(const char* address = "127.0.0.1", unsigned port = 0);
    void Start();
    // Serves the accepted client socket; returns once the conversation is over.
    virtual void Serve(int client) = 0;
    // Reads whatever the client sends until it closes, keeping it.
    void DrainClient(int client);
    // Reads one whole protocol packet from `fd`; false when the peer closed first.
    bool ReadPacket(int fd, QByteArray& packet, bool fromClient);
    // Ends the conversation wherever it is; derived destructors call it first.
    void Stop();

    QByteArray received;
    int stopPipe[2] = {-1, -1};
    bool serveMany = false; // one connection after another until stopped, not just one

private:
    void Run();

    bool socketsStarted;
    int listener = -1;
    unsigned port = 0;
    std::thread thread;
};

// A MySQL server of its own: it greets with `greetingPlugin`, reads the client's answer and then,
// if `switchPlugin` is given, asks the client to switch to that method, as a fake server would to
// get the password in clear.
class FakeMysqlServer : public WirePeer {
public:
    explicit FakeMysqlServer(QByteArray switchPlugin,
                             QByteArray greetingPlugin = "mysql_native_password");
    ~FakeMysqlServer() override;

private:
    void Serve(int client) override;

    QByteArray switchPlugin;
    QByteArray greetingPlugin;
};

// A relay on the network path to a real server at 127.0.0.1:`upstreamPort`. It passes bytes both
// ways unchanged, except that with `stripTls` it clears the TLS capability in the server's
// greeting, so that a client that does not insist goes on in plain text.
class WireRelay : public WirePeer {
public:
    WireRelay(unsigned upstreamPort, bool stripTls, const char* address = "127.0.0.1");
    ~WireRelay() override;

    // Everything the client was sent, once the client has closed the connection.
    QByteArray Answered();

private:
    void Serve(int client) override;

    unsigned upstreamPort;
    bool stripTls;
    QByteArray answered;
};

// A relay that ends the client's TLS with a certificate of its own (the test run's server
// certificate) and makes TLS of its own to a real server at 127.0.0.1:`upstreamPort`, as a relay
// that reads the session would: it passes the greeting and the client's request for TLS on, then
// the decrypted bytes both ways. Received() is what the client sent inside TLS; FromServer() what
// the server sent there. It listens on `address` at `port`, or one the system picks.
class TlsRelay : public WirePeer {
public:
    explicit TlsRelay(unsigned upstreamPort, const char* address = "127.0.0.1", unsigned port = 0);
    ~TlsRelay() override;

    QByteArray FromServer(); // once the client has closed, as Received()

private:
    void Serve(int client) override;

    unsigned upstreamPort;
    QByteArray fromServer;
};

// A MySQL server of its own that lets any client in and answers every query with the packets
// `answer` gives for its text (numbered from 1 as they go out): a broken server, or anyone on
// the path of a connection without the site's TLS policy. Serves one connection after another.
class ScriptedMysqlServer : public WirePeer {
public:
    using Answer = std::function<QByteArrayList(const QByteArray& query)>;
    explicit ScriptedMysqlServer(Answer answer);
    ~ScriptedMysqlServer() override;

    QByteArrayList Queries(); // every query taken so far, in order

    // Payloads of the answers.
    static QByteArray Ok(quint64 affected = 0, quint16 warnings = 0, bool more = false);
    static QByteArray Err(quint16 code, const QByteArray& message,
                          const QByteArray& state = "HY000");
    static QByteArray Row(const QByteArrayList& cells); // a cell that is null() is SQL NULL
    // A whole result set of text columns.
    static QByteArrayList Result(const QByteArrayList& columns, const QList<QByteArrayList>& rows);
    static QByteArrayList ResultOf(const QByteArrayList& columns, const QByteArrayList& rows);
    static QByteArray Eof();

private:
    void Serve(int client) override;

    Answer answer;
    std::mutex mutex;
    QByteArrayList queries;
};
