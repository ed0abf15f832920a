/*
 * Plays the server's side of a MySQL login over one client connection, then answers requests with
 * canned results. Serve() drives it: greeting, optional TLS, optional switches of the
 * authentication method, the check of the password, and a loop that ends when the client quits or
 * the connection fails. The functions above it build bare payloads, and WirePacket adds the
 * header. Channel moves the bytes, in plain text or through TLS, and keeps a copy of what it
 * reads. The packet sequence number is shared: a read sets it and each reply counts on from it.
 */
#include "tests/support/Mysql8Peer.h"

#include "tests/support/PeerSockets.h"
#include "tests/support/PeerTls.h"

#include <QCryptographicHash>

#include <memory>

namespace {

constexpr quint16 ClientSsl = 0x0800;

// Integers go out low byte first: 0xa205 becomes 05 a2.
QByteArray Two(quint16 value) {
    return QByteArray(1, char(value & 0xff)) + char(value >> 8);
}

QByteArray Greeting(const QByteArray& plugin, bool tls) {
    QByteArray g;
    g.append(char(10)).append("8.4.3").append('\0');
    // The explicit lengths here and below are needed because append() of a bare literal would stop
    // at its first NUL.
    g.append("\x07\0\0\0", 4); // thread id
    g.append(Mysql8Peer::Scramble().left(8)).append('\0');
    // LONG_PASSWORD LONG_FLAG PROTOCOL_41 TRANSACTIONS SECURE_CONNECTION, TLS when offered
    g.append(Two(0xa205 | (tls ? ClientSsl : 0)));
    g.append(char(255));   // utf8mb4_0900_ai_ci
    g.append("\x02\0", 2); // autocommit
    // The high byte is zero, so CLIENT_DEPRECATE_EOF is not offered and the client expects the EOF
    // packets that ResultSet() sends.
    g.append("\x2b\0", 2); // MULTI_STATEMENTS MULTI_RESULTS PLUGIN_AUTH
                           // PLUGIN_AUTH_LENENC_CLIENT_DATA
    g.append(char(21));
    // The scramble travels in two pieces, 8 bytes before the capability flags and the other 12
    // here. The 21 announced above is those 20 bytes and the closing NUL.
    g.append(QByteArray(10, '\0'));
    g.append(Mysql8Peer::Scramble().mid(8)).append('\0');
    g.append(plugin).append('\0');
    return g;
}

constexpr quint16 Autocommit = 0x0002;
constexpr quint16 MoreResults = 0x0008;

// The zero after `affected` is the last insert id. `affected` and the message's length take one
// byte each, so both must stay below 251.
QByteArray Ok(quint16 warnings, quint8 affected = 0, quint16 status = Autocommit,
              const QByteArray& message = {}) {
    return QByteArray(1, '\0') + char(affected) + '\0' + Two(status) + Two(warnings) +
           (message.isEmpty() ? QByteArray() : char(message.size()) + message);
}

QByteArray LengthEncoded(const QByteArray& text) {
    return char(text.size()) + text; // short texts only
}

// The packets of a result set of text columns, without CLIENT_DEPRECATE_EOF: the count, each
// column, EOF, the rows, EOF.
QByteArrayList ResultSet(const QByteArrayList& columns, const QList<QByteArrayList>& rows,
                         quint16 status) {
    QByteArrayList packets{QByteArray(1, char(columns.size()))};
    // '\x0c' announces 12 bytes of fixed fields: two of character set from Two(0xff), then the ten
    // of the literal (length, type, flags, decimals, filler). The two counts must stay in step.
    for (const QByteArray& name : columns)
        packets.append(LengthEncoded("def") + LengthEncoded({}) + LengthEncoded({}) +
                       LengthEncoded({}) + LengthEncoded(name) + LengthEncoded({}) + '\x0c' +
                       Two(0xff) + QByteArray("\x00\x01\0\0\xfd\0\0\0\0\0", 10));
    const QByteArray eof = QByteArray(1, '\xfe') + Two(0);
    packets.append(eof + Two(Autocommit));
    for (const QByteArrayList& row : rows) {
        QByteArray cells;
        for (const QByteArray& cell : row)
            cells += LengthEncoded(cell);
        packets.append(cells);
    }
    // Only this closing EOF carries the caller's status, since MoreResults refers to what follows
    // the whole result set. One row of three columns makes 7 packets: count, 3 columns, EOF, row,
    // EOF.
    packets.append(eof + Two(status));
    return packets;
}

// The answers to one request, statement by statement, as MySQL 8.4 gives them: the session's
// character set when asked, its warnings, one changed row for a change; every other statement
// succeeds. Each carries `warnings`.
QByteArrayList Answers(const QByteArray& request, quint16 warnings) {
    QByteArrayList statements;
    for (const QByteArray& statement : request.split(';'))
        if (!statement.trimmed().isEmpty())
            statements.append(statement.trimmed().toLower());
    QByteArrayList packets;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        // Every answer but the last carries MoreResults, or the client would stop reading too
        // early. For two statements the statuses are 0x000a and 0x0002.
        const quint16 status = Autocommit | (i + 1 < statements.size() ? MoreResults : 0);
        const QByteArray& statement = statements[i];
        if (statement.startsWith("select @@character_set_client"))
            packets += ResultSet({"@@character_set_client"}, {{"cp1251"}}, status);
        else if (statement.startsWith("show warnings"))
            packets +=
                ResultSet({"Level", "Code", "Message"},
                          {{"Warning", "1265", "Data truncated for column 'prs_login'"}}, status);
        else
            packets.append(Ok(warnings, statement.startsWith("update") ? 1 : 0, status));
    }
    // A request without a statement, such as a ping, still needs an answer and gets a single OK.
    return packets.isEmpty() ? QByteArrayList{Ok(warnings)} : packets;
}

