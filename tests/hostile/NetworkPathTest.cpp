// A relay and a fake server on the network path: the operator's password never leaves in clear,
// and with the site's TLS policy in force a relay that strips TLS or shows another certificate
// gets nothing at all.

#include "data/EMyError.h"
#include "data/TMyQuery.h"
#include "tests/support/FormFixture.h"
#include "tests/support/Mysql8Peer.h"
#include "tests/support/PeerTls.h"
#include "tests/support/TestSystem.h"
#include "tests/support/WirePeers.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <optional>

namespace {

// The client's packets in what it sent.
int PacketCount(const QByteArray& sent) {
    // Each packet starts with a four-byte header, three bytes of body length (lowest first) and a
    // sequence number, so the walk jumps from header to header.
    int count = 0;
    // A tail shorter than a header ends the loop uncounted, while a packet whose body is cut off
    // still counts. An empty packet moves `at` by 4; a header of 05 01 00 xx gives 5 + 256 = 261
    // and moves it by 265. The casts to quint8 keep bytes from 0x80 up from turning negative.
    for (qsizetype at = 0; at + 4 <= sent.size(); ++count)
        at += 4 + (quint8(sent[at]) | quint8(sent[at + 1]) << 8 | quint8(sent[at + 2]) << 16);
    return count;
}

// A policy that names the test CA in one form only: as a folder when `folder` is true, otherwise
// as a file. The other field stays at its default, so a test knows which of the two vouched for
// the certificate.
TlsPolicy Verified(bool folder = false) {
    TlsPolicy policy;
    (folder ? policy.CaPath : policy.CaFile) = folder ? TestDb::TlsCaPath() : TestDb::TlsCaFile();
    return policy;
}

// The operator's connection to `server`:`port` under `policy`; the error number it raised, 0 when
// it connected.
int Attempt(TMyConnection& connection, const QString& server, unsigned port,
            const TlsPolicy& policy) {
    // The connection belongs to the caller, who can question it after a success and has to close
    // it before reading what a peer received.
    connection.Server = server;
    connection.Port = port;
    connection.Username = TestDb::User();
    connection.Password = TestDb::Password();
    connection.Tls = policy;
    try {
        connection.SetConnected(true);
    } catch (const EMyError& error) {
        // Only EMyError becomes a number; another exception passes through to the test.
        return error.ErrorCode;
    }
    return 0;
}

// Needs an open connection, and asks the server about this very session. An empty Ssl_cipher means
// that the session runs without TLS, which is how the tests tell plain text from an encrypted
// connection.
QString SessionStatus(TMyConnection& connection, const char* name) {
    TMyQuery query;
    query.Connection = &connection;
    query.SQL.append(QString("SHOW SESSION STATUS LIKE '%1'").arg(name));
    query.Open();
    return query.FieldByName("Value").AsString();
}

} // namespace

// Qt Test runs each test once per row of the function with the same name and the ending _data. The
// peers stand on the local machine and keep the bytes the client sent, so a test checks both the
// error raised and what had left by then.
class NetworkPathTest : public QObject {
    Q_OBJECT

private slots:
    void clearTextAuthenticationRefused_data() {
        QTest::addColumn<QByteArray>("switchTo");
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("packets"); // the client's, all before the refusal
        const QByteArray native = "mysql_native_password";
        const int clear = EMyError::ClearTextRefusal;
        // The one packet is the client's answer to the greeting. The switch arrives after it and
        // has to be refused without a second packet.
        QTest::newRow("switch to clear password")
            << QByteArray("mysql_clear_password") << native << clear << 1;
        QTest::newRow("switch to dialog") << QByteArray("dialog") << native << clear << 1;
        QTest::newRow("switch to sha256_password")
            << QByteArray("sha256_password") << native << int(EMyError::Sha256Refusal) << 1;
        QTest::newRow("switch to a method of no use here")
            << QByteArray("auth_gssapi_client") << native << 5010 << 1;
        // Pieces of allowed names are no names of allowed methods. The library answers such a
        // switch with two empty packets before it gives the method up: nothing of the password.
        for (const QByteArray& piece :
             {QByteArray("sha2_password"), QByteArray("native"), QByteArray(","),
              QByteArray("ed25519"), QByteArray("password"), QByteArray("\0", 1)})
            QTest::newRow(qPrintable("switch to «" + QString::fromLatin1(piece.constData()) + "»"))
                << piece << native << 5010 << 3;
        // Refused before the client answers the greeting at all.
        QTest::newRow("greeting names clear password")
            << QByteArray() << QByteArray("mysql_clear_password") << clear << 0;
    }
    // The fake server lets in whoever answers; the password never reaches it, and a switch to a
    // method that would send it ends the attempt before another byte leaves.
    void clearTextAuthenticationRefused() {
        QFETCH(QByteArray, switchTo);
        QFETCH(QByteArray, greeting);
        QFETCH(int, error);
        QFETCH(int, packets);
        // An empty `switchTo` belongs to the row where the greeting itself names the refused
        // method.
        FakeMysqlServer server(switchTo, greeting);
        QVERIFY(server.Port() != 0);
        TMyConnection connection;
        // The library's empty answers to a piece of a name wait for more from the peer, which
        // is silent after its OK.
        connection.ConnectionTimeout = 2;
        // The empty policy shows that these refusals hold with no site settings at all.
        const int raised = Attempt(connection, "127.0.0.1", server.Port(), TlsPolicy());
        connection.SetConnected(false); // the peer waits for the client to close
        const QByteArray sent = server.Received();
        QCOMPARE(raised, error);
        QVERIFY(!sent.contains(TestDb::Password().toUtf8()));
        // A count of 3 is the answer to the greeting plus the library's two empty packets; a count
        // of 0 means that the greeting was never answered.
        QCOMPARE(PacketCount(sent), packets);
    }

