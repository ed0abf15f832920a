/*
 * Checks the servers and helpers that the database tests build on. The connection tests go through
 * Connect and Value, which use the client library directly, so that its error numbers and TLS
 * options can be tested one by one. The last two tests go through TestDb instead: one opens its
 * operator connection, the other creates a schema, fills it and reads it back as administrator.
 * The _data functions supply the rows for the test of the same name.
 */
#include "data/TMyConnection.h"
#include "data/TlsPolicy.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestSystem.h"

#include <QFileInfo>
#include <QTest>

#include <mysql.h>

#include <memory>

// The test bed itself: the servers, their accounts and the schema helper that every database
// test relies on.
class TestBedTest : public QObject {
    Q_OBJECT

    using Handle = std::unique_ptr<MYSQL, decltype(&mysql_close)>;

    // The defaults ask for neither TLS nor verification; naming a CA file is what turns
    // verification on.
    struct Options {
        bool enforceTls = false;
        QString caFile; // verify the server against it when set
    };

    // Connects over TCP to 127.0.0.1; the handle stays usable for mysql_errno on failure.
    static Handle Connect(unsigned port, const QString& user, const QString& password,
                          const Options& options, bool* connected) {
        // The handle closes itself, also when a failed check leaves the test early.
        Handle mysql(mysql_init(nullptr), mysql_close);
        // In seconds; keeps a server that does not answer from holding up the run.
        const unsigned timeout = 5;
        mysql_optionsv(mysql.get(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
        // The library reads this option through a pointer to my_bool, so the bool is copied into
        // one first.
        const my_bool enforce = options.enforceTls;
        mysql_optionsv(mysql.get(), MYSQL_OPT_SSL_ENFORCE, &enforce);
        // Set in both cases, so that the library's own default never decides whether the
        // certificate is checked.
        const my_bool verify = !options.caFile.isEmpty();
        mysql_optionsv(mysql.get(), MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
        const QByteArray ca = options.caFile.toLocal8Bit();
        if (verify)
            mysql_optionsv(mysql.get(), MYSQL_OPT_SSL_CA, ca.constData());
        *connected =
            mysql_real_connect(mysql.get(), "127.0.0.1", user.toUtf8().constData(),
                               password.toUtf8().constData(), nullptr, port, nullptr, 0) != nullptr;
        return mysql;
    }

    // First row only. A failed query comes back as "error: ..." so that a comparison prints the
    // server's message; no result, no row and SQL NULL all give a null string.
    static QString Value(MYSQL* mysql, const char* sql, int column = 0) {
        if (mysql_query(mysql, sql) != 0)
            return QStringLiteral("error: ") + QString::fromUtf8(mysql_error(mysql));
        std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> result(mysql_store_result(mysql),
                                                                        mysql_free_result);
        MYSQL_ROW row = result ? mysql_fetch_row(result.get()) : nullptr;
        return row && row[column] ? QString::fromUtf8(row[column]) : QString();
    }

private slots:
    // The run covers the machine's policy folder: a site that requires verified TLS must not
    // decide what the tests' connections do.
    void machinePolicyOutOfReach() {
        // exists() follows links and is false for a dangling one, so a link is ruled out
        // separately.
        const QFileInfo policy(TlsPolicy::SystemFile());
        QVERIFY2(!policy.exists() && !policy.isSymLink(), qPrintable(policy.filePath()));
    }

    void operatorConnectsOverTcp_data() {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain server") << false;
        QTest::newRow("TLS server") << true;
    }
    void operatorConnectsOverTcp() {
        QFETCH(bool, tls);
        // Starts as the opposite of what is expected, so the check passes only if Connect has set
        // it.
        bool connected = false;
        Handle mysql = Connect(tls ? TestDb::TlsPort() : TestDb::Port(), TestDb::User(),
                               TestDb::Password(), {}, &connected);
        QVERIFY2(connected, mysql_error(mysql.get()));
        // CURRENT_USER() names the account the server matched, not the name the client sent; the
        // host part shows that it is the one for 127.0.0.1.
        QCOMPARE(Value(mysql.get(), "SELECT CURRENT_USER()"), TestDb::User() + "@127.0.0.1");
    }

    void refusedConnections_data() {
        QTest::addColumn<unsigned>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<unsigned>("error");
        QTest::newRow("locked account, right password") // not 1045: told apart from a wrong one
            << TestDb::Port() << TestDb::RefusedUser() << TestDb::RefusedPassword() << 4151u;
        // Error 1045 is the server's own refusal, so this row also shows that the server was
        // reached.
        QTest::newRow("wrong password")
            << TestDb::Port() << TestDb::User() << TestDb::Password() + "x" << 1045u;
        // 2002 is raised by the client library itself, as there is no server to answer.
        QTest::newRow("nothing listens")
            << TestDb::ClosedPort() << TestDb::User() << TestDb::Password() << 2002u;
    }
    void refusedConnections() {
        QFETCH(unsigned, port);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(unsigned, error);
        // Starts true, so that only a failure reported by Connect passes the check below.
        bool connected = true;
        Handle mysql = Connect(port, user, password, {}, &connected);
        QVERIFY(!connected);
        // Read from the handle of the failed attempt, which is why Connect returns it even then.
        QCOMPARE(mysql_errno(mysql.get()), error);
    }

    // With MYSQL_OPT_SSL_ENFORCE alone Connector/C quietly stays in clear text when the server
    // offers no TLS; only server verification makes TLS a must.
    void tlsSessions_data() {
        QTest::addColumn<bool>("tlsServer");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("TLS server, no verification") << true << false << true << true;
        QTest::newRow("TLS server, verified against the test CA") << true << true << true << true;
        // This row connects although TLS is enforced, and the session is in clear text.
        QTest::newRow("plain server, no verification") << false << false << true << false;
        // The same server as in the row above; asking for verification alone turns success into
        // refusal.
        QTest::newRow("plain server, verification") << false << true << false << false;
    }
    void tlsSessions() {
        QFETCH(bool, tlsServer);
        QFETCH(bool, verify);
        QFETCH(bool, connects);
        QFETCH(bool, encrypted);
        // Only the row that would verify a TLS server is skipped; the refusal by verification on
        // the plain server is still tested.
        if (verify && tlsServer && UnderWine())
            QSKIP(WineCannotVerifyTls);
        bool connected = false;
        // TLS is enforced in every row, so the rows differ only in the server and in whether a CA
        // is given.
        Handle mysql = Connect(tlsServer ? TestDb::TlsPort() : TestDb::Port(), TestDb::User(),
                               TestDb::Password(), {true, verify ? TestDb::TlsCaFile() : QString()},
                               &connected);
        QCOMPARE(connected, connects);
        // The status row holds the variable's name in column 0 and its value in column 1; the
        // cipher is empty when the session is not encrypted. Without a connection there is nothing
        // to ask.
        if (connected)
            QCOMPARE(!Value(mysql.get(), "SHOW SESSION STATUS LIKE 'Ssl_cipher'", 1).isEmpty(),
                     encrypted);
    }

    void operatorConnectionHelper() {
        // Declared outside the macro, whose own block would otherwise end the connection before
        // the next check.
        std::unique_ptr<TMyConnection> connection;
        QVERIFY_THROWS_NO_EXCEPTION(connection = TestDb::OperatorConnection());
        QVERIFY(connection->Connected());
    }

    // Both forms of the table: the VARCHAR one holds 255 characters and refuses more (strict
    // mode), the older MEDIUMTEXT one far longer texts.
    void schemaHoldsCyrillicRows_data() {
        QTest::addColumn<bool>("mediumText");
        QTest::addColumn<int>("longest"); // a text this long fits whole; one more letter is refused
        QTest::newRow("VARCHAR") << false << 255;
        QTest::newRow("MEDIUMTEXT") << true << 100000;
    }
    void schemaHoldsCyrillicRows() {
        QFETCH(bool, mediumText);
        QFETCH(int, longest);
        // The space, the backtick and the dot in the name test the helpers' quoting. Inside SQL
        // the backtick is doubled, as in the table name below.
        const QString schema = QStringLiteral("orvalin smoke `.x");
        QVERIFY_THROWS_NO_EXCEPTION(TestDb::CreateSchema(
            schema, mediumText ? TestDb::TableForm::MediumText : TestDb::TableForm::Varchar));
        const QString table = "`orvalin smoke ``.x`.dm_person";
        const int id = TestDb::AddPerson(schema, "Щербакова Юлия Эдуардовна", "Ведущий инженер");
        // The first person was added with the helper's defaults, this one with values of its own;
        // the login and flag checks below tell the two apart.
        const int other = TestDb::AddPerson(schema, "Ёлкин Пётр", "Техник", 0, {}, false);
        QVERIFY(id > 0);
        // Ids are handed out in order, which the ORDER BY prs_id in the queries below relies on.
        QCOMPARE(other, id + 1);

        QCOMPARE(TestDb::AdminColumn("SELECT prs_name FROM " + table + " ORDER BY prs_id"),
                 QStringList({"Щербакова Юлия Эдуардовна", "Ёлкин Пётр"}));
        // Stored as CP1251 bytes: "Щ" is 0xD9, "Ё" is 0xA8.
        QCOMPARE(
            TestDb::AdminColumn("SELECT HEX(LEFT(prs_name, 1)) FROM " + table + " ORDER BY prs_id"),
            QStringList({"D9", "A8"}));
        // A missing login and an empty one are different values: the first row must give NULL, the
        // second an empty string, and AdminColumn must keep them apart.
        const QStringList logins =
            TestDb::AdminColumn("SELECT prs_login FROM " + table + " ORDER BY prs_id");
        QVERIFY(logins.at(0).isNull());
        QVERIFY(!logins.at(1).isNull() && logins.at(1).isEmpty());
        // CONCAT turns NULL as soon as one part is NULL, so these texts also show that none of the
        // three columns is.
        QCOMPARE(TestDb::AdminColumn("SELECT CONCAT(prs_exec, prs_reg, prs_password) FROM " +
                                     table + " ORDER BY prs_id"),
                 QStringList({"10", "00"}));

        // A referenced employee cannot be deleted; a long name fits whole or not at all.
        TestDb::Admin(
            QStringLiteral("INSERT INTO `orvalin smoke ``.x`.dm_ref (ref_prs) VALUES (%1)")
                .arg(id));
        // The row just added to dm_ref points at this person, so the server must refuse the
        // deletion and Admin must throw.
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error,
            TestDb::Admin(QStringLiteral("DELETE FROM %1 WHERE prs_id = %2").arg(table).arg(id)));
        const QString longName(longest, QChar(0x0416)); // Ж
        const int longId = TestDb::AddPerson(schema, longName, longName, 1, longName);
        // CHAR_LENGTH counts characters, not bytes. Both %1 are replaced by the same number, so
        // the VARCHAR row expects "255 255": nothing was cut off in the name or the login.
        QCOMPARE(
            TestDb::AdminColumn(QStringLiteral("SELECT CONCAT(CHAR_LENGTH(prs_name), ' ', "
                                               "CHAR_LENGTH(prs_login)) FROM %1 WHERE prs_id = %2")
                                    .arg(table)
                                    .arg(longId)),
            QStringList({QString("%1 %1").arg(longest)}));
        // Tried only with 256 characters on VARCHAR; MEDIUMTEXT holds up to 16 MB, so 100001
        // letters would still fit there.
        if (!mediumText)
            QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                     TestDb::AddPerson(schema, longName + "Ж", "Техник"));
        // Both data rows use the same schema name, so it is freed for the next one.
        TestDb::Admin("DROP SCHEMA `orvalin smoke ``.x`");
    }
};

// Runs without a GUI application, so the test needs no display. The moc file is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestBedTest)
#include "TestBedTest.moc"
