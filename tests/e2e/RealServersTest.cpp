// The real program under Xvfb against a newer server that offices run, started from its Debian
// root (scripts/lib/server-roots.sh) on port 3306 in the test's own network: MySQL 9.7 without
// component_classic_hashing for e2e_real_mysql, MariaDB 11.8 for e2e_real_mariadb
// (ORVALIN_REAL_SERVER). Where the root could not be made (no mirror when scripts/test ran), the
// test skips and says why.

#include "AtSpiListener.h"
#include "ProgramDriver.h"
#include "Server3306.h"
#include "tests/support/Cp1251Reference.h"
#include "tests/support/ServerControl.h"
#include "tests/support/WirePeers.h"

#include <QDeadlineTimer>
#include <QTemporaryFile>
#include <QTest>

namespace {

const bool OnMysql = QLatin1String(ORVALIN_REAL_SERVER) == QLatin1String("mysql");
const QString Application = "Orvalin_registrator";

const QString Connected = "Соединение успешно установлено!";
const QString WrongLogin = "Неправильный логин или пароль!";
const QString NoFullAuthentication = "Сервер MySQL запросил полную проверку пароля";
const QString DeletionErrorTitle = "^Орвалин: ошибка удаления$";

} // namespace

class RealServersTest : public QObject {
    Q_OBJECT

    Server3306 server{OnMysql ? Server3306::Kind::Mysql : Server3306::Kind::Mariadb};
    // What the program's boxes say, heard as a screen reader hears it.
    AtSpiListener at;

    // Whether a shown box says `text` (within 10 s); else the texts the program shows, to tell.
    QString BoxSays(const QString& text) {
        QStringList shown;
        for (QDeadlineTimer deadline(10000); !deadline.hasExpired(); QTest::qWait(100)) {
            shown.clear();
            for (const QJsonObject& node : at.Dump())
                for (const char* key : {"name", "text"})
                    if (!node.value(key).toString().isEmpty())
                        shown << node.value(key).toString();
            for (const QString& said : shown)
                if (said.contains(text))
                    return {};
        }
        return "no box says \"" + text + "\"; shown: " + shown.join(" | ");
    }
    // Presses "Подключиться!" as `user` and answers the box, which must say `box`.
    QString ConnectSaying(const ProgramDriver& program, const ShownWindow& main,
                          const QString& user, const QString& password, const QString& box) {
        program.PressConnect(main, "real_s", user, password);
        const QString missing = BoxSays(box);
        program.AnswerBox(MainWindow::Title, main.id);
        return missing;
    }

    QString Names() const {
        return server
            .Sql("SELECT GROUP_CONCAT(prs_name ORDER BY prs_name SEPARATOR ', ') FROM "
                 "real_s.dm_person WHERE prs_exec = 1")
            .out;
    }

    // The program started and connected as the operator.
    std::optional<ShownWindow> Connect(ProgramDriver& program) {
        std::optional<ShownWindow> main = program.Start();
        if (main &&
            ConnectSaying(program, *main, server.User(), server.Password(), Connected).isEmpty())
            return main;
        return {};
    }

private slots:
    void initTestCase() {
        server.StartOrSkip("real_s",
                           "INSERT INTO dm_person (prs_name, prs_position) VALUES "
                           "('Андреева Анна', 'бухгалтер'), ('Борисов Борис', 'инженер'), "
                           "('Волков Виктор', 'техник');"
                           "INSERT INTO dm_ref (ref_prs) SELECT prs_id FROM dm_person "
                           "WHERE prs_name = 'Волков Виктор'");
        qInfo("the server: %s", qPrintable(server.Sql("SELECT VERSION()").out));
        QVERIFY2(at.Start(Application, true), "the AT-SPI listener did not start");
        // The operator logs in by MySQL's usual caching_sha2_password, on MariaDB by
        // mysql_native_password.
        QCOMPARE(
            server.Sql("SELECT plugin FROM mysql.user WHERE user = '" + server.User() + "'").out,
            OnMysql ? QString("caching_sha2_password") : QString("mysql_native_password"));
        if (!OnMysql)
            QCOMPARE(server.Sql("INSTALL SONAME 'auth_ed25519'; INSTALL SONAME 'auth_parsec'").code,
                     0);
    }

