// The session the main window opens is encrypted when the server offers TLS, and the passwords
// typed into the window are never shown: not by the password box, not to assistive
// technology, not in any message box.

#include "data/TMyQuery.h"
#include "tests/support/FormFixture.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>

namespace {

QString SessionStatus(TMyConnection* connection, const char* name) {
    TMyQuery query;
    query.Connection = connection;
    query.SQL.append(QString("SHOW SESSION STATUS LIKE '%1'").arg(name));
    query.Open();
    return query.FieldByName("Value").AsString();
}

} // namespace

class SessionSecurityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        TestDb::CreateSchema("security_s");
        TestDb::AddPerson("security_s", "Андреева Анна", "бухгалтер");
    }

    void encryptedWhenOffered_data() {
        QTest::addColumn<bool>("offered");
        QTest::newRow("server offers TLS") << true;
        QTest::newRow("server without TLS") << false;
    }
    void encryptedWhenOffered() {
        QFETCH(bool, offered);
        auto form = NewForm("security_s");
        form->MyConnection1->Port = offered ? TestDb::TlsPort() : TestDb::Port();
        MessageBoxRecorder boxes;
        Connect(*form);
        // The TLS server holds no schema of ours: its listing fails without a word.
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QString("Соединение успешно установлено!"));
        QCOMPARE(SessionStatus(form->MyConnection1, "Ssl_cipher").isEmpty(), !offered);
        QCOMPARE(SessionStatus(form->MyConnection1, "Ssl_version").isEmpty(), !offered);
    }

    void passwordBoxHidesItsText() {
        auto form = NewForm();
        const QString secret = "Tq9$secret";
        form->RzEdit2->setText(secret);
        QCOMPARE(form->RzEdit2->text(), secret);
        const QString shown = form->RzEdit2->displayText();
        QCOMPARE(shown.size(), secret.size());
        QVERIFY(!shown.contains(secret.left(3)));
        for (QChar c : shown)
            QCOMPARE(c, shown.front());

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(form->RzEdit2);
        QVERIFY(accessible);
        for (const QAccessible::Text kind :
             {QAccessible::Value, QAccessible::Name, QAccessible::Description, QAccessible::Help})
            QVERIFY(!accessible->text(kind).contains(secret.left(3)));
        if (QAccessibleTextInterface* text = accessible->textInterface())
            QVERIFY(!text->text(0, text->characterCount()).contains(secret.left(3)));

        // Copying and cutting out of a password box give nothing away.
        QGuiApplication::clipboard()->setText("before");
        form->RzEdit2->setFocus();
        form->RzEdit2->selectAll();
        QTest::keySequence(form->RzEdit2, QKeySequence::Copy);
        QTest::keySequence(form->RzEdit2, QKeySequence::Cut);
        QVERIFY(!QGuiApplication::clipboard()->text().contains(secret.left(3)));
    }

    // Wrong and right connections, a registration and a failing one: no box names a password.
    void boxesNameNoPassword() {
        auto form = NewForm("security_s");
        const QString employeePassword = "Emp-7Secret";
        MessageBoxRecorder boxes;
        form->RzEdit1->setText(TestDb::User());
        form->RzEdit2->setText(TestDb::Password() + "wrong");
        form->RzButton2->click();
        Connect(*form);
        form->RzEdit3->setText("anna");
        form->RzEdit4->setText(employeePassword);
        form->RzButton1->click();
        form->DB->setText("security_missing");
        form->RzButton1->click();
        form->RzEdit4->setText(employeePassword + "\U0001F600"); // refused before sending
        form->RzButton1->click();

        QCOMPARE(boxes.boxes.size(), 5);
        for (const MessageBoxRecorder::Box& box : boxes.boxes)
            for (const QString& secret : {TestDb::Password(), employeePassword})
                QVERIFY2(!box.text.contains(secret) && !box.caption.contains(secret),
                         qPrintable(box.text));
    }
};

QTEST_MAIN(SessionSecurityTest)
#include "SessionSecurityTest.moc"
