// "Добавить" and "Удалить" of the directory over the test server.

#include "directory/TLabeledEdit.h"
#include "platform/StillPicture.h"
#include "tests/support/DirectoryFixture.h"

#include <QAccessible>
#include <QPushButton>

namespace {

// The schema that init sets up again before each run. The tests name it to the form and to the
// admin statements alike, so both look at the same table.
const QString Schema = "directory_actions";
// Compared with the recorded text exactly, and also used by the whileOpen hooks to tell the
// confirmation from the other boxes. If the wording drifts, the hooks stop firing and the "while
// the box is open" cases test nothing.
const QString Confirm = "Вы действительно хотите удалить эту запись?";
const QString Registered = "Удаление невозможно. Пользователь зарегистрирован";
// The break between the two sentences is a bare carriage return, and the comparison is exact, so a
// line feed in its place would fail the deletion rows that expect this box.
const QString InUse = "Обнаружено использование этой записи.\rУдаление невозможно!";
const QString Gone =
    "Удаление невозможно. Сотрудника уже нет в таблице: его удалили с другого рабочего места.";

} // namespace

// Presses the real buttons of a directory form and checks three things against each other: the
// message boxes a MessageBoxRecorder caught, the names the grid shows, and the names the server
// holds. Several tests change the table behind the form's back after it has read its listing. A
// name that is on the server but not in the grid then proves that the listing was not read again,
// and a name in both proves that it was.
class DirectoryActionsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TMyConnection> connection;

