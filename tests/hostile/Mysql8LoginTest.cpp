// MySQL 8 accounts against a MySQL 8.4-like peer that records every byte the client sends:
// caching_sha2_password's fast path on every connection; the password itself only inside
// verified TLS or under the server key the administrator pinned, otherwise nothing of it sent.

#include "data/EMyError.h"
#include "data/PersonTable.h"
#include "data/TMyConnection.h"
#include "data/TMyQuery.h"
#include "tests/support/Mysql8Peer.h"
#include "tests/support/PeerTls.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestSystem.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

const QByteArray Password = "Sekret-8.4-pw";

enum class Policy { None, Verified, Pinned, PinnedOther };

// The operator's login to the peer, with no site policy.
void PointAt(TMyConnection& connection, const Mysql8Peer& peer) {
    connection.Server = "127.0.0.1";
    connection.Port = peer.Port();
    connection.Username = "operator8";
    connection.Password = QString::fromLatin1(Password);
    connection.Tls = TlsPolicy();
}

// What went out of the password: nothing; in clear, inside TLS only; RSA-sealed (256 bytes).
enum class Sent { Nothing, InsideTls, Sealed };

} // namespace

Q_DECLARE_METATYPE(Policy)
Q_DECLARE_METATYPE(Sent)

class Mysql8LoginTest : public QObject {
    Q_OBJECT

private slots:
    void login_data() {
        QTest::addColumn<QByteArray>("plugin");
        QTest::addColumn<QByteArray>("switchTo");
        QTest::addColumn<bool>("fullAuth");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<Policy>("policy");
        QTest::addColumn<int>("error"); // 0: connected
        QTest::addColumn<Sent>("sent");
        const QByteArray sha2 = "caching_sha2_password";
        const QByteArray sha256 = "sha256_password";
        const int full = EMyError::FullAuthRefusal;
        const int sha256Refused = EMyError::Sha256Refusal;
        const int clear = EMyError::ClearTextRefusal;
        const int keyMismatch = EMyError::ServerKeyMismatch;
        // The fast path: a scramble, on any connection.
        QTest::newRow("fast path, plain")
            << sha2 << QByteArray() << false << false << Policy::None << 0 << Sent::Nothing;
        QTest::newRow("fast path, unverified TLS")
            << sha2 << QByteArray() << false << true << Policy::None << 0 << Sent::Nothing;
        QTest::newRow("fast path after a switch from mysql_native_password")
            << QByteArray("mysql_native_password") << sha2 << false << false << Policy::None << 0
            << Sent::Nothing;
        // Full authentication: the password only where it stays secret. The server hands over
        // its key when asked, which it is only under a pinned key, to be compared with it.
        QTest::newRow("full, plain, nothing pinned")
            << sha2 << QByteArray() << true << false << Policy::None << full << Sent::Nothing;
        QTest::newRow("full, unverified TLS")
            << sha2 << QByteArray() << true << true << Policy::None << full << Sent::Nothing;
        QTest::newRow("full, unverified TLS, key pinned")
            << sha2 << QByteArray() << true << true << Policy::Pinned << full << Sent::Nothing;
        QTest::newRow("full, verified TLS")
            << sha2 << QByteArray() << true << true << Policy::Verified << 0 << Sent::InsideTls;
        QTest::newRow("full, plain, key pinned")
            << sha2 << QByteArray() << true << false << Policy::Pinned << 0 << Sent::Sealed;
        // The server's key is not the pinned one (a relay with a key of its own, or a key the
        // server has since changed): refused before anything of the password goes out.
        QTest::newRow("full, plain, another key pinned than the peer's")
            << sha2 << QByteArray() << true << false << Policy::PinnedOther << keyMismatch
            << Sent::Nothing;
        QTest::newRow("sha256_password, plain") << sha256 << QByteArray() << false << false
                                                << Policy::None << sha256Refused << Sent::Nothing;
        QTest::newRow("sha256_password, unverified TLS")
            << sha256 << QByteArray() << false << true << Policy::None << sha256Refused
            << Sent::Nothing;
        QTest::newRow("sha256_password, verified TLS")
            << sha256 << QByteArray() << false << true << Policy::Verified << 0 << Sent::InsideTls;
        QTest::newRow("sha256_password, plain, key pinned")
            << sha256 << QByteArray() << false << false << Policy::Pinned << 0 << Sent::Sealed;
        QTest::newRow("sha256_password, plain, another key pinned than the peer's")
            << sha256 << QByteArray() << false << false << Policy::PinnedOther << keyMismatch
            << Sent::Nothing;
        QTest::newRow("sha256_password, unverified TLS, key pinned")
            << sha256 << QByteArray() << false << true << Policy::Pinned << sha256Refused
            << Sent::Nothing;
        QTest::newRow("switch to sha256_password")
            << sha2 << sha256 << false << false << Policy::None << sha256Refused << Sent::Nothing;
        QTest::newRow("switch to mysql_clear_password, verified TLS")
            << sha2 << QByteArray("mysql_clear_password") << false << true << Policy::Verified
            << clear << Sent::Nothing;
        QTest::newRow("switch to dialog") << sha2 << QByteArray("dialog") << false << false
                                          << Policy::None << clear << Sent::Nothing;
        QTest::newRow("greeting names mysql_clear_password")
            << QByteArray("mysql_clear_password") << QByteArray() << false << false << Policy::None
            << clear << Sent::Nothing;
    }
    void login() {
        QFETCH(QByteArray, plugin);
        QFETCH(QByteArray, switchTo);
        QFETCH(bool, fullAuth);
        QFETCH(bool, tls);
        QFETCH(Policy, policy);
        QFETCH(int, error);
        QFETCH(Sent, sent);
        if (tls && !PeerTls::Available())
            QSKIP(PeerTlsMissing);
        if (policy == Policy::Verified && UnderWine())
            QSKIP(WineCannotVerifyTls);
        if ((sent == Sent::Sealed || error == EMyError::ServerKeyMismatch) && UnderWine())
            QSKIP(WineHasNoRsaOaep);
        const RsaKey serverKey;
        const RsaKey otherKey;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        TlsPolicy site;
        if (policy == Policy::Verified)
            site.CaFile = TestDb::TlsCaFile();
        if (policy == Policy::Pinned || policy == Policy::PinnedOther) {
            site.ServerPublicKey = dir.filePath("server-key.pem");
            QVERIFY((policy == Policy::Pinned ? serverKey : otherKey)
                        .WritePublic(site.ServerPublicKey));
        }
        Mysql8Script script;
        script.plugin = plugin;
        script.switchTo = switchTo;
        script.fullAuth = fullAuth;
        script.tls = tls;
        script.password = Password;
        script.serverKey = &serverKey;
        Mysql8Peer peer(script);
        QVERIFY(peer.Port() != 0);

        TMyConnection connection;
        connection.Server = "127.0.0.1";
        connection.Port = peer.Port();
        connection.Username = "operator8";
        connection.Password = QString::fromLatin1(Password);
        connection.Tls = site;
        int raised = 0;
        try {
            connection.SetConnected(true);
        } catch (const EMyError& e) {
            raised = e.ErrorCode;
            if (error < 0) // refused here: the text says what was missing
                QVERIFY2(e.ErrorCode == EMyError::ClearTextRefusal || *e.what(), e.what());
        }
        QCOMPARE(raised, error);
        QCOMPARE(connection.Connected(), error == 0);
        connection.SetConnected(false);

        const QByteArray bytes = peer.Received();
        const QByteArrayList answers = peer.LoginAnswers();
        // A request for the server's key (0x02 of caching_sha2_password, 0x01 of sha256_password)
        // only under a pinned key on a connection without TLS, right before the password would
        // be sealed; the sealed password follows only when the peer sent the pinned key.
        const auto isRequest = [](const QByteArray& answer) {
            return answer == "\x02" || answer == "\x01";
        };
        const bool asked = sent == Sent::Sealed || error == EMyError::ServerKeyMismatch;
        QCOMPARE(int(std::count_if(answers.begin(), answers.end(), isRequest)), asked ? 1 : 0);
        if (sent == Sent::Sealed)
            QVERIFY(isRequest(answers.value(answers.size() - 2)));
        if (error == EMyError::ServerKeyMismatch)
            QVERIFY(isRequest(answers.last()));
        switch (sent) {
        case Sent::Nothing:
            QVERIFY(!bytes.contains(Password));
            break;
        case Sent::InsideTls:
            QVERIFY(tls);
            QCOMPARE(answers.last(), Password + '\0');
            break;
        case Sent::Sealed:
            QVERIFY(!bytes.contains(Password));
            QCOMPARE(answers.last().size(), 256);
            break;
        }
        // Refused at the greeting: no answer to it at all; under a pinned key, only the request for
        // the server's key.
        if (plugin == "mysql_clear_password" ||
            (plugin == "sha256_password" && error < 0 && error != EMyError::ServerKeyMismatch))
            QCOMPARE(bytes, QByteArray());
    }

