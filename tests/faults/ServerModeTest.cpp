// Servers in unusual modes under the directory: a CHAR login column padded to its full length,
// a read-only server and an account without the DELETE right. A private pair of servers is
// started for this test alone (it changes the server's global settings).

#include "data/PersonTable.h"
#include "data/TMyConnection.h"
#include "data/TMyQuery.h"
#include "directory/DBGridEh.h"
#include "directory/Sotrudnik.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/PrivateServers.h"
#include "tests/support/QueryHelpers.h"
#include "tests/support/TestDb.h"

#include <QAbstractItemModel>
#include <QPushButton>
#include <QTest>

namespace {

const QString Schema = "faults_mode";
const QString Confirm = "Вы действительно хотите удалить эту запись?";
const QString InUse = "Обнаружено использование этой записи.\rУдаление невозможно!";

std::unique_ptr<TMyConnection> ConnectAs(const QString& user, const QString& password) {
    auto connection = std::make_unique<TMyConnection>();
    connection->Server = "127.0.0.1";
    connection->Port = TestDb::Port();
    connection->Username = user;
    connection->Password = password;
    connection->Tls = TlsPolicy();
    connection->SetConnected(true);
    ExecuteDirect(*connection, QString::fromLatin1(PersonTable::CharsetStatement));
    return connection;
}

QStringList Names() {
    return TestDb::AdminColumn(
        QString("SELECT prs_name FROM %1.dm_person ORDER BY prs_name").arg(Schema));
}

// Deletes the employee in `row` of the directory over `connection`, answering OK.
void DeleteRow(TMyConnection& connection, int row) {
    TForm5 form(nullptr, &connection, [] { return Schema; });
    form.show();
    QAbstractItemModel* model = form.DBGridEh1->model();
    form.DBGridEh1->setCurrentIndex(model->index(row, 1));
    form.Button2->click();
}

} // namespace

class ServerModeTest : public QObject {
    Q_OBJECT

    PrivatePair servers;

private slots:
    void initTestCase() { QVERIFY(servers.Start()); }
    void cleanupTestCase() { servers.Stop(); }
    void init() {
        TestDb::CreateSchema(Schema);
        TestDb::AddPerson(Schema, "Абрамов", "мастер", 1, "abramov");
        TestDb::AddPerson(Schema, "Жуков", "слесарь", 1, "", false); // the empty login
    }

    // PAD_CHAR_TO_FULL_LENGTH reads an empty CHAR login as spaces: the session drops the mode,
    // so only Абрамов is marked and Жуков can be deleted.
    void paddedCharLogin() {
        const QString mode = TestDb::AdminColumn("SELECT @@GLOBAL.sql_mode").value(0);
        TestDb::Admin("SET GLOBAL sql_mode = 'PAD_CHAR_TO_FULL_LENGTH,NO_ENGINE_SUBSTITUTION'");
        TestDb::Admin(
            QString("ALTER TABLE %1.dm_person MODIFY prs_login CHAR(20) NULL DEFAULT NULL")
                .arg(Schema));
        auto connection = ConnectAs(TestDb::User(), TestDb::Password());
        TestDb::Admin(QString("SET GLOBAL sql_mode = '%1'").arg(mode));
        TMyQuery sessionMode;
        sessionMode.Connection = connection.get();
        sessionMode.SQL.append("SELECT @@SESSION.sql_mode");
        sessionMode.Open();
        QCOMPARE(sessionMode.Text(0, 0), "STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION");
        {
            TForm5 form(nullptr, connection.get(), [] { return Schema; });
            QCOMPARE(form.DBGridEh1->RowDescription(0), "Есть учётная запись");
            QCOMPARE(form.DBGridEh1->RowDescription(1), "");
        }
        MessageBoxRecorder boxes;
        DeleteRow(*connection, 1);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, Confirm);
        QCOMPARE(Names(), QStringList{"Абрамов"});
    }

    void refusedByServer_data() {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("text");
        QTest::newRow("read-only server")
            << "SELECT, DELETE" << true << "--read-only option so it cannot execute this statement";
        QTest::newRow("account with SELECT only")
            << "SELECT" << false << "DELETE command denied to user 'orv_mode'";
    }
    // Neither is a record in use: the server's own refusal reaches the default handler.
    void refusedByServer() {
        QFETCH(QString, rights);
        QFETCH(bool, readOnly);
        QFETCH(QString, text);
        TestDb::Admin(QString("DROP USER IF EXISTS 'orv_mode'@'%'; CREATE USER 'orv_mode'@'%' "
                              "IDENTIFIED BY 'Md-7-mode'; GRANT %1 ON %2.* TO 'orv_mode'@'%'")
                          .arg(rights, Schema));
        auto connection = ConnectAs("orv_mode", "Md-7-mode");
        if (readOnly)
            TestDb::Admin("SET GLOBAL read_only = 1");
        MessageBoxRecorder boxes;
        DeleteRow(*connection, 1);
        if (readOnly)
            TestDb::Admin("SET GLOBAL read_only = 0");
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[0].text, Confirm);
        QVERIFY(boxes.boxes[1].text != InUse);
        QVERIFY2(boxes.boxes[1].text.contains(text), qPrintable(boxes.boxes[1].text));
        QCOMPARE(boxes.boxes[1].caption, "Orvalin_registrator");
        QCOMPARE(boxes.boxes[1].flags, Mb::IconError);
        QCOMPARE(Names(), (QStringList{"Абрамов", "Жуков"}));
    }
};

QTEST_MAIN(ServerModeTest)
#include "ServerModeTest.moc"
