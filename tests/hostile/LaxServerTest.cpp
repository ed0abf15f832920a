// A server with no SQL mode, which by its own rules cuts a value that does not fit its column, or
// puts "?" for a character the column's set lacks, and only warns: through the real windows,
// nothing so changed is reported as success.

#include "directory/Sotrudnik.h"
#include "directory/TLabeledEdit.h"
#include "tests/support/FormFixture.h"
#include "tests/support/QueryHelpers.h"

#include <QPushButton>

namespace {

// adding() spells this name out in its SELECT, so change both together.
const QString Schema = "lax_s";
const QString Success = "Учетная запись успешно добавлена!";

// The operator on the lax server: the test's own view of its tables.
std::unique_ptr<TMyConnection> LaxConnection() {
    // The port must be in place before SetConnected opens the connection.
    auto connection = TestDb::OperatorConnection(false);
    connection->Port = TestDb::LaxPort();
    connection->SetConnected(true);
    return connection;
}

} // namespace

// One connection of the test's own lasts for the whole run, while the schema and the main window
// are made anew before each data row. The windows act through the form's connection and the
// results are read through the other, so a check shows what the server stored and not what a
// window believes.
class LaxServerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TMyConnection> server;
    std::unique_ptr<TForm1> form;
    // prs_id of the one row that init inserts.
    int anna = 0;

    // The row's columns as the server holds them, login in hexadecimal (NULL shows as "NULL").
    QString Row() {
        // CONCAT_WS leaves out NULL arguments, so without IFNULL a NULL login would vanish from
        // the result. An untouched row reads "NULL||0": no login, an empty password, prs_reg 0.
        // Hexadecimal keeps trailing spaces visible.
        return Value(*server, QString("SELECT CONCAT_WS('|', IFNULL(HEX(prs_login), 'NULL'), "
                                      "prs_password, prs_reg) FROM %1.dm_person WHERE prs_id = %2")
                                  .arg(Schema)
                                  .arg(anna));
    }