    void allowedMethodsConnect_data() {
        QTest::addColumn<QString>("plugin");
        QTest::newRow("mysql_native_password") << "mysql_native_password";
        QTest::newRow("ed25519") << "ed25519";
    }
    void allowedMethodsConnect() {
        QFETCH(QString, plugin);
        // The server may lack the ed25519 plugin, and installing one that is already there is an
        // error, hence the count first.
        if (plugin == "ed25519" &&
            TestDb::AdminColumn("SELECT COUNT(*) FROM information_schema.PLUGINS WHERE "
                                "PLUGIN_NAME = 'ed25519'") == QStringList{"0"})
            TestDb::Admin("INSTALL SONAME 'auth_ed25519'");
        // Six letters of the method keep the names short and still distinct: orv_m_mysql_ and
        // orv_m_ed2551.
        const QString user = "orv_m_" + plugin.left(6);
        const QString password = "Mp7-" + plugin;
        // A run that failed before its last line leaves its account behind, so the old one is
        // dropped before the new one is created.
        TestDb::Admin(QString("DROP USER IF EXISTS '%1'@'%'; CREATE USER '%1'@'%' IDENTIFIED VIA "
                              "%2 USING PASSWORD('%3')")
                          .arg(user, plugin, password));
        TMyConnection connection;
        connection.Server = "127.0.0.1";
        connection.Port = TestDb::Port();
        connection.Username = user;
        connection.Password = password;
        connection.Tls = TlsPolicy();
        // A refusal is thrown from here and fails the test.
        connection.SetConnected(true);
        QVERIFY(connection.Connected());
        TestDb::Admin(QString("DROP USER '%1'@'%'").arg(user));
    }

    void strippedTls_data() {
        QTest::addColumn<bool>("verified");
        QTest::newRow("no TLS policy: plain text, as the server allows") << false;
        QTest::newRow("TLS policy in force: refused") << true;
    }
    void strippedTls() {
        QFETCH(bool, verified);
        // With `true` the relay strips TLS on the way to the real server's TLS port;
        // certificateChecked passes `false` to leave TLS in place.
        WireRelay relay(TestDb::TlsPort(), true);
        QVERIFY(relay.Port() != 0);
        TMyConnection connection;
        const int error =
            Attempt(connection, "127.0.0.1", relay.Port(), verified ? Verified() : TlsPolicy());
        if (verified) {
            QCOMPARE(error, 2026);
        } else {
            QCOMPARE(error, 0);
            // Connecting is not enough for this row: the empty cipher proves that the relay really
            // took TLS away. It has to be asked before the connection is closed.
            QVERIFY(SessionStatus(connection, "Ssl_cipher").isEmpty());
        }
        connection.SetConnected(false);
        const QByteArray sent = relay.Received();
        if (verified)
            QCOMPARE(sent, QByteArray()); // not even the user name
    }

