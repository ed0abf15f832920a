// The site's TLS policy file: what it may say, and that anything else refuses the connection
// instead of being guessed at.
#include "TlsPolicy.h"

#include "RsaKey.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TlsPolicyTest : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void serverPublicKey_data();
    void serverPublicKey();
};

void TlsPolicyTest::read_data() {
    QTest::addColumn<QString>("kind"); // file, absent, link (to nowhere), folder
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("caPath");

    QTest::newRow("no file: TLS as now") << "absent" << QByteArray() << false << ""
                                         << "";
    QTest::newRow("CA file") << "file" << QByteArray("ssl-ca = /etc/site/ca.pem\n") << false
                             << "/etc/site/ca.pem"
                             << "";
    QTest::newRow("CA folder among comments")
        << "file" << QByteArray("# site CA\n\n; hashed folder\n  ssl-capath=/etc/site/certs  \n")
        << false << ""
        << "/etc/site/certs";
    QTest::newRow("both, CRLF lines")
        << "file" << QByteArray("ssl-ca=/a/ca.pem\r\nssl-capath=/a/certs\r\n") << false
        << "/a/ca.pem"
        << "/a/certs";

    // Keys of the MySQL option files that would move the connection elsewhere or change how it
    // authenticates are not keys of this file.
    const char* const refusedContents[][2] = {
        {"host", "ssl-ca = /a/ca.pem\nhost = 10.0.0.9\n"},
        {"port", "ssl-ca = /a/ca.pem\nport = 3307\n"},
        {"plugin folder", "ssl-ca = /a/ca.pem\nplugin-dir = /tmp\n"},
        {"authentication plugin", "default-auth = mysql_clear_password\nssl-ca = /a/ca.pem\n"},
        {"include of another file", "!include /etc/mysql/my.cnf\nssl-ca = /a/ca.pem\n"},
        {"section header", "[client]\nssl-ca = /a/ca.pem\n"},
        {"relative path", "ssl-ca = ca.pem\n"},
        {"named twice", "ssl-ca = /a/ca.pem\nssl-ca = /b/ca.pem\n"},
        {"empty value", "ssl-ca =\n"},
        {"nothing but comments", "# ssl-ca = /a/ca.pem\n"},
        {"empty file", ""},
    };
    for (const auto& [name, content] : refusedContents)
        QTest::newRow(name) << "file" << QByteArray(content) << true << ""
                            << "";
    // The package's commented example: as shipped it names no CA, so a copy left as it is
    // refuses; with either line uncommented it reads as that CA.
    QFile example(ORVALIN_SOURCE_DIR "/packaging/tls.conf.example");
    QVERIFY(example.open(QIODevice::ReadOnly));
    const QByteArray shipped = example.readAll();
    QTest::newRow("the package's example as shipped") << "file" << shipped << true << ""
                                                      << "";
    QTest::newRow("the example, its ssl-ca line uncommented")
        << "file" << QByteArray(shipped).replace("\n#ssl-ca =", "\nssl-ca =") << false
        << "/etc/orvalin-registrator/site-ca.pem"
        << "";
    QTest::newRow("the example, its ssl-capath line uncommented")
        << "file" << QByteArray(shipped).replace("\n#ssl-capath =", "\nssl-capath =") << false << ""
        << "/etc/orvalin-registrator/ca";
    QTest::newRow("link to nowhere") << "link" << QByteArray() << true << ""
                                     << "";
    QTest::newRow("folder in its place") << "folder" << QByteArray() << true << ""
                                         << "";
}

void TlsPolicyTest::read() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(bool, refused);
    QFETCH(QString, caFile);
    QFETCH(QString, caPath);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("tls.conf");
    if (kind == "file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    } else if (kind == "link") {
        QVERIFY(QFile::link(dir.filePath("gone.conf"), path));
    } else if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("tls.conf"));
    }

    try {
        const TlsPolicy policy = TlsPolicy::Read(path);
        QVERIFY2(!refused, "read as a policy");
        QCOMPARE(policy.CaFile, caFile);
        QCOMPARE(policy.CaPath, caPath);
        QCOMPARE(policy.Required(), kind != "absent");
    } catch (const ETlsPolicyError& error) {
        QVERIFY2(refused, error.what());
        const QString message = QString::fromUtf8(error.what());
        QVERIFY(message.contains(path));
        QVERIFY(message.endsWith("Соединение не установлено"));
    }
}

// The pinned MySQL server key: one absolute path to a readable RSA public key in PEM. In the
// contents, KEY stands for such a file, TEXT for a file of text.
void TlsPolicyTest::serverPublicKey_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("refused");
    QTest::newRow("key alone") << QByteArray("server-public-key = KEY\n") << false;
    QTest::newRow("key beside a CA")
        << QByteArray("ssl-ca=/a/ca.pem\nserver-public-key=KEY\n") << false;
    QTest::newRow("named twice") << QByteArray("server-public-key=KEY\nserver-public-key=KEY\n")
                                 << true;
    QTest::newRow("relative path") << QByteArray("server-public-key = key.pem\n") << true;
    QTest::newRow("no such file") << QByteArray("server-public-key = KEY.gone\n") << true;
    QTest::newRow("text") << QByteArray("server-public-key = TEXT\n") << true;
    QTest::newRow("empty value") << QByteArray("server-public-key =\n") << true;
}

void TlsPolicyTest::serverPublicKey() {
    QFETCH(QByteArray, content);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString key = dir.filePath("server-key.pem");
    QVERIFY(RsaKey().WritePublic(key));
    QFile text(dir.filePath("notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a key\n") > 0);
    text.close();
    const QString path = dir.filePath("tls.conf");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content.replace("KEY", key.toUtf8()).replace("TEXT", text.fileName().toUtf8()));
    file.close();
    try {
        const TlsPolicy policy = TlsPolicy::Read(path);
        QVERIFY2(!refused, "read as a policy");
        QCOMPARE(policy.ServerPublicKey, key);
        QCOMPARE(policy.Required(), !policy.CaFile.isEmpty());
    } catch (const ETlsPolicyError& error) {
        QVERIFY2(refused, error.what());
        QVERIFY(QString::fromUtf8(error.what()).endsWith("Соединение не установлено"));
    }
}

QTEST_GUILESS_MAIN(TlsPolicyTest)
#include "TlsPolicyTest.moc"