// The authentication data of the client's answer to the greeting: after the NUL-terminated user
// name, with a length-encoded length (PLUGIN_AUTH_LENENC_CLIENT_DATA).
QByteArray AuthData(const QByteArray& answer) {
    // The first 32 bytes are fixed fields that may hold zeros, so the search for the user name's
    // end starts after them. With no NUL found, indexOf gives -1, `at` becomes 0 and the result is
    // empty.
    const qsizetype at = answer.indexOf('\0', 32) + 1;
    if (at <= 0 || at >= answer.size())
        return {};
    const auto first = quint8(answer[at]);
    if (first < 0xfb)
        return answer.mid(at + 1, first);
    // 0xfc announces a two-byte length, low byte first: fc 00 01 means 256 bytes, starting at + 3.
    if (first == 0xfc && at + 2 < answer.size())
        return answer.mid(at + 3, quint8(answer[at + 1]) | quint8(answer[at + 2]) << 8);
    return {};
}

// The client's connection, in plain text or inside TLS once Secure() has run.
class Channel {
public:
    Channel(int fd, int stop, QByteArray& kept) : fd(fd), stop(stop), kept(kept) {}

    bool Secure() {
        tls = PeerTls::Accept(fd);
        return tls != nullptr;
    }

    bool Write(const QByteArray& bytes) {
        if (tls)
            return tls->Write(bytes);
        // A partial send counts as failure.
        return SendSome(fd, bytes.constData(), bytes.size()) == bytes.size();
    }

    // One packet: payload and sequence number; false when the client closed first.
    bool Read(QByteArray& payload, quint8& sequence) {
        QByteArray header;
        if (!ReadExactly(4, header))
            return false;
        sequence = quint8(header[3]);
        // A length of zero succeeds with an empty payload, which the parsec exchange relies on.
        return ReadExactly(quint8(header[0]) | quint8(header[1]) << 8 | quint8(header[2]) << 16,
                           payload);
    }

private:
    // Never takes more than `wanted` bytes, so whatever follows a plain packet, such as the start
    // of the TLS handshake, stays in the socket for Secure().
    bool ReadExactly(qsizetype wanted, QByteArray& out) {
        out.clear();
        char buffer[4096];
        while (out.size() < wanted) {
            // Bytes that TLS has already decrypted no longer make the socket readable, so waiting
            // for them could block for good.
            if (!tls || !tls->Pending()) {
                const unsigned ready = WaitReadable({fd, stop});
                // Bit 2 of the mask is the second descriptor, `stop`: it ends the read even if
                // data is ready too.
                if (ready == 0 || (ready & 2))
                    return false;
            }
            const int room = int(qMin<qsizetype>(wanted - out.size(), sizeof buffer));
            const int n = tls ? tls->Read(buffer, room) : int(ReceiveSome(fd, buffer, room));
            if (n <= 0)
                return false;
            out.append(buffer, n);
            // Headers are kept as well as payloads, and traffic inside TLS is kept decrypted.
            kept.append(buffer, n);
        }
        return true;
    }

    int fd;
    int stop;
    QByteArray& kept;
    std::unique_ptr<PeerTls> tls;
};

} // namespace

Mysql8Peer::Mysql8Peer(Mysql8Script s) : script(std::move(s)) {
    Start();
}

Mysql8Peer::~Mysql8Peer() {
    Stop();
}

QByteArray Mysql8Peer::Scramble() {
    return "Ab3dEf7hIj1lMn5pQr9t";
}

// The first entry is the authentication data from the answer to the greeting; the later ones are
// whole payloads, in order of arrival. Requests after the login are not among them.
QByteArrayList Mysql8Peer::LoginAnswers() {
    Received();
    return answers;
}

namespace {

QByteArray Sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Repeats `with` as often as needed, so it must not be empty unless `bytes` is. Applying it twice
// restores the input.
QByteArray Xor(QByteArray bytes, const QByteArray& with) {
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ with[i % with.size()]);
    return bytes;
}

