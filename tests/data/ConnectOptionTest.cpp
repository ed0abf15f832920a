// A connect option the client library does not take fails the attempt before anything is sent.
// The library is the real one: this executable is linked with mysql_optionsv wrapped (the linker's
// --wrap, which leaves the library's own calls alone), refusing one chosen option and handing every
// other call on.

#include "data/EMyError.h"
#include "data/TMyConnection.h"
#include "tests/support/SilentListener.h"
#include "tests/support/TestDb.h"

#include <QTest>

#include <errmsg.h>
#include <mysql.h>

#include <cstdarg>

namespace {

int refusedOption = -1;
bool refuseKeyRelease = false; // the pinned key's reset to none after the login

// A row of refusedOptionStopsAttempt_data: the option and its name, written once.
#define OPTION_CASE(option, tlsRequired)                                                           \
    { #option, option, tlsRequired }

} // namespace

extern "C" int __real_mysql_optionsv(MYSQL* handle, enum mysql_option option, ...);

// Every option the program sets takes one value argument.
extern "C" int __wrap_mysql_optionsv(MYSQL* handle, enum mysql_option option, ...) {
    va_list values;
    va_start(values, option);
    const void* value = va_arg(values, const void*);
    va_end(values);
    if (option == refusedOption)
        return 1;
    if (refuseKeyRelease && option == MYSQL_SERVER_PUBLIC_KEY && value == nullptr)
        return 1;
    return __real_mysql_optionsv(handle, option, value);
}

class ConnectOptionTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        refusedOption = -1;
        refuseKeyRelease = false;
    }

    // Each option of an attempt, without and with the site's TLS requirement.
    void refusedOptionStopsAttempt_data() {
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("tlsRequired");
        struct Case {
            const char* name;
            mysql_option option;
            bool tlsRequired;
        };
        const Case cases[] = {
            OPTION_CASE(MYSQL_OPT_PROTOCOL, false),
            OPTION_CASE(MYSQL_OPT_CONNECT_TIMEOUT, false),
            OPTION_CASE(MYSQL_SET_CHARSET_NAME, false),
            OPTION_CASE(MYSQL_OPT_SSL_ENFORCE, false),
            OPTION_CASE(MYSQL_OPT_LOCAL_INFILE, false),
            OPTION_CASE(MYSQL_OPT_READ_TIMEOUT, false),
            OPTION_CASE(MYSQL_OPT_WRITE_TIMEOUT, false),
            OPTION_CASE(MARIADB_OPT_RESTRICTED_AUTH, false),
            OPTION_CASE(MYSQL_OPT_SSL_CA, true),
            OPTION_CASE(MYSQL_OPT_SSL_CAPATH, true),
            OPTION_CASE(MYSQL_OPT_SSL_VERIFY_SERVER_CERT, true),
            OPTION_CASE(MYSQL_SERVER_PUBLIC_KEY, true),
        };
        for (const Case& c : cases)
            QTest::newRow(c.name) << int(c.option) << c.tlsRequired;
    }
    void refusedOptionStopsAttempt() {
        QFETCH(int, option);
        QFETCH(bool, tlsRequired);
        SilentListener listener;
        QVERIFY(listener.Port() != 0);
        TMyConnection connection;
        connection.Server = "127.0.0.1";
        connection.Port = listener.Port();
        connection.Username = TestDb::User();
        connection.Password = TestDb::Password();
        connection.Tls =
            tlsRequired ? TlsPolicy{TestDb::TlsCaFile(), TestDb::TlsCaPath(), "/etc/server-key.pem"}
                        : TlsPolicy{};
        refusedOption = option;
        try {
            connection.SetConnected(true);
            QFAIL("connected with an option refused");
        } catch (const EMyError& e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(e.NotSent(), qPrintable(message));
            QVERIFY2(message.startsWith("Невозможно подключиться к серверу!"), qPrintable(message));
            QVERIFY2(message.contains(QString(" %1 ").arg(QTest::currentDataTag())),
                     qPrintable(message));
        }
        QVERIFY(!connection.Connected());
        QVERIFY(!listener.Reached());
        QVERIFY(connection.Password.isEmpty());
    }

    // The reset of the pinned key after the login is checked as well: a connection whose library
    // did not take it is closed and reported, and the same attempt connects when it does.
    void refusedKeyReleaseEndsConnection() {
        TMyConnection connection;
        connection.Server = "127.0.0.1";
        connection.Port = TestDb::Port();
        connection.Username = TestDb::User();
        connection.Password = TestDb::Password();
        connection.Tls = TlsPolicy{"", "", "/etc/server-key.pem"};
        refuseKeyRelease = true;
        try {
            connection.SetConnected(true);
            QFAIL("connected with the pinned key's reset refused");
        } catch (const EMyError& e) {
            QCOMPARE(e.ErrorCode, CR_OUT_OF_MEMORY);
        }
        QVERIFY(!connection.Connected());
        refuseKeyRelease = false;
        connection.Username = TestDb::User();
        connection.Password = TestDb::Password();
        connection.SetConnected(true);
        QVERIFY(connection.Connected());
    }

    // The stand-in hands the other options on: with none refused, the attempt reaches the
    // listener, which never answers; the short time-out ends it.
    void otherOptionsPassed() {
        SilentListener listener;
        TMyConnection connection;
        connection.Server = "127.0.0.1";
        connection.Port = listener.Port();
        connection.ConnectionTimeout = 1;
        connection.Username = TestDb::User();
        connection.Password = TestDb::Password();
        connection.Tls = TlsPolicy{};
        QVERIFY_THROWS_EXCEPTION(EMyError, connection.SetConnected(true));
        QVERIFY(listener.Reached());
    }
};

QTEST_GUILESS_MAIN(ConnectOptionTest)
#include "ConnectOptionTest.moc"
