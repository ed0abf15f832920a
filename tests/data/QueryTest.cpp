// Opening, walking and refreshing a listing, and showing it through TMyDataSource.
#include "data/EMyError.h"
#include "data/PersonTable.h"
#include "data/TMyConnection.h"
#include "data/TMyDataSource.h"
#include "tests/support/QueryHelpers.h"
#include "tests/support/TestDb.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {
// Some statements below spell this schema name out inside their SQL, so a change here must be made
// there too.
const QString Schema = QStringLiteral("orv_query");
}

// Runs TMyQuery against a real test database over the operator's connection, while TestDb changes
// the data from the administrator's side. Most slots open a listing of three people, move the
// current row, and check what fields and the data source show after a refresh, a close or a
// failure. The last two slots execute changing statements and check the count and the error they
// leave.
class QueryTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void walkAndRead();
    void noCurrentRow();
    void fieldFollowsCurrentRow();
    void refreshKeepsRow_data();
    void refreshKeepsRow();
    void failedRefreshKeepsColumns();
    void dataSource();
    void rowsAffected_data();
    void rowsAffected();
    void storedDifferently_data();
    void storedDifferently();

private:
    // Queries keep only a bare pointer to this connection. They are local to a slot, so they are
    // gone before init() replaces it.
    std::unique_ptr<TMyConnection> connection_;
    std::unique_ptr<TMyQuery> Listing(const QString& sql = PersonTable::DirectoryListing(Schema));
};

// Runs before every slot and every data row, so no test sees another's changes. Listings show
// three people by name: Антонов (0), Борисов (1), Власов (2). Уволенный is stored with prs_exec 0
// and stays out of them, but still counts in statements over the whole table. Антонов's login is
// NULL and Власов's is empty.
void QueryTest::init() {
    TestDb::CreateSchema(Schema);
    TestDb::AddPerson(Schema, QStringLiteral("Борисов"), QStringLiteral("Инженер"), 1, "boris",
                      false);
    TestDb::AddPerson(Schema, QStringLiteral("Антонов"), QStringLiteral("Водитель"));
    TestDb::AddPerson(Schema, QStringLiteral("Уволенный"), "", 0);
    TestDb::AddPerson(Schema, QStringLiteral("Власов"), "", 1, "", false);
    connection_ = TestDb::OperatorConnection();
    ExecuteDirect(*connection_, PersonTable::CharsetStatement);
}

std::unique_ptr<TMyQuery> QueryTest::Listing(const QString& sql) {
    auto query = std::make_unique<TMyQuery>();
    query->Connection = connection_.get();
    query->SQL.append(sql);
    query->Open();
    return query;
}

void QueryTest::walkAndRead() {
    auto query = Listing();
    QVERIFY(query->Active());
    QCOMPARE(query->RecordCount(), 3);
    QStringList rows;
    // Row numbers start at 0. The id is reduced to whether it is positive, since its exact value
    // does not matter here; the other names are looked up in both cases to show that case is
    // ignored.
    for (int row = 0; row < query->RecordCount(); ++row) {
        query->SetRecNo(row);
        rows << QStringLiteral("%1|%2|%3|%4")
                    .arg(query->FieldByName("prs_id").AsInteger() > 0)
                    .arg(query->FieldByName("PRS_NAME").AsString(),
                         query->FieldByName("prs_position").AsString(),
                         query->FieldByName("prs_login").AsString());
    }
    QCOMPARE(rows, (QStringList{QStringLiteral("1|Антонов|Водитель|"),
                                QStringLiteral("1|Борисов|Инженер|boris"),
                                QStringLiteral("1|Власов||")}));
    // NULL and the empty text both read as "", but only one is NULL.
    QVERIFY(query->IsNull(0, 3));
    QVERIFY(!query->IsNull(2, 3));
    query->SetRecNo(1);
    QCOMPARE(query->RecNo(), 1);
    QCOMPARE(query->FieldByName("prs_login").AsString(), QStringLiteral("boris"));
    // The listing does not select this column, so asking for it is an error rather than an empty
    // value.
    QVERIFY_THROWS_EXCEPTION(EMyError, query->FieldByName("prs_password"));
    try {
        query->FieldByName("prs_password");
    } catch (const EMyError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Field 'prs_password' not found"));
    }
    // Text that is no number raises an error instead of reading as 0; 0 is what a field gives when
    // there is no current row.
    QVERIFY_THROWS_EXCEPTION(EMyError, query->FieldByName("prs_name").AsInteger());

    query->Close();
    QVERIFY(!query->Active());
    QCOMPARE(query->RecordCount(), 0);
    // After Close() a new lookup fails, as there are no columns to search, and Refresh() needs an
    // open query.
    QVERIFY_THROWS_EXCEPTION(EMyError, query->FieldByName("prs_id"));
    QVERIFY_THROWS_EXCEPTION(EMyError, query->Refresh());
}

