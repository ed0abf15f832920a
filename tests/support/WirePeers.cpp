#include "tests/support/WirePeers.h"

#include "tests/support/PeerSockets.h"

#include <cstdio>

namespace {

constexpr unsigned ClientSsl = 0x0800; // CLIENT_SSL in the greeting's lower capability bytes

QByteArray Greeting(const QByteArray& plugin) {
    const QByteArray scramble = "0123456789abcdefghij"; // 20 bytes
    QByteArray g;
    g.append(char(10)).append("5.5.5-10.11.0-MariaDB").append('\0');
    g.append("\x01\0\0\0", 4);               // thread id
    g.append(scramble.left(8)).append('\0'); // first part and filler
    g.append("\x05\xa2", 2);                 // LONG_PASSWORD LONG_FLAG PROTOCOL_41 TRANSACTIONS
                                             // SECURE_CONNECTION; no TLS
    g.append(char(45));                      // utf8mb4_general_ci
    g.append("\x02\0", 2);                   // autocommit
    g.append("\x0b\0", 2);                   // MULTI_STATEMENTS MULTI_RESULTS PLUGIN_AUTH
    g.append(char(21));                      // length of the scramble with its NUL
    g.append(QByteArray(10, '\0'));          // reserved
    g.append(scramble.mid(8)).append('\0');
    g.append(plugin).append('\0');
    return g;
}

// Offset of the lower capability bytes in a greeting's payload.
qsizetype CapabilityOffset(const QByteArray& payload) {
    // Skips the version text's NUL, 4 bytes of thread id, 8 of scramble and 1 of filler. With the
    // 21-character version in Greeting, the NUL is at 22 and the result is 36; -1 means no NUL was
    // found.
    const qsizetype versionEnd = payload.indexOf('\0', 1);
    return versionEnd < 0 ? -1 : versionEnd + 1 + 4 + 8 + 1;
}

} // namespace

