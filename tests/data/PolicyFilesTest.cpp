// The files the TLS policy names (the server's key, the CA file and every file of the CA folder)
// are held to the policy file's own rule: root's along their whole path, links checked at each
// step, regular files only, a key of 2048 bits or more. A Unix owner, mode, link or FIFO: not
// built for Windows, which judges each file's access list (data_admin_only).
#include "data/TlsPolicy.h"

#include "tests/support/RsaKey.h"
#include "tests/support/TestSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Builds a small folder of keys and certificates, spoils one thing in it, and checks whether
// reading a policy that names those files succeeds or fails with the expected message. Each data
// row holds one policy line, a list of spoiling steps and the expected part of the message.
// namedFiles() lays out the same sound files for every row, runs the steps in order, writes the
// policy last and reads it. Rows without a reason must be accepted, which needs the files this
// process creates to be root's.
class PolicyFilesTest : public QObject {
    Q_OBJECT
private slots:
    void namedFiles_data();
    void namedFiles();
};

// In all three columns @ stands for the row's temporary folder, whose name is not known until
// namedFiles() runs. Steps are separated by semicolons, the words of a step by spaces, and the
// last word is the path acted on.
void PolicyFilesTest::namedFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("reason"); // empty: taken
    const QByteArray key = "server-public-key = @/";
    const QString notRoot = "может писать не только root";
    QTest::newRow("key") << key + "key.pem"
                         << ""
                         << "";
    QTest::newRow("key of another owner")
        << key + "key.pem"
        << "owner @/key.pem"
        << "server-public-key «@/key.pem» не принят: владелец файла — не root";
    QTest::newRow("key writable by the group") << key + "key.pem"
                                               << "mode 664 @/key.pem"
                                               << "в файл " + notRoot;
    // In 646 the group's write bit is clear, so only the bit for others can cause the refusal; 664
    // above tests the group's bit alone.
    QTest::newRow("key writable by all") << key + "key.pem"
                                         << "mode 646 @/key.pem"
                                         << "в файл " + notRoot;
    // The mode needs its own step, because mkdir makes the folder with 0755 and the umask can only
    // take bits away. The key inside is in order, so the refusal is due to the folder.
    QTest::newRow("key in a folder open to all")
        << key + "open/key.pem"
        << "dir @/open; mode 777 @/open; key 2048 @/open/key.pem"
        << "в папку «@/open» " + notRoot;
    QTest::newRow("key in a folder of another owner")
        << key + "other/key.pem"
        << "dir @/other; key 2048 @/other/key.pem; owner @/other"
        << "владелец папки «@/other» — не root";
    // The target is root's in root's folder, but the owner of the link's folder could point the
    // link elsewhere, so that folder is judged too.
    QTest::newRow("link in a folder of another owner")
        << key + "other/key.pem"
        << "dir @/other; link @/key.pem @/other/key.pem; owner @/other"
        << "владелец папки «@/other» — не root";
    // The link's target is relative and is resolved from the link's own folder. Here the link lies
    // in a good place and the fault is where it leads.
    QTest::newRow("link into a folder open to all")
        << key + "link.pem"
        << "dir @/open; mode 777 @/open; key 2048 @/open/key.pem; link open/key.pem @/link.pem"
        << "в папку «@/open» " + notRoot;
    // Two hops, one absolute and one relative: link.pem leads to second.pem, then to key.pem.
    // Links as such are allowed.
    QTest::newRow("links within root's folders")
        << key + "link.pem"
        << "link key.pem @/second.pem; link @/second.pem @/link.pem"
        << "";
    QTest::newRow("link to itself") << key + "loop.pem"
                                    << "link loop.pem @/loop.pem"
                                    << "server-public-key «@/loop.pem» не принят: файл не читается";
    // Opening a FIFO for reading normally waits for a writer, so its type has to be found out
    // without such a wait, or this row would hang.
    QTest::newRow("key a FIFO") << key + "fifo.pem"
                                << "fifo @/fifo.pem"
                                << "server-public-key «@/fifo.pem» не принят: это не обычный файл";
    // The certs folder is part of the layout every row gets, so no step is needed.
    QTest::newRow("key a folder") << key + "certs"
                                  << ""
                                  << "server-public-key «@/certs» не принят: это не обычный файл";
    QTest::newRow("key of 1024 bits")
        << key + "short.pem"
        << "key 1024 @/short.pem"
        << "ключ RSA в файле «@/short.pem» длиной 1024 бит, а нужно не меньше 2048";

    const QByteArray ca = "ssl-ca = @/";
    // The CA file is empty and still accepted: reading the policy judges who may change the file,
    // not its certificates.
    QTest::newRow("CA") << ca + "ca.pem"
                        << ""
                        << "";
    QTest::newRow("CA of another owner") << ca + "ca.pem"
                                         << "owner @/ca.pem"
                                         << "ssl-ca «@/ca.pem» не принят: владелец файла — не root";
    QTest::newRow("CA writable by the group") << ca + "ca.pem"
                                              << "mode 660 @/ca.pem"
                                              << "в файл " + notRoot;
    QTest::newRow("CA a FIFO") << ca + "fifo.pem"
                               << "fifo @/fifo.pem"
                               << "ssl-ca «@/fifo.pem» не принят: это не обычный файл";
    QTest::newRow("CA through a link in a folder of another owner")
        << ca + "other/ca.pem"
        << "dir @/other; link @/ca.pem @/other/ca.pem; owner @/other"
        << "владелец папки «@/other» — не root";

    const QByteArray capath = "ssl-capath = @/certs";
    QTest::newRow("CA folder with its hash link") << capath << ""
                                                  << "";
    QTest::newRow("CA folder of another owner")
        << capath << "owner @/certs"
        << "ssl-capath «@/certs» не принят: владелец папки «@/certs»";
    QTest::newRow("CA folder writable by the group") << capath << "mode 775 @/certs"
                                                     << "в папку «@/certs» " + notRoot;
    // The expected text stops after the folder because two names lead to the changed file, ca.pem
    // and the hash link abcd1234.0, and either may be met first.
    QTest::newRow("a certificate of another owner in it")
        << capath << "owner @/certs/ca.pem"
        << "ssl-capath «@/certs» не принят: файл «@/certs/";
    QTest::newRow("a FIFO in it") << capath << "fifo @/certs/f.0"
                                  << "файл «@/certs/f.0»: это не обычный файл";
    // The entry is judged by where its link leads: the message names x.0 in the CA folder and then
    // the open folder outside it.
    QTest::newRow("a link in it into a folder open to all")
        << capath
        << "dir @/open; mode 777 @/open; key 2048 @/open/x.pem; link @/open/x.pem @/certs/x.0"
        << "файл «@/certs/x.0»: в папку «@/open» " + notRoot;
    QTest::newRow("a folder in it") << capath << "dir @/certs/sub"
                                    << "файл «@/certs/sub»: это не обычный файл";
}

