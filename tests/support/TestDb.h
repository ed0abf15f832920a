#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class TMyConnection;
class QObject;

// The private servers of the test run, as the launcher (run-test.sh) describes them in the
// environment. Only tests read these variables.
namespace TestDb {

unsigned Port();       // ORVALIN_TEST_PORT: the plain server
unsigned TlsPort();    // ORVALIN_TEST_TLS_PORT: the server that offers TLS
unsigned LaxPort();    // ORVALIN_TEST_LAX_PORT: the server with an empty SQL mode
QString User();        // ORVALIN_TEST_USER: operator with a password
QString Password();    // ORVALIN_TEST_PASSWORD
QString RefusedUser(); // ORVALIN_TEST_REFUSED_USER: right password, refused (account locked)
QString RefusedPassword();
unsigned ClosedPort(); // a loopback port where nothing listens
QString TlsCaFile();   // ORVALIN_TEST_TLS_CA: the CA that signed the TLS server's certificate
QString TlsCaPath();   // ORVALIN_TEST_TLS_CAPATH: the same CA as a hashed folder
QString OtherCaFile(); // ORVALIN_TEST_OTHER_CA: a CA with the same name that signed nothing of ours

// Runs statements as the server's administrator (utf8mb4, over the server's own socket);
// fails the test (QFAIL-style abort via qFatal-free exception) on error.
void Admin(const QString& sql);
// First column of every row of a query, as the administrator, utf8mb4 text.
QStringList AdminColumn(const QString& sql);

// The two forms of dm_person: scripts/person-tables.sql (VARCHAR with covering indexes) and
// scripts/person-tables-mediumtext.sql (an older site's, whose texts hold 16 MiB).
enum class TableForm { Varchar, MediumText };
// ORVALIN_TEST_TABLE_FORM: "mediumtext" runs a suite on the older form; unset, on VARCHAR.
TableForm DefaultForm();

// Creates (dropping first) a schema with dm_person in `form` (the default form unless given), and
// a table `dm_ref` referring to dm_person.prs_id. The operator user may do everything on it
// (db-start.sh grants it ALL on *.*).
void CreateSchema(const QString& schema);
void CreateSchema(const QString& schema, TableForm form);
// Inserts one row as the administrator; returns its prs_id. prs_login stays NULL when loginNull
// and login is empty; otherwise it is login (so {}, false stores the empty text).
int AddPerson(const QString& schema, const QString& name, const QString& position, int exec = 1,
              const QString& login = {}, bool loginNull = true);

// A connection of the operator user to the plain server, not yet connected unless connect.
std::unique_ptr<TMyConnection> OperatorConnection(bool connect = true, QObject* owner = nullptr);
// The server's count of statements taken on this connection so far; the reading counts itself.
int Questions(TMyConnection& connection);

} // namespace TestDb
