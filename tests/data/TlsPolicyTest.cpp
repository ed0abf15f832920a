// The site's TLS policy file: what it may say, and that anything else refuses the connection
// instead of being guessed at.
#include "data/TlsPolicy.h"

#include "tests/support/RsaKey.h"
#include "tests/support/TestSystem.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Why no policy file can be tried in `folder`: one above it that others may write, below which
// the file is refused as it must be (a clone under /tmp). Empty when it can.
QString UntestableHere(const QString& folder) {
    const QString open = OpenFolderAbove(folder);
    return open.isEmpty()
               ? QString()
               : "a policy file must lie in folders only root may write: " + open + " is not";
}

} // namespace

class TlsPolicyTest : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void serverPublicKey_data();
    void serverPublicKey();
    void writableByTheUser();
};

void TlsPolicyTest::read_data() {
    QTest::addColumn<QString>("kind"); // file, absent, link (to nowhere), folder
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("caPath");

    // "@" stands for the test's folder, which holds the CA file ca.pem and the folder certs.
    QTest::newRow("no file: TLS as now") << "absent" << QByteArray() << false << ""
                                         << "";
    QTest::newRow("CA file") << "file" << QByteArray("ssl-ca = @/ca.pem\n") << false << "@/ca.pem"
                             << "";
    QTest::newRow("CA folder among comments")
        << "file" << QByteArray("# site CA\n\n; hashed folder\n  ssl-capath=@/certs  \n") << false
        << ""
        << "@/certs";
    QTest::newRow("both, CRLF lines")
        << "file" << QByteArray("ssl-ca=@/ca.pem\r\nssl-capath=@/certs\r\n") << false << "@/ca.pem"
        << "@/certs";
    QTest::newRow("byte-order mark")
        << "file" << QByteArray("\xEF\xBB\xBFssl-ca = @/ca.pem\n") << false << "@/ca.pem"
        << "";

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
        {"control character", "ssl-ca = @/ca.pem\x1b\n"},
        {"missing CA file", "ssl-ca = @/gone.pem\n"},
        {"CA file that is a folder", "ssl-ca = @/certs\n"},
        {"missing CA folder", "ssl-capath = @/gone\n"},
    };
    for (const auto& [name, content] : refusedContents)
        QTest::newRow(name) << "file" << QByteArray(content) << true << ""
                            << "";
    QTest::newRow("NUL in a path")
        << "file" << QByteArray("ssl-ca = @/ca.pem\0x\n", 20) << true << ""
        << "";
    // Only root may have written it, and nothing but a regular file is opened.
    const QByteArray good = "ssl-ca = @/ca.pem\n";
    for (const char* kind : {"fifo", "another owner", "group-writable", "folder open to all"})
        QTest::newRow(kind) << kind << good << true << ""
                            << "";
    // The package's commented example: as shipped it names no CA, so a copy left as it is
    // refuses; with either line uncommented it reads as that CA.
    QFile example(ORVALIN_SOURCE_DIR "/packaging/tls.conf.example");
    QVERIFY(example.open(QIODevice::ReadOnly));
    const QByteArray shipped = example.readAll();
    QTest::newRow("the package's example as shipped") << "file" << shipped << true << ""
                                                      << "";
    QTest::newRow("the example, its ssl-ca line uncommented")
        << "file"
        << QByteArray(shipped)
               .replace("\n#ssl-ca =", "\nssl-ca =")
               .replace("/etc/orvalin-registrator/site-ca.pem", "@/ca.pem")
        << false << "@/ca.pem"
        << "";
    QTest::newRow("the example, its ssl-capath line uncommented")
        << "file"
        << QByteArray(shipped)
               .replace("\n#ssl-capath =", "\nssl-capath =")
               .replace("/etc/orvalin-registrator/ca", "@/certs")
        << false << ""
        << "@/certs";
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
    // Windows: no file in a folder its user may change (as the test's is) is refused, since he
    // may have taken it away (data_admin_only has the case of no folder).
    if (kind == "absent" && QSysInfo::productType() == QLatin1String("windows"))
        refused = true;

    QTemporaryDir dir(QDir::currentPath() + "/tls-policy-XXXXXX");
    QVERIFY(dir.isValid());
    if (const QString why = UntestableHere(dir.path()); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString path = dir.filePath("tls.conf");
    caFile.replace("@", dir.path());
    caPath.replace("@", dir.path());
    content.replace("@", QFile::encodeName(dir.path()));
    QVERIFY(QDir(dir.path()).mkdir("certs"));
    QFile ca(dir.filePath("ca.pem"));
    QVERIFY(ca.open(QIODevice::WriteOnly));
    ca.close();
    if (kind != "absent" && kind != "link" && kind != "folder" && kind != "fifo") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        if (!ProtectLikeSystemFile(path)) {
            if (UnderWine())
                QSKIP(WineKeepsNoFileAcl);
            QFAIL("the file could not be given the system file's protection");
        }
    }
    const bool unixMode = kind == "another owner" || kind == "group-writable" ||
                          kind == "folder open to all" || kind == "fifo";
    if (unixMode && QSysInfo::productType() == QLatin1String("windows"))
        QSKIP("a Unix owner, mode or FIFO: Windows has its own case, writableByTheUser");
    if (unixMode && !SpoilPolicyFile(kind, path, dir.path())) {
        if (kind == "another owner")
            QSKIP("no other user to give the file to");
        QFAIL("the file could not be spoilt");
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
        const QByteArray row = QTest::currentDataTag();
        if (row.contains("NUL") || row.contains("control"))
            QVERIFY2(message.contains("строка 1: недопустимый символ"), error.what());
    }
}