    // Answers no MySQL server gives: each ends the attempt as a damaged answer that says in
    // Russian what was wrong, and after the first switch no further proof of the password goes
    // out. `proofs`: the client's answers that the peer got.
    void oddLogins_data() {
        QTest::addColumn<QByteArray>("plugin");
        QTest::addColumn<QByteArray>("switchTo");
        QTest::addColumn<int>("switches");
        QTest::addColumn<bool>("scrambleInSwitch");
        QTest::addColumn<QByteArray>("fastPathAnswer");
        QTest::addColumn<QString>("said");
        QTest::addColumn<int>("proofs");
        const QByteArray sha2 = "caching_sha2_password";
        const QByteArray accepted = "\x01\x03";
        const QByteArray native = "mysql_native_password";
        const QString again = "второй раз потребовал сменить способ входа";
        QTest::newRow("a second switch") << sha2 << sha2 << 2 << true << accepted << again << 2;
        QTest::newRow("a second switch after mysql_native_password")
            << native << sha2 << 2 << true << accepted << again << 2;
        QTest::newRow("an unknown answer to the fast path")
            << sha2 << QByteArray() << 1 << true << QByteArray("\x01\x07")
            << "на быстрый путь caching_sha2_password сервер ответил не" << 1;
        QTest::newRow("the server's key after the fast path")
            << sha2 << QByteArray() << 1 << true << "\x01" + RsaKey().PublicPem()
            << "прислал свой открытый ключ, которого не просили" << 1;
        QTest::newRow("a switch without its scramble")
            << sha2 << sha2 << 1 << false << accepted << "не прислал 20 байт случайного числа" << 1;
    }
    void oddLogins() {
        QFETCH(QByteArray, plugin);
        QFETCH(QByteArray, switchTo);
        QFETCH(int, switches);
        QFETCH(bool, scrambleInSwitch);
        QFETCH(QByteArray, fastPathAnswer);
        QFETCH(QString, said);
        QFETCH(int, proofs);
        Mysql8Script script;
        script.plugin = plugin;
        script.switchTo = switchTo;
        script.switches = switches;
        script.scrambleInSwitch = scrambleInSwitch;
        script.fastPathAnswer = fastPathAnswer;
        script.password = Password;
        Mysql8Peer peer(script);
        TMyConnection connection;
        PointAt(connection, peer);
        QString text;
        try {
            connection.SetConnected(true);
            QFAIL("connected");
        } catch (const EMyError& e) {
            QVERIFY2(e.Damaged(), e.what());
            text = QString::fromUtf8(e.what());
        }
        QVERIFY2(text.startsWith("Ответ сервера повреждён (") && text.contains(said) &&
                     text.endsWith("). Соединение не установлено"),
                 qPrintable(text));
        QVERIFY(!text.contains("Unknown or undefined error"));
        QCOMPARE(peer.LoginAnswers().size(), proofs);
        QVERIFY(!peer.Received().contains(Password));
    }

