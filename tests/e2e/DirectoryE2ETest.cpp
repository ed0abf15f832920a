// The real program under Xvfb: "+" opens the employee directory, and an employee is added and
// another deleted as the operator does it, with xdotool typing and clicking at the controls'
// places. The program always connects to port 3306, so the test starts a private server there
// (tests/e2e/server-3306.sh); it skips when the port is taken (outside the test run's network).

#include <QFile>
#include <QProcess>
#include <QRect>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>

#include <memory>

namespace {

const QString MainTitle = "^Orvalin_registrator$";
const QString DirectoryTitle = "^Справочник \"Сотрудники\"$";
const QString ConfirmTitle = "^Орвалин: подтверждение удаления$";

// Places in the main window's client area.
const QRect ServerBox(48, 14, 97, 21);
const QRect DbBox(208, 14, 97, 21);
const QRect UserBox(48, 48, 97, 21);
const QRect PasswordBox(208, 48, 97, 21);
const QRect ConnectButton(336, 48, 107, 25);
const QRect PlusButton(424, 102, 25, 21);
// Places in the directory's client area; the first data row lies just under the titles.
const QPoint FirstRow(100, 30);
const QRect NameBox(8, 272, 169, 21);
const QRect PositionBox(192, 272, 121, 21);
const QRect AddButton(400, 272, 75, 25);
const QRect DeleteButton(480, 272, 75, 25);

struct Result {
    int code;
    QString out;
};

Result Run(const QString& program, const QStringList& args, const QString& inputFile = {}) {
    QProcess p;
    if (!inputFile.isEmpty())
        p.setStandardInputFile(inputFile);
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

QRect Geometry(const QString& window) {
    QMap<QString, int> g;
    for (const QString& line : Xdo({"getwindowgeometry", "--shell", window}).out.split('\n')) {
        const auto kv = line.split('=');
        if (kv.size() == 2)
            g[kv[0]] = kv[1].toInt();
    }
    return {g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]};
}

// Asks the window to close as a window manager does.
bool RequestClose(const QString& window) {
    std::unique_ptr<Display, decltype(&XCloseDisplay)> x(XOpenDisplay(nullptr), &XCloseDisplay);
    if (!x)
        return false;
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window.toULong();
    close.xclient.message_type = XInternAtom(x.get(), "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(x.get(), "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(x.get(), close.xclient.window, False, NoEventMask, &close);
    XFlush(x.get());
    return sent;
}

} // namespace

class DirectoryE2ETest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch;
    QString serverDir, socket, user, password;

