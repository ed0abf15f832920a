// "Добавить" and "Удалить" of the directory over the test server.

#include "DirectoryFixture.h"
#include "TLabeledEdit.h"

#include <QPushButton>

namespace {

const QString Schema = "directory_actions";
const QString Confirm = "Вы действительно хотите удалить эту запись?";
const QString Registered = "Удаление невозможно. Пользователь зарегистрирован";
const QString InUse = "Обнаружено использование этой записи.\rУдаление невозможно!";

} // namespace

class DirectoryActionsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TMyConnection> connection;

private slots:
    void initTestCase() { connection = DirectoryConnection(); }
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
        QTest::newRow("pressed twice") << "Иванов Иван"
                                       << "инженер" << 2;
        QTest::newRow("empty boxes") << ""
                                     << "" << 1;
        QTest::newRow("quotes stay text") << "O'Brien \\' \"x\""
                                          << "a'); DROP TABLE x; --" << 1;
    }
    void adding() {
        QFETCH(QString, name);
        QFETCH(QString, position);
        QFETCH(int, presses);
        MessageBoxRecorder boxes;
        auto form = OpenDirectory(connection.get(), Schema);
        form->LabeledEdit1->setText(name);
        form->LabeledEdit2->setText(position);
        for (int i = 0; i < presses; ++i)
            form->Button1->click();

        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(form->LabeledEdit1->text(), name);
        QCOMPARE(form->LabeledEdit2->text(), position);
        const QStringList added = TestDb::AdminColumn(
            QStringLiteral("SELECT CONCAT(prs_position, '|', prs_exec, '|', prs_reg, '|', "
                           "prs_login IS NULL) FROM `%1`.dm_person WHERE prs_name = '%2'")
                .arg(Schema, QString(name).replace("\\", "\\\\").replace("'", "''")));
        QCOMPARE(added, QStringList(presses, position + "|1|0|1"));
        QCOMPARE(ServerNames(Schema).size(), 2 + presses);
        QCOMPARE(GridNames(*form), ServerNames(Schema));
        QCOMPARE(GridNames(*form).count(name), presses);
    }

    // A refused insertion goes to the default handler; the listing is not read again.
    void addingRefused() {
        TestDb::Admin(QStringLiteral("ALTER TABLE `%1`.dm_person ADD CONSTRAINT no_x "
                                     "CHECK (prs_name <> 'запрещено')")
                          .arg(Schema));
        MessageBoxRecorder boxes;
        auto form = OpenDirectory(connection.get(), Schema);
        TestDb::AddPerson(Schema, "Андреев", "юрист");
        form->LabeledEdit1->setText("запрещено");
        form->Button1->click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].caption, QString("Orvalin_registrator"));
        QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
        QCOMPARE(GridNames(*form), (QStringList{"Борисов", "Яковлев"}));
        QCOMPARE(form->LabeledEdit1->text(), QString("запрещено"));
    }

    void deleting_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("registerLater");
        QTest::addColumn<bool>("referenced");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("expectedBoxes");
        QTest::addColumn<bool>("deleted");
        const QString null;
        QTest::newRow("no login, OK")
            << null << false << false << Mb::IdOk << QStringList{Confirm} << true;
        QTest::newRow("no login, Cancel")
            << null << false << false << Mb::IdCancel << QStringList{Confirm} << false;
        QTest::newRow("empty login, OK")
            << QString("") << false << false << Mb::IdOk << QStringList{Confirm} << true;
        QTest::newRow("registered")
            << QString("andreev") << false << false << Mb::IdOk << QStringList{Registered} << false;
        QTest::newRow("registered since the listing was read")
            << null << true << false << Mb::IdOk << QStringList{Registered} << false;
        QTest::newRow("referenced from another table")
            << null << false << true << Mb::IdOk << QStringList{Confirm, InUse} << false;
    }
    void deleting() {
        QFETCH(QString, login);
        QFETCH(bool, registerLater);
        QFETCH(bool, referenced);
        QFETCH(int, answer);
        QFETCH(QStringList, expectedBoxes);
        QFETCH(bool, deleted);
        const int id = TestDb::AddPerson(Schema, "Андреев", "юрист", 1, login, login.isNull());
        if (referenced)
            TestDb::Admin(QStringLiteral("INSERT INTO `%1`.dm_ref (ref_prs) VALUES (%2)")
                              .arg(Schema)
                              .arg(id));
        MessageBoxRecorder boxes;
        boxes.AnswerNext(answer);
        auto form = OpenDirectory(connection.get(), Schema);
        SelectName(*form, "Андреев");
        if (registerLater)
            TestDb::Admin(
                QStringLiteral("UPDATE `%1`.dm_person SET prs_login = 'late' WHERE prs_id = %2")
                    .arg(Schema)
                    .arg(id));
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
        QStringList remaining{"Борисов", "Васильев", "Яковлев"};
        if (!deleted)
            remaining.prepend("Андреев");
        QCOMPARE(ServerNames(Schema), remaining);
        QCOMPARE(GridNames(*form), remaining);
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
        auto currentName = [&form] {
            const QModelIndex current = form->DBGridEh1->currentIndex();
            return current.siblingAtColumn(1).data().toString();
        };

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
        QCOMPARE(boxes.boxes.size(), 1);
    }
};

QTEST_MAIN(DirectoryActionsTest)
#include "DirectoryActionsTest.moc"
