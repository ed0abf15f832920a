// The real program under Xvfb over a table whose prs_id a site altered to VARCHAR: "007" and "7"
// are two employees but one number. Neither the picker nor the directory lists them, and no
// registration reaches a row; the operator is told why in a box.

#include "ProgramDriver.h"
#include "Server3306.h"

#include <QTest>

class RowIdentityE2ETest : public QObject {
    Q_OBJECT

    Server3306 server;

    // Every row as "id|name|login", by id as text.
    QString Rows() const {
        return server
            .Sql(
                "SELECT GROUP_CONCAT(CONCAT(prs_id, '|', prs_name, '|', IFNULL(prs_login, 'NULL')) "
                "ORDER BY prs_id SEPARATOR ', ') FROM e2eids.dm_person")
            .out;
    }

private slots:
    void initTestCase() {
        server.StartOrSkip("e2eids",
                           "DROP TABLE dm_ref; ALTER TABLE dm_person MODIFY prs_id VARCHAR(10) NOT "
                           "NULL, DROP PRIMARY KEY; INSERT INTO dm_person (prs_id, prs_name, "
                           "prs_position) VALUES ('007', 'Нолев', 'инженер'), ('7', 'Семёнов', "
                           "'техник'), ('09', 'Аааев', 'юрист'), ('9', 'Девятов', 'слесарь')");
    }

    void varcharIdsAreRefused() {
        const QString before = Rows();
        QVERIFY2(before.contains("007|Нолев|NULL"), qPrintable(before));
        ProgramDriver program;
        const std::optional<ShownWindow> main = program.Start();
        QVERIFY2(main, "the main window did not appear");
        program.Connect(*main, "e2eids", server.User(), server.Password());

        // Opening the picker reads the list, which is refused with a box.
        program.Click(*main, MainWindow::Picker);
        program.AnswerBox(MainWindow::Title, main->id);
        program.Keys({"Escape"});
        // Nobody is picked: the registration sends nothing.
        program.Retype(*main, MainWindow::LoginBox, "nolev");
        program.Retype(*main, MainWindow::NewPasswordBox, "Secret1");
        program.Click(*main, MainWindow::RegisterButton);
        program.AnswerBox(MainWindow::Title, main->id);

        // The directory's listing is refused the same way; the window opens empty.
        program.Click(*main, MainWindow::PlusButton);
        program.AnswerBox(MainWindow::Title, main->id);
        const std::optional<ShownWindow> directory = program.WaitForWindow(DirectoryWindow::Title);
        QVERIFY2(directory, "the directory did not open");
        QVERIFY(program.RequestClose(directory->id));
        QVERIFY(program.WaitForWindows(DirectoryWindow::Title, 0));
        QVERIFY(program.RequestClose(main->id));
        QCOMPARE(program.WaitForExit(), 0);
        QCOMPARE(Rows(), before);
    }
};

QTEST_MAIN(RowIdentityE2ETest)
#include "RowIdentityE2ETest.moc"