void QueryTest::noCurrentRow() {
    // The parameter is replaced in the text because Listing() binds none. No person has id 0, so
    // the query opens with columns but no rows.
    auto query = Listing(PersonTable::DeletionCheck(Schema).replace(":V0", "0"));
    QCOMPARE(query->RecordCount(), 0);
    QCOMPARE(query->RecNo(), -1);
    QCOMPARE(query->FieldByName("prs_login").AsString(), QString());
    QCOMPARE(query->FieldByName("prs_login").AsInteger(), 0);
    // A statement without rows cannot be opened.
    TMyQuery update;
    update.Connection = connection_.get();
    update.SQL.append("DO 1");
    QVERIFY_THROWS_EXCEPTION(EMyError, update.Open());
}

// A field looked up once reads whichever row is current at each read, NULL while there is none.
void QueryTest::fieldFollowsCurrentRow() {
    auto query = Listing();
    // The three fields are taken once, before any row is chosen, and are not looked up again in
    // this slot.
    const TMyField name = query->FieldByName("prs_name");
    const TMyField login = query->FieldByName("PRS_LOGIN");
    const TMyField id = query->FieldByName("prs_id");
    QStringList rows;
    for (int row = 0; row < query->RecordCount(); ++row) {
        query->SetRecNo(row);
        rows << name.AsString() + "|" + login.AsString() + "|" + (login.IsNull() ? "null" : "");
    }
    QCOMPARE(rows, (QStringList{QStringLiteral("Антонов||null"), QStringLiteral("Борисов|boris|"),
                                QStringLiteral("Власов||")}));
    query->SetRecNo(query->RecordCount()); // past the end: the last row stays current
    QCOMPARE(name.AsString(), QStringLiteral("Власов"));
    query->SetRecNo(1);
    QCOMPARE(name.AsString(), QStringLiteral("Борисов"));
    // A field taken earlier outlives the close and reads as NULL, empty text or 0, whereas a new
    // lookup would throw.
    query->Close();
    QVERIFY(name.IsNull());
    QCOMPARE(name.AsString(), QString());
    QCOMPARE(id.AsInteger(), 0);
    // Reopening starts at the first row, and the old field works again without a new lookup.
    query->Open();
    QCOMPARE(name.AsString(), QStringLiteral("Антонов"));
}

void QueryTest::refreshKeepsRow_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("change"); // administrator's statement between open and refresh
    QTest::addColumn<QString>("expected");
    const QString listing = PersonTable::DirectoryListing(Schema);
    // А sorts before Антонов, so Борисов moves from row 1 to row 2. Keeping the row number would
    // show Антонов instead.
    QTest::newRow("row moves down")
        << listing << "INSERT INTO orv_query.dm_person (prs_name) VALUES ('А')"
        << QStringLiteral("Борисов");
    // The new name sorts last, so neither the old name nor the old position finds the row; its key
    // does.
    QTest::newRow("row renamed") << listing
                                 << QStringLiteral("UPDATE orv_query.dm_person SET prs_name = "
                                                   "'Яковлев' WHERE prs_name = 'Борисов'")
                                 << QStringLiteral("Яковлев");
    // With its row gone the listing falls back to the first row, not to Власов, who now holds
    // number 1.
    QTest::newRow("row deleted") << listing
                                 << QStringLiteral("DELETE FROM orv_query.dm_person WHERE "
                                                   "prs_name = 'Борисов'")
                                 << QStringLiteral("Антонов");
    // Nothing changes in the table, yet the place is lost: without key columns the old row cannot
    // be recognised, and the first becomes current.
    QTest::newRow("no key columns") << "SELECT prs_name FROM orv_query.dm_person WHERE "
                                       "prs_exec = 1 ORDER BY prs_name"
                                    << "DO 1" << QStringLiteral("Антонов");
}

