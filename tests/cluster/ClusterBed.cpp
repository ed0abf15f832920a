/*
 * Lets the cluster tests prepare and inspect the nodes behind the program's back, and drive its
 * main window as an operator would. The SQL helpers open a short-lived root Session per call, so
 * no session state passes from one to the next. AccountOn and Account build the same text form,
 * one from a node's row and one from the expected values, so a test can compare them directly.
 * Settings come from the environment; a missing one or a failed statement throws, while Control
 * reports failure as false.
 */
#include "ClusterBed.h"

#include "data/TMyConnection.h"
#include "platform/TRzButton.h"
#include "platform/TRzEdit.h"
#include "registration/Unit1.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

#include <mysql.h>

#include <stdexcept>
#include <string>

namespace ClusterBed {
namespace {

// An empty variable counts as missing.
QString Env(const QString& name) {
    const QString value = qEnvironmentVariable(name.toLatin1().constData());
    if (value.isEmpty())
        throw std::runtime_error(name.toStdString() +
                                 " is not set: run the test through ctest (scripts/test)");
    return value;
}

// Reads the error from the handle, so call it before anything else uses that handle.
[[noreturn]] void Fail(st_mysql* mysql, const QString& what) {
    throw std::runtime_error(("cluster: " + what).toStdString() + ": " + mysql_error(mysql) + " (" +
                             std::to_string(mysql_errno(mysql)) + ")");
}

} // namespace

QString Node(int node) {
    return Env(QStringLiteral("ORVALIN_CLUSTER_NODE%1").arg(node));
}
QString User() {
    return Env(QStringLiteral("ORVALIN_CLUSTER_USER"));
}
QString Password() {
    return Env(QStringLiteral("ORVALIN_CLUSTER_PASSWORD"));
}

Session::Session(int node, bool syncWait) : mysql(mysql_init(nullptr)), syncWait(syncWait) {
    if (!mysql)
        throw std::runtime_error("cluster: out of memory");
    const QByteArray socket = Env(QStringLiteral("ORVALIN_CLUSTER_SOCKET%1").arg(node)).toUtf8();
    const QByteArray password = Env(QStringLiteral("ORVALIN_CLUSTER_ROOT_PASSWORD")).toUtf8();
    mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // With "localhost" the client library connects through the given Unix socket.
    // CLIENT_MULTI_STATEMENTS is required by Run, which sends several statements in one text.
    if (!mysql_real_connect(mysql, "localhost", "root", password.constData(), nullptr, 0,
                            socket.constData(), CLIENT_MULTI_STATEMENTS)) {
        // The message lives in the handle, so it is copied before the close. The handle is closed
        // here because a constructor that throws gets no destructor call.
        const std::string error = mysql_error(mysql);
        mysql_close(mysql);
        throw std::runtime_error("cluster: root session on node " + std::to_string(node) + ": " +
                                 error);
    }
}

// Closing also ends an open transaction, and the server then releases its row locks.
Session::~Session() {
    mysql_close(mysql);
}

QStringList Session::Run(const QString& sql) {
    const QByteArray text =
        (syncWait ? "SET SESSION wsrep_sync_wait = 1; " : "SET SESSION wsrep_sync_wait = 0; ") +
        sql.toUtf8();
    // Reports an error of the first statement only, which is the SET put in front; errors of later
    // ones come from mysql_next_result.
    if (mysql_real_query(mysql, text.constData(), text.size()) != 0)
        Fail(mysql, sql);
    QStringList column;
    bool first = true;
    for (;;) {
        MYSQL_RES* result = mysql_store_result(mysql);
        // No result is normal for a statement without columns, such as SET or INSERT; with a
        // nonzero column count it means that reading the rows failed.
        if (!result && mysql_field_count(mysql) != 0)
            Fail(mysql, "reading the result of " + sql);
        // For "INSERT ...; SELECT LAST_INSERT_ID()" the SET and the INSERT give no result, so the
        // SELECT's is the first. Later results are still fetched and freed, as the connection
        // needs before its next query.
        if (result && first) {
            first = false;
            while (MYSQL_ROW row = mysql_fetch_row(result)) {
                const unsigned long* lengths = mysql_fetch_lengths(result);
                // SQL NULL becomes a null QString, which isEmpty() does not tell from an empty
                // text.
                column.append(row[0] ? QString::fromUtf8(row[0], qsizetype(lengths[0]))
                                     : QString());
            }
        }
        if (result)
            mysql_free_result(result);
        const int next = mysql_next_result(mysql);
        if (next > 0)
            Fail(mysql, sql);
        if (next < 0)
            return column;
    }
}

bool Control(const QString& command, int node) {
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start(QStringLiteral(ORVALIN_SOURCE_DIR "/scripts/galera-cluster"),
                 {command, Env(QStringLiteral("ORVALIN_CLUSTER_DIR")), QString::number(node)});
    // False as well when the script cannot be started or runs longer than two minutes.
    return script.waitForFinished(120000) && script.exitStatus() == QProcess::NormalExit &&
           script.exitCode() == 0;
}

void CreateSchema(const QString& schema) {
    QFile tables(QStringLiteral(ORVALIN_SOURCE_DIR "/scripts/person-tables.sql"));
    if (!tables.open(QIODevice::ReadOnly))
        throw std::runtime_error("cluster: cannot read scripts/person-tables.sql");
    // Both values go in with one arg call, so a "%1" inside the SQL file would be left alone.
    Session(1).Run(QStringLiteral("DROP SCHEMA IF EXISTS `%1`; CREATE SCHEMA `%1` DEFAULT "
                                  "CHARACTER SET cp1251; USE `%1`; %2")
                       .arg(schema, QString::fromUtf8(tables.readAll())));
}

// CONCAT_WS skips NULL arguments, so without IFNULL a missing login would shift the fields. An
// unregistered employee reads "NULL||0"; an id without a row gives an empty string.
QString AccountOn(int node, const QString& schema, int id) {
    return Session(node).Value(QStringLiteral("SELECT CONCAT_WS('|', IFNULL(prs_login, 'NULL'), "
                                              "prs_password, prs_reg) FROM `%1`.dm_person WHERE "
                                              "prs_id = %2")
                                   .arg(schema)
                                   .arg(id));
}

QString Account(const QString& login, const QByteArray& password) {
    return login + '|' +
           QString::fromLatin1(
               QCryptographicHash::hash(password, QCryptographicHash::Md5).toHex()) +
           "|1";
}

// Reads without the sync wait, so that polling shows the node as it is now and is not held up by
// commits still to be applied.
QString Status(int node, const QString& name) {
    return Session(node, false)
        .Value(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                              "WHERE VARIABLE_NAME = '%1'")
                   .arg(name));
}

std::unique_ptr<TForm1> NewForm(int node, const QString& schema) {
    // The global may still hold ids from an earlier form in the same test process.
    PersonIds.clear();
    auto form = std::make_unique<TForm1>();
    form->Server->setText(Node(node));
    form->DB->setText(schema);
    form->show();
    return form;
}

// A successful connection shows a message box, so the tests create their MessageBoxRecorder
// beforehand.
void PressConnect(TForm1& form) {
    form.RzEdit1->setText(User());
    form.RzEdit2->setText(Password());
    form.RzButton2->click();
}

} // namespace ClusterBed
