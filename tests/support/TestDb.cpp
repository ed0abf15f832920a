/*
 * Reads the test servers' settings from the environment and prepares database content as the
 * administrator. The SQL helpers all end in Run, which opens a connection of its own, sends the
 * whole text as one multi-statement request and closes the connection on return or exception.
 * Session state such as USE or LAST_INSERT_ID() therefore lasts for one call, and statements that
 * depend on it must travel together. A missing setting or a failed statement surfaces as
 * std::runtime_error.
 */
#include "tests/support/TestDb.h"

#include "PersonTablesSql.h"
#include "tests/support/AdminLogin.h"

#include <mysql.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace TestDb {
namespace {

QString Env(const char* name) {
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        throw std::runtime_error(std::string(name) +
                                 " is not set: run the test through ctest (scripts/test)");
    return value;
}

unsigned EnvPort(const char* name) {
    bool ok = false;
    const unsigned port = Env(name).toUInt(&ok);
    // Text such as "33x" leaves ok false, while 0 and 65536 parse but lie outside 1 to 65535.
    if (!ok || port == 0 || port > 65535)
        throw std::runtime_error(std::string(name) + " is not a port");
    return port;
}

using Handle = std::unique_ptr<MYSQL, decltype(&mysql_close)>;
using Result = std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)>;

[[noreturn]] void Fail(MYSQL* mysql, const char* what) {
    throw std::runtime_error(std::string("TestDb: ") + what + ": " + mysql_error(mysql) + " (" +
                             std::to_string(mysql_errno(mysql)) + ")");
}

Handle AdminHandle() {
    Handle mysql(mysql_init(nullptr), mysql_close);
    if (!mysql)
        throw std::runtime_error("TestDb: out of memory");
    const QByteArray password = Env("ORVALIN_TEST_ROOT_PASSWORD").toUtf8();
    // The character set must be chosen before AdminLogin connects; Run sends UTF-8 and decodes
    // cells as UTF-8.
    mysql_optionsv(mysql.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!AdminLogin(mysql.get(), password.constData(), CLIENT_MULTI_STATEMENTS))
        Fail(mysql.get(), "administrator connection");
    return mysql;
}

// Runs one request and returns the first column of its first result set; drains the others so
// that an error in any statement of the request is reported.
QStringList Run(const QString& sql) {
    Handle mysql = AdminHandle();
    const QByteArray text = sql.toUtf8();
    if (mysql_real_query(mysql.get(), text.constData(), text.size()) != 0)
        Fail(mysql.get(), text.constData());
    QStringList column;
    bool first = true;
    for (;;) {
        Result result(mysql_store_result(mysql.get()), mysql_free_result);
        // A null result is normal for a statement without columns, such as INSERT; with a nonzero
        // field count it means the result could not be read.
        if (!result && mysql_field_count(mysql.get()) != 0)
            Fail(mysql.get(), "reading a result");
        // The flag falls at the first result set, not the first statement: in AddPerson the INSERT
        // yields none, so the column comes from the SELECT.
        if (result && first) {
            first = false;
            while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
                const unsigned long* lengths = mysql_fetch_lengths(result.get());
                column.append(row[0] ? QString::fromUtf8(row[0], qsizetype(lengths[0]))
                                     : QString());
            }
        }
        const int next = mysql_next_result(mysql.get());
        // mysql_next_result gives 0 for another result, -1 at the end and a positive value when a
        // later statement failed.
        if (next > 0)
            Fail(mysql.get(), text.constData());
        if (next < 0)
            return column;
    }
}

// A backtick inside the name is doubled: a`b becomes `a``b`.
QString Identifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + quoted + QLatin1Char('`');
}

QString Literal(const QString& value) {
    QString quoted = value;
    // Backslashes are doubled first; done last, this would also double the one added for a NUL.
    // The text a\b'c becomes 'a\\b''c'.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    quoted.replace(QChar(0), QStringLiteral("\\0"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

unsigned Port() {
    return EnvPort("ORVALIN_TEST_PORT");
}
unsigned TlsPort() {
    return EnvPort("ORVALIN_TEST_TLS_PORT");
}
unsigned LaxPort() {
    return EnvPort("ORVALIN_TEST_LAX_PORT");
}
QString User() {
    return Env("ORVALIN_TEST_USER");
}
QString Password() {
    return Env("ORVALIN_TEST_PASSWORD");
}
QString RefusedUser() {
    return Env("ORVALIN_TEST_REFUSED_USER");
}
QString RefusedPassword() {
    return Env("ORVALIN_TEST_REFUSED_PASSWORD");
}
unsigned ClosedPort() {
    return EnvPort("ORVALIN_TEST_CLOSED_PORT");
}
QString TlsCaFile() {
    return Env("ORVALIN_TEST_TLS_CA");
}
QString TlsCaPath() {
    return Env("ORVALIN_TEST_TLS_CAPATH");
}
QString OtherCaFile() {
    return Env("ORVALIN_TEST_OTHER_CA");
}

void Admin(const QString& sql) {
    Run(sql);
}

QStringList AdminColumn(const QString& sql) {
    return Run(sql);
}

TableForm DefaultForm() {
    const QString form = qEnvironmentVariable("ORVALIN_TEST_TABLE_FORM");
    if (form.isEmpty() || form == QLatin1String("varchar"))
        return TableForm::Varchar;
    if (form == QLatin1String("mediumtext"))
        return TableForm::MediumText;
    throw std::runtime_error("ORVALIN_TEST_TABLE_FORM is neither varchar nor mediumtext");
}

void CreateSchema(const QString& schema) {
    CreateSchema(schema, DefaultForm());
}

void CreateSchema(const QString& schema, TableForm form) {
    const QString name = Identifier(schema);
    const char* tables =
        form == TableForm::MediumText ? kPersonTablesMediumTextSql : kPersonTablesSql;
    // USE makes the new schema the default for the table script that follows. This form of arg
    // substitutes both texts in one pass, so a %1 inside the script would stay as it is.
    Run(QStringLiteral("DROP SCHEMA IF EXISTS %1; CREATE SCHEMA %1 DEFAULT CHARACTER SET cp1251; "
                       "USE %1; %2")
            .arg(name, QString::fromUtf8(tables)));
}

int AddPerson(const QString& schema, const QString& name, const QString& position, int exec,
              const QString& login, bool loginNull) {
    const QString loginValue =
        loginNull && login.isEmpty() ? QStringLiteral("NULL") : Literal(login);
    // Both statements share one connection, which LAST_INSERT_ID() needs. The five texts are
    // substituted in a single pass, so a name containing %4 is stored literally.
    const QStringList id =
        Run(QStringLiteral("INSERT INTO %1.dm_person (prs_name, prs_position, prs_exec, prs_login) "
                           "VALUES (%2, %3, %4, %5); SELECT LAST_INSERT_ID();")
                .arg(Identifier(schema), Literal(name), Literal(position), QString::number(exec),
                     loginValue));
    return id.value(0).toInt();
}

} // namespace TestDb
