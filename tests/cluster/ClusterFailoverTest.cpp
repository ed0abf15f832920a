// Node 1 stopped under a connected window: nothing committed is lost, the operator is told, and
// typing node 2's address and connecting again goes on with the work in the same window.

#include "ClusterBed.h"

#include "tests/support/FormFixture.h"

#include <QScopeGuard>

using namespace ClusterBed;

namespace {

const QString Schema = "cluster_failover";

int AddPerson(const QString& name) {
    return Session(2)
        .Value(QStringLiteral("INSERT INTO %1.dm_person (prs_name) VALUES ('%2'); "
                              "SELECT LAST_INSERT_ID()")
                   .arg(Schema, name))
        .toInt();
}

} // namespace

class ClusterFailoverTest : public QObject {
    Q_OBJECT

private slots:
    void node1StoppedWhileConnected() {
        CreateSchema(Schema);
        const int first = AddPerson("Аксёнов Пётр");
        const int second = AddPerson("Белова Вера");

        MessageBoxRecorder boxes;
        auto form = NewForm(1, Schema);
        PressConnect(*form);
        QVERIFY(form->MyConnection1->Connected());
        Pick(*form, first);
        form->RzEdit3->setText("paksenov");
        form->RzEdit4->setText("Qw3rty");
        form->RzButton1->click();
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[1].text, QString("Учетная запись успешно добавлена!"));

        QVERIFY(Control("node-stop", 1));
        auto restart = qScopeGuard([] { QVERIFY(Control("node-start", 1)); });
        // What node 1 committed is on the others.
        QCOMPARE(AccountOn(2, Schema, first), Account("paksenov", "Qw3rty"));
        QCOMPARE(AccountOn(3, Schema, first), Account("paksenov", "Qw3rty"));

        // The next action finds the connection lost: one error box, nothing done.
        Pick(*form, second);
        form->RzEdit3->setText("vbelova");
        form->RzEdit4->setText("Zx9vbn");
        form->RzButton1->click();
        QCOMPARE(boxes.boxes.size(), 3);
        QCOMPARE(boxes.boxes[2].flags & Mb::IconError, unsigned(Mb::IconError));
        QVERIFY(!boxes.boxes[2].text.isEmpty());
        qInfo("the lost connection told: %s", qPrintable(boxes.boxes[2].text));
        QCOMPARE(AccountOn(2, Schema, second), QString("NULL||0"));

        // The window is back in its not-connected state, the typed texts kept.
        QVERIFY(!form->MyConnection1->Connected());
        for (QWidget* box : std::initializer_list<QWidget*>{form->Server, form->DB, form->RzEdit1,
                                                            form->RzEdit2, form->RzButton2})
            QVERIFY(box->isEnabled());
        for (QWidget* control : std::initializer_list<QWidget*>{
                 form->RzButton1, form->RzEdit3, form->RzEdit4, form->RzComboBox1, form->RzButton3,
                 form->RzEdit5, form->RzButton4})
            QVERIFY(!control->isEnabled());
        QCOMPARE(form->RzComboBox1->count(), 0);
        QVERIFY(PersonIds.empty());
        QCOMPARE(form->RzEdit3->text(), QString("vbelova"));
        QCOMPARE(form->RzEdit1->text(), User());

        // Node 2's address, connect again, and the work goes on.
        form->Server->setText(Node(2));
        form->RzButton2->click();
        QVERIFY(form->MyConnection1->Connected());
        QCOMPARE(boxes.boxes.size(), 4);
        QCOMPARE(boxes.boxes[3].text, QString("Соединение успешно установлено!"));
        Pick(*form, second);
        form->RzEdit3->setText("vbelova");
        form->RzEdit4->setText("Zx9vbn");
        form->RzButton1->click();
        QCOMPARE(boxes.boxes.size(), 5);
        QCOMPARE(boxes.boxes[4].text, QString("Учетная запись успешно добавлена!"));
        QCOMPARE(AccountOn(3, Schema, second), Account("vbelova", "Zx9vbn"));
        QCOMPARE(AccountOn(3, Schema, first), Account("paksenov", "Qw3rty"));
    }
};

QTEST_MAIN(ClusterFailoverTest)
#include "ClusterFailoverTest.moc"