void PolicyFilesTest::namedFiles() {
    QFETCH(QByteArray, content);
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    // Made under the current folder, since the usual temporary folder is writable by all and would
    // break the rule for every row.
    QTemporaryDir dir(QDir::currentPath() + "/tls-policy-XXXXXX");
    QVERIFY(dir.isValid());
    if (const QString open = OpenFolderAbove(dir.path()); !open.isEmpty())
        QSKIP(qPrintable("a policy file must lie in folders only root may write: " + open +
                         " is not"));
    const QString at = dir.path();
    QVERIFY(RsaKey().WritePublic(at + "/key.pem"));
    QVERIFY(QDir(at).mkdir("certs"));
    for (const QString& name : {at + "/ca.pem", at + "/certs/ca.pem"}) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The relative target resolves inside certs, so the link leads to certs/ca.pem and not to the
    // ca.pem one level up.
    QVERIFY(QFile::link("ca.pem", at + "/certs/abcd1234.0"));
    // Steps run in the order written. An unknown verb leaves done false and fails the row, so a
    // misspelt step cannot pass unnoticed.
    for (QString step : setup.split(';', Qt::SkipEmptyParts)) {
        const QStringList words = step.replace("@", at).split(' ', Qt::SkipEmptyParts);
        const QByteArray last = QFile::encodeName(words.last());
        const QString& verb = words[0];
        bool done = false;
        if (verb == "owner")
            done = chown(last.constData(), 65534, 65534) == 0;
        else if (verb == "mode")
            done = chmod(last.constData(), mode_t(words[1].toUInt(nullptr, 8))) == 0;
        else if (verb == "dir")
            done = mkdir(last.constData(), 0755) == 0;
        else if (verb == "fifo")
            done = mkfifo(last.constData(), 0644) == 0;
        else if (verb == "link")
            done = symlink(QFile::encodeName(words[1]).constData(), last.constData()) == 0;
        else if (verb == "key")
            done = RsaKey(words[1].toInt()).WritePublic(words.last());
        // Giving a file away needs a privilege the process may lack; the row is then skipped,
        // while any other failed step is an error.
        if (!done && verb == "owner")
            QSKIP("no other user to give the file to");
        QVERIFY2(done, qPrintable(step));
    }
    const QString path = at + "/tls.conf";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content.replace("@", QFile::encodeName(at)) + "\n");
    // Closing writes out the buffered line before the policy is read.
    file.close();
    reason.replace("@", at);
    try {
        const TlsPolicy policy = TlsPolicy::Read(path);
        QVERIFY2(reason.isEmpty(), "read as a policy");
    } catch (const ETlsPolicyError& error) {
        // Only part of the message is compared, but every refusal must also end by saying that no
        // connection was made.
        const QString message = QString::fromUtf8(error.what());
        QVERIFY2(!reason.isEmpty() && message.contains(reason), error.what());
        QVERIFY(message.endsWith("Соединение не установлено"));
    }
}

QTEST_GUILESS_MAIN(PolicyFilesTest)
#include "PolicyFilesTest.moc"