private slots:
    void initTestCase() {
        server = LaxConnection();
        // New sessions take their mode from the global one. If this fails, QtTest skips the test
        // functions, which would prove nothing on a strict server.
        QCOMPARE(Value(*server, "SELECT @@GLOBAL.sql_mode"), QString());
    }
    void init() {
        // The columns are narrow on purpose: 12 characters for name and position, 8 Latin ones for
        // the login.
        ExecuteDirect(
            *server,
            QString("DROP SCHEMA IF EXISTS %1; CREATE SCHEMA %1 DEFAULT CHARACTER SET cp1251; "
                    "CREATE TABLE %1.dm_person (prs_id INT AUTO_INCREMENT PRIMARY KEY, "
                    "prs_name VARCHAR(12) NOT NULL DEFAULT '', "
                    "prs_position VARCHAR(12) NOT NULL DEFAULT '', "
                    "prs_exec INT NOT NULL DEFAULT 1, prs_reg INT NOT NULL DEFAULT 0, "
                    "prs_login VARCHAR(8) CHARACTER SET latin1 NULL, "
                    "prs_password VARCHAR(32) NOT NULL DEFAULT '') DEFAULT CHARSET=cp1251; "
                    "INSERT INTO %1.dm_person (prs_name) VALUES ('Андреева')")
                .arg(Schema));
        anna = Value(*server, "SELECT MAX(prs_id) FROM " + Schema + ".dm_person").toInt();
        form = NewForm(Schema);
        form->MyConnection1->Port = TestDb::LaxPort();
        // This recorder takes the boxes shown while connecting, so the tests' own recorders start
        // empty and can expect exactly one box.
        MessageBoxRecorder boxes;
        Connect(*form);
    }
    void cleanup() { form.reset(); }

    void registration_data() {
        QTest::addColumn<QString>("passwordColumn");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("failure"); // a part of the failure's text; empty: success
        QTest::addColumn<QString>("row");     // the row afterwards
        const QString untouched = "NULL||0";
        // MD5 gives 32 hexadecimal digits, which just fit VARCHAR(32); VARCHAR(16) would keep
        // half.
        const QString digest = TestDb::AdminColumn("SELECT MD5('pw')").value(0);
        // 616E6E61 is "anna" in hexadecimal, a being 61 and n 6E.
        QTest::newRow("fits") << "VARCHAR(32)"
                              << "anna"
                              << ""
                              << "616E6E61|" + digest + "|1";
        QTest::newRow("digest cut to 16") << "VARCHAR(16)"
                                          << "anna"
                                          << "prs_password" << untouched;
        // Ten characters for a column of eight.
        QTest::newRow("login too long") << "VARCHAR(32)"
                                        << "andreeva_a"
                                        << "prs_login" << untouched;
        // Four letters fit the length, so only the column's character set can be the cause.
        QTest::newRow("Cyrillic login into a Latin column") << "VARCHAR(32)"
                                                            << "анна"
                                                            << "prs_login" << untouched;
        // Cutting trailing spaces is only a note even in strict mode: the row is written, and
        // told as stored differently.
        QTest::newRow("trailing spaces cut")
            << "VARCHAR(32)"
            << "anna      "
            << "Сервер сохранил данные не так, как они были переданы"
            << "616E6E6120202020|" + digest + "|1";
    }
    void registration() {
        QFETCH(QString, passwordColumn);
        QFETCH(QString, login);
        QFETCH(QString, failure);
        QFETCH(QString, row);
        // Needs no undoing, as init builds the table again for the next row.
        ExecuteDirect(*server, QString("ALTER TABLE %1.dm_person MODIFY prs_password %2 NOT NULL "
                                       "DEFAULT ''")
                                   .arg(Schema, passwordColumn));
        MessageBoxRecorder boxes;
        Pick(*form, anna);
        form->RzEdit3->setText(login);
        form->RzEdit4->setText("pw");
        form->RzButton1->click();

        QCOMPARE(boxes.boxes.size(), 1);
        if (failure.isEmpty()) {
            QCOMPARE(boxes.boxes[0].text, Success);
        } else {
            // The refused rows look for the name of the column at fault, the row with cut spaces
            // for the start of the message.
            QVERIFY2(boxes.boxes[0].text.contains(failure), qPrintable(boxes.boxes[0].text));
            QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
            QCOMPARE(boxes.boxes[0].caption, QString("Orvalin_registrator"));
        }
        // A refusal must leave all three columns as they were. For "anna" with six spaces, the
        // eight-character column keeps four of them, hence 20202020 after the name.
        QCOMPARE(Row(), row);
    }

    void adding_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("added");
        // Eleven characters fit the column of twelve; the twenty of the next row do not.
        QTest::newRow("fits") << "Петров Пётр" << true;
        QTest::newRow("name too long") << "Петров Пётр Петрович" << false;
    }
    void adding() {
        QFETCH(QString, name);
        QFETCH(bool, added);
        MessageBoxRecorder boxes;
        TForm5 directory(form.get(), form->MyConnection1, [] { return Schema; });
        directory.show();
        directory.LabeledEdit1->setText(name);
        directory.LabeledEdit2->setText("техник");
        directory.Button1->click();

        const QStringList names = Column(*server, "SELECT prs_name FROM lax_s.dm_person");
        if (added) {
            // Unlike a registration, a successful addition shows no box.
            QVERIFY(boxes.boxes.isEmpty());
            QCOMPARE(names, QStringList({"Андреева", name}));
            return;
        }
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY2(boxes.boxes[0].text.contains("prs_name"), qPrintable(boxes.boxes[0].text));
        QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
        // Only the row from init is left: the name was not stored in a shortened form either.
        QCOMPARE(names, QStringList({"Андреева"}));
    }
};

// The .moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(LaxServerTest)
#include "LaxServerTest.moc"