void QueryTest::refreshKeepsRow() {
    QFETCH(QString, sql);
    QFETCH(QString, change);
    QFETCH(QString, expected);
    auto query = Listing(sql);
    query->SetRecNo(1); // Борисов
    QCOMPARE(query->FieldByName("prs_name").AsString(), QStringLiteral("Борисов"));
    TestDb::Admin(change);
    // The old rows are gone before the new ones are read: never two listings at once.
    QList<int> counts;
    // Records the row count at each signal. Refresh() must give two: 0 once the old rows are
    // dropped, then the new count.
    connect(query.get(), &TMyQuery::DataChanged, this, [&] { counts << query->RecordCount(); });
    query->Refresh();
    QCOMPARE(counts.size(), 2);
    QCOMPARE(counts.first(), 0);
    QVERIFY(counts.last() > 0);
    QVERIFY(query->RecNo() >= 0);
    QCOMPARE(query->FieldByName("prs_name").AsString(), expected);
}

// A refresh whose read fails leaves the columns without rows; the next refresh reads them again.
void QueryTest::failedRefreshKeepsColumns() {
    auto query = Listing();
    TMyDataSource source;
    source.SetDataSet(query.get());
    query->SetRecNo(1);
    // Moving the table away makes the repeated SELECT fail while the connection itself stays good.
    TestDb::Admin("RENAME TABLE orv_query.dm_person TO orv_query.dm_gone");
    QVERIFY_THROWS_EXCEPTION(EMyError, query->Refresh());
    // The query still counts as open, which is what allows the later Refresh() without another
    // Open().
    QVERIFY(query->Active());
    QCOMPARE(query->RecordCount(), 0);
    QCOMPARE(query->RecNo(), -1);
    QCOMPARE(query->FieldName(1), QStringLiteral("prs_name"));
    QCOMPARE(query->FieldByName("prs_name").AsString(), QString());
    QCOMPARE(source.rowCount(), 0);
    QCOMPARE(source.columnCount(), 4);
    TestDb::Admin("RENAME TABLE orv_query.dm_gone TO orv_query.dm_person");
    query->Refresh();
    QCOMPARE(query->RecordCount(), 3);
    // Борисов was current before the failure, but the place was lost with the rows, so the first
    // row is current now.
    QCOMPARE(query->FieldByName("prs_name").AsString(), QStringLiteral("Антонов"));
}

void QueryTest::dataSource() {
    TMyQuery query;
    query.Connection = connection_.get();
    query.SQL.append(PersonTable::DirectoryListing(Schema));
    TMyDataSource source;
    // Watches the model throughout the test and turns any breach of the item model's rules into a
    // test failure.
    QAbstractItemModelTester tester(&source,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    source.SetDataSet(&query);
    QCOMPARE(source.rowCount(), 0);
    // Created after SetDataSet(), so that only resets caused by the query are counted: one for
    // Open(), then two for Refresh().
    QSignalSpy reset(&source, &QAbstractItemModel::modelReset);
    query.Open();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(source.rowCount(), 3);
    QCOMPARE(source.columnCount(), 4);
    QCOMPARE(source.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("prs_name"));
    QCOMPARE(source.data(source.index(1, 2), Qt::DisplayRole).toString(),
             QStringLiteral("Инженер"));
    // Абрамов sorts before Антонов and must therefore appear as row 0.
    TestDb::AddPerson(Schema, QStringLiteral("Абрамов"), "");
    query.Refresh();
    QCOMPARE(reset.count(), 3); // the rows dropped, then the new ones read
    QCOMPARE(source.rowCount(), 4);
    QCOMPARE(source.data(source.index(0, 1), Qt::DisplayRole).toString(),
             QStringLiteral("Абрамов"));
    query.Close();
    QCOMPARE(source.rowCount(), 0);
}

void QueryTest::rowsAffected_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("rows");
    const QString table = PersonTable::TableReference(Schema);
    QTest::newRow("update matching one row")
        << "UPDATE " + table + " SET prs_reg = 1 WHERE prs_name = 'Антонов'" << 1;
    // Counted as matched: the row already holds these values.
    QTest::newRow("update leaving the row as it was")
        << "UPDATE " + table + " SET prs_login = 'boris' WHERE prs_name = 'Борисов'" << 1;
    QTest::newRow("update matching no row") << "UPDATE " + table + " SET prs_reg = 1 WHERE 0" << 0;
    // Four rows, not three: the person hidden from the listing is updated too.
    QTest::newRow("update of every row") << "UPDATE " + table + " SET prs_reg = 1" << 4;
    QTest::newRow("insert") << "INSERT INTO " + table + " (prs_name) VALUES ('Новый')" << 1;
    QTest::newRow("delete matching no row") << "DELETE FROM " + table + " WHERE prs_id = 0" << 0;
    QTest::newRow("set") << "SET @x = 1" << 0;
}

