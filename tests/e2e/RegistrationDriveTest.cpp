// The real program under Xvfb, driven as the operator drives it: typing into the boxes and
// clicking at the controls' places with xdotool. The program always connects to port 3306, so
// the test starts a private server there, in a network of its own; it skips when the port is
// taken (run outside run-test.sh).

#include "ProgramDriver.h"
#include "Server3306.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTest>

namespace {

// Places in the main window's client area that only this test uses.
const QRect LengthBox(264, 166, 33, 21);
const QRect GenerateButton(320, 166, 129, 25);

// Opens the picker's list, presses `keys` in it and waits for it to close: the next click would
// land on the list.
bool UseList(const ProgramDriver& program, const ShownWindow& main, const QStringList& keys) {
    const int windows = program.ShownWindows();
    if (!program.OpenList(main, MainWindow::Picker))
        return false;
    program.Keys(keys);
    return QTest::qWaitFor([&] { return program.ShownWindows() == windows; }, 30000);
}

} // namespace

class RegistrationDriveTest : public QObject {
    Q_OBJECT

    Server3306 server;

private slots:
    void initTestCase() {
        server.StartOrSkip("e2e",
                           "INSERT INTO dm_person (prs_name, prs_position) VALUES "
                           "('Борисов Борис', 'инженер'), ('Андреева Анна', 'бухгалтер'), "
                           "('Абрамов Уволенный', 'техник');"
                           "UPDATE dm_person SET prs_exec = 0 WHERE prs_name LIKE 'Абрамов%'");
    }

    void connectPickGenerateRegister() {
        ProgramDriver program;
        const std::optional<ShownWindow> main = program.Start();
        QVERIFY2(main, "the main window did not appear");
        QCOMPARE(main->area.size(), QSize(457, 272));

        program.Connect(*main, "e2e", server.User(), server.Password());

        // Opening the list re-reads it; the second entry by name is Борисов.
        QVERIFY2(UseList(program, *main, {"Down", "Return"}), "the list did not open and close");

        program.Click(*main, MainWindow::LoginBox);
        program.Type("bborisov");
        program.Retype(*main, LengthBox, "10");
        program.Click(*main, GenerateButton);

        program.Click(*main, MainWindow::NewPasswordBox);
        const QString generated = program.CopyAll();
        QVERIFY2(QRegularExpression("^[A-Za-z]{10}$").match(generated).hasMatch(),
                 qPrintable(generated));

        program.Click(*main, MainWindow::RegisterButton);
        program.AnswerBox(MainWindow::Title, main->id); // "Учетная запись успешно добавлена!"

        const RunResult row = server.Sql("SELECT prs_name, prs_login, prs_reg, prs_password FROM "
                                         "e2e.dm_person WHERE prs_login IS NOT NULL");
        QCOMPARE(row.code, 0);
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(generated.toLatin1(), QCryptographicHash::Md5).toHex());
        QCOMPARE(row.out, "Борисов Борис\tbborisov\t1\t" + digest);
        QVERIFY(program.Running());
    }

    // Opening the list again to look and leaving it with Esc keeps the employee picked: the next
    // registration goes to him, not to the first entry.
    void reopenedListKeepsTheChoice() {
        ProgramDriver program;
        const std::optional<ShownWindow> main = program.Start();
        QVERIFY2(main, "the main window did not appear");
        program.Connect(*main, "e2e", server.User(), server.Password());

        // Борисов, then the list looked at and left.
        QVERIFY2(UseList(program, *main, {"Down", "Return"}), "the list did not open and close");
        QVERIFY2(UseList(program, *main, {"Escape"}), "the list did not open and close again");

        program.Retype(*main, MainWindow::LoginBox, "kept");
        program.Retype(*main, MainWindow::NewPasswordBox, "pw");
        program.Click(*main, MainWindow::RegisterButton);
        program.AnswerBox(MainWindow::Title, main->id); // "Учетная запись успешно добавлена!"

        const RunResult rows = server.Sql("SELECT prs_name, IFNULL(prs_login, '-') FROM "
                                          "e2e.dm_person WHERE prs_exec = 1 ORDER BY prs_name");
        QCOMPARE(rows.code, 0);
        QCOMPARE(rows.out, QString("Андреева Анна\t-\nБорисов Борис\tkept"));
        QVERIFY(program.Running());
    }
};

QTEST_MAIN(RegistrationDriveTest)
#include "RegistrationDriveTest.moc"
