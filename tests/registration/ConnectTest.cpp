/*
 * Checks the connect button of the registration window against a live test server: refused logins,
 * unreachable hosts, a missing schema, and the character set in which user name and password
 * travel. A test builds a fresh window, fills the login fields, clicks, and then compares the
 * recorded message boxes, the enabled state of the controls and the employee list. The schema
 * conn_s is created once before the tests and shared by them. PersonIds lives outside the window,
 * so it is checked alongside the combo box entries.
 */
#include "data/PersonTable.h"
#include "tests/support/FormFixture.h"
#include "tests/support/QueryHelpers.h"

#include <QApplication>

namespace {
const unsigned ConnectedFlags = Mb::IconInformation | Mb::SystemModal;
const unsigned LoginErrorFlags = Mb::IconError | Mb::SystemModal;

// Controls that are disabled until a login succeeds. RzButton2 is left out because it goes the
// other way: enabled while there is no connection, disabled once there is one.
QList<QWidget*> Locked(TForm1& form) {
    return {form.RzButton1, form.RzEdit3, form.RzEdit4,  form.RzComboBox1,
            form.RzButton3, form.RzEdit5, form.RzButton4};
}
} // namespace

class ConnectTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once. The two people go in against alphabetical order, so the expected list, Алексеев
    // before Борисов, shows a sort by name and not the order of insertion.
    void initTestCase() {
        TestDb::CreateSchema("conn_s");
        TestDb::AddPerson("conn_s", "Борисов Борис", "инженер");
        TestDb::AddPerson("conn_s", "Алексеев Алексей", "техник");
    }

    void failedAttempt_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("box"); // empty: no box at all

        const QString wrongLogin = "Неправильный логин или пароль!";
        const QString noServer = "Невозможно подключиться к серверу!";
        QTest::newRow("wrong password")
            << "127.0.0.1" << false << TestDb::User() << TestDb::Password() + "x" << wrongLogin;
        QTest::newRow("unknown user") << "127.0.0.1" << false << "nobody_here"
                                      << "" << wrongLogin;
        QTest::newRow("closed port")
            << "127.0.0.1" << true << TestDb::User() << TestDb::Password() << noServer;
        QTest::newRow("unresolvable host")
            << "nohost.invalid" << false << TestDb::User() << TestDb::Password() << noServer;
        // The one row whose failure shows no box: the null QString makes box.isEmpty() true and
        // sends failedAttempt into the branch that expects zero boxes.
        QTest::newRow("locked account") << "127.0.0.1" << false << TestDb::RefusedUser()
                                        << TestDb::RefusedPassword() << QString();
    }
    void failedAttempt() {
        QFETCH(QString, server);
        QFETCH(bool, closedPort);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, box);

        MessageBoxRecorder boxes;
        BusyBoxWatch watch;
        auto form = NewForm("conn_s");
        // The port has to be changed before the click, which makes the attempt with the values
        // then in the window.
        if (closedPort)
            form->MyConnection1->Port = TestDb::ClosedPort();
        form->Server->setText(server);
        form->RzEdit1->setText(user);
        form->RzEdit2->setText(password);
        form->RzButton2->click();

        QVERIFY(!form->MyConnection1->Connected());
        QCOMPARE(watch.busyBoxes, 0);
        // The override cursor belongs to the whole application, so one left behind by a failed
        // attempt would stay on for later windows too. Null means none is set.
        QVERIFY(!QGuiApplication::overrideCursor());
        if (box.isEmpty()) {
            QCOMPARE(boxes.boxes.size(), 0);
        } else {
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes[0].text, box);
            QCOMPARE(boxes.boxes[0].caption, QString("Orvalin_registrator"));
            QCOMPARE(boxes.boxes[0].flags, LoginErrorFlags);
            QCOMPARE(boxes.boxes[0].owner.data(), form.get());
        }
        QVERIFY(form->RzButton2->isEnabled());
        for (QWidget* control : Locked(*form))
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        QCOMPARE(form->RzComboBox1->count(), 0);
        // PersonIds is not a member of the window. From the second row on, the row before has
        // ended with two ids in it, so this also fails if an old list survives into a new window.
        QVERIFY(PersonIds.empty());

        // The operator corrects the values and tries again on the same window.
        form->MyConnection1->Port = TestDb::Port();
        // Port and server are put right here, while the login fields still hold the row's values:
        // after a bad login the retry can succeed only if Connect fills them in.
        form->Server->setText("127.0.0.1");
        boxes.boxes.clear();
        Connect(*form);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QString("Соединение успешно установлено!"));
        QCOMPARE(Entries(form->RzComboBox1), QStringList({"Алексеев Алексей", "Борисов Борис"}));
    }

    void connectedState() {
        MessageBoxRecorder boxes;
        BusyBoxWatch watch;
        auto form = NewForm("conn_s");
        Connect(*form);
        QCOMPARE(watch.busyBoxes, 0);
        QVERIFY(!QGuiApplication::overrideCursor());

        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QString("Соединение успешно установлено!"));
        QCOMPARE(boxes.boxes[0].caption, QString("Orvalin_registrator"));
        QCOMPARE(boxes.boxes[0].flags, ConnectedFlags);
        QCOMPARE(boxes.boxes[0].owner.data(), form.get());

        QVERIFY(!form->RzButton2->isEnabled());
        for (QWidget* control : Locked(*form))
            QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
        QCOMPARE(form->RzComboBox1->ItemIndex(), 0);
        QCOMPARE(PersonIds.size(), std::size_t(2));

        // Tab visits the eleven enabled controls in order and comes back to the start.
        const QList<QWidget*> order = {form->Server,    form->DB,          form->RzEdit1,
                                       form->RzEdit2,   form->RzEdit3,     form->RzEdit4,
                                       form->RzEdit5,   form->RzComboBox1, form->RzButton3,
                                       form->RzButton1, form->RzButton4};
        QApplication::setActiveWindow(form.get());
        form->Server->setFocus();
        // Runs one step past the list: with eleven controls, i = 11 gives 11 % 11 = 0, so the last
        // check finds the focus back on Server. The focus is checked before the key is sent, so i
        // = 0 tests the starting point.
        for (int i = 0; i <= order.size(); ++i) {
            QWidget* expected = order[i % order.size()];
            QVERIFY2(QApplication::focusWidget() == expected,
                     qPrintable(QString("step %1: %2").arg(i).arg(expected->objectName())));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
    }

    // The schema is not needed to log in: the connection succeeds with its usual box, the controls
    // are unlocked and the list stays empty, with no second box about the failed reading.
    void schemaThatDoesNotExist() {
        MessageBoxRecorder boxes;
        auto form = NewForm("no_such_schema");
        Connect(*form);

        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QString("Соединение успешно установлено!"));
        for (QWidget* control : Locked(*form))
            QVERIFY(control->isEnabled());
        QCOMPARE(form->RzComboBox1->count(), 0);
        QCOMPARE(form->RzComboBox1->ItemIndex(), -1);
        QVERIFY(PersonIds.empty());

        // Opening the list reads the schema named in DB at that moment, so a corrected name works
        // without connecting again; the box count stays at 1.
        form->DB->setText("conn_s");
        OpenPicker(*form);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(Entries(form->RzComboBox1), QStringList({"Алексеев Алексей", "Борисов Борис"}));
        QCOMPARE(form->RzComboBox1->ItemIndex(), 0);
    }

    void credentialsTakenWhole() {
        // Spaces around the password are part of it: a trimmed one would not log in.
        TestDb::Admin("CREATE OR REPLACE USER 'orv_spaced'@'127.0.0.1' IDENTIFIED BY ' p w '");
        TestDb::Admin("GRANT ALL ON conn_s.* TO 'orv_spaced'@'127.0.0.1'");
        MessageBoxRecorder boxes;
        auto form = NewForm("conn_s");
        form->RzEdit1->setText("orv_spaced");
        // First the trimmed password, which must be refused; this shows that the later success is
        // due to the spaces.
        form->RzEdit2->setText("p w");
        form->RzButton2->click();
        QVERIFY(!form->MyConnection1->Connected());
        form->RzEdit2->setText(" p w ");
        form->RzButton2->click();
        QVERIFY(form->MyConnection1->Connected());
        QCOMPARE(form->RzComboBox1->count(), 2);
    }

    // An account whose password was set from a CP1251 session: the login sends the same bytes.
    void cyrillicAccount_data() {
        QTest::addColumn<QString>("user");
        QTest::newRow("Latin user name") << "orv_cyr";
        QTest::newRow("Cyrillic user name") << QStringLiteral("оператор_кир");
    }
    void cyrillicAccount() {
        QFETCH(QString, user);
        // Twelve characters that take 12 bytes in CP1251 but 22 in UTF-8, so the two encodings
        // give different hashes and a login sent in the wrong one is refused.
        const QString password = QStringLiteral("Пароль-Ёж №1");
        {
            auto session = TestDb::OperatorConnection();
            // Has to run before CREATE USER, because the server reads the bytes of the password
            // literal by the character set of the session.
            ExecuteDirect(*session, QString::fromLatin1(PersonTable::CharsetStatement));
            ExecuteDirect(*session,
                          QString("CREATE OR REPLACE USER '%1'@'127.0.0.1' IDENTIFIED BY '%2'")
                              .arg(user, password));
        }
        // Its hash is that of the CP1251 bytes (mysql_native_password: SHA1 of SHA1).
        QCOMPARE(TestDb::AdminColumn(
                     QString("SELECT authentication_string = CONCAT('*', UPPER(SHA1(UNHEX(SHA1("
                             "X'CFE0F0EEEBFC2DA8E620B931'))))) FROM mysql.user WHERE User = '%1'")
                         .arg(user)),
                 QStringList({"1"}));
        TestDb::Admin(QString("GRANT SELECT ON conn_s.* TO '%1'@'127.0.0.1'").arg(user));

        MessageBoxRecorder boxes;
        auto form = NewForm("conn_s");
        form->RzEdit1->setText(user);
        form->RzEdit2->setText(password);
        form->RzButton2->click();
        // Dropped before the checks because a failing QCOMPARE returns from the function and would
        // leave the account on the server. An open session outlives DROP USER, so Connected()
        // below still holds.
        TestDb::Admin(QString("DROP USER '%1'@'127.0.0.1'").arg(user));

        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QString("Соединение успешно установлено!"));
        QVERIFY(form->MyConnection1->Connected());
        QCOMPARE(form->RzComboBox1->count(), 2);
    }

    // A user name or password CP1251 cannot hold is refused with the message naming the
    // character, before any attempt: the port would answer with the no-server box.
    void loginOutsideCp1251_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("codePoint");
        // U+1F600 takes two UTF-16 units in a QString, so the message is right only if the pair is
        // read as one code point and not as two halves.
        QTest::newRow("user name")
            << QStringLiteral("опер😀") << "pw" << QStringLiteral("😀") << "1F600";
        QTest::newRow("password") << "orv" << QStringLiteral("Ключ中") << QStringLiteral("中")
                                  << "4E2D";
    }
    void loginOutsideCp1251() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, character);
        QFETCH(QString, codePoint);
        MessageBoxRecorder boxes;
        auto form = NewForm("conn_s");
        form->MyConnection1->Port = TestDb::ClosedPort();
        form->RzEdit1->setText(user);
        form->RzEdit2->setText(password);
        form->RzButton2->click();

        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text,
                 QString("Символ «%1» (U+%2) нельзя передать серверу в кодировке CP1251.")
                     .arg(character, codePoint));
        // Mb::IconError alone, unlike the LoginErrorFlags of a refused login, which add
        // Mb::SystemModal.
        QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
        QCOMPARE(boxes.boxes[0].caption, QString("Orvalin_registrator"));
        QVERIFY(!form->MyConnection1->Connected());
        QVERIFY(form->RzButton2->isEnabled());
    }
};

// QTEST_MAIN creates the QApplication that widgets need; the .moc include after it brings in the
// meta-object code, since the class is declared in a .cpp.
QTEST_MAIN(ConnectTest)
#include "ConnectTest.moc"