bool WriteAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = SendSome(fd, bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray WirePacket(quint8 sequence, const QByteArray& payload) {
    QByteArray packet;
    // Three length bytes, lowest first, then the sequence: 300 bytes with sequence 2 start 2c 01
    // 00 02. The payload must stay below 16 MiB, as three bytes express no more.
    const auto size = quint32(payload.size());
    packet.append(char(size & 0xff)).append(char((size >> 8) & 0xff)).append(char(size >> 16));
    packet.append(char(sequence));
    return packet + payload;
}

WirePeer::WirePeer(const char* address, unsigned wanted) : socketsStarted(StartSockets()) {
    if (!socketsStarted || !OpenStopChannel(stopPipe))
        return;
    unsigned at = wanted;
    listener = ListenOn(address, at);
    if (listener >= 0)
        port = at;
}

WirePeer::~WirePeer() {
    for (int fd : {listener, stopPipe[0], stopPipe[1]})
        if (fd >= 0)
            CloseSocket(fd);
    if (socketsStarted)
        EndSockets();
}

void WirePeer::Start() {
    // Called from the derived constructors, not the base one, because the thread calls Serve,
    // which is pure virtual in the base.
    if (port != 0)
        thread = std::thread([this] { Run(); });
}

// Derived destructors call it first, while their members still exist.
void WirePeer::Stop() {
    if (!thread.joinable())
        return;
    RingStop(stopPipe[1]);
    thread.join();
}

QByteArray WirePeer::Received() {
    // For a peer with serveMany the join returns only when the loop in Run has ended, not after
    // one client.
    if (thread.joinable())
        thread.join();
    return received;
}

void WirePeer::Run() {
    do {
        if (!(WaitReadable({listener, stopPipe[0]}) & 1))
            return;
        const int client = AcceptOne(listener);
        if (client < 0) {
            // Told: every later client of a peer that serves many would wait for its time-out.
            std::fprintf(stderr, "WirePeer: accept failed; the peer stops serving\n");
            return;
        }
        Serve(client);
        CloseSocket(client);
    } while (serveMany);
}

void WirePeer::DrainClient(int client) {
    char buffer[4096];
    for (unsigned ready; (ready = WaitReadable({client, stopPipe[0]})) != 0;) {
        if (!(ready & 1))
            continue;
        const qint64 n = ReceiveSome(client, buffer, sizeof buffer);
        if (n <= 0)
            return;
        received.append(buffer, n);
    }
}

bool WirePeer::ReadPacket(int fd, QByteArray& packet, bool fromClient) {
    packet.clear();
    // Starts with the 4-byte header, then extends the target by the length found in it: 05 00 00
    // 01 makes 9 bytes in all.
    qsizetype wanted = 4;
    char buffer[4096];
    while (packet.size() < wanted) {
        const unsigned ready = WaitReadable({fd, stopPipe[0]});
        if (ready == 0 || (ready & 2))
            return false;
        // Asking for no more than is missing leaves later bytes in the socket, which WireRelay
        // relies on when it forwards raw data after the greeting. It also makes the size hit 4
        // exactly, so the length is decoded.
        const qint64 n =
            ReceiveSome(fd, buffer, qMin<qsizetype>(wanted - packet.size(), sizeof buffer));
        if (n <= 0)
            return false;
        packet.append(buffer, n);
        if (fromClient)
            received.append(buffer, n);
        if (packet.size() == 4)
            wanted = 4 + (quint8(packet[0]) | quint8(packet[1]) << 8 | quint8(packet[2]) << 16);
    }
    return true;
}

FakeMysqlServer::FakeMysqlServer(QByteArray switchTo, QByteArray greetWith)
    : switchPlugin(std::move(switchTo)), greetingPlugin(std::move(greetWith)) {
    Start();
}

FakeMysqlServer::~FakeMysqlServer() {
    Stop();
}

void FakeMysqlServer::Serve(int client) {
    QByteArray answer;
    if (!WriteAll(client, WirePacket(0, Greeting(greetingPlugin))) ||
        !ReadPacket(client, answer, true))
        return;
    if (!switchPlugin.isEmpty()) {
        QByteArray request("\xfe", 1);
        request.append(switchPlugin).append('\0').append("0123456789abcdefghij").append('\0');
        // A reply carries the number after the packet it answers: greeting 0, answer 1, switch
        // request 2, answer 3, then the OK with 4.
        if (!WriteAll(client, WirePacket(quint8(answer[3]) + 1, request)) ||
            !ReadPacket(client, answer, true))
            return;
    }
    // Whatever came, it is taken: a client that sent its password is let in.
    if (WriteAll(client, WirePacket(quint8(answer[3]) + 1, QByteArray("\0\0\0\x02\0\0\0", 7))))
        DrainClient(client);
}

ScriptedMysqlServer::ScriptedMysqlServer(Answer script) : answer(std::move(script)) {
    // Must precede Start, as the worker reads it without a lock.
    serveMany = true;
    Start();
}

ScriptedMysqlServer::~ScriptedMysqlServer() {
    Stop();
}

QByteArrayList ScriptedMysqlServer::Queries() {
    const std::lock_guard lock(mutex);
    return queries;
}

namespace {

QByteArray LengthEncoded(quint64 value) {
    QByteArray out;
    // Values up to 250 fit one byte; larger ones take the 0xfe form with eight bytes, low byte
    // first, so 300 is fe 2c 01 and six zeros.
    if (value < 251)
        return out.append(char(value));
    out.append(char(0xfe));
    for (int i = 0; i < 8; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
    return out;
}

QByteArray LengthEncoded(const QByteArray& text) {
    return LengthEncoded(quint64(text.size())) + text;
}

QByteArray Two(quint16 value) {
    return QByteArray().append(char(value & 0xff)).append(char(value >> 8));
}

// Text columns, but prs_id an INT as the person table has it.
QByteArray Column(const QByteArray& name) {
    QByteArray c = LengthEncoded(QByteArray("def")) + LengthEncoded(QByteArray("s")) +
                   LengthEncoded(QByteArray("t")) + LengthEncoded(QByteArray("t")) +
                   LengthEncoded(name) + LengthEncoded(name);
    const bool id = name.compare("prs_id", Qt::CaseInsensitive) == 0;
    c.append(char(0x0c)).append(Two(id ? 63 : 51)); // binary, cp1251_general_ci
    c.append(id ? QByteArray("\x0b\0\0\0", 4) : QByteArray("\xff\xff\0\0", 4)); // display length
    c.append(char(id ? 0x03 : 0xfd));                                           // LONG, VAR_STRING
    c.append(Two(0)).append('\0').append(Two(0));
    return c;
}

} // namespace

QByteArray ScriptedMysqlServer::Ok(quint64 affected, quint16 warnings, bool more) {
    // The status is 0x0002 for autocommit; more adds 0x0008, giving 0x000a, which tells the client
    // to expect another result.
    return QByteArray(1, '\0') + LengthEncoded(affected) + LengthEncoded(quint64(0)) +
           Two(0x0002 | (more ? 0x0008 : 0)) + Two(warnings);
}

QByteArray ScriptedMysqlServer::Err(quint16 code, const QByteArray& message,
                                    const QByteArray& state) {
    return QByteArray(1, char(0xff)) + Two(code) + '#' + state + message;
}

QByteArray ScriptedMysqlServer::Eof() {
    return QByteArray(1, char(0xfe)) + Two(0) + Two(0x0002);
}

QByteArray ScriptedMysqlServer::Row(const QByteArrayList& cells) {
    QByteArray row;
    // 0xfb marks SQL NULL and cannot be mistaken for a length, since one-byte lengths stop at 250;
    // an empty but non-null cell becomes a single zero byte.
    for (const QByteArray& cell : cells)
        row += cell.isNull() ? QByteArray(1, char(0xfb)) : LengthEncoded(cell);
    return row;
}

QByteArrayList ScriptedMysqlServer::Result(const QByteArrayList& columns,
                                           const QList<QByteArrayList>& rows) {
    QByteArrayList packets{LengthEncoded(quint64(columns.size()))};
    for (const QByteArray& name : columns)
        packets.append(Column(name));
    packets.append(Eof());
    for (const QByteArrayList& row : rows)
        packets.append(Row(row));
    packets.append(Eof());
    return packets;
}

QByteArrayList ScriptedMysqlServer::ResultOf(const QByteArrayList& columns,
                                             const QByteArrayList& rows) {
    QByteArrayList packets = Result(columns, {});
    // Drops the closing EOF so that the caller's row payloads go in before a new one; they are not
    // encoded or checked here.
    packets.removeLast();
    return packets + rows + QByteArrayList{Eof()};
}

void ScriptedMysqlServer::Serve(int client) {
    QByteArray packet;
    if (!WriteAll(client, WirePacket(0, Greeting("mysql_native_password"))) ||
        !ReadPacket(client, packet, true) ||
        !WriteAll(client, WirePacket(quint8(packet[3]) + 1, Ok())))
        return;
    while (ReadPacket(client, packet, true) && packet.size() > 4 && packet[4] != '\x01') {
        QByteArrayList packets{Ok()};
        if (packet[4] == '\x03') { // COM_QUERY
            const QByteArray query = packet.mid(5);
            {
                // The lock ends before answer runs, so the script may call Queries() without a
                // deadlock.
                const std::lock_guard lock(mutex);
                queries.append(query);
            }
            packets = answer(query);
        }
        QByteArray out;
        quint8 sequence = 1;
        for (const QByteArray& payload : packets)
            out += WirePacket(sequence++, payload);
        if (!WriteAll(client, out))
            return;
    }
}

WireRelay::WireRelay(unsigned upstream, bool strip, const char* address)
    : WirePeer(address), upstreamPort(upstream), stripTls(strip) {
    Start();
}

WireRelay::~WireRelay() {
    Stop();
}

QByteArray WireRelay::Answered() {
    Received();
    return answered;
}

void WireRelay::Serve(int client) {
    const int server = ConnectLoopback(upstreamPort);
    QByteArray greeting;
    if (server < 0 || !ReadPacket(server, greeting, false)) {
        if (server >= 0)
            CloseSocket(server);
        return;
    }
    const qsizetype at = CapabilityOffset(greeting.mid(4));
    if (stripTls && at >= 0 && 4 + at < greeting.size())
        greeting[4 + at + 1] = char(quint8(greeting[4 + at + 1]) & ~(ClientSsl >> 8));
    answered = greeting;
    if (WriteAll(client, greeting)) {
        char buffer[16384];
        for (unsigned ready;
             (ready = WaitReadable({client, server, stopPipe[0]})) != 0 && !(ready & 4);) {
            const bool fromClient = ready & 1;
            const int from = fromClient ? client : server;
            const qint64 n = ReceiveSome(from, buffer, sizeof buffer);
            if (n <= 0)
                break;
            (fromClient ? received : answered).append(buffer, n);
            if (!WriteAll(fromClient ? server : client, QByteArray(buffer, n)))
                break;
        }
    }
    CloseSocket(server);
}
