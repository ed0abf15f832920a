// The real program under Xvfb, driven with xdotool against a private server on 127.0.0.1:3306
// (the port the program always uses): the passwords it is given leave no trace in what it
// writes, and killing it in the middle of a large insertion leaves no half-written row.

#include "ProgramDriver.h"
#include "Server3306.h"
#include "tests/support/ServerControl.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Bytes of statements between the program and the server on port 3306, both ways.
qsizetype QueuedBytes() {
    const RunResult queued =
        Run("ss", {"-Htn", "state", "established", "( sport = :3306 or dport = :3306 )"});
    qsizetype inFlight = 0;
    for (const QString& line : queued.out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.simplified().split(' ');
        inFlight += f.value(0).toLongLong() + f.value(1).toLongLong();
    }
    return inFlight;
}

} // namespace

class WholeProgramTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch;
    Server3306 server;

private slots:
    void initTestCase() {
        QVERIFY(scratch.isValid());
        server.StartOrSkip("e2e", "INSERT INTO dm_person (prs_name, prs_position) "
                                  "VALUES ('Андреева Анна', 'бухгалтер')");
    }

    // Neither the MySQL password nor the employee's leaves a trace in any file the program
    // writes, in its output, or in a window it shows.
    void secretsLeaveNoTrace() {
        using namespace MainWindow;
        const QString home = scratch.filePath("home");
        const QString password = server.Password();
        const QString employeePassword = "Qv7mEmployeeSecret";
        ProgramDriver program;
        program.UseHome(home);
        program.KeepOutput();
        const std::optional<ShownWindow> main = program.Start();
        QVERIFY2(main, "the main window did not appear");

        // A wrong password first: the refusal must not echo it.
        program.Connect(*main, "e2e", server.User(), password + "x");
        program.Connect(*main, "e2e", server.User(), password);
        program.Retype(*main, LoginBox, "aandreeva");
        program.Retype(*main, NewPasswordBox, employeePassword);
        program.Click(*main, RegisterButton);
        program.AnswerBox(Title, main->id);
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(employeePassword.toLatin1(), QCryptographicHash::Md5).toHex());
        QCOMPARE(server.Sql("SELECT prs_password FROM e2e.dm_person").out, digest);

        QVERIFY(program.RequestClose(main->id));
        QCOMPARE(program.WaitForExit(), 0);

        QByteArray written = program.Output();
        QDirIterator files(home, QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        QStringList names;
        while (files.hasNext()) {
            QFile file(files.next());
            names.append(file.fileName());
            if (file.open(QIODevice::ReadOnly))
                written += file.readAll();
        }
        qInfo("the program wrote %d file(s) %s and %d bytes of output", int(names.size()),
              qPrintable(names.join(' ')), int(written.size()));
        for (const QString& secret : {password, employeePassword}) {
            QVERIFY(!written.contains(secret.toUtf8()));
            QVERIFY(!written.contains(
                QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2)));
        }
    }

    // Killed while a large insertion is on its way: the row is there whole or not at all.
    void killedWhileAdding() {
        const qsizetype length = 100000;
        const QString name = QString("Ж").repeated(length - 1) + "!";
        ProgramDriver program;
        program.UseHome(scratch.filePath("home2"));
        const std::optional<ShownWindow> main = program.Start();
        QVERIFY2(main, "the main window did not appear");
        program.Connect(*main, "e2e", server.User(), server.Password());
        program.Click(*main, MainWindow::PlusButton);
        const std::optional<ShownWindow> directory = program.WaitForWindow(DirectoryWindow::Title);
        QVERIFY2(directory, "the directory did not appear");
        QGuiApplication::clipboard()->setText(name);
        program.Click(*directory, DirectoryWindow::NameBox);
        program.Keys({"ctrl+v"});
        QTest::qWait(1500); // the paste arrives through the X selection

        const pid_t serverPid = server.Pid();
        QVERIFY(serverPid > 0);
        auto resume = qScopeGuard([serverPid] { ResumeServer(serverPid); });
        QVERIFY(PauseServer(serverPid));
        program.Click(*directory, DirectoryWindow::AddButton);
        QTest::qWait(300);
        // Bytes of the statement between the program and the stopped server: it is on its way.
        const qsizetype inFlight = QueuedBytes();
        qInfo("bytes queued between program and server: %lld", qlonglong(inFlight));
        QVERIFY(inFlight > 0);
        QVERIFY(program.Kill());
        resume.dismiss();
        ResumeServer(serverPid);

        // Once the server has dealt with what reached it, the session is gone.
        for (int i = 0; i < 100; ++i) {
            if (server
                    .Sql("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = '" +
                         server.User() + "'")
                    .out == "0")
                break;
            QTest::qWait(100);
        }
        const RunResult rows =
            server.Sql("SELECT CHAR_LENGTH(prs_name), RIGHT(prs_name, 2) = 'Ж!' FROM "
                       "e2e.dm_person WHERE prs_name LIKE 'ЖЖ%'");
        QCOMPARE(rows.code, 0);
        qInfo("rows after the kill: %s", rows.out.isEmpty() ? "none" : qPrintable(rows.out));
        QVERIFY2(rows.out.isEmpty() || rows.out == QString("%1\t1").arg(length),
                 qPrintable(rows.out));
    }

    // Asked to close, as the window manager asks, while a registration waits for the stopped
    // server: the wait ends and the program exits with 0 while the server is still stopped.
    void closedDuringWait() {
        ProgramDriver program;
        program.UseHome(scratch.filePath("home3"));
        const std::optional<ShownWindow> main = program.Start();
        QVERIFY2(main, "the main window did not appear");
        program.Connect(*main, "e2e", server.User(), server.Password());
        program.Retype(*main, MainWindow::LoginBox, "waiting");
        program.Retype(*main, MainWindow::NewPasswordBox, "Secret");

        const pid_t serverPid = server.Pid();
        QVERIFY(serverPid > 0);
        auto resume = qScopeGuard([serverPid] { ResumeServer(serverPid); });
        QVERIFY(PauseServer(serverPid));
        program.Click(*main, MainWindow::RegisterButton);
        // The registration is on its way to the stopped server: the program waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(QueuedBytes() > 0, 10000);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(program.RequestClose(main->id));
        QCOMPARE(program.WaitForExit(), 0);
        qInfo("the program ended %lld ms after the close request", qlonglong(clock.elapsed()));
        QVERIFY(ServerAlive(serverPid));
    }
};

QTEST_MAIN(WholeProgramTest)
#include "WholeProgramTest.moc"
