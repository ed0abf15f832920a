/*
 * Tests account registration by driving a real main window against the test server and reading the
 * result back over a separate administrator connection. Before each test, a schema with two
 * employees is set up and the window is connected to it. A test then picks an employee, fills the
 * login and password boxes and presses RzButton1. It checks two things: the message box caught by
 * a MessageBoxRecorder and the row in dm_person. PersonIds, shared with the form, links picker
 * positions to prs_id, so a selection has to be made after connecting has filled it.
 */
#include "tests/support/Cp1251Reference.h"
#include "tests/support/FormFixture.h"

#include <QCryptographicHash>

namespace {
const QString Schema = "reg_s";

// The stored form of a password is 32 lowercase hex digits, hashed over CP1251 bytes. Hashing
// UTF-8 would differ for Cyrillic: ё is the single byte B8 in CP1251 but D1 91 in UTF-8. Text that
// CP1251 cannot hold ends the run through qFatal.
QString Md5(const QString& password) {
    return QString::fromLatin1(
        QCryptographicHash::hash(Cp1251Bytes(password), QCryptographicHash::Md5).toHex());
}

// Presses "Зарегистрировать пользователя" expecting a refusal: nothing reaches the server (the
// press costs no more statements than the counter's own reading) and one error box of the main
// window says `text`.
void VerifyRefusedPress(TForm1& form, const MessageBoxRecorder& boxes, const QString& text) {
    // Reading the counter may itself count as a statement, so two readings in a row measure that
    // cost first. With readings 10 and 11, a silent press gives 12, and 1 equals 1; a press that
    // sent one statement would give 13, and 2 would not equal 1.
    const int a = TestDb::Questions(*form.MyConnection1);
    const int b = TestDb::Questions(*form.MyConnection1);
    form.RzButton1->click();
    const int c = TestDb::Questions(*form.MyConnection1);
    QCOMPARE(c - b, b - a);
    // The recorder must hold no earlier box when this helper is called. A failed check here
    // returns from the helper alone, and the calling test goes on.
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, text);
    QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
    QCOMPARE(boxes.boxes[0].caption, QString("Orvalin_registrator"));
    QCOMPARE(boxes.boxes[0].owner.data(), &form);
}

struct Row {
    QString login, reg, password;
    // Asked of the server as its own expression, so that NULL need not be told from an empty login
    // by the text.
    bool loginNull;
};

Row ReadRow(int id) {
    // Runs one query per column. With no matching row, value(0) gives an empty string, so a
    // missing employee reads as loginNull false and reg empty, not as an unregistered one.
    const auto column = [id](const char* expr) {
        const QStringList v = TestDb::AdminColumn(
            QString("SELECT %1 FROM %2.dm_person WHERE prs_id = %3").arg(expr, Schema).arg(id));
        return v.value(0);
    };
    return {column("prs_login"), column("prs_reg"), column("prs_password"),
            column("prs_login IS NULL") == "1"};
}
} // namespace

class RegisterTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;
    int anna = 0, boris = 0;

