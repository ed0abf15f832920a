// MariaDB 11.6's parsec and MariaDB 11.4's proof of its TLS certificate, against a peer that
// records every byte the client sends: parsec never sends the password, nor anything derived
// from it when the server's parameters are malformed; a proof that does not hold ends the
// connection with nothing more sent.

#include "data/AccountKeys.h"
#include "data/EMyError.h"
#include "data/TMyConnection.h"
#include "tests/support/Mysql8Peer.h"
#include "tests/support/PeerTls.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestSystem.h"

#include <QCryptographicHash>
#include <QTest>

namespace {

// A parsec account of a real MariaDB 11.8.9: CREATE USER ... IDENTIFIED VIA parsec USING
// PASSWORD('pp') stored "P0:zB+wKvhyGqgKkUKr3Jl/fbM0:+WxbqkNkqIrAxhhX1bsaH1nHtbUflT60qmEtWNNfvKM".
const QByteArray ParsecPassword = "pp";
const QByteArray ParsecSalt = QByteArray::fromBase64("zB+wKvhyGqgKkUKr3Jl/fbM0");
const QByteArray ParsecKey = QByteArray::fromBase64("+WxbqkNkqIrAxhhX1bsaH1nHtbUflT60qmEtWNNfvKM");
const QByteArray ParsecNonce = QByteArray::fromHex(
    "99378c766b4157b02c517293dfeb28ebac065ebbbb37fb3844e21246fee72bd6"); // one server's

QByteArray ExtSalt(int factor = 0, const QByteArray& salt = ParsecSalt) {
    return QByteArray(1, 'P') + char(factor) + salt;
}

QByteArray NativeHash(const QByteArray& password) {
    const auto sha1 = [](const QByteArray& bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    };
    return sha1(sha1(password));
}

enum class Outcome { Connected, WrongLogin, Damaged, ProofRefused };

// The client's connection to `peer` with `password`; what came of it.
Outcome Attempt(const Mysql8Peer& peer, const QByteArray& password, const TlsPolicy& policy = {}) {
    TMyConnection connection;
    connection.Server = "127.0.0.1";
    connection.Port = peer.Port();
    connection.Username = "operator11";
    connection.Password = QString::fromLatin1(password);
    connection.Tls = policy;
    try {
        connection.SetConnected(true);
    } catch (const EMyError& e) {
        if (e.AccessDenied())
            return Outcome::WrongLogin;
        if (e.Damaged())
            return Outcome::Damaged;
        if (e.ServerProofRefused())
            return Outcome::ProofRefused;
        qWarning("%d: %s", e.ErrorCode, e.what());
        return Outcome::Connected; // fails the comparison with any other row
    }
    connection.SetConnected(false);
    return Outcome::Connected;
}

bool SessionStarted(const QByteArray& received) {
    return received.contains("SET SESSION sql_mode");
}

} // namespace

Q_DECLARE_METATYPE(Outcome)

constexpr char NoEd25519[] = "no Ed25519 in this edition: parsec is refused as a method it does "
                             "not use";

