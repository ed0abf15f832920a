// The server failing under the program: stalled, silent, stopped. A private pair of servers is
// started for this test alone (it stops one of them), and TestDb is pointed at it.

#include "FormFixture.h"
#include "SilentListener.h"
#include "Sotrudnik.h"
#include "TLabeledEdit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

const QString Schema = "faults_s";
const QString Title = "Orvalin_registrator";

bool RunScript(const char* script, const QString& dir) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(ORVALIN_SOURCE_DIR "/tests/support/") + script, {dir});
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Takes over the environment that db-start.sh wrote: TestDb then talks to these servers.
bool UseServers(const QString& dir) {
    QFile env(dir + "/env");
    if (!env.open(QIODevice::ReadOnly))
        return false;
    for (QByteArray line : env.readAll().split('\n')) {
        if (!line.startsWith("export "))
            continue;
        line = line.mid(7);
        const qsizetype eq = line.indexOf('=');
        QByteArray value = line.mid(eq + 1);
        if (value.startsWith('\'') && value.endsWith('\''))
            value = value.mid(1, value.size() - 2);
        qputenv(line.left(eq).constData(), value);
    }
    return true;
}

// One default-handler box (error icon, program caption) with some text; the window goes on.
void VerifyFailureBox(const MessageBoxRecorder& boxes, const char* action) {
    QVERIFY2(boxes.boxes.size() == 1, action);
    QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
    QCOMPARE(boxes.boxes[0].caption, Title);
    QVERIFY2(!boxes.boxes[0].text.isEmpty(), action);
    qInfo("%s: %s", action, qPrintable(boxes.boxes[0].text));
}

} // namespace

class ServerFaultTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch;
    QString dir;
    pid_t serverPid = 0;
    std::unique_ptr<TForm1> form;
    int anna = 0;

private slots:
    void initTestCase() {
        QVERIFY(scratch.isValid());
        dir = scratch.filePath("db");
        QVERIFY(RunScript("db-start.sh", dir));
        QVERIFY(UseServers(dir));
        serverPid = pid_t(qEnvironmentVariableIntValue("ORVALIN_TEST_SERVER_PID"));
        QVERIFY(serverPid > 0);
    }
    void cleanupTestCase() {
        form.reset();
        if (!dir.isEmpty())
            RunScript("db-stop.sh", dir);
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

        QCOMPARE(kill(serverPid, SIGSTOP), 0);
        std::thread resume([pid = serverPid] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            kill(pid, SIGCONT);
        });
        auto join = qScopeGuard([&resume] { resume.join(); });
        QElapsedTimer clock;
        clock.start();
        form->RzButton1->click();
        const qint64 waited = clock.elapsed();

        QVERIFY2(waited >= 2500, "the statement did not wait for the stalled server");
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QString("Учетная запись успешно добавлена!"));
        QCOMPARE(TestDb::AdminColumn(QString("SELECT prs_login FROM %1.dm_person WHERE prs_id = %2")
                                         .arg(Schema)
                                         .arg(anna)),
                 QStringList({"anna"}));
    }

    // A peer that takes the connection and never greets: the attempt gives up after the
    // connection time-out with the no-server box.
    void silentPort() {
        SilentListener silent;
        QVERIFY(silent.Port() != 0);
        MessageBoxRecorder boxes;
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
        QVERIFY2(waited >= 14000, qPrintable(QString("gave up after %1 ms").arg(waited)));
    }

    // The server goes away while connected: every action reports it and the window goes on;
    // closing is prompt. Stops the private server, so it runs last.
    void stoppedServer() {
        MessageBoxRecorder boxes;
        Connect(*form);
        Pick(*form, anna);
        boxes.boxes.clear();
        QCOMPARE(kill(serverPid, SIGKILL), 0);
        for (int i = 0; i < 200 && kill(serverPid, 0) == 0; ++i)
            QTest::qWait(25);

        // Registration before the picker: a failed refill leaves nobody selected.
        form->RzEdit3->setText("anna");
        form->RzEdit4->setText("pw");
        form->RzButton1->click();
        VerifyFailureBox(boxes, "registration");
        boxes.boxes.clear();

        OpenPicker(*form);
        VerifyFailureBox(boxes, "picker");
        QCOMPARE(form->RzComboBox1->count(), 0);
        boxes.boxes.clear();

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

        // What needs no server still works.
        form->RzButton3->click();
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(form->RzEdit4->text().size(), 6);
        QVERIFY(form->isVisible() && form->isEnabled());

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
