// The pinned server key, on each system's own RSA: what the key file may hold, and that what is
// sealed under it opens with the private key alone.
#include "data/ServerKey.h"

#include "tests/support/RsaKey.h"
#include "tests/support/TestSystem.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class ServerKeyTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(!key.PublicPem().isEmpty()); }

    void usable_data() {
        // KEY stands for the public key in PEM, CUT for it with a line of its body left out,
        // SHORT for a 1024-bit key.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("bits"); // 0: no key
        QTest::newRow("the key") << QByteArray("KEY") << 2048;
        QTest::newRow("the key after a note") << QByteArray("server of the site\nKEY") << 2048;
        QTest::newRow("a short key") << QByteArray("SHORT") << 1024;
        QTest::newRow("text") << QByteArray("not a key\n") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("cut short") << QByteArray("CUT") << 0;
        QTest::newRow("a certificate's label")
            << QByteArray("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n") << 0;
    }
    void usable() {
        QFETCH(QByteArray, content);
        QFETCH(int, bits);
        const QByteArray pem = key.PublicPem();
        QByteArrayList lines = pem.split('\n');
        lines.removeAt(2);
        content.replace("KEY", pem).replace("CUT", lines.join('\n'));
        if (content == "SHORT")
            content = RsaKey(1024).PublicPem();
        QCOMPARE(ServerKey::Bits(content), bits);
    }

    // At most the key's size less OAEP's 42 bytes (SHA-1): 214 of a 2048-bit key.
    void seal_data() {
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<bool>("sealed");
        QTest::newRow("a password and its NUL") << QByteArray("Sekret-pw\0", 10) << true;
        QTest::newRow("the longest") << QByteArray(214, 'x') << true;
        QTest::newRow("one byte too long") << QByteArray(215, 'x') << false;
    }
    void seal() {
        QFETCH(QByteArray, secret);
        QFETCH(bool, sealed);
        const QString path = Write(key.PublicPem());
        const QByteArray out = ServerKey::Seal(QFile::encodeName(path).constData(), secret);
        if (sealed && out.isEmpty() && UnderWine())
            QSKIP(WineHasNoRsaOaep);
        QCOMPARE(!out.isEmpty(), sealed);
        if (!sealed)
            return;
        QCOMPARE(out.size(), 256);
        QCOMPARE(key.Decrypt(out), secret);
        QVERIFY(ServerKey::Seal(QFile::encodeName(path).constData(), secret) != out); // random
        QVERIFY(RsaKey().Decrypt(out).isEmpty());
    }
    void sealWithoutKey() {
        const QString path = Write("not a key\n");
        QVERIFY(ServerKey::Seal(QFile::encodeName(path).constData(), "pw").isEmpty());
        QVERIFY(ServerKey::Seal(QFile::encodeName(dir.filePath("gone.pem")).constData(), "pw")
                    .isEmpty());
    }

private:
    QString Write(const QByteArray& content) {
        const QString path = dir.filePath(QStringLiteral("key-%1.pem").arg(++files));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    RsaKey key;
    QTemporaryDir dir;
    int files = 0;
};

QTEST_GUILESS_MAIN(ServerKeyTest)
#include "ServerKeyTest.moc"
