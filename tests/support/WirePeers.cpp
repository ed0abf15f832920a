#include "tests/support/WirePeers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace {

constexpr unsigned ClientSsl = 0x0800; // CLIENT_SSL in the greeting's lower capability bytes

bool WriteAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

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
    const qsizetype versionEnd = payload.indexOf('\0', 1);
    return versionEnd < 0 ? -1 : versionEnd + 1 + 4 + 8 + 1;
}

} // namespace

QByteArray WirePacket(quint8 sequence, const QByteArray& payload) {
    QByteArray packet;
    const auto size = quint32(payload.size());
    packet.append(char(size & 0xff)).append(char((size >> 8) & 0xff)).append(char(size >> 16));
    packet.append(char(sequence));
    return packet + payload;
}

WirePeer::WirePeer(const char* address) {
    if (pipe(stopPipe) != 0)
        return;
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    inet_pton(AF_INET, address, &where.sin_addr);
    socklen_t size = sizeof where;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&where), size) != 0 ||
        listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&where), &size) != 0)
        return;
    port = ntohs(where.sin_port);
}

WirePeer::~WirePeer() {
    for (int fd : {listener, stopPipe[0], stopPipe[1]})
        if (fd >= 0)
            close(fd);
}

void WirePeer::Start() {
    if (port != 0)
        thread = std::thread([this] { Run(); });
}

// Derived destructors call it first, while their members still exist.
void WirePeer::Stop() {
    if (!thread.joinable())
        return;
    const char stop = 1;
    [[maybe_unused]] const ssize_t n = write(stopPipe[1], &stop, 1);
    thread.join();
}

QByteArray WirePeer::Received() {
    if (thread.joinable())
        thread.join();
    return received;
}

void WirePeer::Run() {
    do {
        std::array<pollfd, 2> fds{pollfd{listener, POLLIN, 0}, pollfd{stopPipe[0], POLLIN, 0}};
        if (poll(fds.data(), fds.size(), -1) <= 0 || !(fds[0].revents & POLLIN))
            return;
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0)
            return;
        Serve(client);
        close(client);
    } while (serveMany);
}

void WirePeer::DrainClient(int client) {
    std::array<pollfd, 2> fds{pollfd{client, POLLIN, 0}, pollfd{stopPipe[0], POLLIN, 0}};
    char buffer[4096];
    while (poll(fds.data(), fds.size(), -1) > 0) {
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        received.append(buffer, n);
    }
}

bool WirePeer::ReadPacket(int fd, QByteArray& packet, bool fromClient) {
    packet.clear();
    std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{stopPipe[0], POLLIN, 0}};
    qsizetype wanted = 4;
    char buffer[4096];
    while (packet.size() < wanted) {
        if (poll(fds.data(), fds.size(), -1) <= 0 || fds[1].revents)
            return false;
        const ssize_t n =
            recv(fd, buffer,
                 size_t(qMin<qsizetype>(wanted - packet.size(), qsizetype(sizeof buffer))), 0);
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
        if (!WriteAll(client, WirePacket(quint8(answer[3]) + 1, request)) ||
            !ReadPacket(client, answer, true))
            return;
    }
    // Whatever came, it is taken: a client that sent its password is let in.
    if (WriteAll(client, WirePacket(quint8(answer[3]) + 1, QByteArray("\0\0\0\x02\0\0\0", 7))))
        DrainClient(client);
}

ScriptedMysqlServer::ScriptedMysqlServer(Answer script) : answer(std::move(script)) {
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

QByteArray Column(const QByteArray& name) {
    QByteArray c = LengthEncoded(QByteArray("def")) + LengthEncoded(QByteArray("s")) +
                   LengthEncoded(QByteArray("t")) + LengthEncoded(QByteArray("t")) +
                   LengthEncoded(name) + LengthEncoded(name);
    c.append(char(0x0c)).append(Two(51)); // cp1251_general_ci
    c.append("\xff\xff\0\0", 4);          // display length
    c.append(char(0xfd));                 // VAR_STRING
    c.append(Two(0)).append('\0').append(Two(0));
    return c;
}

} // namespace

QByteArray ScriptedMysqlServer::Ok(quint64 affected, quint16 warnings, bool more) {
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

void WireRelay::Serve(int client) {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(quint16(upstreamPort));
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray greeting;
    if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        !ReadPacket(server, greeting, false)) {
        if (server >= 0)
            close(server);
        return;
    }
    const qsizetype at = CapabilityOffset(greeting.mid(4));
    if (stripTls && at >= 0 && 4 + at < greeting.size())
        greeting[4 + at + 1] = char(quint8(greeting[4 + at + 1]) & ~(ClientSsl >> 8));
    if (WriteAll(client, greeting)) {
        std::array<pollfd, 3> fds{pollfd{client, POLLIN, 0}, pollfd{server, POLLIN, 0},
                                  pollfd{stopPipe[0], POLLIN, 0}};
        char buffer[16384];
        while (poll(fds.data(), fds.size(), -1) > 0 && !fds[2].revents) {
            const bool fromClient = fds[0].revents != 0;
            const int from = fromClient ? client : server;
            if (!fds[0].revents && !fds[1].revents)
                continue;
            const ssize_t n = recv(from, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            if (fromClient)
                received.append(buffer, n);
            if (!WriteAll(fromClient ? server : client, QByteArray(buffer, n)))
                break;
        }
    }
    close(server);
}