class MariaDbLoginTest : public QObject {
    Q_OBJECT

private slots:
    void parsec_data() {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("nonce");
        QTest::addColumn<QByteArray>("extSalt");
        QTest::addColumn<Outcome>("outcome");
        // The client's packets after the switch: none, the empty request for the salt, and
        // its nonce with the signature.
        QTest::addColumn<int>("answers");
        QTest::newRow("the right password")
            << ParsecPassword << ParsecNonce << ExtSalt() << Outcome::Connected << 2;
        QTest::newRow("a wrong password")
            << QByteArray("pq") << ParsecNonce << ExtSalt() << Outcome::WrongLogin << 2;
        QTest::newRow("iteration factor 1: another key")
            << ParsecPassword << ParsecNonce << ExtSalt(1) << Outcome::WrongLogin << 2;
        QTest::newRow("a salt of one byte")
            << ParsecPassword << ParsecNonce << ExtSalt(0, "s") << Outcome::WrongLogin << 2;
        // Malformed parameters: nothing derived from the password goes out.
        QTest::newRow("iteration factor out of range")
            << ParsecPassword << ParsecNonce << ExtSalt(4) << Outcome::Damaged << 1;
        QTest::newRow("iteration factor 255")
            << ParsecPassword << ParsecNonce << ExtSalt(255) << Outcome::Damaged << 1;
        QTest::newRow("no salt") << ParsecPassword << ParsecNonce << ExtSalt(0, {})
                                 << Outcome::Damaged << 1;
        QTest::newRow("no iteration factor")
            << ParsecPassword << ParsecNonce << QByteArray("P") << Outcome::Damaged << 1;
        QTest::newRow("another key derivation")
            << ParsecPassword << ParsecNonce << ("S" + ExtSalt().mid(1)) << Outcome::Damaged << 1;
        QTest::newRow("server nonce one byte short")
            << ParsecPassword << ParsecNonce.left(31) << ExtSalt() << Outcome::Damaged << 0;
        QTest::newRow("server nonce one byte long")
            << ParsecPassword << (ParsecNonce + 'x') << ExtSalt() << Outcome::Damaged << 0;
    }
    void parsec() {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, nonce);
        QFETCH(QByteArray, extSalt);
        QFETCH(Outcome, outcome);
        QFETCH(int, answers);
        if (!AccountKeys::Available())
            QSKIP(NoEd25519);
        Mysql8Script script;
        script.plugin = "mysql_native_password";
        script.switchTo = "parsec";
        script.parsecNonce = nonce;
        script.extSalt = extSalt;
        script.parsecKey = ParsecKey;
        Mysql8Peer peer(script);
        QVERIFY(peer.Port() != 0);
        QCOMPARE(Attempt(peer, password), outcome);
        const QByteArray bytes = peer.Received();
        const QByteArrayList sent = peer.LoginAnswers();
        QVERIFY(!bytes.contains(password));
        // The answer to the greeting, then the client's packets after the switch.
        QCOMPARE(sent.size(), 1 + answers);
        if (answers >= 1)
            QCOMPARE(sent[1], QByteArray());
        if (answers >= 2)
            QCOMPARE(sent[2].size(), 96);
    }

    void proof_data() {
        QTest::addColumn<bool>("parsec");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("verified"); // the site's policy file names the CA
        QTest::addColumn<QByteArray>("proofHash");
        QTest::addColumn<QByteArray>("proofCertificate");
        QTest::addColumn<Outcome>("outcome");
        const QByteArray native = NativeHash("natpass");
        const QByteArray verifier = ExtSalt() + ParsecKey;
        const QByteArray other = QByteArray(32, '\x5a'); // the real server's, behind a relay
        QTest::newRow("mysql_native_password, the proof holds")
            << false << true << false << native << QByteArray() << Outcome::Connected;
        QTest::newRow("parsec, the proof holds")
            << true << true << false << verifier << QByteArray() << Outcome::Connected;
        QTest::newRow("no proof: as before")
            << false << true << false << QByteArray() << QByteArray() << Outcome::Connected;
        QTest::newRow("mysql_native_password, made for another certificate")
            << false << true << false << native << other << Outcome::ProofRefused;
        QTest::newRow("parsec, made for another certificate")
            << true << true << false << verifier << other << Outcome::ProofRefused;
        QTest::newRow("made from another password")
            << false << true << false << NativeHash("natpasS") << QByteArray()
            << Outcome::ProofRefused;
        QTest::newRow("parsec, made from mysql_native_password's hash")
            << true << true << false << NativeHash(ParsecPassword) << QByteArray()
            << Outcome::ProofRefused;
        // The site's CA has vouched for the certificate; without TLS there is none to prove.
        QTest::newRow("verified TLS: the certificate is checked already")
            << false << true << true << native << other << Outcome::Connected;
        QTest::newRow("no TLS: nothing to prove")
            << false << false << false << native << other << Outcome::Connected;
    }
    void proof() {
        QFETCH(bool, parsec);
        QFETCH(bool, tls);
        QFETCH(bool, verified);
        QFETCH(QByteArray, proofHash);
        QFETCH(QByteArray, proofCertificate);
        QFETCH(Outcome, outcome);
        if (tls && !PeerTls::Available())
            QSKIP(PeerTlsMissing);
        if (parsec && !AccountKeys::Available())
            QSKIP(NoEd25519);
        if (verified && UnderWine())
            QSKIP(WineCannotVerifyTls);
        Mysql8Script script;
        script.plugin = "mysql_native_password";
        if (parsec) {
            script.switchTo = "parsec";
            script.parsecNonce = ParsecNonce;
            script.extSalt = ExtSalt();
            script.parsecKey = ParsecKey;
        }
        script.tls = tls;
        script.proofHash = proofHash;
        script.proofCertificate = proofCertificate;
        Mysql8Peer peer(script);
        QVERIFY(peer.Port() != 0);
        TlsPolicy policy;
        if (verified)
            policy.CaFile = TestDb::TlsCaFile();
        QCOMPARE(Attempt(peer, parsec ? ParsecPassword : QByteArray("natpass"), policy), outcome);
        // Refused: not a statement, not even COM_QUIT, after the login's OK packet.
        const QByteArray bytes = peer.Received();
        QCOMPARE(SessionStarted(bytes), outcome == Outcome::Connected);
        if (outcome == Outcome::ProofRefused)
            QVERIFY(!bytes.endsWith(QByteArray("\x01\0\0\0\x01", 5)));
    }
};

QTEST_GUILESS_MAIN(MariaDbLoginTest)
#include "MariaDbLoginTest.moc"
