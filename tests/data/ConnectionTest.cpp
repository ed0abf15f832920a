// Connecting and losing the connection, against the test run's servers.
#include "data/EMyError.h"
#include "data/TMyConnection.h"
#include "tests/support/QueryHelpers.h"
#include "tests/support/SilentListener.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestSystem.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <mysql.h>

class ConnectionTest : public QObject {
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
    void reachesLocalMachine_data();
    void reachesLocalMachine();
    void tlsWhenOffered_data();
    void tlsWhenOffered();
    void lostConnection();
    void passwordNotKept_data();
    void passwordNotKept();
    void waiterKeepsCallerGoing();
    void abandonedRequest_data();
    void abandonedRequest();
};

void ConnectionTest::refused_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("port"); // 0: the plain server
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("errorCode");

    const QString user = TestDb::User();
    const QString password = TestDb::Password();
    const int closed = static_cast<int>(TestDb::ClosedPort());
    QTest::newRow("wrong password") << "127.0.0.1" << 0 << user << password + "x" << 1045;
    QTest::newRow("unknown user") << "127.0.0.1" << 0 << "nosuchuser" << password << 1045;
    QTest::newRow("password cut at NUL")
        << "127.0.0.1" << 0 << user << password + QChar(0) + "x" << 1045;
    // Connector/C would send the OS login instead; the test run creates that account.
    QTest::newRow("empty user name") << "127.0.0.1" << 0 << ""
                                     << "" << 1045;
    QTest::newRow("closed port") << "127.0.0.1" << closed << user << password << 2003;
    QTest::newRow("unresolvable host") << "nohost.invalid" << 0 << user << password << 2003;
    // Connector/C would try the list and reach the first host.
    QTest::newRow("host list") << "127.0.0.1,127.0.0.1" << 0 << user << password << 2003;
    // Connector/C would read these as a connection string (reaching localhost) or a URL.
    QTest::newRow("semicolon in host") << "nohost.invalid;" << 0 << user << password << 2003;
    QTest::newRow("option in host") << "host=127.0.0.1" << 0 << user << password << 2003;
    QTest::newRow("URL as host") << "mysql://127.0.0.1" << 0 << user << password << 2003;
    QTest::newRow("server that never answers") << "127.0.0.1" << -1 << user << password << 2003;
    // Refused by the access layer (number 0) before anything is sent: the login speaks CP1251.
    QTest::newRow("user name outside CP1251")
        << "127.0.0.1" << closed << user + QStringLiteral("😀") << password << 0;
    QTest::newRow("password outside CP1251")
        << "127.0.0.1" << closed << user << QStringLiteral("Пароль中") << 0;
    QTest::newRow("locked account")
        << "127.0.0.1" << 0 << TestDb::RefusedUser() << TestDb::RefusedPassword() << 4151;
}

void ConnectionTest::refused() {
    QFETCH(QString, server);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, errorCode);

    SilentListener silent;
    QVERIFY(silent.Port() != 0);
    // An account the OS login would reach with an empty password, made for this case only.
    const QString osLogin = OsLogin();
    const bool asOsLogin =
        user.isEmpty() &&
        TestDb::AdminColumn(
            QStringLiteral("SELECT COUNT(*) FROM mysql.user WHERE User = '%1' AND Host = '%'")
                .arg(osLogin)) == QStringList{"0"};
    if (asOsLogin)
        TestDb::Admin(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY ''").arg(osLogin));

    TMyConnection connection;
    connection.Server = server;
    connection.Port = port == 0 ? TestDb::Port() : port < 0 ? silent.Port() : unsigned(port);
    connection.Username = user;
    connection.Password = password;
    connection.ConnectionTimeout = 2;
    int raised = -1;
    try {
        connection.SetConnected(true);
    } catch (const EMyError& error) {
        raised = error.ErrorCode;
        QVERIFY(*error.what());
    }
    if (asOsLogin)
        TestDb::Admin(QStringLiteral("DROP USER '%1'@'%'").arg(osLogin));
    QCOMPARE(raised, errorCode);
    QVERIFY(!connection.Connected());
}

void ConnectionTest::reachesLocalMachine_data() {
    QTest::addColumn<QString>("server");
    QTest::newRow("empty") << "";
    QTest::newRow("localhost") << "localhost";
    QTest::newRow("loopback address") << "127.0.0.1";
}

void ConnectionTest::reachesLocalMachine() {
    QFETCH(QString, server);
    auto connection = TestDb::OperatorConnection(false);
    connection->Server = server;
    connection->SetConnected(true);
    // Over TCP from the loopback address (a Unix socket shows as "localhost"), no default schema.
    QCOMPARE(Value(*connection, "SELECT USER()"), TestDb::User() + "@127.0.0.1");
    QCOMPARE(Value(*connection, "SELECT @@port"), QString::number(TestDb::Port()));
    QVERIFY(Value(*connection, "SELECT DATABASE()").isEmpty());
}

void ConnectionTest::tlsWhenOffered_data() {
    QTest::addColumn<bool>("offered");
    QTest::newRow("server offers TLS") << true;
    QTest::newRow("server without TLS") << false;
}