// The pinned MySQL server key: one absolute path to a readable RSA public key in PEM. In the
// contents, KEY stands for such a file, TEXT for a file of text, CA for a CA file.
void TlsPolicyTest::serverPublicKey_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("refused");
    QTest::newRow("key alone") << QByteArray("server-public-key = KEY\n") << false;
    QTest::newRow("key beside a CA") << QByteArray("ssl-ca=CA\nserver-public-key=KEY\n") << false;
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
    QTemporaryDir dir(QDir::currentPath() + "/tls-policy-XXXXXX");
    QVERIFY(dir.isValid());
    if (const QString why = UntestableHere(dir.path()); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString key = dir.filePath("server-key.pem");
    QVERIFY(RsaKey().WritePublic(key));
    QFile text(dir.filePath("notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a key\n") > 0);
    text.close();
    QFile ca(dir.filePath("ca.pem"));
    QVERIFY(ca.open(QIODevice::WriteOnly));
    ca.close();
    const QString path = dir.filePath("tls.conf");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content.replace("KEY", key.toUtf8())
                   .replace("TEXT", text.fileName().toUtf8())
                   .replace("CA", ca.fileName().toUtf8()));
    file.close();
    if (!ProtectLikeSystemFile(path)) {
        if (UnderWine())
            QSKIP(WineKeepsNoFileAcl);
        QFAIL("the file could not be given the system file's protection");
    }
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

// The files the policy names are held to its own rule, links checked at each step: a key or CA
// that someone else could replace, a FIFO (which would hold the window up in open()) and a short
// key are refused, each with its reason. `setup` runs in the test's folder "@", which holds the
// 2048-bit key key.pem, ca.pem and the folder certs with ca.pem and its hash link abcd1234.0:
// "owner P" gives P to nobody, "mode M P" sets the octal mode, "dir P", "fifo P", "link T P" (P
// points to T), "key B P" writes a B-bit key.
// Windows' ProgramData is open to every user: a policy there that the user could have written is
// not the administrator's.
void TlsPolicyTest::writableByTheUser() {
    if (QSysInfo::productType() != QLatin1String("windows"))
        QSKIP("on Linux the file's folder, /etc, is root's alone");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("tls.conf");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("ssl-ca = C:/site/ca.pem\n");
    file.close();
    QVERIFY_THROWS_EXCEPTION(ETlsPolicyError, TlsPolicy::Read(path));
}

QTEST_GUILESS_MAIN(TlsPolicyTest)
#include "TlsPolicyTest.moc"
