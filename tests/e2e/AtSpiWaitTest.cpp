// The real program under Xvfb, acted on by assistive technology through AT-SPI while a
// registration waits for its stopped server (on 127.0.0.1:3306, the port the program always
// uses): pressing "Генерация пароля" and a second "Зарегистрировать пользователя" starts nothing,
// replacing the boxes' texts changes nothing, no box opens; once the server goes on, the first
// registration is written once and reported, and the program still answers, to the same calls
// too.

#include "AtSpiListener.h"
#include "ProgramDriver.h"
#include "Server3306.h"
#include "tests/support/ServerControl.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <QTest>

namespace {

const QString Application = "Orvalin_registrator";
const QString Registered = "Учетная запись успешно добавлена!";

// The text of the program's box of that role and name; nothing when there is none.
std::optional<QString> Text(const QList<QJsonObject>& nodes, const QString& role,
                            const QString& name) {
    const QJsonObject node = FindNode(nodes, role, name);
    if (node.isEmpty())
        return {};
    return node.value("text").toString();
}

bool Shows(const QList<QJsonObject>& nodes, const QString& text) {
    for (const QJsonObject& node : nodes)
        if (node.value("name").toString() == text)
            return true;
    return false;
}

// UPDATE statements the server has run since it started, from every session.
int Updates(const Server3306& server) {
    return server.Sql("SHOW GLOBAL STATUS LIKE 'Com_update'").out.section('\t', 1).toInt();
}

} // namespace

class AtSpiWaitTest : public QObject {
    Q_OBJECT

    Server3306 server;

private slots:
    void initTestCase() {
        server.StartOrSkip("e2ewait", "INSERT INTO dm_person (prs_name, prs_position) "
                                      "VALUES ('Андреева Анна', 'бухгалтер')");
    }

    void actionsDuringWait() {
        using namespace MainWindow;
        AtSpiListener at;
        QVERIFY2(at.Start(Application, false), "the AT-SPI listener did not start");
        ProgramDriver program;
        const std::optional<ShownWindow> main = program.Start();
        QVERIFY2(main, "the main window did not appear");
        program.Connect(*main, "e2ewait", server.User(), server.Password());
        const QString password = "Secret7";
        program.Retype(*main, LoginBox, "aandreeva");
        program.Retype(*main, NewPasswordBox, password);
        QList<QJsonObject> nodes = at.Dump();
        QCOMPARE(Text(nodes, "text", "БД"), std::optional<QString>("e2ewait"));
        QCOMPARE(Text(nodes, "text", "Пароль:"), std::optional<QString>(password));

        const int updates = Updates(server);
        const pid_t serverPid = server.Pid();
        QVERIFY(serverPid > 0);
        auto resume = qScopeGuard([serverPid] { ResumeServer(serverPid); });
        QVERIFY(PauseServer(serverPid));
        program.Click(*main, RegisterButton);
        QTRY_VERIFY_WITH_TIMEOUT(Server3306::QueuedBytes() > 0, 10000);

        // Each call reaches its control and is answered (the program is live); whether it says
        // done is its own choice.
        const std::optional<bool> answers[] = {
            at.Press("Генерация пароля"), at.Press("Зарегистрировать пользователя"),
            at.SetText("text", "БД", "other"), at.SetText("text", "Пароль:", "Changed8")};
        for (const std::optional<bool>& answer : answers)
            QVERIFY(answer.has_value());
        qInfo("the program answered the calls during the wait with %d %d %d %d", *answers[0],
              *answers[1], *answers[2], *answers[3]);
        // A pressed button clicks 100 ms later: that too must fall inside the wait.
        QTest::qWait(1000);
        QCOMPARE(program.Windows(Title).size(), 1);

        resume.dismiss();
        QVERIFY(ResumeServer(serverPid));
        QVERIFY2(program.WaitForWindows(Title, 2), "the registration was not reported");
        QTRY_VERIFY_WITH_TIMEOUT((nodes = at.Dump(), Shows(nodes, Registered)), 10000);
        program.AnswerBox(Title, main->id);
        QTest::qWait(1000);
        QCOMPARE(program.Windows(Title), QStringList{main->id});

        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(password.toLatin1(), QCryptographicHash::Md5).toHex());
        QCOMPARE(Updates(server), updates + 1);
        QCOMPARE(server.Sql("SELECT prs_login, prs_password, prs_reg FROM e2ewait.dm_person").out,
                 "aandreeva\t" + digest + "\t1");
        nodes = at.Dump();
        QCOMPARE(Text(nodes, "text", "БД"), std::optional<QString>("e2ewait"));
        QCOMPARE(Text(nodes, "text", "Пароль:"), std::optional<QString>(password));

        // Outside a wait the same calls act: what the wait refused was a live route.
        QCOMPARE(at.Press("Генерация пароля"), std::optional<bool>(true));
        QTRY_VERIFY_WITH_TIMEOUT(
            (nodes = at.Dump(), Text(nodes, "text", "Пароль:").value_or(password) != password),
            10000);
        QCOMPARE(Text(nodes, "text", "Пароль:")->size(), 6);
        QCOMPARE(at.SetText("text", "БД", "other"), std::optional<bool>(true));
        QTRY_COMPARE_WITH_TIMEOUT((nodes = at.Dump(), Text(nodes, "text", "БД")),
                                  std::optional<QString>("other"), 10000);

        // The program still answers the operator, and ends as it should.
        QVERIFY(program.RequestClose(main->id));
        QCOMPARE(program.WaitForExit(), 0);
    }
};

QTEST_GUILESS_MAIN(AtSpiWaitTest)
#include "AtSpiWaitTest.moc"