void ConnectionTest::tlsWhenOffered() {
    QFETCH(bool, offered);
    auto connection = TestDb::OperatorConnection(false);
    connection->Port = offered ? TestDb::TlsPort() : TestDb::Port();
    connection->SetConnected(true);
    const QString name = Value(*connection, "SELECT VARIABLE_VALUE FROM "
                                            "information_schema.SESSION_STATUS WHERE "
                                            "VARIABLE_NAME = 'Ssl_cipher'");
    QCOMPARE(name.isEmpty(), !offered);
}

void ConnectionTest::lostConnection() {
    auto connection = TestDb::OperatorConnection();
    const QString id = Value(*connection, "SELECT CONNECTION_ID()");
    TestDb::Admin("KILL " + id);
    QSignalSpy lost(connection.get(), &TMyConnection::Lost);
    bool raised = false;
    try {
        ExecuteDirect(*connection, "SELECT 1");
    } catch (const EMyError& error) {
        raised = true;
        QVERIFY2(error.ErrorCode == 2013 || error.ErrorCode == 2006, error.what());
    }
    QVERIFY(raised);
    // Found lost: closed at once, and told once.
    QVERIFY(!connection->Connected());
    QCOMPARE(lost.count(), 1);
    connection->SetConnected(false);
    QVERIFY(!connection->Connected());
    // The same object connects again afterwards, given the password again.
    connection->Password = TestDb::Password();
    connection->SetConnected(true);
    QCOMPARE(Value(*connection, "SELECT 1"), QStringLiteral("1"));
}

void ConnectionTest::passwordNotKept_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("connects");
    QTest::newRow("connected") << TestDb::Password() << true;
    QTest::newRow("refused") << TestDb::Password() + "x" << false;
    QTest::newRow("refused before sending") << TestDb::Password() + QChar(0) << false;
}

// Once an attempt is over, neither the connection's field nor the library's copy in the handle
// still holds the password.
void ConnectionTest::passwordNotKept() {
    QFETCH(QString, password);
    QFETCH(bool, connects);
    auto connection = TestDb::OperatorConnection(false);
    // The text shares its buffer with the caller's (a box's) copy, which must stay as it was.
    const QString typed(password.constData(), password.size());
    connection->Password = typed;
    try {
        connection->SetConnected(true);
    } catch (const EMyError& error) {
        QCOMPARE(error.ErrorCode, 1045);
    }
    QCOMPARE(connection->Connected(), connects);
    QVERIFY(connection->Password.isEmpty());
    QCOMPARE(typed, password);
    if (connects) {
        const char* kept = connection->Handle()->passwd;
        QVERIFY(!kept || !*kept);
        QCOMPARE(Value(*connection, "SELECT 1"), QStringLiteral("1"));
    }
}

// With a waiter, connecting and each request run on another thread; a request that takes a while
// is waited for by the waiter, whose events go on. The rows reach the sink on that thread.
void ConnectionTest::waiterKeepsCallerGoing() {
    auto connection = TestDb::OperatorConnection(false);
    int waits = 0;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    connection->SetWaiter([&](ServerCall& call) {
        ++waits;
        QEventLoop loop;
        QObject::connect(&call, &ServerCall::Finished, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
        if (!call.IsFinished())
            loop.exec();
    });
    connection->SetConnected(true); // quick answers go without the waiter
    waits = 0;
    tick.start(0);
    QThread* sinkThread = nullptr;
    QStringList values;
    connection->Request(connection->Encode("SELECT SLEEP(0.3), 'а' UNION ALL SELECT 0, 'б'"),
                        [&](char** cells, const unsigned long* lengths) {
                            sinkThread = QThread::currentThread();
                            values.append(connection->Decode(cells[1], lengths[1]));
                        });
    QCOMPARE(waits, 1);
    QCOMPARE(values, (QStringList{"а", "б"}));
    QVERIFY(sinkThread && sinkThread != QThread::currentThread());
    QVERIFY2(ticks > 0, "the caller's events stood still during the request");
}

// A waiter that abandons, or fails itself: the request is cut off (a server still sleeping on
// it), never reported as done; the connection is closed and told lost, and connects again.
void ConnectionTest::abandonedRequest_data() {
    QTest::addColumn<bool>("waiterThrows");
    QTest::newRow("abandoned") << false;
    QTest::newRow("waiter fails") << true;
}

void ConnectionTest::abandonedRequest() {
    QFETCH(bool, waiterThrows);
    auto connection = TestDb::OperatorConnection();
    QSignalSpy lost(connection.get(), &TMyConnection::Lost);
    connection->SetWaiter([waiterThrows](ServerCall& call) {
        call.Abandon();
        if (waiterThrows)
            throw std::runtime_error("waiter");
    });
    QString failure;
    try {
        ExecuteDirect(*connection, "SELECT SLEEP(60)");
    } catch (const EMyError& e) {
        QCOMPARE(e.ErrorCode, 2013);
        failure = QString::fromUtf8(e.what());
    } catch (const std::runtime_error& e) {
        failure = QString::fromUtf8(e.what());
    }
    QCOMPARE(failure.isEmpty(), false);
    QCOMPARE(failure.contains("прервано"), !waiterThrows);
    QVERIFY(!connection->Connected());
    QCOMPARE(lost.count(), 1);
    connection->SetWaiter({});
    connection->Password = TestDb::Password();
    connection->SetConnected(true);
    QCOMPARE(Value(*connection, "SELECT 1"), QStringLiteral("1"));
}

QTEST_GUILESS_MAIN(ConnectionTest)
#include "ConnectionTest.moc"