    // Asked for its key under a pinned key, a peer answers with no key: a damaged answer, and the
    // sealed password stays here.
    void keyRequestAnsweredWithoutKey() {
        if (UnderWine())
            QSKIP(WineHasNoRsaOaep);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        TlsPolicy site;
        site.ServerPublicKey = dir.filePath("server-key.pem");
        QVERIFY(RsaKey().WritePublic(site.ServerPublicKey));
        Mysql8Script script;
        script.fullAuth = true;
        script.password = Password;
        Mysql8Peer peer(script); // no key to hand over
        TMyConnection connection;
        PointAt(connection, peer);
        connection.Tls = site;
        try {
            connection.SetConnected(true);
            QFAIL("connected");
        } catch (const EMyError& e) {
            QVERIFY2(e.Damaged(), e.what());
            QVERIFY2(
                QString::fromUtf8(e.what()).contains("на запрос открытого ключа сервер ответил "
                                                     "не ключом"),
                e.what());
        }
        const QByteArrayList answers = peer.LoginAnswers();
        QCOMPARE(answers.size(), 2); // the fast path's scramble, the request for the key
        QCOMPARE(answers.last(), QByteArray("\x02"));
    }

    // MySQL 8 answers the session set-up with warnings (1681: character_set_database is
    // deprecated; the strict mode's): a statement that stores nothing goes on, a change stored
    // with a warning still fails.
    void sessionSetUpWithWarnings() {
        Mysql8Script script;
        script.password = Password;
        script.warnings = 1;
        Mysql8Peer peer(script);
        TMyConnection connection;
        PointAt(connection, peer);
        connection.SetConnected(true);
        TMyQuery charset;
        charset.Connection = &connection;
        charset.SQL.append(PersonTable::CharsetStatement);
        charset.Execute();
        QVERIFY(connection.Codec().CharacterSet() == TextCodec::Set::Cp1251);
        TMyQuery registration;
        registration.Connection = &connection;
        registration.SQL.append(PersonTable::Registration("staff"));
        registration.Params(0).SetAsString("ivanov");
        registration.Params(1).SetAsString("Pw");
        registration.Params(2).SetAsInteger(1);
        try {
            registration.Execute();
            QFAIL("a change stored with a warning counted as made");
        } catch (const EMyError& e) {
            QCOMPARE(e.ErrorCode, 1265);
        }
        connection.SetConnected(false);
        QVERIFY(peer.Received().contains("set character_set_database=cp1251"));
    }
};

QTEST_GUILESS_MAIN(Mysql8LoginTest)
#include "Mysql8LoginTest.moc"