    // Runs `sql` from a session in CP1251, the program's own set: a password's bytes are then
    // those the program sends.
    RunResult SqlCp1251(const QString& sql) const {
        QTemporaryFile file;
        if (!file.open())
            return {-1, {}};
        file.write(Cp1251Bytes("SET NAMES cp1251;\n" + sql + ";\n"));
        file.close();
        return server.Sql("source " + file.fileName());
    }

    // Each way an account of this server logs in, and each refusal, as the operator sees it.
    // `account` creates the account (%1 its name, %2 its password: `password`, or one of Latin
    // letters when empty), from a CP1251 session; without one the row logs in as the operator.
    // `typed` is what goes into «Пароль» instead of the account's password.
    void logins_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("box");
        QTest::newRow("operator") << ""
                                  << ""
                                  << "" << Connected;
        // MySQL answers a scramble that does not match its cache by asking for the password
        // itself, which goes only where it is protected: a typing error looks like a cold cache.
        QTest::newRow("wrong password") << ""
                                        << ""
                                        << "wrong" << (OnMysql ? NoFullAuthentication : WrongLogin);
        if (OnMysql) {
            // The operator's password is in the server's cache (server-3306.sh): the fast path.
            QTest::newRow("caching_sha2, not in the server's cache")
                << "CREATE USER %1@'127.0.0.1' IDENTIFIED WITH caching_sha2_password BY '%2'"
                << ""
                << "" << NoFullAuthentication;
            return;
        }
        const QString ed25519 =
            "CREATE USER %1@'127.0.0.1' IDENTIFIED VIA ed25519 USING PASSWORD('%2')";
        const QString parsec =
            "CREATE USER %1@'127.0.0.1' IDENTIFIED VIA parsec USING PASSWORD('%2')";
        QTest::newRow("ed25519") << ed25519 << ""
                                 << "" << Connected;
        QTest::newRow("ed25519, wrong password") << ed25519 << ""
                                                 << "wrong" << WrongLogin;
        QTest::newRow("parsec") << parsec << ""
                                << "" << Connected;
        // The key is derived from the password's CP1251 bytes, as the server derived its own.
        QTest::newRow("parsec, a Cyrillic password") << parsec << "Пароль№7-парсек"
                                                     << "" << Connected;
        QTest::newRow("parsec, wrong password") << parsec << ""
                                                << "wrong" << WrongLogin;
        QTest::newRow("parsec, the Cyrillic password mistyped") << parsec << "Пароль№7-парсек"
                                                                << "Пароль№7-парсеК" << WrongLogin;
    }
    void logins() {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, typed);
        QFETCH(QString, box);
        QString user = server.User();
        if (account.isEmpty()) {
            password = server.Password();
        } else {
            static int accounts = 0;
            user = QString("orv_login%1").arg(++accounts);
            if (password.isEmpty())
                password = "Acc0unt-" + user;
            QCOMPARE(SqlCp1251(account.arg(user, password) + ";GRANT ALL ON real_s.* TO " + user +
                               "@'127.0.0.1'")
                         .code,
                     0);
        }
        ProgramDriver program;
        const std::optional<ShownWindow> main = program.Start();
        QVERIFY2(main, "the main window did not appear");
        const QString missing =
            ConnectSaying(program, *main, user, typed.isEmpty() ? password : typed, box);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY(program.Running());
    }

    // No policy file, MariaDB's self-signed certificate: a relay at 127.0.0.2:3306 ends the
    // program's TLS with a certificate of its own and passes the server's answers on. The
    // server's proof does not hold for that certificate: the operator reads why, and nothing of
    // the program's reaches the server after the login.
    void relayWithAnotherCertificateRefused() {
        if (OnMysql)
            QSKIP("MySQL sends no proof of its certificate");
        QCOMPARE(server
                     .Sql("TRUNCATE mysql.general_log; SET GLOBAL log_output = 'TABLE'; "
                          "SET GLOBAL general_log = 1")
                     .code,
                 0);
        TlsRelay relay(3306, "127.0.0.2", 3306);
        QCOMPARE(relay.Port(), 3306u);
        ProgramDriver program;
        const std::optional<ShownWindow> main = program.Start();
        QVERIFY2(main, "the main window did not appear");
        program.PressConnect(*main, "real_s", server.User(), server.Password(), "127.0.0.2");
        const QString missing = BoxSays("Сертификат TLS сервера не подтверждён: ");
        program.AnswerBox(MainWindow::Title, main->id);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY(program.Running());
        QCOMPARE(server.Sql("SET GLOBAL general_log = 0").code, 0);
        // The relay's session: its login, and not even a Quit after it.
        const RunResult logged = server.Sql(
            "SELECT GROUP_CONCAT(command_type ORDER BY event_time) FROM mysql.general_log WHERE "
            "thread_id IN (SELECT thread_id FROM mysql.general_log WHERE command_type = "
            "'Connect' AND argument LIKE '" +
            server.User() + "@%')");
        QCOMPARE(logged.out, QString("Connect"));
    }

    // The digest is the one the server's MD5() stored, on a server that has no MD5(); the
    // password itself reaches none of the server's logs.
    void registrationStoresTheDigest() {
        QCOMPARE(server
                     .Sql("TRUNCATE mysql.general_log; SET GLOBAL log_output = 'TABLE'; "
                          "SET GLOBAL general_log = 1")
                     .code,
                 0);
        ProgramDriver program;
        const std::optional<ShownWindow> main = Connect(program);
        QVERIFY2(main, "the program did not connect");
        // The picker's entries by name: Андреева, Борисов, Волков.
        const int windows = program.ShownWindows();
        QVERIFY(program.OpenList(*main, MainWindow::Picker));
        program.Keys({"Down", "Return"});
        QVERIFY(QTest::qWaitFor([&] { return program.ShownWindows() == windows; }, 30000));
        program.Retype(*main, MainWindow::LoginBox, "bborisov");
        program.Retype(*main, MainWindow::NewPasswordBox, "Пароль№1");
        program.Click(*main, MainWindow::RegisterButton);
        const QString missing = BoxSays("Учетная запись успешно добавлена!");
        program.AnswerBox(MainWindow::Title, main->id);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QCOMPARE(server.Sql("SET GLOBAL general_log = 0").code, 0);

        const RunResult row = server.Sql("SELECT prs_name, prs_login, prs_reg, prs_password FROM "
                                         "real_s.dm_person WHERE prs_login IS NOT NULL");
        QCOMPARE(row.code, 0);
        // MD5 of the CP1251 bytes CF E0 F0 EE EB FC B9 31.
        QCOMPARE(row.out, QString("Борисов Борис\tbborisov\t1\t5d99f4126d8c51a1b245c6f964aac4cc"));
        const RunResult logged = server.Sql(
            "SELECT SUM(argument LIKE 'UPDATE %dm_person%'), "
            "SUM(LOCATE(UNHEX('CFE0F0EEEBFCB931'), argument) > 0) FROM mysql.general_log");
        QCOMPARE(logged.out, QString("1\t0"));
    }

    // Adding, a refused deletion of an employee other rows refer to, and a deletion.
    void directoryAddAndDelete() {
        ProgramDriver program;
        const std::optional<ShownWindow> main = Connect(program);
        QVERIFY2(main, "the program did not connect");
        program.Click(*main, MainWindow::PlusButton);
        const std::optional<ShownWindow> directory = program.WaitForWindow(DirectoryWindow::Title);
        QVERIFY2(directory, "the directory did not open");

        program.Click(*directory, DirectoryWindow::NameBox);
        program.Type("Иванов Иван");
        program.Click(*directory, DirectoryWindow::PositionBox);
        program.Type("техник");
        program.Click(*directory, DirectoryWindow::AddButton);
        QTRY_COMPARE_WITH_TIMEOUT(Names(),
                                  QString("Андреева Анна, Борисов Борис, Волков Виктор, "
                                          "Иванов Иван"),
                                  10000);

        // Волков, the third row, is referred to by dm_ref: the server refuses, the box says so.
        program.Click(*directory, DirectoryWindow::FirstRow);
        program.Keys({"Down", "Down"});
        program.Click(*directory, DirectoryWindow::DeleteButton);
        program.AnswerBox(DirectoryWindow::ConfirmTitle);
        const QString missing = BoxSays("Обнаружено использование этой записи.");
        program.AnswerBox(DeletionErrorTitle);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QCOMPARE(Names(), QString("Андреева Анна, Борисов Борис, Волков Виктор, Иванов Иван"));

        // Андреева, the first row, has none.
        program.Click(*directory, DirectoryWindow::FirstRow);
        program.Click(*directory, DirectoryWindow::DeleteButton);
        program.AnswerBox(DirectoryWindow::ConfirmTitle);
        QTRY_COMPARE_WITH_TIMEOUT(Names(), QString("Борисов Борис, Волков Виктор, Иванов Иван"),
                                  10000);
        QVERIFY(program.RequestClose(directory->id));
        QVERIFY(program.WaitForWindows(DirectoryWindow::Title, 0));
        QVERIFY(program.Running());
    }

    // The server stops under the connected program and comes back: the registration reports the
    // lost connection, connecting meanwhile finds no server, and once it is back the operator
    // connects again (on MySQL after an office's first login over TLS: its password cache is
    // empty then) and registers.
    void serverRestartedUnderTheProgram() {
        ProgramDriver program;
        const std::optional<ShownWindow> main = Connect(program);
        QVERIFY2(main, "the program did not connect");
        QVERIFY(EndServer(server.Pid(), true));
        program.Retype(*main, MainWindow::LoginBox, "vvolkov");
        program.Retype(*main, MainWindow::NewPasswordBox, "Qwerty");
        program.Click(*main, MainWindow::RegisterButton);
        QString missing = BoxSays("подключитесь снова");
        program.AnswerBox(MainWindow::Title, main->id);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY2(ConnectSaying(program, *main, server.User(), server.Password(),
                               "Невозможно подключиться к серверу!")
                     .isEmpty(),
                 "no box said the server cannot be reached");

        QVERIFY2(server.Restart(), "the server did not start again");
        if (OnMysql) {
            missing = ConnectSaying(program, *main, server.User(), server.Password(),
                                    NoFullAuthentication);
            QVERIFY2(missing.isEmpty(), qPrintable(missing));
            QVERIFY(server.Prime());
        }
        missing = ConnectSaying(program, *main, server.User(), server.Password(), Connected);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        // The picker's entries: Борисов, Волков, Иванов.
        const int windows = program.ShownWindows();
        QVERIFY(program.OpenList(*main, MainWindow::Picker));
        program.Keys({"Down", "Return"});
        QVERIFY(QTest::qWaitFor([&] { return program.ShownWindows() == windows; }, 30000));
        program.Click(*main, MainWindow::RegisterButton);
        missing = BoxSays("Учетная запись успешно добавлена!");
        program.AnswerBox(MainWindow::Title, main->id);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QCOMPARE(server
                     .Sql("SELECT CONCAT(prs_login, ' ', prs_password) FROM real_s.dm_person "
                          "WHERE prs_name = 'Волков Виктор'")
                     .out,
                 QString("vvolkov acbd9ab2f68bea3f5291f825416546a1"));
    }
};

QTEST_MAIN(RealServersTest)
#include "RealServersTest.moc"
