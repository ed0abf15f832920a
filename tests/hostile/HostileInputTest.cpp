// Every box whose text reaches the server, fed with hostile texts through the real windows: the
// text is stored exactly, or refused with a message before anything is sent (or by the server,
// whole, when it is longer than its column), and no other row changes. Run on both forms of the
// table (hostile_input, hostile_input_mediumtext).

#include "data/TMyQuery.h"
#include "directory/DBGridEh.h"
#include "directory/Sotrudnik.h"
#include "directory/TLabeledEdit.h"
#include "platform/ShownText.h"
#include "tests/support/FormFixture.h"
#include "tests/support/HostileValues.h"
#include "tests/support/TestSystem.h"

#include <QAbstractItemModel>
#include <QCryptographicHash>
#include <QPushButton>

namespace {

// Digests reads this schema by default, while Tables and VerifyOthers spell the same name out in
// their own text. A rename has to change all three together.
const QString Schema = "hostile_s";
const QString Title = "Orvalin_registrator";
const QString WrongLogin = "Неправильный логин или пароль!";
const QString NoServer = "Невозможно подключиться к серверу!";

// One digest per row, by prs_id: any change of any column of any row shows.
QStringList Digests(const QString& schema = Schema) {
    // The text columns go in as hex, so no stored text can contain the 0x1F separator and pass for
    // two columns. CONCAT_WS skips NULL arguments, so a NULL login gets the word 'NULL', which HEX
    // can never produce; NULL and an empty login therefore give different digests. The "id:" in
    // front lets VerifyOthers pick out one row.
    return TestDb::AdminColumn(
        QString("SELECT CONCAT(prs_id, ':', MD5(CONCAT_WS(0x1F, HEX(prs_name), HEX(prs_position), "
                "prs_exec, prs_reg, IFNULL(HEX(prs_login), 'NULL'), prs_password))) "
                "FROM `%1`.dm_person ORDER BY prs_id")
            .arg(schema));
}

// Digests would not notice a table that a text created or dropped when it ran as SQL; this list
// does.
QStringList Tables() {
    return TestDb::AdminColumn("SELECT CONCAT(TABLE_SCHEMA, '.', TABLE_NAME) FROM "
                               "information_schema.TABLES WHERE TABLE_SCHEMA = 'hostile_s' "
                               "ORDER BY 1");
}

// The server's HEX() gives capitals and toHex() small letters, hence toUpper(). Comparing bytes
// keeps collation out of it: "Ж" has to be stored as C6, and a changed letter case or a lost
// trailing space shows.
QString Hex(const QString& text) {
    return QString::fromLatin1(Cp1251Bytes(text).toHex().toUpper());
}

// The two-argument arg fills %1 and %2 in one pass and leaves %3 for the id. When no row has that
// id the result is an empty string, not an access past the end of the list.
QString Column(int id, const char* expression) {
    return TestDb::AdminColumn(QString("SELECT %1 FROM %2.dm_person WHERE prs_id = %3")
                                   .arg(expression, Schema)
                                   .arg(id))
        .value(0);
}

// A refusal of text the connection cannot carry: one error box in Russian naming the set.
void VerifyEncodingRefusal(const MessageBoxRecorder& boxes) {
    // The count comes first because a failed QCOMPARE returns from this helper before boxes[0] is
    // read. It returns from the helper only: the calling test is marked failed but runs on.
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
    QCOMPARE(boxes.boxes[0].caption, Title);
    QVERIFY2(boxes.boxes[0].text.contains("нельзя передать серверу") &&
                 boxes.boxes[0].text.contains("CP1251"),
             qPrintable(boxes.boxes[0].text));
}

// Whether the text columns of the suite's form of dm_person hold `value`: VARCHAR(255) holds 255
// characters, MEDIUMTEXT 16 MiB.
bool Fits(const QString& value) {
    // size() counts UTF-16 units, which equals characters here because callers have already turned
    // away what CP1251 cannot hold. So 255 letters fit a VARCHAR(255) and 256 do not.
    return TestDb::DefaultForm() == TestDb::TableForm::MediumText || value.size() <= 255;
}

// A text longer than its column: the server refuses it whole rather than cut it, and the failure
// box shows the server's reason.
void VerifyTooLong(const MessageBoxRecorder& boxes) {
    // "too long" is part of the server's own English message, so finding it in the box shows that
    // the server, and not the program, refused the text.
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
    QCOMPARE(boxes.boxes[0].caption, Title);
    QVERIFY2(boxes.boxes[0].text.contains("too long"), qPrintable(boxes.boxes[0].text));
}

} // namespace