// The fast path as the server checks it, from what it stores, SHA256(SHA256(password)).
bool ScrambleProves(const QByteArray& word, const QByteArray& password) {
    // The client sends SHA256(password) XOR SHA256(stored + scramble). Undoing the XOR yields
    // SHA256(password), whose own hash must equal `stored`.
    const QByteArray stored = Sha256(Sha256(password));
    return word.size() == 32 &&
           Sha256(Xor(word, Sha256(stored + Mysql8Peer::Scramble()))) == stored;
}

QByteArray AccessDenied() {
    return QByteArray("\xff\x15\x04#28000Access denied for user", 29);
}

} // namespace

void Mysql8Peer::Serve(int client) {
    Channel channel(client, stopPipe[0], received);
    QByteArray payload;
    quint8 sequence = 0;
    const auto reply = [&](const QByteArray& answer) {
        return channel.Write(WirePacket(++sequence, answer));
    };
    const auto answer = [&] {
        if (!channel.Read(payload, sequence))
            return false;
        answers.append(payload);
        return true;
    };
    if (!channel.Write(WirePacket(0, Greeting(script.plugin, script.tls))) ||
        !channel.Read(payload, sequence))
        return;
    // The client's request for TLS comes first, then its answer to the greeting inside TLS.
    const bool tls = script.tls && payload.size() == 32;
    // A payload of exactly 32 bytes is the fixed part without a user name, which marks the request
    // for TLS. The full answer then arrives encrypted and replaces it.
    if (tls && (!channel.Secure() || !channel.Read(payload, sequence)))
        return;
    // From here `payload` holds only authentication data, the same form in which the answers to a
    // switch arrive.
    answers.append(payload = AuthData(payload));
    QByteArray method = script.plugin;
    for (int i = 0; !script.switchTo.isEmpty() && i < script.switches; ++i) {
        method = script.switchTo;
        const QByteArray data = method == "parsec"        ? script.parsecNonce
                                : script.scrambleInSwitch ? Scramble() + '\0'
                                                          : QByteArray();
        if (!reply(QByteArray("\xfe", 1) + method + '\0' + data) || !answer())
            return;
    }
    // Stays true for a method that none of the branches below checks.
    bool accepted = true;
    const bool sha256 = method == "sha256_password";
    if (method == "caching_sha2_password" && !script.fullAuth) {
        accepted = ScrambleProves(payload, script.password);
        if (accepted && !reply(script.fastPathAnswer))
            return;
    } else if (sha256 || method == "caching_sha2_password") {
        // 01 04 asks for full authentication after the fast path; sha256_password has no such
        // step.
        if (!sha256 && (!reply("\x01\x04") || !answer()))
            return;
        // The request for the server's key: 0x02 of caching_sha2_password, 0x01 of
        // sha256_password.
        if (payload == (sha256 ? "\x01" : "\x02") &&
            (!reply('\x01' + (script.serverKey ? script.serverKey->PublicPem() : QByteArray())) ||
             !answer()))
            return;
        const QByteArray secret = script.password + '\0';
        // Inside TLS the password comes as it is, with its NUL. Otherwise it was XORed with the
        // scramble and then encrypted, so it is decrypted first; without a server key the login is
        // refused.
        accepted =
            tls ? payload == secret
                : script.serverKey && Xor(script.serverKey->Decrypt(payload), Scramble()) == secret;
    }
    if (method == "parsec") {
        // The client asks for the salt with an empty packet, then signs both nonces.
        if (!payload.isEmpty() || !reply('\x01' + script.extSalt) || !answer())
            return;
        // 96 bytes are the client's 32-byte nonce and a 64-byte signature over the server's nonce
        // followed by the client's.
        accepted = payload.size() == 96 &&
                   PeerTls::VerifiesEd25519(script.parsecKey, script.parsecNonce + payload.left(32),
                                            payload.mid(32));
    }
    QByteArray proof;
    if (!script.proofHash.isEmpty()) {
        const QByteArray certificate = script.proofCertificate.isEmpty()
                                           ? PeerTls::CertificateSha256()
                                           : script.proofCertificate;
        // The OK packet's message is 65 bytes here: 0x01 and 64 upper-case hex digits.
        proof = '\x01' + Sha256(script.proofHash + Scramble() + certificate).toHex().toUpper();
    }
    // A refused client gets its error packet before the connection is given up.
    if (!reply(accepted ? Ok(0, 0, Autocommit, proof) : AccessDenied()) || !accepted)
        return;
    // Every request is answered until the client quits.
    while (channel.Read(payload, sequence) && !payload.startsWith('\x01'))
        for (const QByteArray& packet : Answers(payload.mid(1), script.warnings))
            if (!reply(packet))
                return;
}
