// The server failing under the program: stalled, silent, stopped. A private pair of servers is
// started for this test alone (it stops one of them), and TestDb is pointed at it.

#include "data/EMyError.h"
#include "directory/Sotrudnik.h"
#include "directory/TLabeledEdit.h"
#include "tests/support/FormFixture.h"
#include "tests/support/PrivateServers.h"
#include "tests/support/QueryHelpers.h"
#include "tests/support/SilentListener.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <thread>

#include <mysql.h>

namespace {

const QString Schema = "faults_s";
const QString Title = "Orvalin_registrator";

// One default-handler box (error icon, program caption) with some text; the window goes on.
void VerifyFailureBox(const MessageBoxRecorder& boxes, const char* action) {
    QVERIFY2(boxes.boxes.size() == 1, action);
    QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
    QCOMPARE(boxes.boxes[0].caption, Title);
    QVERIFY2(!boxes.boxes[0].text.isEmpty(), action);
    qInfo("%s: %s", action, qPrintable(boxes.boxes[0].text));
}

// The state before connecting: the connection boxes open, the rest locked, the picker empty.
void VerifyNotConnected(const TForm1& form) {
    QVERIFY(!form.MyConnection1->Connected());
    for (const QWidget* open : std::initializer_list<const QWidget*>{
             form.Server, form.DB, form.RzEdit1, form.RzEdit2, form.RzButton2})
        QVERIFY2(open->isEnabled(), qPrintable(open->objectName()));
    for (const QWidget* locked : std::initializer_list<const QWidget*>{
             form.RzEdit3, form.RzEdit4, form.RzEdit5, form.RzComboBox1, form.RzButton3,
             form.RzButton1, form.RzButton4})
        QVERIFY2(!locked->isEnabled(), qPrintable(locked->objectName()));
    QCOMPARE(form.RzComboBox1->count(), 0);
    QVERIFY(PersonIds.empty());
}

// The success box, and the login on the server.
void VerifyRegistered(const MessageBoxRecorder& boxes, int id, const QString& login) {
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, QString("Учетная запись успешно добавлена!"));
    QCOMPARE(
        TestDb::AdminColumn(
            QString("SELECT prs_login FROM %1.dm_person WHERE prs_id = %2").arg(Schema).arg(id)),
        QStringList({login}));
}

} // namespace

class ServerFaultTest : public QObject {
    Q_OBJECT

    PrivatePair servers;
    std::unique_ptr<TForm1> form;
    int anna = 0;

private slots:
    void initTestCase() { QVERIFY(servers.Start()); }
    void cleanupTestCase() {
        form.reset();
        servers.Stop();
    }
    void init() {
        TestDb::CreateSchema(Schema);
        anna = TestDb::AddPerson(Schema, "Андреева Анна", "бухгалтер");
        form = NewForm(Schema);
    }
    void cleanup() { form.reset(); }

    // A server that stops answering for a while: the action waits and then completes.
    void stalledServer() {
        MessageBoxRecorder boxes;
        Connect(*form);
        boxes.boxes.clear();
        Pick(*form, anna);
        form->RzEdit3->setText("anna");
        form->RzEdit4->setText("pw");

        QVERIFY(PauseServer(servers.pid));
        std::thread resume([pid = servers.pid] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            ResumeServer(pid);
        });
        auto join = qScopeGuard([&resume] { resume.join(); });
        QElapsedTimer clock;
        clock.start();
        form->RzButton1->click();
        const qint64 waited = clock.elapsed();

