// The program's windows on a three-node Galera cluster: connecting, the picker, registration,
// adding and deleting through node 1, each read back on nodes 2 and 3; and a node cut off from
// the other two.

#include "ClusterBed.h"

#include "directory/TLabeledEdit.h"
#include "tests/support/DirectoryFixture.h"
#include "tests/support/FormFixture.h"

#include <QPushButton>
#include <QScopeGuard>

using namespace ClusterBed;

namespace {

const QString Schema = "cluster_windows";
const QString Connected = "Соединение успешно установлено!";

QStringList ActiveNames(int node) {
    return Session(node).Run(
        QStringLiteral("SELECT prs_name FROM %1.dm_person WHERE prs_exec = 1 ORDER BY prs_name")
            .arg(Schema));
}

} // namespace

class ClusterWindowsTest : public QObject {
    Q_OBJECT

    QList<int> ids; // of the active employees, by name

private slots:
    void initTestCase() {
        CreateSchema(Schema);
        // Through nodes 1, 1 and 2: the ids step by the cluster's auto_increment_increment.
        const QStringList names = {"Белова Вера", "Аксёнов Пётр", "Волков Иван"};
        for (int i = 0; i < names.size(); ++i)
            Session(i < 2 ? 1 : 2)
                .Run(QStringLiteral("INSERT INTO %1.dm_person (prs_name, prs_position) "
                                    "VALUES ('%2', 'инженер')")
                         .arg(Schema, names[i]));
        Session(2).Run(QStringLiteral("INSERT INTO %1.dm_person (prs_name, prs_exec) "
                                      "VALUES ('Уволенный Олег', 0)")
                           .arg(Schema));
        for (const QString& id :
             Session(3).Run(QStringLiteral("SELECT prs_id FROM %1.dm_person WHERE prs_exec = 1 "
                                           "ORDER BY prs_name")
                                .arg(Schema)))
            ids.append(id.toInt());
        QCOMPARE(ids.size(), 3);
        qInfo("ids as the cluster gave them: %d %d %d", ids[0], ids[1], ids[2]);
    }

    // Connecting to node 1 fills the picker with the active employees as every node has them.
    void connectAndPick() {
        MessageBoxRecorder boxes;
        auto form = NewForm(1, Schema);
        PressConnect(*form);
        QVERIFY(form->MyConnection1->Connected());
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, Connected);
        const QStringList expected = {"Аксёнов Пётр", "Белова Вера", "Волков Иван"};
        QCOMPARE(Entries(form->RzComboBox1), expected);
        QCOMPARE(ActiveNames(2), expected);
        QCOMPARE(ActiveNames(3), expected);
        QCOMPARE(QList<int>(PersonIds.begin(), PersonIds.end()), ids);
        OpenPicker(*form);
        QCOMPARE(Entries(form->RzComboBox1), expected);
        QCOMPARE(boxes.boxes.size(), 1);
    }

    // Registered through node 1, the account is on nodes 2 and 3 at once.
    void registerOnNode1() {
        MessageBoxRecorder boxes;
        auto form = NewForm(1, Schema);
        PressConnect(*form);
        Pick(*form, ids[1]);
        form->RzEdit3->setText("vbelova");
        form->RzEdit4->setText("Kx7pQm");
        form->RzButton1->click();
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[1].text, QString("Учетная запись успешно добавлена!"));
        for (int node : {1, 2, 3})
            QCOMPARE(AccountOn(node, Schema, ids[1]), Account("vbelova", "Kx7pQm"));
        // Nobody else's row changed.
        for (int node : {2, 3}) {
            QCOMPARE(AccountOn(node, Schema, ids[0]), QString("NULL||0"));
            QCOMPARE(AccountOn(node, Schema, ids[2]), QString("NULL||0"));
        }
    }

    // The directory on node 1: an added employee is on nodes 2 and 3; deleted, he is gone there.
    void directoryOnNode1() {
        MessageBoxRecorder boxes;
        auto main = NewForm(1, Schema);
        PressConnect(*main);
        QVERIFY(main->MyConnection1->Connected());
        auto directory =
            std::make_unique<TForm5>(nullptr, main->MyConnection1, [] { return Schema; });
        directory->show();

        directory->LabeledEdit1->setText("Гаврилов Семён");
        directory->LabeledEdit2->setText("кладовщик");
        directory->Button1->click();
        QVERIFY(GridNames(*directory).contains("Гаврилов Семён"));
        for (int node : {2, 3})
            QCOMPARE(Session(node).Run(QStringLiteral("SELECT prs_position FROM %1.dm_person "
                                                      "WHERE prs_name = 'Гаврилов Семён'")
                                           .arg(Schema)),
                     QStringList{"кладовщик"});

        const int before = boxes.boxes.size();
        SelectName(*directory, "Гаврилов Семён");
        boxes.AnswerNext(Mb::IdOk);
        directory->Button2->click();
        QCOMPARE(boxes.boxes.size(), before + 1);
        QCOMPARE(boxes.boxes.last().text, QString("Вы действительно хотите удалить эту запись?"));
        QVERIFY(!GridNames(*directory).contains("Гаврилов Семён"));
        for (int node : {2, 3})
            QCOMPARE(Session(node).Value(QStringLiteral("SELECT COUNT(*) FROM %1.dm_person WHERE "
                                                        "prs_name = 'Гаврилов Семён'")
                                             .arg(Schema)),
                     QString("0"));
    }

    // A node cut off from the other two (non-Primary) takes the login but serves no table. The
    // connect action shows the connected box and, as it does for every failure but a refused
    // login or an unreachable server, nothing for the listing's refusal: the picker stays empty.
    // Each opening of the picker then shows the refusal through the default failure handler, in
    // Russian with the server's own text.
    void nodeCutOff() {
        QVERIFY(Control("isolate", 3));
        auto rejoin = qScopeGuard([] { QVERIFY(Control("rejoin", 3)); });
        QCOMPARE(Status(3, "wsrep_cluster_status"), QString("non-Primary"));

        MessageBoxRecorder boxes;
        auto form = NewForm(3, Schema);
        PressConnect(*form);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, Connected);
        QVERIFY(form->RzComboBox1->isEnabled());
        QCOMPARE(form->RzComboBox1->count(), 0);

        OpenPicker(*form);
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[1].text,
                 QString("Узел кластера сейчас не обслуживает запросы: он отделён от остальных "
                         "узлов или ещё не присоединился к ним. Подключитесь к другому узлу "
                         "кластера (WSREP has not yet prepared node for application use)"));
        QCOMPARE(boxes.boxes[1].caption, QString("Orvalin_registrator"));
        QCOMPARE(boxes.boxes[1].flags, unsigned(Mb::IconError));
        QCOMPARE(form->RzComboBox1->count(), 0);

        // Back in the cluster, the same window lists the employees again.
        rejoin.dismiss();
        QVERIFY(Control("rejoin", 3));
        OpenPicker(*form);
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(Entries(form->RzComboBox1),
                 QStringList({"Аксёнов Пётр", "Белова Вера", "Волков Иван"}));
    }
};

QTEST_MAIN(ClusterWindowsTest)
#include "ClusterWindowsTest.moc"
