// The server's answers as the fuzz target of the connection feeds them: a capture of the test
// bed's server, written back by a peer that ignores what the client says, gives the conversation
// the real server gave; and every input the fuzz target found crashing is refused as a broken
// answer, in both kinds of the program.
//   ORVALIN_ANSWER_SEEDS=DIR writes the captures into DIR as the fuzz target's seeds.

#include "tests/fuzz/ServerAnswers.h"
#include "tests/support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QTest>

using ServerAnswers::Outcome;
using ServerAnswers::Parameters;

namespace {

const QString Schema = QStringLiteral("replayed_answers");

QString Inputs(const char* folder) {
    return QStringLiteral(ORVALIN_FUZZ_INPUTS "/%1/ServerAnswers").arg(QLatin1String(folder));
}

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A broken answer's allocation (2^64 columns, or millions) fails inside the library as in the
// release build where the machine does not hold it, instead of ending the sanitized program; as
// in the fuzz target, above 1 GiB none is given.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=1024";
}

class ReplayedAnswersTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        TestDb::CreateSchema(Schema);
        registered =
            TestDb::AddPerson(Schema, QStringLiteral("Петров Пётр"), QStringLiteral("Кладовщик"), 1,
                              QStringLiteral("petrov"), false);
        unregistered =
            TestDb::AddPerson(Schema, QStringLiteral("Иванов Иван"), QStringLiteral("Водитель"));
        TestDb::AddPerson(Schema, QStringLiteral("Уволенный"), QStringLiteral("Никто"), 0);
    }

    void captureReplaysAlike_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("schema");
        QTest::addColumn<int>("update");
        QTest::addColumn<QString>("login");
        QTest::addColumn<int>("check");
        QTest::addColumn<bool>("complete");
        const QString user = TestDb::User();
        const QString password = TestDb::Password();
        QTest::newRow("register-unregistered-check-unregistered")
            << user << password << Schema << unregistered << QStringLiteral("ivanov")
            << unregistered << true;
        QTest::newRow("register-gone-check-registered")
            << user << password << Schema << 999999 << QStringLiteral("nobody") << registered
            << true;
        QTest::newRow("login-too-long") << user << password << Schema << unregistered
                                        << QString(300, QLatin1Char('x')) << 999999 << false;
        QTest::newRow("no-such-schema")
            << user << password << QStringLiteral("no_such_schema") << unregistered
            << QStringLiteral("x") << unregistered << false;
        QTest::newRow("wrong-password") << user << QStringLiteral("wrong") << Schema << unregistered
                                        << QStringLiteral("x") << unregistered << false;
    }

    void captureReplaysAlike() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, schema);
        QFETCH(int, update);
        QFETCH(QString, login);
        QFETCH(int, check);
        QFETCH(bool, complete);
        const Parameters parameters{schema, user, password, update, login, check};
        // A relay that hides the server's TLS, so that the capture is the protocol itself.
        WireRelay relay(TestDb::Port(), true);
        QVERIFY(relay.Port() != 0);
        const Outcome live = ServerAnswers::Converse(relay.Port(), parameters);
        QCOMPARE(live.Complete(), complete);
        const QByteArray answers = relay.Answered();
        const Outcome replayed = ServerAnswers::Replay(answers, parameters);
        QCOMPARE(replayed.steps, live.steps);

        if (const QString seeds = qEnvironmentVariable("ORVALIN_ANSWER_SEEDS"); !seeds.isEmpty()) {
            QFile seed(seeds + QLatin1Char('/') + QString::fromLatin1(QTest::currentDataTag()));
            QVERIFY(seed.open(QIODevice::WriteOnly) && seed.write(answers) == answers.size());
        }
    }

    // Each seed is a whole conversation that still replays to its end (a capture of a sane
    // server's ends complete, the others with the server's own refusal, never a broken answer).
    void seedsReplay() {
        const QStringList seeds = QDir(Inputs("corpus")).entryList(QDir::Files);
        QVERIFY(seeds.size() >= 5);
        for (const QString& name : seeds) {
            const Outcome outcome = ServerAnswers::Replay(Read(Inputs("corpus") + '/' + name));
            QVERIFY2(!outcome.Failure().contains(QStringLiteral("повреждён")),
                     qPrintable(name + ": " + outcome.steps.join('\n')));
            if (name.startsWith(QLatin1String("register-")))
                QVERIFY2(outcome.Complete(), qPrintable(name + ": " + outcome.steps.join('\n')));
        }
    }

    void crashingInputRefused_data() {
        QTest::addColumn<QString>("failure");
        // 2^64 columns: Connector/C asks for 0x7fffffff98 bytes, gets none and refuses the answer.
        QTest::newRow("column-count-2-64") << QStringLiteral("Ответ сервера повреждён");
        // Some 67 and 50 million columns: 8 and 6 GB asked for.
        QTest::newRow("charset-check-column-count") << QStringLiteral("Ответ сервера повреждён");
        QTest::newRow("registration-column-count") << QStringLiteral("Ответ сервера повреждён");
        // A greeting that is an error numbered 65535 (a progress report) once crashed the library.
        QTest::newRow("greeting-progress-report")
            << QStringLiteral("Lost connection to server at 'handshake");
    }

    void crashingInputRefused() {
        QFETCH(QString, failure);
        const QByteArray input =
            Read(Inputs("regressions") + '/' + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(!input.isEmpty());
        const Outcome outcome = ServerAnswers::Replay(input);
        QVERIFY2(outcome.Failure().startsWith(failure), qPrintable(outcome.steps.join('\n')));
    }

    // A crashing input added to the folder is replayed only once it is named in the table above.
    void everyCrashingInputNamed() {
        QCOMPARE(QDir(Inputs("regressions")).entryList(QDir::Files),
                 (QStringList{QStringLiteral("charset-check-column-count"),
                              QStringLiteral("column-count-2-64"),
                              QStringLiteral("greeting-progress-report"),
                              QStringLiteral("registration-column-count")}));
    }

private:
    int registered = 0;
    int unregistered = 0;
};

QTEST_GUILESS_MAIN(ReplayedAnswersTest)
#include "ReplayedAnswersTest.moc"