private slots:
    // One connection is opened for the whole run and shared. Tests that kill a session or take
    // privileges away connect separately, so they don't spoil this one for the tests after them.
    void initTestCase() { connection = DirectoryConnection(); }
    // Qt Test calls this before each test function and again before each data row. The expected
    // lists and counts below start from exactly these two employees, so a third one added here
    // would break nearly all of them.
    void init() {
        TestDb::CreateSchema(Schema);
        TestDb::AddPerson(Schema, "Борисов", "инженер");
        TestDb::AddPerson(Schema, "Яковлев", "техник");
    }

    void adding_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("position");
        QTest::addColumn<int>("presses");
        QTest::newRow("name and position") << "Иванов Иван"
                                           << "инженер" << 1;
        // Nothing stops the same employee from being added twice: two presses must give two
        // identical rows, so the table ends with 2 + 2 = 4 employees.
        QTest::newRow("pressed twice") << "Иванов Иван"
                                       << "инженер" << 2;
        QTest::newRow("empty position") << "Иванов"
                                        << "" << 1;
        // Holds an apostrophe, a backslash, double quotes and a piece of SQL. They must arrive in
        // the table as typed, neither ending the string literal nor losing the backslash.
        QTest::newRow("quotes stay text") << "O'Brien \\' \"x\""
                                          << "a'); DROP TABLE x; --" << 1;
    }
    void adding() {
        QFETCH(QString, name);
        QFETCH(QString, position);
        QFETCH(int, presses);
        // Created before the form, so a box shown while the directory opens is recorded too and
        // makes the check for no boxes fail.
        MessageBoxRecorder boxes;
        auto form = OpenDirectory(connection.get(), Schema);
        form->LabeledEdit1->setText(name);
        form->LabeledEdit2->setText(position);
        for (int i = 0; i < presses; ++i)
            form->Button1->click();

        QVERIFY(boxes.boxes.isEmpty());
        // The texts stay in the boxes after a successful addition, which is why the second press
        // adds the same employee without the fields being filled in again.
        QCOMPARE(form->LabeledEdit1->text(), name);
        QCOMPARE(form->LabeledEdit2->text(), position);
        // MySQL takes a backslash in a literal as an escape, so both it and the apostrophe are
        // doubled to find the name as stored: O'Brien \' becomes O''Brien \\''. CONCAT gives NULL
        // if one part is NULL, so an empty position has to be stored as an empty string to match.
        const QStringList added = TestDb::AdminColumn(
            QStringLiteral("SELECT CONCAT(prs_position, '|', prs_exec, '|', prs_reg, '|', "
                           "prs_login IS NULL) FROM `%1`.dm_person WHERE prs_name = '%2'")
                .arg(Schema, QString(name).replace("\\", "\\\\").replace("'", "''")));
        // A list of as many equal strings as there were presses. For "инженер" pressed twice it is
        // "инженер|1|0|1" two times: prs_exec 1, prs_reg 0 and a NULL login.
        QCOMPARE(added, QStringList(presses, position + "|1|0|1"));
        QCOMPARE(ServerNames(Schema).size(), 2 + presses);
        QCOMPARE(GridNames(*form), ServerNames(Schema));
        QCOMPARE(GridNames(*form).count(name), presses);
    }

    // A blank full name is refused before anything is sent; the boxes keep their texts.
    void addingBlankName_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces") << "   ";
        QTest::newRow("tab and line break") << " \t\r\n";
    }
    void addingBlankName() {
        QFETCH(QString, name);
        MessageBoxRecorder boxes;
        auto form = OpenDirectory(connection.get(), Schema);
        form->LabeledEdit1->setText(name);
        form->LabeledEdit2->setText("инженер");
        // Read after the form has opened, so the queries of its first listing are already counted
        // and don't show in the difference.
        const int before = TestDb::Questions(*connection);
        form->Button1->click();
        QCOMPARE(TestDb::Questions(*connection), before + 1); // the count's own query only

        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QString("Введите ФИО сотрудника в поле «ФИО»."));
        QCOMPARE(boxes.boxes[0].caption, QString("Орвалин: ошибка добавления"));
        QCOMPARE(boxes.boxes[0].flags, 0x1010u);
        QCOMPARE(boxes.boxes[0].owner.data(), form.get());
        QCOMPARE(ServerNames(Schema), (QStringList{"Борисов", "Яковлев"}));
        QCOMPARE(form->LabeledEdit1->text(), name);
    }

    // A refused insertion goes to the default handler; the listing is not read again.
    void addingRefused() {
        // Makes the server itself refuse one particular name. The test needs a server that
        // enforces CHECK constraints; one that parses and ignores them would accept the row and no
        // box would appear.
        TestDb::Admin(QStringLiteral("ALTER TABLE `%1`.dm_person ADD CONSTRAINT no_x "
                                     "CHECK (prs_name <> 'запрещено')")
                          .arg(Schema));
        MessageBoxRecorder boxes;
        auto form = OpenDirectory(connection.get(), Schema);
        // Added after the form has read its listing. His absence from the grid at the end is the
        // proof that a refused insertion doesn't refresh it.
        TestDb::AddPerson(Schema, "Андреев", "юрист");
        form->LabeledEdit1->setText("запрещено");
        form->Button1->click();
        QCOMPARE(boxes.boxes.size(), 1);
        // The caption tells the two ways of reporting apart: the form's own refusals are headed
        // "Орвалин: ошибка добавления", the default handler's box "Orvalin_registrator".
        QCOMPARE(boxes.boxes[0].caption, QString("Orvalin_registrator"));
        QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
        QCOMPARE(GridNames(*form), (QStringList{"Борисов", "Яковлев"}));
        QCOMPARE(form->LabeledEdit1->text(), QString("запрещено"));
    }

    // The insertion went in but the listing may no longer be read: the operator learns that the
    // employee was added, and the grid keeps the rows it showed, a busy table to a screen reader,
    // until a refresh succeeds.
    void addedButNotReadAgain() {
        const QString user = "'adder'@'127.0.0.1'";
        // The account is dropped at the end only when every check passes, since a failed QCOMPARE
        // or QVERIFY returns at once. This clears what such a run left, or CREATE USER would fail.
        TestDb::Admin("DROP USER IF EXISTS " + user);
        TestDb::Admin("CREATE USER " + user + " IDENTIFIED BY 'adder-password'");
        TestDb::Admin(QString("GRANT SELECT, INSERT ON `%1`.dm_person TO %2").arg(Schema, user));
        // Declared before the form, so it is destroyed after it and the form never holds a dead
        // connection.
        TMyConnection adder;
        adder.Username = "adder";
        adder.Password = "adder-password";
        adder.Server = "127.0.0.1";
        adder.Port = TestDb::Port();
        adder.SetConnected(true);
        ExecuteDirect(adder, QString::fromLatin1(PersonTable::CharsetStatement));
        MessageBoxRecorder boxes;
        auto form = OpenDirectory(&adder, Schema);
        // Done once the form has its first listing. MySQL applies a change of table privileges
        // from the client's next statement, so the open connection can still insert but no longer
        // select, which is just the half-done state wanted.
        TestDb::Admin(QString("REVOKE SELECT ON `%1`.dm_person FROM %2").arg(Schema, user));
        form->LabeledEdit1->setText("Иванов");
        form->Button1->click();

        QCOMPARE(boxes.boxes.size(), 1);
        // Only the beginning and the end of the text are compared, because the server's own
        // message, with its account and table names, stands between them.
        QVERIFY2(boxes.boxes[0].text.startsWith("Сотрудник добавлен, но список справочника "
                                                "перечитать не удалось: SELECT command denied"),
                 qPrintable(boxes.boxes[0].text));
        QVERIFY(boxes.boxes[0].text.endsWith("Справочник показывает список до добавления; не "
                                             "добавляйте сотрудника ещё раз."));
        QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
        QCOMPARE(ServerNames(Schema), (QStringList{"Борисов", "Иванов", "Яковлев"}));
        const auto* cover = form->DBGridEh1->findChild<QWidget*>(StillPicture::CoverName);
        QVERIFY(cover && cover->isVisible());
        QVERIFY(QAccessible::queryAccessibleInterface(form->DBGridEh1)->state().busy);

        // With SELECT given back, the refresh after the next addition succeeds. It must remove the
        // cover and the busy state, show both added employees and bring no further box, so the
        // count stays at 1.
        TestDb::Admin(QString("GRANT SELECT ON `%1`.dm_person TO %2").arg(Schema, user));
        form->LabeledEdit1->setText("Петров");
        form->Button1->click();
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY(!form->DBGridEh1->findChild<QWidget*>(StillPicture::CoverName));
        QVERIFY(!QAccessible::queryAccessibleInterface(form->DBGridEh1)->state().busy);
        QCOMPARE(GridNames(*form), (QStringList{"Борисов", "Иванов", "Петров", "Яковлев"}));
        TestDb::Admin("DROP USER " + user);
    }

    // Each row combines what another operator does, and when, with the server's own refusal and
    // the answer to the confirmation. "deleted" says whether the employee is missing from the
    // table at the end, whoever removed him.
    void deleting_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("before");    // done by another operator before the click
        QTest::addColumn<QString>("meanwhile"); // ... while the confirmation box is open
        QTest::addColumn<QString>("refusal");   // what makes the server refuse the deletion
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("expectedBoxes");
        QTest::addColumn<bool>("deleted");
        // Both are null strings. In the login column null stands for a NULL login, as opposed to
        // the empty string of the "empty login" row; in the other columns none matches no action,
        // so nothing is done.
        const QString null, none;
        QTest::newRow("no login, OK")
            << null << none << none << none << Mb::IdOk << QStringList{Confirm} << true;
        QTest::newRow("no login, Cancel")
            << null << none << none << none << Mb::IdCancel << QStringList{Confirm} << false;
        QTest::newRow("empty login, OK")
            << QString("") << none << none << none << Mb::IdOk << QStringList{Confirm} << true;
        // No confirmation is expected: an account found at the click ends the deletion before the
        // question is asked.
        QTest::newRow("registered") << QString("andreev") << none << none << none << Mb::IdOk
                                    << QStringList{Registered} << false;
        // The listing still shows him without a login, so this passes only if the account is
        // looked up on the server at the click and not taken from the grid.
        QTest::newRow("registered since the listing was read")
            << null << "register" << none << none << Mb::IdOk << QStringList{Registered} << false;
        QTest::newRow("registered while the box is open")
            << null << none << "register" << none << Mb::IdOk << QStringList{Confirm, Registered}
            << false;
        // Two spaces count as a login, though an empty string doesn't. Under MySQL's space-padding
        // collations '  ' = '' is true, so a plain comparison with an empty string would let this
        // employee be deleted.
        QTest::newRow("login of spaces given while the box is open")
            << null << none << "spaces" << none << Mb::IdOk << QStringList{Confirm, Registered}
            << false;
        // The question is still asked for an employee who has already gone; that he is missing
        // comes out only when the deletion finds no row.
        QTest::newRow("deleted since the listing was read")
            << null << "delete" << none << none << Mb::IdOk << QStringList{Confirm, Gone} << true;
        QTest::newRow("deleted while the box is open")
            << null << none << "delete" << none << Mb::IdOk << QStringList{Confirm, Gone} << true;
        QTest::newRow("referenced from another table")
            << null << none << none << "foreign key" << Mb::IdOk << QStringList{Confirm, InUse}
            << false;
        // A refusal by a trigger gets the same message as a foreign key, so the operator sees one
        // wording for both.
        QTest::newRow("a trigger's SIGNAL") << null << none << none << "trigger" << Mb::IdOk
                                            << QStringList{Confirm, InUse} << false;
    }
    void deleting() {
        QFETCH(QString, login);
        QFETCH(QString, before);
        QFETCH(QString, meanwhile);
        QFETCH(QString, refusal);
        QFETCH(int, answer);
        QFETCH(QStringList, expectedBoxes);
        QFETCH(bool, deleted);
        // The last argument makes the login NULL in the table. It is taken from isNull, not
        // isEmpty, or the "empty login" row would turn into the "no login" one.
        const int id = TestDb::AddPerson(Schema, "Андреев", "юрист", 1, login, login.isNull());
        if (refusal == "foreign key")
            TestDb::Admin(QStringLiteral("INSERT INTO `%1`.dm_ref (ref_prs) VALUES (%2)")
                              .arg(Schema)
                              .arg(id));
        if (refusal == "trigger")
            TestDb::Admin(QStringLiteral("CREATE TRIGGER `%1`.keep BEFORE DELETE ON "
                                         "`%1`.dm_person FOR EACH ROW SIGNAL SQLSTATE '45000' "
                                         "SET MESSAGE_TEXT = 'kept'")
                              .arg(Schema));
        // The other operator, on a connection of his own.
        const auto act = [&](const QString& what) {
            const QString table = QStringLiteral("`%1`.dm_person").arg(Schema);
            const QString where = QStringLiteral(" WHERE prs_id = %1").arg(id);
            if (what == "register")
                TestDb::Admin("UPDATE " + table + " SET prs_login = 'late', " +
                              "prs_password = MD5('x')" + where);
            else if (what == "spaces")
                TestDb::Admin("UPDATE " + table + " SET prs_login = '  '" + where);
            else if (what == "delete")
                TestDb::Admin("DELETE FROM " + table + where);
        };
        MessageBoxRecorder boxes;
        boxes.AnswerNext(answer);
        // Runs for every box, so the text is checked: the change has to fall between the question
        // and the deletion, and not be repeated while the refusal is shown.
        boxes.whileOpen = [&](const MessageBoxRecorder::Box& box) {
            if (box.text == Confirm)
                act(meanwhile);
        };
        auto form = OpenDirectory(connection.get(), Schema);
        SelectName(*form, "Андреев");
        // Must come after the form is open and the row selected. Done earlier, the change would
        // already be in the listing and the form would have nothing stale to act on.
        act(before);
        TestDb::AddPerson(Schema, "Васильев", "техник"); // shows only if the listing is re-read

        form->Button2->click();

        QStringList texts;
        for (const auto& box : boxes.boxes) {
            texts.append(box.text);
            QCOMPARE(box.owner.data(), form.get());
            const bool confirm = box.text == Confirm;
            QCOMPARE(box.caption, confirm ? QString("Орвалин: подтверждение удаления")
                                          : QString("Орвалин: ошибка удаления"));
            QCOMPARE(box.flags, confirm ? 0x1021u : 0x1010u);
        }
        QCOMPARE(texts, expectedBoxes);
        // Васильев is expected in the grid whatever the outcome, so the listing has to be read
        // again even after Cancel or a refusal. Андреев sorts before the rest, so prepending him
        // keeps the order of the names.
        QStringList remaining{"Борисов", "Васильев", "Яковлев"};
        if (!deleted)
            remaining.prepend("Андреев");
        QCOMPARE(ServerNames(Schema), remaining);
        QCOMPARE(GridNames(*form), remaining);
        // An account given meanwhile survives whole.
        if (meanwhile == "register" || before == "register")
            QCOMPARE(TestDb::AdminColumn(QStringLiteral("SELECT CONCAT(prs_login, prs_password) "
                                                        "FROM `%1`.dm_person WHERE prs_id = %2")
                                             .arg(Schema)
                                             .arg(id)),
                     QStringList{"late" + TestDb::AdminColumn("SELECT MD5('x')").value(0)});
    }

    // The connection lost while the box is open is no record in use: the default handler shows
    // the client's failure, nothing is deleted and the listing is not read again.
    void connectionLostDuringConfirmation() {
        // The session is killed below, so it can't be the shared connection.
        auto own = DirectoryConnection();
        // CONNECTION_ID() has to be asked over the form's own connection, as it names the session
        // that asks; over another one, KILL would end the wrong session.
        TMyQuery id;
        id.Connection = own.get();
        id.SQL.append("SELECT CONNECTION_ID()");
        id.Open();
        const QString session = id.Text(0, 0);
        TestDb::AddPerson(Schema, "Андреев", "юрист");
        MessageBoxRecorder boxes;
        auto form = OpenDirectory(own.get(), Schema);
        SelectName(*form, "Андреев");
        TestDb::AddPerson(Schema, "Васильев", "техник");
        boxes.whileOpen = [&](const MessageBoxRecorder::Box& box) {
            if (box.text == Confirm)
                TestDb::Admin("KILL " + session);
        };
        form->Button2->click();

        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[0].text, Confirm);
        QCOMPARE(boxes.boxes[1].caption, QString("Orvalin_registrator"));
        QCOMPARE(boxes.boxes[1].flags, Mb::IconError);
        // A lost connection must not be mistaken for the server's refusal to delete a record in
        // use, which would send the operator looking for references that don't exist.
        QVERIFY(boxes.boxes[1].text != InUse);
        QVERIFY2(!boxes.boxes[1].text.isEmpty(), qPrintable(boxes.boxes[1].text));
        QCOMPARE(ServerNames(Schema), (QStringList{"Андреев", "Борисов", "Васильев", "Яковлев"}));
        // Васильев is on the server but not here: after this failure the grid keeps the listing it
        // had, unlike after the refusals in deleting.
        QCOMPARE(GridNames(*form), (QStringList{"Андреев", "Борисов", "Яковлев"}));
    }

    void schemaChangedSinceListing_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("adding") << "add";
        QTest::newRow("deleting") << "delete";
    }
    // "БД" names another schema than the listing was read from (changed behind the modal
    // directory, by assistive technology for one): its prs_ids are somebody else there, so
    // nothing is sent, in either schema.
    void schemaChangedSinceListing() {
        QFETCH(QString, action);
        const QString other = Schema + "_other";
        TestDb::CreateSchema(other);
        TestDb::AddPerson(other, "Чужой", "бухгалтер");
        TestDb::AddPerson(other, "Другой", "кассир");
        QString db = Schema;
        MessageBoxRecorder boxes;
        // The form is given a function, not a name, and the lambda holds db by reference.
        // Assigning to db below therefore acts like an edit of the field while the directory is
        // open.
        TForm5 form(nullptr, connection.get(), [&db] { return db; });
        form.show();
        SelectName(form, "Борисов");
        db = other;
        const int before = TestDb::Questions(*connection);
        // Filled in for both rows, so that adding is refused because of the schema and not because
        // of a blank name.
        form.LabeledEdit1->setText("Новиков");
        (action == "add" ? form.Button1 : form.Button2)->click();
        QCOMPARE(TestDb::Questions(*connection), before + 1); // the count's own query only
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, "Справочник прочитан из другой БД, чем указана в поле «БД». "
                                      "Ничего не изменено. Закройте справочник и откройте его "
                                      "заново.");
        QCOMPARE(boxes.boxes[0].caption,
                 action == "add" ? "Орвалин: ошибка добавления" : "Орвалин: ошибка удаления");
        QCOMPARE(boxes.boxes[0].flags, 0x1010u);
        QCOMPARE(ServerNames(Schema), (QStringList{"Борисов", "Яковлев"}));
        QCOMPARE(ServerNames(other), (QStringList{"Другой", "Чужой"}));
        TestDb::Admin("DROP DATABASE `" + other + "`");
    }

    // With no row there is nothing to delete: no box, and nothing goes to the server.
    void deletingFromEmptyListing() {
        TestDb::Admin(QStringLiteral("DELETE FROM `%1`.dm_person").arg(Schema));
        MessageBoxRecorder boxes;
        auto form = OpenDirectory(connection.get(), Schema);
        QCOMPARE(form->DBGridEh1->model()->rowCount(), 0);
        const int before = TestDb::Questions(*connection);
        form->Button2->click();
        QCOMPARE(TestDb::Questions(*connection), before + 1); // the count's own query only
        QVERIFY(boxes.boxes.isEmpty());
    }

    // The current row follows its employee through a refresh, whatever moves around it.
    void currentRowAcrossRefresh() {
        MessageBoxRecorder boxes;
        auto form = OpenDirectory(connection.get(), Schema);
        SelectName(*form, "Яковлев");
        // Reads the name from column 1 of the current row whichever column is current, so the
        // result depends on the row alone.
        auto currentName = [&form] {
            const QModelIndex current = form->DBGridEh1->currentIndex();
            return current.siblingAtColumn(1).data().toString();
        };

        // Андреев sorts first and pushes Яковлев from row 1 to row 2, counting from 0. A form that
        // kept the row number instead of the employee would end on Борисов.
        form->LabeledEdit1->setText("Андреев");
        form->Button1->click();
        QCOMPARE(GridNames(*form), (QStringList{"Андреев", "Борисов", "Яковлев"}));
        QCOMPARE(currentName(), QString("Яковлев"));
        QCOMPARE(form->DBGridEh1->DataSet()->RecNo(), 2);
        QCOMPARE(form->DBGridEh1->currentIndex().column(), 1);

        // Deleting the current row leaves the first row current.
        form->Button2->click();
        QCOMPARE(GridNames(*form), (QStringList{"Андреев", "Борисов"}));
        QCOMPARE(currentName(), QString("Андреев"));
        // The one box is the confirmation. No answer was set with AnswerNext, yet the row is gone,
        // so this test relies on the recorder's default answer being a consent.
        QCOMPARE(boxes.boxes.size(), 1);
    }
};

// The tests show real widgets and query their accessibility, so they need the full application
// object that QTEST_MAIN creates, not the guiless variant.
QTEST_MAIN(DirectoryActionsTest)
#include "DirectoryActionsTest.moc"
