// The administrator's ways to let operators in on a real MySQL 9.7 whose password cache is empty
// (restarted before every case), as docs/verified-tls.md gives them: the server's public key
// pinned, or a site CA with a certificate naming the host. Every login goes through a relay that
// keeps what the client sent, and may strip the server's TLS: the password never crosses in
// clear, and where no protected way is left nothing of it is sent.

#include "Server3306.h"
#include "data/EMyError.h"
#include "data/TMyConnection.h"
#include "tests/support/RsaKey.h"
#include "tests/support/WirePeers.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

enum class Pinned { Nothing, ServerKey, OtherKey };
enum class Outcome { Connected, KeyMismatch, FullAuthRefused, TlsRefused };

} // namespace

Q_DECLARE_METATYPE(Pinned)
Q_DECLARE_METATYPE(Outcome)

class MysqlFullAuthTest : public QObject {
    Q_OBJECT

    Server3306 server{Server3306::Kind::Mysql};
    QTemporaryDir keys;

private slots:
    void initTestCase() {
        server.StartOrSkip("routes", "");
        QVERIFY(keys.isValid());
        // The key as the administrator takes it from the server (docs/verified-tls.md).
        const QStringList status =
            server.Sql("SHOW STATUS LIKE 'Caching_sha2_password_rsa_public_key'").out.split('\t');
        QCOMPARE(status.size(), 2);
        QFile key(keys.filePath("mysql-server-key.pem"));
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write(QString(status[1]).replace("\\n", "\n").toLatin1() + '\n');
        key.close();
        QVERIFY(RsaKey().WritePublic(keys.filePath("other-key.pem")));
    }

    void login_data() {
        QTest::addColumn<QString>("serverTls"); // Server3306::Restart's
        QTest::addColumn<Pinned>("pinned");
        QTest::addColumn<bool>("siteCa");   // ssl-ca: the site CA
        QTest::addColumn<bool>("stripTls"); // the relay clears TLS from the server's greeting
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("key pinned, server without TLS")
            << "none" << Pinned::ServerKey << false << false << Outcome::Connected;
        QTest::newRow("key pinned, a relay strips the server's TLS")
            << "own" << Pinned::ServerKey << false << true << Outcome::Connected;
        // Asked for its key, the server shows another: refused with nothing of the password sent,
        // as a relay with a key of its own would be.
        QTest::newRow("another key pinned")
            << "none" << Pinned::OtherKey << false << false << Outcome::KeyMismatch;
        // Inside TLS the server takes the password only in clear, and its own certificate is
        // not checked.
        QTest::newRow("key pinned, the server's own TLS")
            << "own" << Pinned::ServerKey << false << false << Outcome::FullAuthRefused;
        QTest::newRow("nothing pinned, the server's own TLS")
            << "own" << Pinned::Nothing << false << false << Outcome::FullAuthRefused;
        QTest::newRow("nothing pinned, server without TLS")
            << "none" << Pinned::Nothing << false << false << Outcome::FullAuthRefused;
        QTest::newRow("site CA, certificate for 127.0.0.1")
            << "site" << Pinned::Nothing << true << false << Outcome::Connected;
        QTest::newRow("site CA, a relay strips TLS")
            << "site" << Pinned::Nothing << true << true << Outcome::TlsRefused;
        QTest::newRow("site CA, the server's own certificate")
            << "own" << Pinned::Nothing << true << false << Outcome::TlsRefused;
    }
    void login() {
        QFETCH(QString, serverTls);
        QFETCH(Pinned, pinned);
        QFETCH(bool, siteCa);
        QFETCH(bool, stripTls);
        QFETCH(Outcome, outcome);
        QVERIFY2(server.Restart(serverTls), "the server did not start again");
        WireRelay relay(3306, stripTls);
        QVERIFY(relay.Port() != 0);

        TMyConnection connection;
        connection.Server = "127.0.0.1";
        connection.Port = relay.Port();
        connection.Username = server.User();
        connection.Password = server.Password();
        TlsPolicy site;
        if (siteCa)
            site.CaFile = server.SiteCa();
        if (pinned != Pinned::Nothing)
            site.ServerPublicKey = keys.filePath(
                pinned == Pinned::ServerKey ? "mysql-server-key.pem" : "other-key.pem");
        connection.Tls = site;
        Outcome got = Outcome::Connected;
        QString message;
        try {
            connection.SetConnected(true);
            connection.SetConnected(false);
        } catch (const EMyError& e) {
            message = QString::fromUtf8(e.what());
            got = e.ServerKeyMismatched() ? Outcome::KeyMismatch
                  : e.FullAuthRefused()   ? Outcome::FullAuthRefused
                  : e.TlsRefused()        ? Outcome::TlsRefused
                                          : Outcome(-1);
        }
        QVERIFY2(got == outcome, qPrintable(message));
        const QByteArray sent = relay.Received();
        QVERIFY(!sent.contains(server.Password().toLatin1()));
        // The client's last packet is its request for the key: nothing sealed went after it.
        if (outcome == Outcome::KeyMismatch)
            QVERIFY2(sent.right(5).startsWith(QByteArray("\x01\0\0", 3)) && sent.endsWith('\x02'),
                     sent.right(5).toHex().constData());
    }
};

QTEST_MAIN(MysqlFullAuthTest)
#include "MysqlFullAuthTest.moc"