        QVERIFY2(waited >= 2500, "the statement did not wait for the stalled server");
        VerifyRegistered(boxes, anna, "anna");
    }

    // A peer that takes the connection and never greets: the attempt gives up after the
    // connection time-out with the no-server box. Once with a short time-out, once with the
    // program's own.
    void silentPort_data() {
        QTest::addColumn<unsigned>("timeout");
        QTest::newRow("2 s") << 2u;
        QTest::newRow("the program's 15 s") << TMyConnection().ConnectionTimeout;
    }
    void silentPort() {
        QFETCH(unsigned, timeout);
        SilentListener silent;
        QVERIFY(silent.Port() != 0);
        MessageBoxRecorder boxes;
        form->MyConnection1->ConnectionTimeout = timeout;
        form->MyConnection1->Port = silent.Port();
        form->RzEdit1->setText(TestDb::User());
        form->RzEdit2->setText(TestDb::Password());
        QElapsedTimer clock;
        clock.start();
        form->RzButton2->click();
        const qint64 waited = clock.elapsed();

        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QString("Невозможно подключиться к серверу!"));
        QCOMPARE(boxes.boxes[0].flags, Mb::IconError | Mb::SystemModal);
        QVERIFY(!form->MyConnection1->Connected());
        QVERIFY(form->RzButton2->isEnabled());
        QVERIFY2(waited >= qint64(timeout) * 1000 - 1000,
                 qPrintable(QString("gave up after %1 ms").arg(waited)));
    }

    // The same over TLS, which the newer servers turn on by themselves: the channel breaking
    // under a request is a lost connection, told as such, not a TLS failure. Kills the private
    // TLS server, which nothing after it uses.
    void killedTlsServer() {
        TMyConnection connection;
        connection.Server = "127.0.0.1";
        connection.Port = TestDb::TlsPort();
        connection.Username = TestDb::User();
        connection.Password = TestDb::Password();
        connection.Tls = TlsPolicy();
        connection.SetConnected(true);
        QVERIFY(mysql_get_ssl_cipher(connection.Handle()));
        QSignalSpy lost(&connection, &TMyConnection::Lost);
        QVERIFY(EndServer(qEnvironmentVariableIntValue("ORVALIN_TEST_TLS_SERVER_PID"), true));
        QString message;
        bool wasLost = false;
        try {
            ExecuteDirect(connection, "SELECT 1");
        } catch (const EMyError& e) {
            message = QString::fromUtf8(e.what());
            wasLost = e.Lost() && e.MayHaveRun();
        }
        QVERIFY2(wasLost, qPrintable(message));
        QVERIFY2(message.contains("подключитесь снова"), qPrintable(message));
        QCOMPARE(lost.count(), 1);
        QVERIFY(!connection.Connected());
    }

    // The server goes away while connected: the action reports it and the window returns to its
    // state before connecting, the typed texts kept; a directory over the closed connection
    // reports each action. Once the server is back, connecting again from the same window
    // registers. Kills the private server, so it runs last.
    void killedServer() {
        MessageBoxRecorder boxes;
        Connect(*form);
        Pick(*form, anna);
        boxes.boxes.clear();
        QVERIFY(EndServer(servers.pid, true));

        form->RzEdit3->setText("anna");
        form->RzEdit4->setText("pw");
        form->RzButton1->click();
        VerifyFailureBox(boxes, "registration");
        QVERIFY(boxes.boxes[0].text.contains("подключитесь снова"));
        boxes.boxes.clear();
        VerifyNotConnected(*form);
        QCOMPARE(form->RzEdit3->text(), QString("anna"));
        QCOMPARE(form->RzEdit4->text(), QString("pw"));
        QCOMPARE(form->RzEdit1->text(), TestDb::User());

        {
            TForm5 directory(form.get(), form->MyConnection1, [this] { return form->DB->text(); });
            VerifyFailureBox(boxes, "directory listing");
            directory.show();
            boxes.boxes.clear();
            directory.LabeledEdit1->setText("Новый");
            directory.Button1->click();
            VerifyFailureBox(boxes, "adding");
            boxes.boxes.clear();
            directory.Button2->click();
            VerifyFailureBox(boxes, "deleting");
            boxes.boxes.clear();
            directory.close();
        }

        servers.pid = RestartServer(servers.dir, "plain", TestDb::Port());
        QVERIFY(servers.pid > 0);
        form->RzButton2->click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QString("Соединение успешно установлено!"));
        boxes.boxes.clear();
        Pick(*form, anna);
        form->RzButton1->click();
        VerifyRegistered(boxes, anna, "anna");
        boxes.boxes.clear();

        QVERIFY(EndServer(servers.pid, true));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(form->close());
        QVERIFY2(clock.elapsed() < 5000, "closing waited for the dead server");
        QVERIFY(!form->MyConnection1->Connected());
        QVERIFY(boxes.boxes.isEmpty());
    }
};

QTEST_MAIN(ServerFaultTest)
#include "ServerFaultTest.moc"
