// MariaDB 11.8's TLS with no set-up, on the real server from its Debian root, at the access
// layer, with no policy file: the server's self-signed certificate is taken because the proof
// that ends its login holds, and a relay that ends TLS with a certificate of its own is refused
// with nothing sent after the login, for each login method whose hash the proof is made over.

#include "Server3306.h"
#include "data/EMyError.h"
#include "data/TMyConnection.h"
#include "tests/support/PeerTls.h"
#include "tests/support/WirePeers.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

// The packets of a stream, as (sequence number, payload).
QList<std::pair<int, QByteArray>> Packets(const QByteArray& stream) {
    QList<std::pair<int, QByteArray>> packets;
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const qsizetype length =
            quint8(stream[at]) | quint8(stream[at + 1]) << 8 | quint8(stream[at + 2]) << 16;
        packets.append({quint8(stream[at + 3]), stream.mid(at + 4, length)});
        at += 4 + length;
    }
    return packets;
}

} // namespace

class MariadbTlsProofTest : public QObject {
    Q_OBJECT

    Server3306 server{Server3306::Kind::Mariadb};

private slots:
    void initTestCase() {
        if (!PeerTls::Available())
            QSKIP(PeerTlsMissing);
        server.StartOrSkip("proof", "");
        QCOMPARE(server
                     .Sql("INSTALL SONAME 'auth_ed25519'; INSTALL SONAME 'auth_parsec';"
                          "CREATE USER orv_ed@'127.0.0.1' IDENTIFIED VIA ed25519 USING "
                          "PASSWORD('Ed-proof-1'); CREATE USER orv_parsec@'127.0.0.1' IDENTIFIED "
                          "VIA parsec USING PASSWORD('Parsec-proof-1')")
                     .code,
                 0);
    }

    void login_data() {
        QTest::addColumn<QString>("user"); // empty: the operator, mysql_native_password
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("relay");
        for (const bool relay : {false, true}) {
            const char* path = relay ? ", a relay with its own certificate" : ", the server's own";
            QTest::addRow("mysql_native_password%s", path) << ""
                                                           << "" << relay;
            QTest::addRow("ed25519%s", path) << "orv_ed"
                                             << "Ed-proof-1" << relay;
            QTest::addRow("parsec%s", path) << "orv_parsec"
                                            << "Parsec-proof-1" << relay;
        }
    }
    void login() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, relay);
        std::unique_ptr<TlsRelay> path;
        if (relay) {
            path = std::make_unique<TlsRelay>(3306);
            QVERIFY(path->Port() != 0);
        }
        TMyConnection connection;
        connection.Server = "127.0.0.1";
        connection.Port = path ? path->Port() : 3306;
        connection.Username = user.isEmpty() ? server.User() : user;
        connection.Password = user.isEmpty() ? server.Password() : password;
        connection.Tls = TlsPolicy(); // no policy file
        QString refusal;
        try {
            connection.SetConnected(true);
        } catch (const EMyError& e) {
            refusal = QString::fromUtf8(e.what());
            QVERIFY2(e.ServerProofRefused(), e.what());
        }
        QCOMPARE(connection.Connected(), !relay);
        connection.SetConnected(false);
        if (!relay)
            return;
        QVERIFY(refusal.contains("не сходится"));
        // The real server sent its proof, 64 hex digits behind 0x01, as its OK packet's message
        // (a length of 65 before it; the session's state after): the same proof that held where
        // the program met the server's own certificate.
        const auto fromServer = Packets(path->FromServer());
        QVERIFY(!fromServer.isEmpty());
        const QByteArray ok = fromServer.last().second;
        QVERIFY2(ok.startsWith('\0') &&
                     QRegularExpression("^.{7}\\x41\\x01[0-9A-Fa-f]{64}",
                                        QRegularExpression::DotMatchesEverythingOption)
                         .match(QString::fromLatin1(ok))
                         .hasMatch(),
                 ok.toHex().constData());
        // Nothing after the login: a statement or even COM_QUIT would begin a new exchange,
        // numbered 0.
        const auto fromClient = Packets(path->Received());
        QVERIFY(!fromClient.isEmpty());
        for (const auto& [sequence, payload] : fromClient)
            QVERIFY2(sequence != 0, payload.left(40).constData());
    }
};

QTEST_MAIN(MariadbTlsProofTest)
#include "MariadbTlsProofTest.moc"