    void certificateChecked_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("throughRelay"); // on 127.0.0.2, a name the certificate lacks
        QTest::addColumn<QString>("caFile");    // empty: the CA as a hashed folder
        QTest::addColumn<int>("error");
        const QString ca = TestDb::TlsCaFile();
        QTest::newRow("right CA, address") << "127.0.0.1" << false << ca << 0;
        QTest::newRow("right CA, host name") << "localhost" << false << ca << 0;
        // The empty file name selects the folder form of the CA further down.
        QTest::newRow("right CA folder") << "127.0.0.1" << false << QString() << 0;
        // The CA has the expected name but is not the one that signed, so a check by name alone
        // would let this row connect.
        QTest::newRow("another CA of the same name")
            << "127.0.0.1" << false << TestDb::OtherCaFile() << 2026;
        // The relay passes on the server's real certificate, signed by the right CA; only the
        // address the client asked for does not match it.
        QTest::newRow("certificate for another host") << "127.0.0.2" << true << ca << 2026;
    }
    void certificateChecked() {
        QFETCH(QString, server);
        QFETCH(bool, throughRelay);
        QFETCH(QString, caFile);
        QFETCH(int, error);
        // Only the rows that must connect are skipped; the refusals are checked under Wine too.
        if (error == 0 && UnderWine())
            QSKIP(WineCannotVerifyTls);
        std::unique_ptr<WireRelay> relay;
        if (throughRelay) {
            relay = std::make_unique<WireRelay>(TestDb::TlsPort(), false, "127.0.0.2");
            QVERIFY(relay->Port() != 0);
        }
        // For a row with a file, Verified() first fills in the usual CA file and the next step
        // replaces it with the row's own. The CA folder stays unset, so it cannot vouch for a
        // certificate the row's file rejects.
        TlsPolicy policy = Verified(caFile.isEmpty());
        if (!caFile.isEmpty())
            policy.CaFile = caFile;
        TMyConnection connection;
        QCOMPARE(Attempt(connection, server, relay ? relay->Port() : TestDb::TlsPort(), policy),
                 error);
        if (error == 0) {
            QVERIFY(!SessionStatus(connection, "Ssl_cipher").isEmpty());
            // The version reads like TLSv1.3, so its first three letters are enough and the test
            // does not depend on which version was agreed.
            QCOMPARE(SessionStatus(connection, "Ssl_version").left(3), QString("TLS"));
        }
        connection.SetConnected(false);
        if (relay)
            QVERIFY(!relay->Received().contains(TestDb::User().toUtf8()));
    }

    void refusalsTold_data() {
        // fake server, sha256_password, full authentication, another key (MySQL 8 peers),
        // stripping relay, relay
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("caFile");
        // The start of the message only, since some texts go on with details that vary.
        QTest::addColumn<QString>("text");
        // Stops at the opening bracket, because the reason inside it differs between a stripped
        // TLS and a foreign certificate.
        const QString tls = "Не удалось установить защищённое (TLS) соединение с сервером. "
                            "Пароль не отправлен! (";
        QTest::newRow("switch to clear password")
            << "fake server" << QString()
            << "Сервер потребовал передать пароль открытым текстом (mysql_clear_password или "
               "dialog). Пароль не отправлен!";
        QTest::newRow("sha256_password, nothing pinned")
            << "sha256_password" << QString()
            << "Учётная запись входит способом sha256_password, при котором передаётся сам "
               "пароль, а передать пароль защищённо нельзя: нет ни проверенного TLS, ни "
               "закреплённого открытого ключа сервера. Пароль не отправлен! Администратору: "
               "потребовать проверенный TLS или закрепить открытый ключ сервера "
               "(server-public-key), см. раздел README «Как потребовать проверенный TLS».";
        QTest::newRow("full authentication, nothing pinned")
            << "full authentication" << QString()
            << "Сервер MySQL запросил полную проверку пароля (caching_sha2_password: пароля ещё "
               "нет в его кэше";
        // A relay with a key of its own, or a server whose key changed since it was pinned.
        QTest::newRow("full authentication, another key pinned")
            << "another key" << QString()
            << "Ключ сервера не совпадает с закреплённым в файле настройки TLS: сервер прислал "
               "другой открытый ключ RSA, чем закреплённый (server-public-key). Пароль не "
               "отправлен! Администратору: если ключ сервера сменился, закрепить новый, иначе на "
               "пути к серверу кто-то чужой, см. раздел README «Как потребовать проверенный TLS».";
        QTest::newRow("TLS stripped") << "stripping relay" << TestDb::TlsCaFile() << tls;
        QTest::newRow("certificate from another CA") << "relay" << TestDb::OtherCaFile() << tls;
        // No policy file: MariaDB 11.4's proof, passed on by a relay with a certificate of its
        // own, holds for the server's certificate only.
        QTest::newRow("proof made for another certificate")
            << "proof" << QString()
            << "Сертификат TLS сервера не подтверждён: сервер прислал после входа подтверждение, "
               "которое не сходится ни с паролем, ни с сертификатом TLS, который он предъявил. На "
               "пути к серверу может быть кто-то чужой. Соединение разорвано, больше ничего не "
               "отправлено! Администратору: потребовать проверенный TLS, см. раздел README «Как "
               "потребовать проверенный TLS».";
    }
    // The main window names the refusal; the window stays not connected.
    void refusalsTold() {
        QFETCH(QString, peer);
        QFETCH(QString, caFile);
        QFETCH(QString, text);
        // Relays and fake servers share this base, so the checks at the end read the port and the
        // received bytes the same way for all of them.
        std::unique_ptr<WirePeer> path;
        Mysql8Script mysql8;
        mysql8.fullAuth = true;
        if (peer == "sha256_password")
            mysql8.plugin = "sha256_password";
        if (peer == "proof") {
            if (!PeerTls::Available())
                QSKIP(PeerTlsMissing);
            const auto sha1 = [](const QByteArray& bytes) {
                return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
            };
            mysql8.plugin = "mysql_native_password";
            mysql8.tls = true;
            // The double SHA-1 of the password is what mysql_native_password proofs are made from.
            // This half is right, so the refusal can come only from the certificate's half, set
            // next to 32 bytes that are not the peer's fingerprint.
            mysql8.proofHash = sha1(sha1(TestDb::Password().toUtf8()));
            mysql8.proofCertificate = QByteArray(32, '\x5a');
        }
        // Left empty except in the row with another key, so the other rows make no RSA keys. A
        // filled `otherKey` also tells the policy below to pin a key.
        std::optional<RsaKey> serverKey, otherKey;
        QTemporaryDir keys;
        if (peer == "another key") {
            if (UnderWine())
                QSKIP(WineHasNoRsaOaep);
            // The peer hands over `serverKey` while the file pins `otherKey`, so the two can never
            // match.
            mysql8.serverKey = &serverKey.emplace();
            QVERIFY(otherKey.emplace().WritePublic(keys.filePath("pinned.pem")));
        }
        // The row's name picks the peer: sha256_password matches the plugin set above, and a name
        // not listed here gets a relay to the real server.
        if (peer == "fake server")
            path = std::make_unique<FakeMysqlServer>("mysql_clear_password");
        else if (mysql8.plugin == peer || peer == "full authentication" || peer == "proof" ||
                 peer == "another key")
            path = std::make_unique<Mysql8Peer>(mysql8);
        else
            path = std::make_unique<WireRelay>(TestDb::TlsPort(), peer == "stripping relay");
        auto form = NewForm();
        form->MyConnection1->Port = path->Port();
        TlsPolicy policy;
        policy.CaFile = caFile;
        if (otherKey)
            policy.ServerPublicKey = keys.filePath("pinned.pem");
        form->MyConnection1->Tls = policy;
        // Has to exist before the click, which is when the refusal is shown.
        MessageBoxRecorder boxes;
        form->RzEdit1->setText(TestDb::User());
        form->RzEdit2->setText(TestDb::Password());
        form->RzButton2->click();
        // Taken before the close below, which would make the answer false in any case.
        const bool connected = form->MyConnection1->Connected();
        form->MyConnection1->SetConnected(false);
        QVERIFY(!path->Received().contains(TestDb::Password().toUtf8()));
        QVERIFY(!connected);
        // The operator can try again after a refusal.
        QVERIFY(form->RzButton2->isEnabled());
        // Exactly one box, and checked before the first is read, since a failed comparison leaves
        // the test here.
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY2(boxes.boxes[0].text.startsWith(text), qPrintable(boxes.boxes[0].text));
        QCOMPARE(boxes.boxes[0].flags, unsigned(Mb::IconError | Mb::SystemModal));
    }
};

// The form and its widgets need a GUI application, unlike the login tests that run without one.
QTEST_MAIN(NetworkPathTest)
#include "NetworkPathTest.moc"
