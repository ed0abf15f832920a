// The real program under Xvfb, driven with xdotool against a private server on 127.0.0.1:3306
// (the port the program always uses): the passwords it is given leave no trace in what it
// writes, and killing it in the middle of a large insertion leaves no half-written row.

#include <QClipboard>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>
#include <csignal>

namespace {

const QString MainTitle = "^Orvalin_registrator$";
const QString DirectoryTitle = "^Справочник";

// Places in the main window's and the directory's client areas.
const QRect ServerBox(48, 14, 97, 21), DbBox(208, 14, 97, 21), UserBox(48, 48, 97, 21),
    PasswordBox(208, 48, 97, 21), ConnectButton(336, 48, 107, 25), LoginBox(120, 134, 177, 21),
    NewPasswordBox(120, 166, 73, 21), RegisterButton(344, 216, 105, 49),
    PlusButton(424, 102, 25, 21), NameBox(8, 272, 169, 21), AddButton(400, 272, 75, 25);

struct Result {
    int code;
    QString out;
};

Result Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()).trimmed()};
}

Result Xdo(const QStringList& args) {
    return Run("xdotool", args);
}

QStringList Windows(const QString& title) {
    const Result r = Xdo({"search", "--onlyvisible", "--name", title});
    return r.code == 0 ? r.out.split('\n', Qt::SkipEmptyParts) : QStringList();
}

bool WaitForWindows(const QString& title, int count) {
    for (int i = 0; i < 200; ++i) {
        if (Windows(title).size() == count)
            return true;
        QTest::qWait(50);
    }
    return false;
}

QPoint Origin(const QString& window) {
    const Result geometry = Xdo({"getwindowgeometry", "--shell", window});
    QMap<QString, int> g;
    for (const QString& line : geometry.out.split('\n')) {
        const auto kv = line.split('=');
        if (kv.size() == 2)
            g[kv[0]] = kv[1].toInt();
    }
    return {g["X"], g["Y"]};
}

// Asks the window to close as its close button does.
void CloseWindow(const QString& window) {
    Display* x = XOpenDisplay(nullptr);
    QVERIFY(x);
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window.toULong();
    close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, close.xclient.window, False, NoEventMask, &close);
    XFlush(x);
    XCloseDisplay(x);
}

} // namespace

class WholeProgramTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch;
    QString serverDir, socket, user, password;
    QPoint origin;
    QString mainWindow;

    Result Sql(const QString& sql) {
        return Run("mariadb", {"--no-defaults", "--socket=" + socket, "-uroot", "-N", "-B",
                               "--default-character-set=utf8mb4", "-e", sql});
    }
    void Click(QPoint at, const QRect& control) {
        at += control.center();
        QCOMPARE(Xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()),
                      "click", "1"})
                     .code,
                 0);
        QTest::qWait(100);
    }
    void Type(const QString& text) {
        QCOMPARE(Xdo({"type", "--delay", "15", text}).code, 0);
        QTest::qWait(100);
    }
    void Keys(const QStringList& keys) {
        QCOMPARE(Xdo(QStringList{"key", "--delay", "30"} + keys).code, 0);
        QTest::qWait(150);
    }
    // Answers the box the last action opened (it carries the program's caption) with Enter.
    void AnswerBox() {
        QVERIFY2(WaitForWindows(MainTitle, 2), "no message box appeared");
        for (const QString& w : Windows(MainTitle))
            if (w != mainWindow)
                QCOMPARE(Xdo({"windowfocus", "--sync", w}).code, 0);
        Keys({"Return"});
        QVERIFY2(WaitForWindows(MainTitle, 1), "the message box did not close");
    }
    // Replaces the text of the box at `control`.
    void Retype(const QRect& control, const QString& text) {
        Click(origin, control);
        Keys({"ctrl+a", "BackSpace"});
        Type(text);
    }

    // Starts the program with a home of its own; returns once its main window shows.
    void Start(QProcess& program, const QString& home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                 "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
            env.insert(name, home + "/" + name);
            QDir().mkpath(env.value(name));
        }
        QFile::setPermissions(env.value("XDG_RUNTIME_DIR"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        program.setProcessEnvironment(env);
        program.start(ORVALIN_PROGRAM, QStringList());
        QVERIFY(program.waitForStarted());
        QVERIFY2(WaitForWindows(MainTitle, 1), "the main window did not appear");
        mainWindow = Windows(MainTitle).first();
        origin = Origin(mainWindow);
    }
    void ConnectAs(const QString& mysqlPassword) {
        Retype(ServerBox, "127.0.0.1");
        Retype(DbBox, "e2e");
        Retype(UserBox, user);
        Retype(PasswordBox, mysqlPassword);
        Click(origin, ConnectButton);
        AnswerBox();
    }

private slots:
    void initTestCase() {
        QVERIFY(scratch.isValid());
        serverDir = scratch.filePath("db");
        const Result started =
            Run(ORVALIN_SOURCE_DIR "/tests/e2e/server-3306.sh", {"start", serverDir});
        if (started.code == 3)
            QSKIP("port 3306 is taken: this test runs only in the test run's own network");
        QCOMPARE(started.code, 0);
        QFile env(serverDir + "/env");
        QVERIFY(env.open(QIODevice::ReadOnly));
        for (const QByteArray& line : env.readAll().split('\n')) {
            const QString l = QString::fromUtf8(line);
            if (l.startsWith("socket="))
                socket = l.mid(7);
            else if (l.startsWith("user="))
                user = l.mid(5);
            else if (l.startsWith("password="))
                password = l.mid(9);
        }
        QFile tables(ORVALIN_SOURCE_DIR "/scripts/person-tables.sql");
        QVERIFY(tables.open(QIODevice::ReadOnly));
        QCOMPARE(Sql("CREATE DATABASE e2e; USE e2e; " + QString::fromUtf8(tables.readAll()) +
                     "; INSERT INTO e2e.dm_person (prs_name, prs_position) VALUES "
                     "('Андреева Анна', 'бухгалтер')")
                     .code,
                 0);
    }
    void cleanupTestCase() {
        if (!serverDir.isEmpty())
            Run(ORVALIN_SOURCE_DIR "/tests/e2e/server-3306.sh", {"stop", serverDir});
    }

    // Neither the MySQL password nor the employee's leaves a trace in any file the program
    // writes, in its output, or in a window it shows.
    void secretsLeaveNoTrace() {
        const QString home = scratch.filePath("home");
        const QString employeePassword = "Qv7mEmployeeSecret";
        QProcess program;
        program.setProcessChannelMode(QProcess::SeparateChannels);
        Start(program, home);
        auto stop = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished();
        });

        // A wrong password first: the refusal must not echo it.
        ConnectAs(password + "x");
        ConnectAs(password);
        Retype(LoginBox, "aandreeva");
        Retype(NewPasswordBox, employeePassword);
        Click(origin, RegisterButton);
        AnswerBox();
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(employeePassword.toLatin1(), QCryptographicHash::Md5).toHex());
        QCOMPARE(Sql("SELECT prs_password FROM e2e.dm_person").out, digest);

        CloseWindow(mainWindow);
        QVERIFY(program.waitForFinished(10000));
        stop.dismiss();
        QCOMPARE(program.exitCode(), 0);

        QByteArray written = program.readAllStandardOutput() + program.readAllStandardError();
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
        QProcess program;
        Start(program, scratch.filePath("home2"));
        auto stop = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished();
        });
        ConnectAs(password);
        Click(origin, PlusButton);
        QVERIFY2(WaitForWindows(DirectoryTitle, 1), "the directory did not appear");
        const QPoint directory = Origin(Windows(DirectoryTitle).first());
        QGuiApplication::clipboard()->setText(name);
        Click(directory, NameBox);
        Keys({"ctrl+v"});
        QTest::qWait(1500); // the paste arrives through the X selection

        const QString serverPid = [this] {
            QFile f(serverDir + "/server.pid");
            return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed()
                                               : QString();
        }();
        QVERIFY(!serverPid.isEmpty());
        QCOMPARE(kill(serverPid.toInt(), SIGSTOP), 0);
        auto resume = qScopeGuard([&serverPid] { kill(serverPid.toInt(), SIGCONT); });
        Click(directory, AddButton);
        QTest::qWait(300);
        // Bytes of the statement between the program and the stopped server: it is on its way.
        const Result queued =
            Run("ss", {"-Htn", "state", "established", "( sport = :3306 or dport = :3306 )"});
        qsizetype inFlight = 0;
        for (const QString& line : queued.out.split('\n', Qt::SkipEmptyParts)) {
            const QStringList f = line.simplified().split(' ');
            inFlight += f.value(0).toLongLong() + f.value(1).toLongLong();
        }
        qInfo("bytes queued between program and server: %lld", qlonglong(inFlight));
        QVERIFY(inFlight > 0);
        program.kill();
        QVERIFY(program.waitForFinished(5000));
        stop.dismiss();
        resume.dismiss();
        kill(serverPid.toInt(), SIGCONT);

        // Once the server has dealt with what reached it, the session is gone.
        for (int i = 0; i < 100; ++i) {
            if (Sql("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = '" + user +
                    "'")
                    .out == "0")
                break;
            QTest::qWait(100);
        }
        const Result rows = Sql("SELECT CHAR_LENGTH(prs_name), RIGHT(prs_name, 2) = 'Ж!' FROM "
                                "e2e.dm_person WHERE prs_name LIKE 'ЖЖ%'");
        QCOMPARE(rows.code, 0);
        qInfo("rows after the kill: %s", rows.out.isEmpty() ? "none" : qPrintable(rows.out));
        QVERIFY2(rows.out.isEmpty() || rows.out == QString("%1\t1").arg(length),
                 qPrintable(rows.out));
    }
};

QTEST_MAIN(WholeProgramTest)
#include "WholeProgramTest.moc"
