// Two operators register the same employee at the same moment on two nodes: a main window of this
// process on node 2 (B) and the real program on node 1 (A). A gate makes the order certain: a
// trigger lets B's update wait on a row that a root session of node 2 holds, A commits meanwhile,
// and node 2, applying A's commit, aborts B's waiting update. B's click holds this thread until
// its statement ends, so a second thread plays A's part and opens the gate.

#include "ClusterBed.h"
#include "ProgramDriver.h"

#include "tests/support/FormFixture.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

using namespace ClusterBed;

namespace {

const QString Registered = "Учетная запись успешно добавлена!";

// Row locks waited for on node 2: B's update, at the gate. A server counter, not
// information_schema.INNODB_TRX, whose snapshot is not renewed while it is read often.
int WaitingAtGate() {
    return Status(2, "Innodb_row_lock_current_waits").toInt();
}

int Aborted() {
    return Status(2, "wsrep_local_bf_aborts").toInt();
}

// Polls a condition for up to 20 s; for the second thread, which has no event loop.
template <typename Condition> bool Eventually(Condition condition) {
    for (int i = 0; i < 400; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

class ClusterConflictTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch;

private slots:
    void sameEmployeeOnTwoNodes_data() {
        QTest::addColumn<int>("retry");
        QTest::addColumn<QString>("bSees");
        QTest::addColumn<QString>("rowHolds");
        QTest::newRow("wsrep_retry_autocommit 0")
            << 0 << "Deadlock found when trying to get lock; try restarting transaction."
            << Account("avolkov", "Asecret1");
        // The server runs B's statement again, which overwrites A's account: both are told of
        // success.
        QTest::newRow("wsrep_retry_autocommit 1, the default")
            << 1 << Registered << Account("bvolkov", "Bsecret1");
    }

    void sameEmployeeOnTwoNodes() {
        QFETCH(int, retry);
        QFETCH(QString, bSees);
        QFETCH(QString, rowHolds);
        QVERIFY(scratch.isValid());
        const QString schema = QStringLiteral("cluster_conflict_%1").arg(retry);
        CreateSchema(schema);
        Session(1).Run(QStringLiteral("USE %1; CREATE TABLE gate (id INT PRIMARY KEY) "
                                      "ENGINE=InnoDB; INSERT INTO gate VALUES (1); "
                                      "INSERT INTO dm_person (prs_name) VALUES ('Волков Иван')")
                           .arg(schema));
        const int id =
            Session(1).Value(QStringLiteral("SELECT prs_id FROM %1.dm_person").arg(schema)).toInt();
        // Fires on the node where the update is made only: row events are applied without it.
        Session(1).Run(QStringLiteral("CREATE TRIGGER %1.wait_at_gate BEFORE UPDATE ON "
                                      "%1.dm_person FOR EACH ROW BEGIN DECLARE g INT; "
                                      "SELECT id INTO g FROM %1.gate WHERE id = 1 FOR UPDATE; END")
                           .arg(schema));
        // Node 2 has the trigger and the row before B reads the list (a read there may lag).
        QCOMPARE(Session(2).Value(QStringLiteral("SELECT COUNT(*) FROM information_schema.TRIGGERS "
                                                 "WHERE TRIGGER_SCHEMA = '%1'")
                                      .arg(schema)),
                 QString("1"));
        QCOMPARE(Session(2).Value(QStringLiteral("SELECT COUNT(*) FROM %1.dm_person").arg(schema)),
                 QString("1"));
        Session(2).Run(QStringLiteral("SET GLOBAL wsrep_retry_autocommit = %1").arg(retry));
        auto restore = qScopeGuard([] { Session(2).Run("SET GLOBAL wsrep_retry_autocommit = 1"); });

        // A: the program on node 1, the only employee picked, his texts typed.
        ProgramDriver a;
        a.UseHome(scratch.filePath(schema));
        const std::optional<ShownWindow> main = a.Start();
        QVERIFY2(main, "the main window did not appear");
        a.Connect(*main, schema, User(), Password(), Node(1));
        a.Retype(*main, MainWindow::LoginBox, "avolkov");
        a.Retype(*main, MainWindow::NewPasswordBox, "Asecret1");
        const QPoint registerAt = main->area.topLeft() + MainWindow::RegisterButton.center();

        // B: a main window on node 2, clear of A's, which is centred.
        MessageBoxRecorder boxes;
        auto b = NewForm(2, schema);
        b->move(0, 0);
        PressConnect(*b);
        QVERIFY(b->MyConnection1->Connected());
        b->RzEdit3->setText("bvolkov");
        b->RzEdit4->setText("Bsecret1");

        auto gate = std::make_unique<Session>(2, false);
        gate->Run(
            QStringLiteral("BEGIN; SELECT id FROM %1.gate WHERE id = 1 FOR UPDATE").arg(schema));
        const int abortedBefore = Aborted();
        QString problem;
        std::thread opponent([&] {
            try {
                if (!Eventually([] { return WaitingAtGate() == 1; }))
                    problem = "B's update never waited at the gate";
                else if (Run("xdotool", {"mousemove", "--sync", QString::number(registerAt.x()),
                                         QString::number(registerAt.y()), "click", "1"})
                             .code != 0)
                    problem = "clicking A's register button failed";
                else if (!Eventually([&] { return Aborted() == abortedBefore + 1; }))
                    problem = "applying A's commit did not abort B's update";
                else if (retry == 1 && !Eventually([] { return WaitingAtGate() == 1; }))
                    problem = "B's update was not run again";
                gate->Run("COMMIT");
            } catch (const std::exception& e) {
                problem = QString::fromUtf8(e.what());
                gate.reset(); // lets B's update through
            }
        });
        b->RzButton1->click();
        opponent.join();
        for (const MessageBoxRecorder::Box& box : boxes.boxes)
            qInfo("B was shown: %s", qPrintable(box.text));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        // What B sees: its box right after the connected one, and nothing else.
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[1].text, bSees);
        QCOMPARE(boxes.boxes[1].flags & Mb::IconError, retry == 0 ? unsigned(Mb::IconError) : 0u);
        // What A sees: one box, after a commit that went through (the table holds it or it was
        // overwritten by B's retried statement after it).
        QStringList shown;
        QVERIFY(QTest::qWaitFor(
            [&] {
                shown = a.Windows(MainWindow::Title);
                shown.removeAll(main->id);
                shown.removeAll(QString::number(b->winId()));
                return shown.size() == 1;
            },
            20000));
        QCOMPARE(Run("xdotool", {"windowfocus", "--sync", shown[0]}).code, 0);
        a.Keys({"Return"});
        QCOMPARE(AccountOn(3, schema, id), rowHolds);
    }
};

QTEST_MAIN(ClusterConflictTest)
#include "ClusterConflictTest.moc"