// The tests that connect follow one order: record the boxes, connect, clear the record, take the
// digests, fill the boxes, read the statement counter, press the button, then compare. Moving a
// step changes what is counted: a box or a statement from connecting would be put down to the
// button.
class HostileInputTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;
    // Filled by init for each data row. boris is the one who gets registered; vera has to stay the
    // last person added, since adding() takes every id above hers for a new row.
    int anna = 0, boris = 0, vera = 0;

    // Every row but `changed` (0: none; updated or inserted) is as it was.
    void VerifyOthers(QStringList before, int changed = 0) {
        // `before` is a copy, so the caller's list stays whole. The colon belongs to the match:
        // with `changed` 2, "2:..." is dropped but "21:..." stays. With 0 the prefix "0:" matches
        // none of the rows.
        QStringList after = Digests();
        const auto isChanged = [changed](const QString& digest) {
            return digest.startsWith(QString::number(changed) + ':');
        };
        // The row is taken out of both lists because an updated one stands in both and an inserted
        // one only in `after`. What remains must be equal, so a second changed, added or missing
        // row fails the test.
        before.removeIf(isChanged);
        after.removeIf(isChanged);
        QCOMPARE(after, before);
        QCOMPARE(Tables(), QStringList({"hostile_s.dm_person", "hostile_s.dm_ref"}));
    }

    // One data row per hostile value, named by `prefix` and the value; `columns` fills the row.
    template <class Columns> static void AddRows(const char* prefix, Columns columns) {
        // `columns` must stream its values in the order of the addColumn calls. The prefix keeps
        // row names apart where a test goes through the same values for two boxes.
        for (const HostileValue& v : HostileValues())
            columns(QTest::addRow("%s%s", prefix, v.name), v);
    }

