// One prs_id names one row: the main window and the directory over tables a site altered, with
// ids of another type than integer or ids that repeat.

#include "directory/TLabeledEdit.h"
#include "tests/support/DirectoryFixture.h"
#include "tests/support/FormFixture.h"

#include <QPushButton>

namespace {

const QString Schema = "row_identity";
const QString Refused = "Столбец «prs_id» таблицы не целого типа: по такому номеру нельзя "
                        "однозначно указать сотрудника. Список не показан, в таблице ничего не "
                        "изменено.";

// The table with prs_id of `type`, nothing referring to it, and the employees given as
// (id literal, name).
void AlterIds(const QString& type, const QList<QPair<QString, QString>>& people) {
    TestDb::CreateSchema(Schema);
    TestDb::Admin(QString("DROP TABLE %1.dm_ref").arg(Schema));
    TestDb::Admin(
        QString("ALTER TABLE %1.dm_person MODIFY prs_id %2, DROP PRIMARY KEY").arg(Schema, type));
    for (const auto& [id, name] : people)
        TestDb::Admin(
            QString("INSERT INTO %1.dm_person (prs_id, prs_name, prs_position) VALUES (%2, '%3', "
                    "'инженер')")
                .arg(Schema, id, name));
}

// Every row as "id|name|login|exec", by id as text.
QStringList Rows() {
    return TestDb::AdminColumn(
        QString("SELECT CONCAT(prs_id, '|', prs_name, '|', IFNULL(prs_login, 'NULL'), '|', "
                "prs_exec) FROM %1.dm_person ORDER BY CAST(prs_id AS CHAR), prs_name")
            .arg(Schema));
}

const QList<QPair<QString, QString>> ZeroIds = {
    {"'007'", "Нолев"}, {"'7'", "Семёнов"}, {"'09'", "Аааев"}, {"'9'", "Девятов"}};

} // namespace

class RowIdentityTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { PersonIds.clear(); }

    // Ids that a conversion to a number would merge: neither window lists them, and nothing is
    // written or deleted.
    void idsOfAnotherTypeAreRefused_data() {
        QTest::addColumn<QString>("type");
        QTest::newRow("VARCHAR") << "VARCHAR(10) NOT NULL";
        QTest::newRow("CHAR") << "CHAR(3) NOT NULL";
        QTest::newRow("DECIMAL") << "DECIMAL(10,0) NOT NULL";
        QTest::newRow("DOUBLE") << "DOUBLE NOT NULL";
    }
    void idsOfAnotherTypeAreRefused() {
        QFETCH(QString, type);
        AlterIds(type, ZeroIds);
        const QStringList before = Rows();

        auto form = NewForm(Schema);
        {
            MessageBoxRecorder boxes;
            Connect(*form);
            // Right after connecting a failed listing is silent, as a wrong schema is.
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes[0].text, QString("Соединение успешно установлено!"));
        }
        {
            MessageBoxRecorder boxes;
            OpenPicker(*form);
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes[0].text, Refused);
            QCOMPARE(form->RzComboBox1->count(), 0);
            QVERIFY(PersonIds.empty());
        }
        {
            MessageBoxRecorder boxes;
            form->RzEdit3->setText("nolev");
            form->RzEdit4->setText("secret");
            form->RzButton1->click();
            QCOMPARE(boxes.boxes.size(), 1);
            QVERIFY(boxes.boxes[0].text.startsWith("Не выбран сотрудник."));
        }

        const auto connection = DirectoryConnection();
        MessageBoxRecorder boxes;
        auto directory = OpenDirectory(connection.get(), Schema);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, Refused);
        QCOMPARE(GridNames(*directory), QStringList());
        const int asked = TestDb::Questions(*connection);
        directory->Button2->click();
        QCOMPARE(TestDb::Questions(*connection), asked + 1); // the counter's own reading
        QCOMPARE(Rows(), before);
    }

    // Integer types, a zero-filled one included, name one row each; an integer id that repeats
    // (no key on it) gets the account in every such row, which is told as a failure.
    void registrationCountsRows_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("registered");
        const QString success = "Учетная запись успешно добавлена!";
        QTest::newRow("INT ZEROFILL") << "INT(3) ZEROFILL NOT NULL"
                                      << "8" << success << QStringList{"Семёнов"};
        QTest::newRow("SMALLINT") << "SMALLINT NOT NULL"
                                  << "8" << success << QStringList{"Семёнов"};
        QTest::newRow("BIGINT") << "BIGINT NOT NULL"
                                << "8" << success << QStringList{"Семёнов"};
        QTest::newRow("INT repeated")
            << "INT NOT NULL"
            << "7"
            << "Учетная запись записана не в одну строку, а в 2: в таблице несколько строк с "
               "prs_id = 7. Сообщите администратору базы данных."
            << QStringList{"Седьмов", "Семёнов"};
    }
    void registrationCountsRows() {
        QFETCH(QString, type);
        QFETCH(QString, second);
        QFETCH(QString, box);
        QFETCH(QStringList, registered);
        AlterIds(type, {{"7", "Семёнов"}, {second, "Седьмов"}, {"9", "Девятов"}});
        auto form = NewForm(Schema);
        MessageBoxRecorder boxes;
        Connect(*form);
        Pick(*form, 7);
        form->RzEdit3->setText("semenov");
        form->RzEdit4->setText("secret");
        form->RzButton1->click();
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[1].text, box);
        QCOMPARE(boxes.boxes[1].flags,
                 box == "Учетная запись успешно добавлена!" ? Mb::IconInformation : Mb::IconError);
        QCOMPARE(TestDb::AdminColumn(QString("SELECT prs_name FROM %1.dm_person WHERE prs_login "
                                             "IS NOT NULL ORDER BY prs_name")
                                         .arg(Schema)),
                 registered);
    }

    // The same for a deletion: both rows of the repeated id go, and the operator is told so.
    void aRepeatedIdDeletedIsAFailure() {
        AlterIds("INT NOT NULL", {{"7", "Семёнов"}, {"7", "Седьмов"}, {"9", "Девятов"}});
        const auto connection = DirectoryConnection();
        MessageBoxRecorder boxes;
        auto directory = OpenDirectory(connection.get(), Schema);
        SelectName(*directory, "Седьмов");
        directory->Button2->click();
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[0].text, QString("Вы действительно хотите удалить эту запись?"));
        QCOMPARE(boxes.boxes[1].text,
                 QString("Удалена не одна строка, а 2: в таблице несколько строк с prs_id = 7. "
                         "Сообщите администратору базы данных."));
        QCOMPARE(boxes.boxes[1].caption, QString("Орвалин: ошибка удаления"));
        QCOMPARE(GridNames(*directory), QStringList{"Девятов"});
    }
};

QTEST_MAIN(RowIdentityTest)
#include "RowIdentityTest.moc"
