// The real program under Xvfb: "+" opens the employee directory, and an employee is added and
// another deleted as the operator does it, with xdotool typing and clicking at the controls'
// places. The program always connects to port 3306, so the test starts a private server there
// (tests/e2e/server-3306.sh); it skips when the port is taken (outside a network of its own).

#include "ProgramDriver.h"
#include "Server3306.h"

#include <QTest>

namespace {} // namespace

class DirectoryE2ETest : public QObject {
    Q_OBJECT

    Server3306 server;

    QString Names() const {
        return server
            .Sql("SELECT GROUP_CONCAT(prs_name ORDER BY prs_name SEPARATOR ', ') FROM "
                 "e2edir.dm_person WHERE prs_exec = 1")
            .out;
    }
    // Presses "+" and returns the directory once it shows at its size.
    static std::optional<ShownWindow> OpenDirectory(const ProgramDriver& program,
                                                    const ShownWindow& main) {
        program.Click(main, MainWindow::PlusButton);
        const std::optional<ShownWindow> directory = program.WaitForWindow(DirectoryWindow::Title);
        if (directory && directory->area.size() != QSize(561, 305))
            return {};
        return directory;
    }

private slots:
    // Under LANG=C the directory's WM_NAME, which older window managers and tools read, is
    // Cyrillic as its _NET_WM_NAME is, not UTF-8 read as Latin-1.
    void titleUnderCLocale() {
        const QByteArray lcAll = qgetenv("LC_ALL"), lang = qgetenv("LANG");
        qputenv("LC_ALL", "C");
        qputenv("LANG", "C");
        ProgramDriver program;
        const std::optional<ShownWindow> main = program.Start();
        qputenv("LC_ALL", lcAll);
        qputenv("LANG", lang);
        QVERIFY2(main, "the main window did not appear");
        program.Connect(*main, "e2edir", server.User(), server.Password());
        const std::optional<ShownWindow> directory = OpenDirectory(program, *main);
        QVERIFY2(directory, "the directory did not open at its size");
        for (const char* property : {"WM_NAME", "_NET_WM_NAME"}) {
            const RunResult shown = Run("xprop", {"-id", directory->id, property});
            QVERIFY2(shown.out.contains("Справочник") && shown.out.contains("Сотрудники"),
                     qPrintable(shown.out));
        }
    }

    void initTestCase() {
        server.StartOrSkip("e2edir", "INSERT INTO dm_person (prs_name, prs_position, prs_login) "
                                     "VALUES ('Андреева Анна', 'бухгалтер', 'aandreeva'), "
                                     "('Борисов Борис', 'инженер', NULL)");
    }

    void addAndDelete() {
        ProgramDriver program;
        const std::optional<ShownWindow> main = program.Start();
        QVERIFY2(main, "the main window did not appear");
        program.Connect(*main, "e2edir", server.User(), server.Password());

        const std::optional<ShownWindow> directory = OpenDirectory(program, *main);
        QVERIFY2(directory, "the directory did not open at its size");
        // Centred on the desktop.
        const QSize screen = program.ScreenSize();
        QVERIFY(qAbs(directory->area.x() - (screen.width() - 561) / 2) <= 8);
        QVERIFY(qAbs(directory->area.y() - (screen.height() - 305) / 2) <= 30);

        program.Click(*directory, DirectoryWindow::NameBox);
        program.Type("Иванов Иван");
        program.Click(*directory, DirectoryWindow::PositionBox);
        program.Type("техник");
        program.Click(*directory, DirectoryWindow::AddButton);
        QTRY_COMPARE_WITH_TIMEOUT(Names(), QString("Андреева Анна, Борисов Борис, Иванов Иван"),
                                  10000);
        QCOMPARE(server
                     .Sql("SELECT CONCAT(prs_position, '|', prs_reg, '|', prs_login IS NULL) FROM "
                          "e2edir.dm_person WHERE prs_name = 'Иванов Иван'")
                     .out,
                 QString("техник|0|1"));

        // The first row is Андреева; one down is Борисов, who has no login.
        program.Click(*directory, DirectoryWindow::FirstRow);
        program.Keys({"Down"});
        program.Click(*directory, DirectoryWindow::DeleteButton);
        program.AnswerBox(DirectoryWindow::ConfirmTitle);
        QTRY_COMPARE_WITH_TIMEOUT(Names(), QString("Андреева Анна, Иванов Иван"), 10000);

        // Closing hands control back to the main window; "+" opens a fresh directory.
        QVERIFY(program.RequestClose(directory->id));
        QVERIFY2(program.WaitForWindows(DirectoryWindow::Title, 0), "the directory did not close");
        const std::optional<ShownWindow> again = OpenDirectory(program, *main);
        QVERIFY2(again, "the directory did not open again");
        QVERIFY(program.RequestClose(again->id));
        QVERIFY(program.WaitForWindows(DirectoryWindow::Title, 0));
        QVERIFY(program.Running());
    }

    // The directory's job from the keyboard alone: moving about the grid, leaving it with the
    // current row kept, reaching "Удалить" and deleting exactly the employee chosen.
    void deleteByKeysOnly() {
        server.Sql("DELETE FROM e2edir.dm_person; INSERT INTO e2edir.dm_person (prs_name, "
                   "prs_position, prs_login) VALUES ('Андреева Анна', 'бухгалтер', 'aandreeva'), "
                   "('Борисов Борис', 'инженер', NULL), ('Волков Виктор', 'техник', NULL), "
                   "('Григорьев Глеб', 'мастер', NULL), ('Дмитриева Дарья', 'кладовщик', NULL)");
        ProgramDriver program;
        const std::optional<ShownWindow> main = program.Start();
        QVERIFY2(main, "the main window did not appear");
        program.Connect(*main, "e2edir", server.User(), server.Password());
        QVERIFY2(OpenDirectory(program, *main), "the directory did not open at its size");

        // The grid has the focus on its first row. To the last row and back, a page down and
        // up, type-ahead to Григорьев, one up: the third employee, Волков.
        program.Keys({"ctrl+End", "ctrl+Home", "Next", "Prior"});
        program.Type("г");
        program.Keys({"Up"});
        // Out of the grid to «ФИО», on to "Удалить" and press it; OK in the confirmation.
        program.Keys({"ctrl+Tab", "Tab", "Tab", "Tab", "space"});
        program.AnswerBox(DirectoryWindow::ConfirmTitle);
        QTRY_COMPARE_WITH_TIMEOUT(Names(),
                                  QString("Андреева Анна, Борисов Борис, Григорьев Глеб, "
                                          "Дмитриева Дарья"),
                                  10000);
    }
};

QTEST_MAIN(DirectoryE2ETest)
#include "DirectoryE2ETest.moc"
