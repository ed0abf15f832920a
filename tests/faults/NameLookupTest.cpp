// A host name whose name server never answers: the connect attempt ends within the connection's
// bound with "Невозможно подключиться к серверу!", not when the resolver gives up (here after
// a minute, which the test's time-out does not wait for).

#include "tests/support/FormFixture.h"

#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Binds `file` over `target` in the test's own mount namespace; false when it cannot.
bool BindOver(const QString& file, const QString& target) {
    return QProcess::execute("mount", {"--bind", file, target}) == 0;
}

bool Write(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class NameLookupTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    int nameServer = -1; // takes the queries, answers none

private slots:
    void initTestCase() {
        nameServer = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (nameServer < 0 ||
            bind(nameServer, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            QSKIP("no name server can listen on 127.0.0.1:53 here");
        QVERIFY(dir.isValid());
        QVERIFY(Write(dir.filePath("resolv.conf"),
                      "nameserver 127.0.0.1\noptions timeout:30 attempts:2\n"));
        QVERIFY(Write(dir.filePath("nsswitch.conf"), "hosts: files dns\n"));
        if (!BindOver(dir.filePath("resolv.conf"), "/etc/resolv.conf") ||
            !BindOver(dir.filePath("nsswitch.conf"), "/etc/nsswitch.conf"))
            QSKIP("the resolver's files cannot be replaced in this test's mount namespace");
    }
    void cleanupTestCase() {
        if (nameServer >= 0)
            close(nameServer);
    }

    void silentNameServer() {
        auto form = NewOfflineForm();
        form->MyConnection1->ConnectionTimeout = 2;
        form->Server->setText("db.staff.example");
        form->RzEdit1->setText("operator");
        form->RzEdit2->setText("secret");
        MessageBoxRecorder boxes;
        form->RzButton2->click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QString("Невозможно подключиться к серверу!"));
        QVERIFY(!form->MyConnection1->Connected());
        QVERIFY(form->RzButton2->isEnabled());
        // The name was being looked up when the attempt ended.
        char query[512];
        QVERIFY(recv(nameServer, query, sizeof query, MSG_DONTWAIT) > 0);
    }
};

QTEST_MAIN(NameLookupTest)
#include "NameLookupTest.moc"
