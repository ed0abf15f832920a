// The real program under Xvfb, driven as the operator drives it: typing into the boxes and
// clicking at the controls' places with xdotool. The program always connects to port 3306, so
// the test starts a private server there; it skips when the port is taken (outside the test
// run's own network namespace).

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Title = "^Orvalin_registrator$";

// Places of the controls in the window's client area.
const QRect ServerBox(48, 14, 97, 21);
const QRect DbBox(208, 14, 97, 21);
const QRect UserBox(48, 48, 97, 21);
const QRect PasswordBox(208, 48, 97, 21);
const QRect ConnectButton(336, 48, 107, 25);
const QRect Picker(120, 102, 305, 21);
const QRect LoginBox(120, 134, 177, 21);
const QRect NewPasswordBox(120, 166, 73, 21);
const QRect LengthBox(264, 166, 33, 21);
const QRect GenerateButton(320, 166, 129, 25);
const QRect RegisterButton(344, 216, 105, 49);

struct Result {
    int code;
    QString out;
};

Result Run(const QString& program, const QStringList& args, const QString& inputFile = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    if (!inputFile.isEmpty())
        p.setStandardInputFile(inputFile);
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}};
    }
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (p.exitCode() != 0 && !err.isEmpty())
        qWarning("%s: %s", qPrintable(program), qPrintable(err));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()).trimmed()};
}

Result Xdo(const QStringList& args) {
    return Run("xdotool", args);
}

QStringList Windows() {
    const Result r = Xdo({"search", "--onlyvisible", "--name", Title});
    return r.code == 0 ? r.out.split('\n', Qt::SkipEmptyParts) : QStringList();
}

// Waits until exactly `count` windows with the program's caption are shown.
bool WaitForWindows(int count) {
    for (int i = 0; i < 200; ++i) {
        if (Windows().size() == count)
            return true;
        QTest::qWait(50);
    }
    return false;
}

} // namespace

class RegistrationDriveTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch;
    QString serverDir, socket, user, password;
    QPoint origin;
    QString mainWindow;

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
            args << "e2e";
        return Run("mariadb", args, inputFile);
    }

    void Click(const QRect& control) {
        const QPoint at = origin + control.center();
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
    // Answers the message box that the last action opened with Enter (its OK button).
    void AnswerBox() {
        QVERIFY2(WaitForWindows(2), "no message box appeared");
        for (const QString& w : Windows())
            if (w != mainWindow)
                QCOMPARE(Xdo({"windowfocus", "--sync", w}).code, 0);
        Keys({"Return"});
        QVERIFY2(WaitForWindows(1), "the message box did not close");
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
        QCOMPARE(Sql("CREATE DATABASE e2e").code, 0);
        QCOMPARE(Sql({}, ORVALIN_SOURCE_DIR "/scripts/person-tables.sql").code, 0);
        QCOMPARE(Sql("INSERT INTO e2e.dm_person (prs_name, prs_position) VALUES "
                     "('Борисов Борис', 'инженер'), ('Андреева Анна', 'бухгалтер'), "
                     "('Абрамов Уволенный', 'техник')")
                     .code,
                 0);
        QCOMPARE(Sql("UPDATE e2e.dm_person SET prs_exec = 0 WHERE prs_name LIKE 'Абрамов%'").code,
                 0);
    }

    void cleanupTestCase() {
        if (!serverDir.isEmpty())
            Run(ORVALIN_SOURCE_DIR "/tests/e2e/server-3306.sh", {"stop", serverDir});
    }

    void connectPickGenerateRegister() {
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

        QVERIFY2(WaitForWindows(1), "the main window did not appear");
        mainWindow = Windows().first();
        const Result geometry = Xdo({"getwindowgeometry", "--shell", mainWindow});
        QCOMPARE(geometry.code, 0);
        QMap<QString, int> g;
        for (const QString& line : geometry.out.split('\n')) {
            const auto kv = line.split('=');
            if (kv.size() == 2)
                g[kv[0]] = kv[1].toInt();
        }
        QCOMPARE(g["WIDTH"], 457);
        QCOMPARE(g["HEIGHT"], 272);
        origin = QPoint(g["X"], g["Y"]);

        Click(ServerBox);
        Type("127.0.0.1");
        Click(DbBox);
        Type("e2e");
        Click(UserBox);
        Keys({"ctrl+a", "BackSpace"});
        Type(user);
        Click(PasswordBox);
        Type(password);
        Click(ConnectButton);
        AnswerBox(); // "Соединение успешно установлено!"

        // Opening the list re-reads it; the second entry by name is Борисов.
        Click(Picker);
        Keys({"Down", "Return"});

        Click(LoginBox);
        Type("bborisov");
        Click(LengthBox);
        Keys({"ctrl+a", "BackSpace"});
        Type("10");
        Click(GenerateButton);

        Click(NewPasswordBox);
        Keys({"ctrl+a", "ctrl+c"});
        QString generated;
        for (int i = 0; i < 40 && generated.isEmpty(); ++i) {
            QTest::qWait(50);
            generated = QGuiApplication::clipboard()->text();
        }
        QVERIFY2(QRegularExpression("^[A-Za-z]{10}$").match(generated).hasMatch(),
                 qPrintable(generated));

        Click(RegisterButton);
        AnswerBox(); // "Учетная запись успешно добавлена!"

        const Result row = Sql("SELECT prs_name, prs_login, prs_reg, prs_password FROM "
                               "e2e.dm_person WHERE prs_login IS NOT NULL");
        QCOMPARE(row.code, 0);
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(generated.toLatin1(), QCryptographicHash::Md5).toHex());
        QCOMPARE(row.out, "Борисов Борис\tbborisov\t1\t" + digest);
        QCOMPARE(program.state(), QProcess::Running);
    }
};

QTEST_MAIN(RegistrationDriveTest)
#include "RegistrationDriveTest.moc"
