/*
 * Checks the employee list of the registration window: which people it shows, how an entry is tied
 * to its prs_id, and what remains selected after a reread. Position i in RzComboBox1 belongs to
 * PersonIds[i], and the tests compare the two after connecting and after opening the list, which
 * reads the table again. init rebuilds the schema and the window before each test, so a test may
 * delete or alter rows. Failed readings and the column rules of FillComboFromQuery are covered
 * too.
 */
#include "tests/support/FormFixture.h"

#include "data/EMyError.h"
#include "data/TMyQuery.h"

#include <QAbstractItemView>

namespace {
const QString Schema = "picker_s";
}

class PickerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;
    int boris = 0, anna1 = 0, anna2 = 0, viktor = 0;

private slots:
    void init() {
        TestDb::CreateSchema(Schema);
        boris = TestDb::AddPerson(Schema, "Борисов Борис", "инженер");
        anna1 = TestDb::AddPerson(Schema, "Андреева Анна", "бухгалтер");
        // Not active, like the person with 2 in the same place below; only prs_exec = 1 is listed.
        // Both names sort before Андреева, so a wrong filter would put them at the top of the
        // list.
        TestDb::AddPerson(Schema, "Абрамов Уволенный", "техник", 0);
        viktor = TestDb::AddPerson(Schema, "Викторов Виктор", "водитель");
        anna2 = TestDb::AddPerson(Schema, "Андреева Анна", "кассир");
        TestDb::AddPerson(Schema, "Аксёнов Иной", "техник", 2);
        form = NewForm(Schema);
    }
    void cleanup() { form.reset(); }

    void listsActiveEmployeesByName() {
        MessageBoxRecorder boxes;
        Connect(*form);
        QCOMPARE(Entries(form->RzComboBox1), QStringList({"Андреева Анна", "Андреева Анна",
                                                          "Борисов Борис", "Викторов Виктор"}));
        QCOMPARE(form->RzComboBox1->ItemIndex(), 0);
        QCOMPARE(form->RzComboBox1->currentText(), QString("Андреева Анна"));
        // Equal names: the position binds each entry to its own row, in whichever order.
        QCOMPARE(PersonIds.size(), std::size_t(4));
        // The sort by name does not settle the order of two equal names, so both assignments are
        // accepted.
        QVERIFY((PersonIds[0] == anna1 && PersonIds[1] == anna2) ||
                (PersonIds[0] == anna2 && PersonIds[1] == anna1));
        QCOMPARE(PersonIds[2], boris);
        QCOMPARE(PersonIds[3], viktor);
        QVERIFY(!form->RzComboBox1->isEditable());
    }

    // The chosen employee is no longer listed: the first entry is selected.
    void openingRereadsAndSelectsFirst() {
        MessageBoxRecorder boxes;
        Connect(*form);
        // Position 3 is Viktor, who is made inactive below. The new list has three entries, so the
        // old position would lie past its end.
        form->RzComboBox1->SetItemIndex(3);

        TestDb::Admin(QString("DELETE FROM %1.dm_person WHERE prs_id = %2").arg(Schema).arg(anna1));
        const int arkady = TestDb::AddPerson(Schema, "Аркадьев Аркадий", "курьер");
        TestDb::Admin(QString("UPDATE %1.dm_person SET prs_exec = 0 WHERE prs_id = %2")
                          .arg(Schema)
                          .arg(viktor));
        OpenPicker(*form);

        QCOMPARE(Entries(form->RzComboBox1),
                 QStringList({"Андреева Анна", "Аркадьев Аркадий", "Борисов Борис"}));
        QCOMPARE(PersonIds, TIntDynVector({anna2, arkady, boris}));
        QCOMPARE(form->RzComboBox1->ItemIndex(), 0);
        QCOMPARE(boxes.boxes.size(), 1); // the connected box only
    }

    // Opening the list to look and leaving it with Esc keeps the employee chosen, wherever the
    // fresh list puts him; only one no longer listed gives way to the first entry.
    void reopeningKeepsTheChoice() {
        MessageBoxRecorder boxes;
        Connect(*form);
        Pick(*form, boris);
        // Sorts before the others and moves Boris from position 2 to 3. Keeping the position
        // instead of the id would select one of the Annas.
        const int abramov = TestDb::AddPerson(Schema, "Абрамов Новый", "курьер");
        form->RzComboBox1->showPopup();
        QVERIFY(form->RzComboBox1->view()->isVisible());
        QTest::keyClick(form->RzComboBox1->view(), Qt::Key_Escape);
        QVERIFY(!form->RzComboBox1->view()->isVisible());

        // Entries 1 and 2 are the two Annas, whose order is not fixed, so their ids are taken from
        // the list itself.
        QCOMPARE(PersonIds, TIntDynVector({abramov, PersonIds[1], PersonIds[2], boris, viktor}));
        QCOMPARE(form->RzComboBox1->ItemIndex(), 3);
        QCOMPARE(form->RzComboBox1->currentText(), QString("Борисов Борис"));

        // The chosen employee deleted elsewhere: the first entry, not a neighbour by position.
        TestDb::Admin(QString("DELETE FROM %1.dm_person WHERE prs_id = %2").arg(Schema).arg(boris));
        OpenPicker(*form);
        QCOMPARE(PersonIds, TIntDynVector({abramov, PersonIds[1], PersonIds[2], viktor}));
        // Boris stood at position 3, where Viktor stands now; the expected 0 shows that the
        // selection did not slide to him.
        QCOMPARE(form->RzComboBox1->ItemIndex(), 0);

        // A prs_id of another schema is another person: the choice does not carry over.
        Pick(*form, viktor);
        TestDb::CreateSchema("picker_other");
        // Viktor's id exists here too, under a name that sorts second. Matching by id alone would
        // select position 1, so the 0 below shows that the schema counts as well.
        TestDb::Admin(QString("INSERT INTO picker_other.dm_person (prs_id, prs_name) VALUES "
                              "(1, 'Аа'), (%1, 'Яя')")
                          .arg(viktor));
        form->DB->setText("picker_other");
        OpenPicker(*form);
        QCOMPARE(PersonIds, TIntDynVector({1, viktor}));
        QCOMPARE(form->RzComboBox1->ItemIndex(), 0);
        QCOMPARE(boxes.boxes.size(), 1); // the connected box only
    }

    void followsTheSchemaBox() {
        MessageBoxRecorder boxes;
        Connect(*form);
        TestDb::CreateSchema("picker_other");
        const int other = TestDb::AddPerson("picker_other", "Другой Дмитрий", "директор");
        form->DB->setText("picker_other");
        OpenPicker(*form);
        QCOMPARE(Entries(form->RzComboBox1), QStringList({"Другой Дмитрий"}));
        QCOMPARE(PersonIds, TIntDynVector({other}));
    }

    void noActiveEmployee() {
        MessageBoxRecorder boxes;
        Connect(*form);
        TestDb::Admin(QString("UPDATE %1.dm_person SET prs_exec = 0").arg(Schema));
        OpenPicker(*form);
        QCOMPARE(form->RzComboBox1->count(), 0);
        // -1 means nothing is selected; the ids must be cleared with the entries so that no old
        // one remains.
        QCOMPARE(form->RzComboBox1->ItemIndex(), -1);
        QCOMPARE(form->RzComboBox1->currentText(), QString());
        QVERIFY(PersonIds.empty());
    }

    void failedRefill_data() {
        QTest::addColumn<QString>("schema");
        QTest::newRow("unknown schema") << "picker_missing";
        QTest::newRow("empty schema box") << "";
    }
    void failedRefill() {
        QFETCH(QString, schema);
        MessageBoxRecorder boxes;
        BusyBoxWatch watch;
        Connect(*form);
        const TIntDynVector before = PersonIds;

        form->DB->setText(schema);
        OpenPicker(*form);

        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(watch.busyBoxes, 0);
        QVERIFY(!QGuiApplication::overrideCursor());
        const auto& box = boxes.boxes[1];
        QCOMPARE(box.flags, Mb::IconError);
        QCOMPARE(box.caption, QString("Orvalin_registrator"));
        QVERIFY2(!box.text.isEmpty(), qPrintable(box.text));
        if (!schema.isEmpty())
            QVERIFY2(box.text.contains(schema), qPrintable(box.text));
        QCOMPARE(form->RzComboBox1->count(), 0);
        QCOMPARE(form->RzComboBox1->ItemIndex(), -1);
        QCOMPARE(form->RzComboBox1->currentText(), QString());
        // A failed reading empties the combo box but leaves the ids of the last good one. With
        // ItemIndex -1 no entry points at them.
        QCOMPARE(PersonIds, before);
        QVERIFY(form->MyConnection1->Connected());

        // Correcting the box brings the list back at the next opening.
        form->DB->setText(Schema);
        OpenPicker(*form);
        // The connection outlived the error, so one opening restores the four active people
        // without a further box.
        QCOMPARE(form->RzComboBox1->count(), 4);
        QCOMPARE(boxes.boxes.size(), 2);
    }

    // The fill reads any statement's two columns by name, in either order; NULL names read as
    // empty text, names of digits as they came; a column missing, an id column of another type
    // than integer ('007' and '7' would be one number) or an id past 32 bits fails and leaves
    // the box empty.
    void fillFromStatement_data() {
        const QString NotIntegerIds = "Столбец «prs_id» таблицы не целого типа: по такому номеру "
                                      "нельзя однозначно указать сотрудника. Список не показан, в "
                                      "таблице ничего не изменено";
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("error");
        // The upper-case alias shows that columns are found without regard to case. NULLIF turns
        // Boris's name into NULL, and with ORDER BY prs_id he comes first, hence the leading empty
        // entry.
        QTest::newRow("reversed, NULL name")
            << "NULLIF(prs_name, 'Борисов Борис') AS PRS_NAME, prs_id"
            << QStringList{"", "Андреева Анна", "Викторов Виктор", "Андреева Анна"} << "";
        // IF yields -12 for names that do not start with Андреева, so Boris and Viktor, first and
        // third by id, read as "-12".
        QTest::newRow("names of digits, then letters")
            << "prs_id, IF(prs_name LIKE 'Андреева%', prs_name, -12) AS prs_name"
            << QStringList{"-12", "Андреева Анна", "-12", "Андреева Анна"} << "";
        QTest::newRow("names of digits only")
            << "prs_id, prs_exec AS prs_name" << QStringList{"1", "1", "1", "1"} << "";
        QTest::newRow("ids with leading zeros, as text")
            << "LPAD(prs_id, 8, '0') AS prs_id, prs_name" << QStringList{} << NotIntegerIds;
        // Whole numbers by value, yet refused: the declared type of the column decides, not what
        // it holds.
        QTest::newRow("ids as decimals") << "CAST(prs_id AS DECIMAL(10, 0)) AS prs_id, prs_name"
                                         << QStringList{} << NotIntegerIds;
        // 4294967296 is 2^32, so an id cut to 32 bits would come out as the original prs_id and
        // point at a real person; it has to be refused instead.
        QTest::newRow("id past 32 bits")
            << "prs_id + 4294967296 AS prs_id, prs_name" << QStringList{}
            << "Значение поля «prs_id» не является 32-битным целым числом";
        QTest::newRow("missing column")
            << "prs_name" << QStringList{} << "Field 'prs_id' not found";
        QTest::newRow("id not an integer")
            << "CONCAT(prs_id, 'x') AS prs_id, prs_name" << QStringList{} << NotIntegerIds;
    }
    void fillFromStatement() {
        QFETCH(QString, columns);
        QFETCH(QStringList, entries);
        QFETCH(QString, error);
        MessageBoxRecorder boxes;
        Connect(*form);
        TMyQuery query;
        query.Connection = form->MyConnection1;
        query.SQL.append(QString("SELECT %1 FROM %2.dm_person WHERE prs_exec = 1 ORDER BY prs_id")
                             .arg(columns, Schema));
        QString raised;
        // EMyError is the expected failure; raised stays empty on success and so matches the empty
        // error of the good rows.
        try {
            FillComboFromQuery(form->RzComboBox1, PersonIds, query, "prs_id", "prs_name");
        } catch (const EMyError& e) {
            raised = QString::fromUtf8(e.what());
        }
        QCOMPARE(raised, error);
        // Connect has already listed four people, so an empty result for the failing rows shows
        // that the box was cleared.
        QCOMPARE(Entries(form->RzComboBox1), entries);
        QVERIFY(!query.Active()); // streamed, not kept
        // ORDER BY prs_id gives the order of insertion in init, with the two people who are not
        // active left out.
        if (error.isEmpty())
            QCOMPARE(PersonIds, TIntDynVector({boris, anna1, viktor, anna2}));
    }

    void nameWithQuotesAndMarks() {
        // Quotes, a backtick, a backslash and a semicolon mean something in SQL; the name must
        // come back character for character.
        const QString odd = "O'Брайен \"Билл\" `тест` \\ ;";
        const int id = TestDb::AddPerson(Schema, odd, "гость");
        TestDb::Admin(
            QString("UPDATE %1.dm_person SET prs_exec = 0 WHERE prs_id <> %2").arg(Schema).arg(id));
        MessageBoxRecorder boxes;
        Connect(*form);
        QCOMPARE(Entries(form->RzComboBox1), QStringList({odd}));
        QCOMPARE(PersonIds, TIntDynVector({id}));
    }
};

QTEST_MAIN(PickerTest)
#include "PickerTest.moc"