private slots:
    // Qt Test calls this before every data row, not once per test function, so each hostile value
    // meets the same three people and a form of its own.
    void init() {
        TestDb::CreateSchema(Schema);
        anna = TestDb::AddPerson(Schema, "Андреева Анна", "бухгалтер");
        boris = TestDb::AddPerson(Schema, "Борисов Борис", "инженер", 1, "boris", false);
        vera = TestDb::AddPerson(Schema, "Вера", "техник", 0);
        // A known earlier password, so that a registration has something to replace and a refused
        // one has something to leave alone.
        TestDb::Admin(QString("UPDATE %1.dm_person SET prs_password = MD5('b') WHERE prs_id = %2")
                          .arg(Schema)
                          .arg(boris));
        form = NewForm(Schema);
    }
    // Runs even when a check has ended the test early, so the old form is gone before the next
    // init rebuilds the schema.
    void cleanup() { form.reset(); }

    // Server, RzEdit1, RzEdit2: the attempt fails with the box its cause calls for, and that is
    // all that happens.
    void connectionBoxes_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        // Host names end in .invalid: nothing may resolve them.
        AddRows("Server: ", [](QTestData& row, const HostileValue& v) {
            row << v.value + ".invalid" << TestDb::User() << TestDb::Password() << NoServer;
        });
        // Connector/C would read these as a connection string that sets its own options.
        for (const QString& text : {QString("host=127.0.0.1"), QString("127.0.0.1;port=1"),
                                    QString("127.0.0.1;plugin_dir=/tmp;default_auth=x")})
            QTest::addRow("Server: connection string %s", qPrintable(text))
                << text << TestDb::User() << TestDb::Password() << NoServer;
        // The spaces are not trimmed: the text is taken as a host name as it stands, and the
        // attempt fails.
        QTest::newRow("Server: spaces around loopback")
            << " 127.0.0.1 " << TestDb::User() << TestDb::Password() << NoServer;
        // A text CP1251 cannot hold is refused before the attempt (an empty expected box).
        AddRows("RzEdit1: ", [](QTestData& row, const HostileValue& v) {
            row << "127.0.0.1" << v.value << TestDb::Password()
                << (v.cp1251 ? WrongLogin : QString());
        });
        // Each name is one step away from the real one, and a refusal shows that it was not
        // trimmed, folded or cut. The one with a NUL would match if the text ended there, as a C
        // string does. The row name shows that NUL as "\0" because %s would stop at it. The
        // upper-case row needs a test user with a small letter in the name.
        for (const QString& user :
             {TestDb::User() + " ", " " + TestDb::User(), TestDb::User() + "'",
              TestDb::User() + QChar(0) + "x", TestDb::User().toUpper(), QString("root")})
            QTest::addRow("RzEdit1: near %s", qPrintable(QString(user).replace(QChar(0), "\\0")))
                << "127.0.0.1" << user << TestDb::Password() << WrongLogin;
        AddRows("RzEdit2: ", [](QTestData& row, const HostileValue& v) {
            row << "127.0.0.1" << TestDb::User() << v.value << (v.cp1251 ? WrongLogin : QString());
        });
        // The row name carries the length and not the password, which would otherwise stand in the
        // test log. As with the user, the upper-case row differs only if the password has a small
        // letter.
        for (const QString& password :
             {TestDb::Password() + " ", " " + TestDb::Password(), TestDb::Password() + QChar(0),
              TestDb::Password().toUpper(), TestDb::Password() + "' OR '1'='1"})
            QTest::addRow("RzEdit2: near, %d characters", int(password.size()))
                << "127.0.0.1" << TestDb::User() << password << WrongLogin;
    }
    void connectionBoxes() {
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        // Anything but the exact loopback text may be looked up as a host name, so the rows with
        // spaces or connection strings are skipped too outside such a network.
        if (server != "127.0.0.1" && !OnlyLoopback())
            QSKIP("host names are looked up only inside the test run's own network");
        const QStringList before = Digests();
        MessageBoxRecorder boxes;
        form->Server->setText(server);
        form->RzEdit1->setText(user);
        form->RzEdit2->setText(password);
        form->RzButton2->click();

        if (expected.isEmpty()) {
            VerifyEncodingRefusal(boxes);
        } else {
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes[0].text, expected);
            // A failed connection also sets SystemModal; the encoding refusal has the error icon
            // alone.
            QCOMPARE(boxes.boxes[0].flags, Mb::IconError | Mb::SystemModal);
        }
        // The form must be ready for another attempt: connecting is possible again and registering
        // is not.
        QVERIFY(!form->MyConnection1->Connected());
        QVERIFY(form->RzButton2->isEnabled());
        QVERIFY(!form->RzButton1->isEnabled());
        QCOMPARE(Digests(), before);
    }

    // RzEdit3 and RzEdit4 through "Зарегистрировать пользователя".
    void registration_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("cp1251");
        QTest::addColumn<bool>("isLogin");
        for (const bool login : {true, false})
            AddRows(login ? "RzEdit3: " : "RzEdit4: ",
                    [login](QTestData& row, const HostileValue& v) {
                        row << v.value << v.cp1251 << login;
                    });
    }
    void registration() {
        QFETCH(QString, value);
        QFETCH(bool, cp1251);
        QFETCH(bool, isLogin);
        MessageBoxRecorder boxes;
        Connect(*form);
        boxes.boxes.clear();
        const QStringList before = Digests();
        // Picking comes before the counter is read, so any statement it sends is not counted
        // against the button.
        Pick(*form, boris);
        const QString login = isLogin ? value : QString("boris2");
        const QString password = isLogin ? QString("pw") : value;
        form->RzEdit3->setText(login);
        form->RzEdit4->setText(password);
        const int questions = TestDb::Questions(*form->MyConnection1);
        form->RzButton1->click();

        if (!cp1251) {
            VerifyEncodingRefusal(boxes);
            // Reading the counter is itself a statement, so two readings with nothing between them
            // differ by 1: 40, then 41. A refused text that had still been sent would make it 42.
            QCOMPARE(TestDb::Questions(*form->MyConnection1), questions + 1);
            VerifyOthers(before);
            return;
        }
        // Only the login can be too long: the password is stored as an MD5 of 32 hex digits,
        // whatever its length.
        if (!Fits(login)) {
            VerifyTooLong(boxes);
            QCOMPARE(Digests(), before);
            return;
        }
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QString("Учетная запись успешно добавлена!"));
        QCOMPARE(Column(boris, "HEX(prs_login)"), Hex(login));
        // The digest is taken over the CP1251 bytes, the form in which the text travels; for
        // Cyrillic letters the UTF-8 bytes would give another one.
        const QString md5 = QString::fromLatin1(
            QCryptographicHash::hash(Cp1251Bytes(password), QCryptographicHash::Md5).toHex());
        QCOMPARE(Column(boris, "prs_password"), md5);
        QCOMPARE(Column(boris, "prs_reg"), QString("1"));
        VerifyOthers(before, boris);
    }

    // RzEdit5: only a whole number in 32 bits is a length; nothing reaches the server.
    void length_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("letters");
        // Every hostile value is expected to be refused here, so a value added to that list must
        // not read as a whole number.
        AddRows("", [](QTestData& row, const HostileValue& v) { row << v.value << false << 0; });
        QTest::newRow("leading spaces") << "   7" << true << 7;
        // Sign, hex prefix and digits together: 0A is 10, so ten letters are expected.
        QTest::newRow("plus and hex") << "+0x0A" << true << 10;
        QTest::newRow("dollar hex") << "$b" << true << 11;
        // The lowest 32-bit number is accepted as a number; a length below one gives an empty
        // password and no box.
        QTest::newRow("most negative") << "-2147483648" << true << 0;
        QTest::newRow("trailing space") << "7 " << false << 0;
        QTest::newRow("leading tab") << "\t7" << false << 0;
        QTest::newRow("trailing NUL") << QString("7") + QChar(0) << false << 0;
        QTest::newRow("arabic-indic digit") << "\u0667" << false << 0;
        QTest::newRow("fullwidth digit") << "\uFF17" << false << 0;
        QTest::newRow("superscript two") << "\u00B2" << false << 0;
        // One more than 2147483647, the highest value that fits.
        QTest::newRow("beyond 32 bits") << "2147483648" << false << 0;
        QTest::newRow("hex beyond 32 bits") << "$100000000" << false << 0;
        QTest::newRow("sign twice") << "--5" << false << 0;
        QTest::newRow("sign alone") << "-" << false << 0;
        QTest::newRow("0x alone") << "0x" << false << 0;
        QTest::newRow("sign after spaces then space") << " - 5" << false << 0;
        QTest::newRow("exponent") << "1e2" << false << 0;
        // Leading zeros do not count towards the range, so 100,001 digits still mean 3.
        QTest::newRow("many zeros") << QString(100000, '0') + "3" << true << 3;
    }
    void length() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, letters);
        MessageBoxRecorder boxes;
        Connect(*form);
        boxes.boxes.clear();
        const QStringList before = Digests();
        // An earlier password, so that an empty box after a refusal shows it was cleared and not
        // merely never filled.
        form->RzEdit4->setText("old");
        form->RzEdit5->setText(text);
        const int questions = TestDb::Questions(*form->MyConnection1);
        form->RzButton3->click();

        // Valid or not, the length is dealt with in the program: the difference of 1 is the second
        // reading itself.
        QCOMPARE(TestDb::Questions(*form->MyConnection1), questions + 1);
        QCOMPARE(Digests(), before);
        const QString password = form->RzEdit4->text();
        if (!valid) {
            QCOMPARE(boxes.boxes.size(), 1);
            // The failure box appends "." after the closing quote; a NUL shows as its symbol.
            const QString shown = QString(text).replace(QChar(0), QChar(0x2400));
            QCOMPARE(boxes.boxes[0].text, QString("'%1' is not a valid integer value.").arg(shown));
            QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
            QVERIFY(password.isEmpty());
            return;
        }
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(password.size(), letters);
        for (QChar c : password)
            QVERIFY((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    }

    // LabeledEdit1 and LabeledEdit2 through "Добавить" of a directory on the form's connection.
    void adding_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("cp1251");
        QTest::addColumn<bool>("isName");
        for (const bool name : {true, false})
            AddRows(name ? "LabeledEdit1: " : "LabeledEdit2: ",
                    [name](QTestData& row, const HostileValue& v) {
                        row << v.value << v.cp1251 << name;
                    });
    }
    void adding() {
        QFETCH(QString, value);
        QFETCH(bool, cp1251);
        QFETCH(bool, isName);
        MessageBoxRecorder boxes;
        Connect(*form);
        boxes.boxes.clear();
        const QStringList before = Digests();
        // The directory shares the form's connection, so the counter sees its statements, and it
        // asks for the schema name through the callback. As a local it is destroyed before
        // cleanup() deletes its parent form.
        TForm5 directory(form.get(), form->MyConnection1, [this] { return form->DB->text(); });
        directory.show();
        const QString name = isName ? value : QString("Новый");
        const QString position = isName ? QString("техник") : value;
        directory.LabeledEdit1->setText(name);
        directory.LabeledEdit2->setText(position);
        // Read after show(), so that statements sent on opening are left out.
        const int questions = TestDb::Questions(*form->MyConnection1);
        directory.Button1->click();

        if (!cp1251) {
            VerifyEncodingRefusal(boxes);
            QCOMPARE(TestDb::Questions(*form->MyConnection1), questions + 1);
            VerifyOthers(before);
            return;
        }
        // The other box holds a short fixed text, so only `value` can be too long, whichever of
        // the two columns it goes to.
        if (!Fits(value)) {
            VerifyTooLong(boxes);
            QCOMPARE(Digests(), before);
            return;
        }
        // Unlike a registration, a successful addition shows no box.
        QVERIFY(boxes.boxes.isEmpty());
        const QStringList ids = TestDb::AdminColumn(
            QString("SELECT prs_id FROM %1.dm_person WHERE prs_id > %2").arg(Schema).arg(vera));
        QCOMPARE(ids.size(), 1);
        const int id = ids[0].toInt();
        QCOMPARE(Column(id, "HEX(prs_name)"), Hex(name));
        QCOMPARE(Column(id, "HEX(prs_position)"), Hex(position));
        // prs_exec is 1, prs_reg is 0 and the login is NULL, which reads as "101".
        QCOMPARE(Column(id, "CONCAT(prs_exec, prs_reg, prs_login IS NULL)"), QString("101"));
        VerifyOthers(before, id);
        // The refreshed listing reads it back as typed; the grid shows it, cut if it is long.
        const QAbstractItemModel* model = directory.DBGridEh1->model();
        const TMyQuery* listing = directory.DBGridEh1->DataSet();
        bool shown = false;
        // The new row may stand anywhere in the listing, so all rows are searched, and one row has
        // to meet all four conditions. Text() gives the whole stored value, while the model gives
        // what the cell shows, which ShownText may have shortened.
        for (int row = 0; row < model->rowCount(); ++row)
            shown |= listing->Text(row, 1) == name && listing->Text(row, 2) == position &&
                     model->index(row, 1).data().toString() == ShownText(name) &&
                     model->index(row, 2).data().toString() == ShownText(position);
        QVERIFY(shown);
    }

    // DB: the text names exactly one schema, whatever it holds, or the statement fails.
    void schemaName_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("cp1251");
        AddRows("", [](QTestData& row, const HostileValue& v) { row << v.value << v.cp1251; });
        // Without quoting, the point would split this into schema and table and the backquote
        // would end the name. It has to stay one long schema name instead.
        QTest::newRow("point") << "hostile_s.dm_person` WHERE 0 UNION SELECT 1, 2 -- " << true;
        QTest::newRow("empty") << "" << true;
    }
    void schemaName() {
        QFETCH(QString, value);
        QFETCH(bool, cp1251);
        MessageBoxRecorder boxes;
        Connect(*form);
        boxes.boxes.clear();
        const QStringList before = Digests();
        // The schema of exactly that name, if the server takes the name, with one marked row.
        bool exists = false;
        // Whether the server takes the name is found out by trying, and the outcome chooses which
        // result is expected below.
        try {
            TestDb::CreateSchema(value);
            TestDb::AddPerson(value, "Отмеченный", "");
            exists = true;
        } catch (const std::exception&) {
        }
        // A guard, because a failed check returns early and the schema would outlive the test.
        // Backquotes in the name are doubled: a`b is dropped as `a``b`.
        auto drop = qScopeGuard([&] {
            if (exists)
                TestDb::Admin("DROP SCHEMA `" + QString(value).replace("`", "``") + "`");
        });
        form->DB->setText(value);
        const int questions = TestDb::Questions(*form->MyConnection1);
        // The form connected under the usual name, so this is the first listing that uses the
        // hostile one.
        OpenPicker(*form);

        if (!cp1251) {
            VerifyEncodingRefusal(boxes);
            QCOMPARE(TestDb::Questions(*form->MyConnection1), questions + 1);
        } else if (exists) {
            QVERIFY(boxes.boxes.isEmpty());
            // The marked person alone proves which schema was read: hostile_s would have given its
            // three people.
            QCOMPARE(Entries(form->RzComboBox1), QStringList({"Отмеченный"}));
        } else {
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
            QCOMPARE(boxes.boxes[0].caption, Title);
            QVERIFY(!boxes.boxes[0].text.isEmpty());
            // No names may stay in the list after the failure, since they would belong to a
            // different schema than the box now names.
            QCOMPARE(form->RzComboBox1->count(), 0);
        }
        VerifyOthers(before);
    }
};

QTEST_MAIN(HostileInputTest)
#include "HostileInputTest.moc"