void QueryTest::rowsAffected() {
    QFETCH(QString, sql);
    QFETCH(int, rows);
    TMyQuery query;
    query.Connection = connection_.get();
    query.SQL.append(sql);
    // Before any execution the count is -1, which keeps "nothing run" apart from 0, "run and
    // matched nothing".
    QCOMPARE(query.RowsAffected(), -1);
    query.Execute();
    QCOMPARE(query.RowsAffected(), rows);

    // A failed execution leaves no count behind.
    query.SQL.clear();
    query.SQL.append("UPDATE nosuch_schema.t SET a = 1");
    QVERIFY_THROWS_EXCEPTION(EMyError, query.Execute());
    QCOMPARE(query.RowsAffected(), -1);
}

// A value the server would cut or alter is not stored as sent: the session is strict whatever the
// server's own mode, and what strict mode lets through with a note still fails the execution.
void QueryTest::storedDifferently_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("stored"); // the row after the attempt
    QTest::newRow("fits") << "abcd" << 0 << "abcd";
    // Five characters for a column of four. Strict mode refuses the statement, so the row keeps
    // its empty default.
    QTest::newRow("too long") << "abcde" << 1406 << "";
    // latin1 has no such letter, and the statement is refused rather than a substitute being
    // stored.
    QTest::newRow("not in the column's set") << QStringLiteral("Ж") << 1366 << "";
    // Six characters, of which the last two are spaces beyond the column's four. The server cuts
    // them with only a note, so the value is already stored as "ab  " when Execute() raises the
    // error: a failure here does not mean an unchanged row.
    QTest::newRow("trailing spaces cut") << "ab    " << 1265 << "ab  ";
}

void QueryTest::storedDifferently() {
    QFETCH(QString, value);
    QFETCH(int, errorCode);
    QFETCH(QString, stored);
    TestDb::Admin("CREATE TABLE orv_query.narrow (id INT PRIMARY KEY, "
                  "v VARCHAR(4) CHARACTER SET latin1 NOT NULL DEFAULT '')");
    TestDb::Admin("INSERT INTO orv_query.narrow (id) VALUES (1)");
    QVERIFY(Value(*connection_, "SELECT @@SESSION.sql_mode").contains("STRICT_ALL_TABLES"));
    TMyQuery update;
    update.Connection = connection_.get();
    update.SQL.append("UPDATE orv_query.narrow SET v = :V0 WHERE id = 1");
    update.Params(0).SetAsString(value);
    // Stays 0 when nothing is thrown, which is what the row that fits expects.
    int raised = 0;
    try {
        update.Execute();
    } catch (const EMyError& error) {
        raised = error.ErrorCode;
        QVERIFY(*error.what());
    }
    QCOMPARE(raised, errorCode);
    // Read from the administrator's side, so the check does not rely on the connection under test.
    QCOMPARE(TestDb::AdminColumn("SELECT v FROM orv_query.narrow"), QStringList{stored});
    // The connection goes on.
    QCOMPARE(Value(*connection_, "SELECT 7"), QStringLiteral("7"));
}

QTEST_GUILESS_MAIN(QueryTest)
#include "QueryTest.moc"
