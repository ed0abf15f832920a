// The keys of MariaDB's ed25519 and parsec accounts and the proof of its TLS certificate, against
// RFC 8032's vectors and what a real MariaDB 11.8.9 stored and sent (its TLS certificate's
// SHA-256 was 23b1c04a...d9f4 throughout).

#include "data/AccountKeys.h"
#include "data/ConnectSecurity.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTest>

namespace {

const QByteArray Certificate =
    QByteArray::fromHex("23b1c04a28e8dee96d05913051cd1dee10adda49e0eff9801c57b178a09cd9f4");
// CREATE USER ... IDENTIFIED VIA parsec USING PASSWORD('pp'):
// "P0:zB+wKvhyGqgKkUKr3Jl/fbM0:+WxbqkNkqIrAxhhX1bsaH1nHtbUflT60qmEtWNNfvKM".
const QByteArray ParsecSalt = QByteArray::fromBase64("zB+wKvhyGqgKkUKr3Jl/fbM0");
const QByteArray ParsecKey = QByteArray::fromBase64("+WxbqkNkqIrAxhhX1bsaH1nHtbUflT60qmEtWNNfvKM");

} // namespace

class AccountKeysTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (!AccountKeys::Available())
            QSKIP("no Ed25519 in this edition");
    }

    // RFC 8032, 7.1, test 1: the seed's public key and its signature of the empty message.
    void rfc8032() {
        const QByteArray seed =
            QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
        QCOMPARE(AccountKeys::PublicKey(seed).toHex(),
                 QByteArray("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
        QCOMPARE(AccountKeys::Sign(seed, {}).toHex(),
                 QByteArray("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555"
                            "fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"));
        QCOMPARE(AccountKeys::PublicKey(seed.left(31)), QByteArray());
    }

    // ed25519 accounts hash the password as RFC 8032 hashes a seed: for a password of a seed's
    // length both give one key.
    void accountKeyIsTheSeedsKey() {
        for (int i = 0; i < 16; ++i) {
            QByteArray seed(32, Qt::Uninitialized);
            QRandomGenerator::global()->generate(seed.begin(), seed.end());
            QCOMPARE(AccountKeys::Ed25519AccountKey(seed).toHex(),
                     AccountKeys::PublicKey(seed).toHex());
        }
    }

    // What the real server stored for the password; the CP1251 one was set from a cp1251
    // session, as the program logs in.
    void storedKeys() {
        QCOMPARE(AccountKeys::Ed25519AccountKey("edpass").toBase64(),
                 QByteArray("Piz5vwRwNNpHTXZ/zwiknmaAvByZxbBw6LPfPjTrsBs="));
        const QByteArray secret = QByteArray::fromHex("d1e5eaf0e5f231"); // "Секрет1"
        QCOMPARE(AccountKeys::Ed25519AccountKey(secret).toBase64(),
                 QByteArray("x04ho4zGmYS9KpMYVM+fR9hljjSMzIVJO9pg6Ksk6pQ="));
        QCOMPARE(AccountKeys::PublicKey(AccountKeys::ParsecSeed("pp", ParsecSalt, 1024)),
                 ParsecKey);
        QCOMPARE(AccountKeys::PublicKey(AccountKeys::ParsecSeed(
                     secret, QByteArray::fromBase64("Oc+3u09WUhGv23Lcghp72yAP"), 1024)),
                 QByteArray::fromBase64("9UE9iu7+XpU4DLS8QY/qJDnaDBgupEGfGcCEDhA7bDM"));
        QVERIFY(AccountKeys::PublicKey(AccountKeys::ParsecSeed("pp", ParsecSalt, 2048)) !=
                ParsecKey);
    }

    // The proofs the real server sent after each login, and that another certificate or
    // password does not make them.
    void serverProof_data() {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("verifier"); // parsec's, empty for the others
        QTest::addColumn<QByteArray>("scramble");
        QTest::addColumn<QByteArray>("proof");
        QTest::newRow("mysql_native_password")
            << QByteArray("natpass") << QByteArray()
            << QByteArray::fromHex("497a4b496c632d544129486e706839223e536524")
            << QByteArray("B8BDB1C62EB8C37FC76CD433FFD3A8B846FB339FEDBBB5952172EA0913F3EE1F");
        QTest::newRow("ed25519") << QByteArray("edpass") << QByteArray()
                                 << QByteArray::fromHex("5c724c622b4a72224c3c2544675b6f3f2d607c70")
                                 << QByteArray("EAFA94CFBFCE15B9D4DA6EC31D1B655AADDF3C616372F028CB"
                                               "D733B101005F88");
        QTest::newRow("parsec") << QByteArray("pp") << QByteArray("P\0", 2) + ParsecSalt + ParsecKey
                                << QByteArray::fromHex("565a4070365b493c317d452173412a4e2b292d47")
                                << QByteArray("7885CEB2F5F8F6342B4D1C30BD11A3FB37845549D334C701DA"
                                              "7D2BD7380D98AE");
    }
    void serverProof() {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, verifier);
        QFETCH(QByteArray, scramble);
        QFETCH(QByteArray, proof);
        const auto proves = [&](const QByteArray& word, const QByteArray& certificate) {
            for (const QByteArray& hash : ProofHashes(word, verifier))
                if (ServerProof(hash, scramble, certificate) == proof)
                    return true;
            return false;
        };
        QVERIFY(proves(password, Certificate));
        QVERIFY(!proves(password, QCryptographicHash::hash("another", QCryptographicHash::Sha256)));
        if (verifier.isEmpty())
            QVERIFY(!proves(password + "x", Certificate));
    }
};

QTEST_APPLESS_MAIN(AccountKeysTest)
#include "AccountKeysTest.moc"