    Result Sql(const QString& sql, const QString& inputFile = {}) {
        QStringList args = {"--no-defaults",
                            "--socket=" + socket,
                            "-uroot",
                            "-N",
                            "-B",
                            "--default-character-set=utf8mb4"};
        if (!sql.isEmpty())
            args << "-e" << sql;
        else
            args << "e2edir";
        return Run("mariadb", args, inputFile);
    }
    QString Names() {
        return Sql("SELECT GROUP_CONCAT(prs_name ORDER BY prs_name SEPARATOR ', ') FROM "
                   "e2edir.dm_person WHERE prs_exec = 1")
            .out;
    }
    bool WaitForNames(const QString& expected) {
        for (int i = 0; i < 100; ++i) {
            if (Names() == expected)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    void Click(const QPoint& origin, const QPoint& at) {
        const QPoint p = origin + at;
        QCOMPARE(Xdo({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()),
                      "click", "1"})
                     .code,
                 0);
        QTest::qWait(100);
    }
    void Type(const QString& text) {
        QCOMPARE(Xdo({"type", "--delay", "60", text}).code, 0);
        QTest::qWait(100);
    }
    void Keys(const QStringList& keys) {
        QCOMPARE(Xdo(QStringList{"key", "--delay", "30"} + keys).code, 0);
        QTest::qWait(150);
    }
    // Answers the box with that title by Enter, its default OK button. `besides` is a window
    // with the same title that is not the box.
    void AnswerBox(const QString& title, const QString& besides = {}) {
        QStringList boxes;
        for (int i = 0; i < 200 && boxes.isEmpty(); ++i, QTest::qWait(50)) {
            boxes = Windows(title);
            boxes.removeAll(besides);
        }
        QVERIFY2(boxes.size() == 1, qPrintable("no box " + title));
        QCOMPARE(Xdo({"windowfocus", "--sync", boxes.first()}).code, 0);
        Keys({"Return"});
        QVERIFY2(WaitForWindows(title, besides.isEmpty() ? 0 : 1),
                 qPrintable("the box stayed: " + title));
    }
    // Presses "+" and returns the directory's client origin once it shows.
    QPoint OpenDirectory(const QPoint& mainOrigin) {
        Click(mainOrigin, PlusButton.center());
        if (!WaitForWindows(DirectoryTitle, 1))
            return {-1, -1};
        const QRect g = Geometry(Windows(DirectoryTitle).first());
        return g.size() == QSize(561, 305) ? g.topLeft() : QPoint(-1, -1);
    }

private slots:
    void initTestCase() {
        QVERIFY(scratch.isValid());
        serverDir = scratch.filePath("db");
        const QString script = ORVALIN_SOURCE_DIR "/tests/e2e/server-3306.sh";
        const Result started = Run(script, {"start", serverDir});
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
        QCOMPARE(Sql("CREATE DATABASE e2edir").code, 0);
        QCOMPARE(Sql({}, ORVALIN_SOURCE_DIR "/scripts/person-tables.sql").code, 0);
        QCOMPARE(Sql("INSERT INTO e2edir.dm_person (prs_name, prs_position, prs_login) VALUES "
                     "('Андреева Анна', 'бухгалтер', 'aandreeva'), "
                     "('Борисов Борис', 'инженер', NULL)")
                     .code,
                 0);
    }

    void cleanupTestCase() {
        if (!serverDir.isEmpty())
            Run(ORVALIN_SOURCE_DIR "/tests/e2e/server-3306.sh", {"stop", serverDir});
    }

    void addAndDelete() {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(ORVALIN_PROGRAM, QStringList());
        QVERIFY(program.waitForStarted());
        auto stop = qScopeGuard([&program] {
            program.terminate();
            if (!program.waitForFinished(5000)) {
                program.kill();
                program.waitForFinished();
            }
        });
        QVERIFY2(WaitForWindows(MainTitle, 1), "the main window did not appear");
        const QString mainWindow = Windows(MainTitle).first();
        const QPoint main = Geometry(mainWindow).topLeft();

        Click(main, ServerBox.center());
        Type("127.0.0.1");
        Click(main, DbBox.center());
        Type("e2edir");
        Click(main, UserBox.center());
        Keys({"ctrl+a", "BackSpace"});
        Type(user);
        Click(main, PasswordBox.center());
        Type(password);
        Click(main, ConnectButton.center());
        AnswerBox(MainTitle, mainWindow); // "Соединение успешно установлено!"

        const QPoint directory = OpenDirectory(main);
        QVERIFY2(directory.x() >= 0, "the directory did not open at its size");
        // Centred on the 1280 x 1024 desktop.
        QVERIFY(qAbs(directory.x() - (1280 - 561) / 2) <= 8);
        QVERIFY(qAbs(directory.y() - (1024 - 305) / 2) <= 30);

        Click(directory, NameBox.center());
        Type("Иванов Иван");
        Click(directory, PositionBox.center());
        Type("техник");
        Click(directory, AddButton.center());
        QVERIFY2(WaitForNames("Андреева Анна, Борисов Борис, Иванов Иван"), qPrintable(Names()));
        QCOMPARE(Sql("SELECT CONCAT(prs_position, '|', prs_reg, '|', prs_login IS NULL) FROM "
                     "e2edir.dm_person WHERE prs_name = 'Иванов Иван'")
                     .out,
                 QString("техник|0|1"));

        // The first row is Андреева; one down is Борисов, who has no login.
        Click(directory, FirstRow);
        Keys({"Down"});
        Click(directory, DeleteButton.center());
        AnswerBox(ConfirmTitle);
        QVERIFY2(WaitForNames("Андреева Анна, Иванов Иван"), qPrintable(Names()));

        // Closing hands control back to the main window; "+" opens a fresh directory.
        QVERIFY(RequestClose(Windows(DirectoryTitle).first()));
        QVERIFY2(WaitForWindows(DirectoryTitle, 0), "the directory did not close");
        QVERIFY2(OpenDirectory(main).x() >= 0, "the directory did not open again");
        QVERIFY(RequestClose(Windows(DirectoryTitle).first()));
        QVERIFY(WaitForWindows(DirectoryTitle, 0));
        QCOMPARE(program.state(), QProcess::Running);
    }
};

QTEST_MAIN(DirectoryE2ETest)
#include "DirectoryE2ETest.moc"