private slots:
    // Runs before every test and every data row. Both employees are inserted before Connect
    // because Pick searches PersonIds without opening the list again.
    void init() {
        TestDb::CreateSchema(Schema);
        anna = TestDb::AddPerson(Schema, "Андреева Анна", "бухгалтер");
        boris = TestDb::AddPerson(Schema, "Борисов Борис", "инженер");
        form = NewForm(Schema);
        // Answers the box raised by connecting. It ends with init(), so each test's own recorder
        // starts from zero boxes.
        MessageBoxRecorder boxes;
        Connect(*form);
    }
    // Qt Test calls this after a failed test too, so no window outlives its test.
    void cleanup() { form.reset(); }

    void registers_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::newRow("latin") << "aandreeva"
                               << "QwErTy";
        QTest::newRow("cyrillic password") << "андреева"
                                           << "Пароль-ёЁ 1";
        // Spaces around a login or password are kept as typed (spaces alone are refused).
        QTest::newRow("spaces around") << " anna "
                                       << "  pw ";
        // Either value would break out of a quoted SQL literal if pasted in unescaped; the row
        // must hold them character for character.
        QTest::newRow("quotes and backslash") << "a'b\"c\\d"
                                              << "x' OR '1'='1";
    }
    void registers() {
        QFETCH(QString, login);
        QFETCH(QString, password);
        MessageBoxRecorder boxes;
        // Picks the second employee, so that anna's untouched row shows the update was limited to
        // the selected prs_id.
        Pick(*form, boris);
        form->RzEdit3->setText(login);
        form->RzEdit4->setText(password);
        form->RzButton1->click();

        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QString("Учетная запись успешно добавлена!"));
        QCOMPARE(boxes.boxes[0].caption, QString("Orvalin_registrator"));
        QCOMPARE(boxes.boxes[0].flags, Mb::IconInformation);
        QCOMPARE(boxes.boxes[0].owner.data(), form.get());

        const Row row = ReadRow(boris);
        QVERIFY(!row.loginNull);
        QCOMPARE(row.login, login);
        QCOMPARE(row.reg, QString("1"));
        QCOMPARE(row.password, Md5(password));
        const Row other = ReadRow(anna);
        QVERIFY(other.loginNull);
        QCOMPARE(other.reg, QString("0"));
        // The boxes keep their texts and the picker its selection.
        QCOMPARE(form->RzEdit3->text(), login);
        QCOMPARE(form->RzEdit4->text(), password);
        // Entry i of the picker belongs to PersonIds[i].
        QCOMPARE(PersonIds.at(form->RzComboBox1->ItemIndex()), boris);
    }

    // Registering the same login and password again changes no column, and is still a success.
    void sameAccountAgain() {
        MessageBoxRecorder boxes;
        Pick(*form, anna);
        form->RzEdit3->setText("anna");
        form->RzEdit4->setText("pw");
        form->RzButton1->click();
        // MySQL's default affected-row count leaves out rows whose values stay the same, so this
        // press could look like the deleted employee's case. The two must be told apart.
        form->RzButton1->click();
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[1].text, QString("Учетная запись успешно добавлена!"));
        QCOMPARE(ReadRow(anna).password, Md5("pw"));
    }

    // Deleted since the list was read: the update matches nothing, which is no success.
    void deletedEmployee() {
        MessageBoxRecorder boxes;
        Pick(*form, anna);
        // Deleted behind the form's back: the picker and PersonIds still offer this id.
        TestDb::Admin(QString("DELETE FROM %1.dm_person WHERE prs_id = %2").arg(Schema).arg(anna));
        form->RzEdit3->setText("anna");
        form->RzEdit4->setText("pw");
        form->RzButton1->click();

        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text,
                 QString("Сотрудника больше нет в таблице: его удалили после того, как был "
                         "прочитан список. Откройте список «Соответствие имени» заново."));
        QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
        QCOMPARE(boxes.boxes[0].caption, QString("Orvalin_registrator"));
        QCOMPARE(boxes.boxes[0].owner.data(), form.get());
        QVERIFY(ReadRow(boris).loginNull);
        // One row left, boris, shows that the press did not insert the missing employee again.
        QCOMPARE(TestDb::AdminColumn(QString("SELECT COUNT(*) FROM %1.dm_person").arg(Schema)),
                 QStringList({"1"}));
    }

    // Refused with a message naming what to do, before anything is sent.
    void refusedBeforeSending_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("schema"); // the DB box at the press
        QTest::addColumn<QString>("message");
        QTest::newRow("empty login")
            << ""
            << "secret" << Schema << "Введите логин в поле «Логин_пользователя:».";
        QTest::newRow("empty password")
            << "anna"
            << "" << Schema << "Введите пароль в поле «Пароль:» или нажмите «Генерация пароля».";
        QTest::newRow("login of spaces")
            << "   "
            << "secret" << Schema << "Введите логин в поле «Логин_пользователя:».";
        // The tab shows that blank means any such whitespace, not just the space character.
        QTest::newRow("password of spaces and a tab")
            << "anna"
            << " \t " << Schema
            << "Введите пароль в поле «Пароль:» или нажмите «Генерация пароля».";
        const QString otherSchema = "Список «Соответствие имени» прочитан из другой БД, чем "
                                    "указана в поле «БД». Откройте список заново и выберите "
                                    "сотрудника.";
        QTest::newRow("DB box names another schema") << "anna"
                                                     << "pw"
                                                     << "reg_other" << otherSchema;
        // The schema name is compared exactly as typed: "reg_s " differs from "reg_s" and is
        // refused.
        QTest::newRow("DB box changed by a space") << "anna"
                                                   << "pw" << Schema + " " << otherSchema;
    }
    void refusedBeforeSending() {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, schema);
        QFETCH(QString, message);
        // The same prs_id in the other schema belongs to somebody else.
        TestDb::CreateSchema("reg_other");
        TestDb::Admin(
            QString("INSERT INTO reg_other.dm_person (prs_id, prs_name) VALUES (%1, 'Директор')")
                .arg(anna));
        MessageBoxRecorder boxes;
        Pick(*form, anna);
        form->RzEdit3->setText(login);
        form->RzEdit4->setText(password);
        // Changed after Pick, so the selection still comes from the list read from Schema.
        form->DB->setText(schema);
        VerifyRefusedPress(*form, boxes, message);
        QVERIFY(ReadRow(anna).loginNull);
        // "01" is prs_reg 0 followed by 1 for a NULL login; a registration that landed here would
        // give "10".
        QCOMPARE(TestDb::AdminColumn(
                     "SELECT CONCAT(prs_reg, prs_login IS NULL) FROM reg_other.dm_person"),
                 QStringList({"01"}));

        // Opening the list again reads the schema now named; then registration goes there.
        if (schema == "reg_other") {
            // No Pick follows, so the refill itself must leave the director selected for the next
            // press to succeed.
            OpenPicker(*form);
            QCOMPARE(Entries(form->RzComboBox1), QStringList({"Директор"}));
            form->RzButton1->click();
            QCOMPARE(boxes.boxes.size(), 2);
            QCOMPARE(boxes.boxes[1].text, QString("Учетная запись успешно добавлена!"));
        }
    }

    // A second registration overwrites login and password in the same row instead of being
    // refused.
    void reRegistrationReplaces() {
        MessageBoxRecorder boxes;
        Pick(*form, anna);
        form->RzEdit3->setText("first");
        form->RzEdit4->setText("one");
        form->RzButton1->click();
        form->RzEdit3->setText("second");
        form->RzEdit4->setText("two");
        form->RzButton1->click();
        QCOMPARE(boxes.boxes.size(), 2);
        const Row row = ReadRow(anna);
        QCOMPARE(row.login, QString("second"));
        QCOMPARE(row.password, Md5("two"));
    }

    void generatedPasswordIsStored() {
        MessageBoxRecorder boxes;
        Pick(*form, anna);
        form->RzEdit3->setText("anna");
        form->RzButton3->click();
        // Taken from the box before registering, since the generated text is known nowhere else in
        // the test.
        const QString password = form->RzEdit4->text();
        QCOMPARE(password.size(), 6);
        form->RzButton1->click();
        QCOMPARE(ReadRow(anna).password, Md5(password));
    }

    void failureLeavesRowAlone() {
        MessageBoxRecorder boxes;
        BusyBoxWatch watch;
        Pick(*form, anna);
        form->RzEdit3->setText("anna");
        form->RzEdit4->setText("pw");
        // Moving the table away makes the update fail on the server while the connection stays up.
        // It is moved back before the checks, because ReadRow needs it and a failed check would
        // leave the test early.
        TestDb::Admin(QString("RENAME TABLE %1.dm_person TO %1.dm_moved").arg(Schema));
        form->RzButton1->click();
        TestDb::Admin(QString("RENAME TABLE %1.dm_moved TO %1.dm_person").arg(Schema));

        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(watch.busyBoxes, 0);
        // The wait cursor has to be gone after a failure as well.
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
        QCOMPARE(boxes.boxes[0].caption, QString("Orvalin_registrator"));
        // The server's error names the missing table, so finding that name shows the reason
        // reaches the operator.
        QVERIFY2(boxes.boxes[0].text.contains("dm_person"), qPrintable(boxes.boxes[0].text));
        QVERIFY(ReadRow(anna).loginNull);
        QCOMPARE(ReadRow(anna).reg, QString("0"));
        QCOMPARE(form->RzEdit3->text(), QString("anna"));
    }

    void nothingSelected() {
        MessageBoxRecorder boxes;
        // A refill that fails empties the picker while PersonIds keeps the old list.
        form->DB->setText("reg_missing");
        // Leaves index -1 beside a filled PersonIds, so a guard that only looked for an empty list
        // would let the press through.
        OpenPicker(*form);
        QCOMPARE(form->RzComboBox1->ItemIndex(), -1);
        QVERIFY(!PersonIds.empty());
        // Restored so that the refusal comes from the missing selection and not from a schema
        // mismatch. The boxes are cleared because VerifyRefusedPress expects exactly one.
        form->DB->setText(Schema);
        boxes.boxes.clear();

        form->RzEdit3->setText("anna");
        form->RzEdit4->setText("pw");
        VerifyRefusedPress(*form, boxes,
                           "Не выбран сотрудник. Выберите сотрудника в списке "
                           "«Соответствие имени».");
        QVERIFY(ReadRow(anna).loginNull);
        QVERIFY(ReadRow(boris).loginNull);
    }
};

QTEST_MAIN(RegisterTest)
#include "RegisterTest.moc"
