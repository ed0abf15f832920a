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
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The grid of a shown directory, as the screen has it.
QImage GridPixels(const ProgramDriver& program, const ShownWindow& directory) {
    return program.Capture(DirectoryWindow::Grid.translated(directory.area.topLeft()));
}

// The grid once it has stopped changing.
QImage SettledGrid(const ProgramDriver& program, const ShownWindow& directory) {
    QImage last = GridPixels(program, directory);
    for (int i = 0; i < 50; ++i) {
        QTest::qWait(100);
        QImage now = GridPixels(program, directory);
        if (now == last)
            return now;
        last = std::move(now);
    }
    return last;
}

} // namespace

class WholeProgramTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch;
    Server3306 server;

private slots:
    void initTestCase() {
        QVERIFY(scratch.isValid());
        // The older form: killedWhileAdding adds a name of 100,000 letters.
        server.StartOrSkip("e2e",
                           "INSERT INTO dm_person (prs_name, prs_position) "
                           "VALUES ('Андреева Анна', 'бухгалтер')",
                           Server3306::MediumTextTables);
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
        // Bytes of the statement between the program and the stopped server: it is on its way
        // (on a loaded machine the program may take a while to send it).
        QTRY_VERIFY_WITH_TIMEOUT(server.QueuedBytes() > 0, 10000);
        qInfo("bytes queued between program and server: %lld", qlonglong(server.QueuedBytes()));
        QVERIFY(program.Kill());
        resume.dismiss();
        ResumeServer(serverPid);

        // Once the server has dealt with what reached it, the session is gone.
        for (int i = 0; i < 100; ++i) {
            if (server.Sessions() == 0)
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
        QTRY_VERIFY_WITH_TIMEOUT(server.QueuedBytes() > 0, 10000);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(program.RequestClose(main->id));
        QCOMPARE(program.WaitForExit(), 0);
        qInfo("the program ended %lld ms after the close request", qlonglong(clock.elapsed()));
        QVERIFY(ServerAlive(serverPid));
    }

    // A refresh that the stopped server holds: the grid keeps showing the rows it had, pixel for
    // pixel, for the whole wait, and once the server goes on it shows the new listing.
    void refreshHeldKeepsRows() {
        QString rows = "INSERT INTO dm_person (prs_name, prs_position, prs_login) VALUES "
                       "('Борисов Борис', 'инженер', 'bborisov')";
        for (int i = 1; i <= 10; ++i)
            rows += QString(", ('Волков %1', 'техник', NULL)").arg(i, 2, 10, QChar('0'));
        QCOMPARE(server.AddSchema("e2egrid", rows).code, 0);
        ProgramDriver program;
        program.UseHome(scratch.filePath("home4"));
        const std::optional<ShownWindow> main = program.Start();
        QVERIFY2(main, "the main window did not appear");
        program.Connect(*main, "e2egrid", server.User(), server.Password());
        program.Click(*main, MainWindow::PlusButton);
        const std::optional<ShownWindow> directory = program.WaitForWindow(DirectoryWindow::Title);
        QVERIFY2(directory, "the directory did not appear");
        // The focus on the name box, as it will be on "Удалить": the grid's look does not change.
        program.Click(*directory, DirectoryWindow::NameBox);
        const QImage before = SettledGrid(program, *directory);

        // Борисов, the current row, has a login: the deletion is refused and the listing read
        // again.
        program.Click(*directory, DirectoryWindow::DeleteButton);
        const QString refused = "^Орвалин: ошибка удаления$";
        QVERIFY(program.WaitForWindows(refused, 1));
        QCOMPARE(server
                     .Sql("INSERT INTO e2egrid.dm_person (prs_name, prs_position) "
                          "VALUES ('Андреева Анна', 'бухгалтер')")
                     .code,
                 0);
        const pid_t serverPid = server.Pid();
        QVERIFY(serverPid > 0);
        auto resume = qScopeGuard([serverPid] { ResumeServer(serverPid); });
        QVERIFY(PauseServer(serverPid));
        program.AnswerBox(refused);
        QTRY_VERIFY_WITH_TIMEOUT(server.QueuedBytes() > 0, 10000);
        // Once the box's place on the grid is painted again, and still past the notice's second.
        QTRY_VERIFY_WITH_TIMEOUT(GridPixels(program, *directory) == before, 10000);
        QTest::qWait(1500);
        QVERIFY2(GridPixels(program, *directory) == before,
                 "the grid changed while the refresh waited");

        resume.dismiss();
        ResumeServer(serverPid);
        QTRY_VERIFY_WITH_TIMEOUT(GridPixels(program, *directory) != before, 10000);
        const QImage after = SettledGrid(program, *directory);
        // Андреева heads the list; every old row stands one row (17 pixels) lower, unchanged.
        constexpr int Row = 17, From = 40, Height = 8 * Row;
        QVERIFY(after.copy(0, 0, after.width(), From) != before.copy(0, 0, before.width(), From));
        QCOMPARE(after.copy(0, From + Row, after.width(), Height),
                 before.copy(0, From, before.width(), Height));
        QVERIFY(program.RequestClose(directory->id));
        QVERIFY(program.WaitForWindows(DirectoryWindow::Title, 0));
        QVERIFY(program.RequestClose(main->id));
        QCOMPARE(program.WaitForExit(), 0);
    }
};

QTEST_MAIN(WholeProgramTest)
#include "WholeProgramTest.moc"
