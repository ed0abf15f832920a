// scripts/demo as a newcomer meets it: the script, unchanged, run from a copy of scripts/ (a cmake
// that does nothing stands in for the build, and the program under test for what it would build),
// its printed hint typed into the real program under Xvfb. The first login must work: the hint's
// login is the one the «Логин» box starts with. Closing the program stops the server and removes
// its data. Needs port 3306 (a network of its own).

#include "ProgramDriver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <map>

class DemoTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch{QDir::tempPath() + "/orvalin-demo-test-XXXXXX"};
    // The server's socket lies in the demo's data folder: a short path keeps it within the 107
    // bytes a socket's name may have, wherever the build folder is.
    QTemporaryDir cacheHome{"/tmp/orvalin-demo-XXXXXX"};

    // The copy of the sources the demo runs from: scripts/ as they are, and the program in the
    // place of the demo's build.
    bool MakeSources() {
        const QString root = scratch.filePath("src");
        if (!QDir().mkpath(root) ||
            Run("cp", {"-r", ORVALIN_SOURCE_DIR "/scripts", root + "/"}).code != 0)
            return false;
        if (!QDir().mkpath(root + "/build/demo/app") ||
            !QFile::link(ProgramPath(), root + "/build/demo/app/orvalin_registrator"))
            return false;
        const QString bin = scratch.filePath("bin");
        QFile cmake(bin + "/cmake");
        return QDir().mkpath(bin) && cmake.open(QIODevice::WriteOnly) &&
               cmake.write("#!/bin/sh\nexit 0\n") > 0 &&
               cmake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The hint's lines "    Сервер / Server:      127.0.0.1", by their Russian label.
    static std::map<QString, QString> Hint(const QString& out) {
        std::map<QString, QString> values;
        static const QRegularExpression line("^    (\\S+) / \\S+:\\s+(.*)$",
                                             QRegularExpression::MultilineOption);
        for (auto match = line.globalMatch(out); match.hasNext();) {
            const auto m = match.next();
            values[m.captured(1)] = m.captured(2).trimmed();
        }
        return values;
    }

private slots:
    void firstLoginAsTheHintSays() {
        QVERIFY(scratch.isValid() && cacheHome.isValid());
        QVERIFY2(MakeSources(), "could not make the demo's copy of the sources");
        const QString cache = cacheHome.path();

        QProcess demo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", scratch.filePath("bin") + ":" + env.value("PATH"));
        env.insert("XDG_CACHE_HOME", cache);
        demo.setProcessEnvironment(env);
        demo.setProcessChannelMode(QProcess::MergedChannels);
        demo.start(scratch.filePath("src/scripts/demo"), {});
        QVERIFY(demo.waitForStarted());
        QString out;
        const bool hinted = QTest::qWaitFor(
            [&] {
                out += QString::fromUtf8(demo.readAll());
                return out.contains("Сервер остановится") || demo.state() != QProcess::Running;
            },
            120000);
        QVERIFY2(hinted && demo.state() == QProcess::Running, qPrintable(out));
        const std::map<QString, QString> hint = Hint(out);
        QVERIFY2(hint.count("Сервер") && hint.count("БД") && hint.count("Логин") &&
                     hint.count("Пароль"),
                 qPrintable(out));
        QVERIFY(QFile::exists(cache + "/orvalin-demo"));

        ProgramDriver driver;
        const std::optional<ShownWindow> main = driver.WaitForWindow(MainWindow::Title);
        QVERIFY2(main, "the demo's program window did not appear");

        // The hint names the box's own start value as the login, and says it is there already.
        const QString login = hint.at("Логин");
        QVERIFY2(login.contains("уже в поле"), qPrintable(login));
        driver.Click(*main, MainWindow::UserBox);
        QCOMPARE(driver.CopyAll(), login.section(' ', 0, 0));

        // The newcomer types what the hint gives into the empty boxes.
        driver.Click(*main, MainWindow::ServerBox);
        driver.Type(hint.at("Сервер"));
        driver.Click(*main, MainWindow::DbBox);
        driver.Type(hint.at("БД"));
        driver.Click(*main, MainWindow::PasswordBox);
        driver.Type(hint.at("Пароль"));
        driver.Click(*main, MainWindow::ConnectButton);
        driver.AnswerBox(MainWindow::Title, main->id);

        // Connected: "+" is usable only then, and the directory lists the demo's staff.
        driver.Click(*main, MainWindow::PlusButton);
        const std::optional<ShownWindow> directory = driver.WaitForWindow(DirectoryWindow::Title);
        QVERIFY2(directory, "the login failed: the directory did not open");
        QVERIFY(driver.RequestClose(directory->id));
        QVERIFY(driver.WaitForWindows(DirectoryWindow::Title, 0));

        QVERIFY(driver.RequestClose(main->id));
        QVERIFY2(demo.waitForFinished(30000), "the demo did not end with its program");
        out += QString::fromUtf8(demo.readAll());
        QVERIFY2(demo.exitStatus() == QProcess::NormalExit && demo.exitCode() == 0,
                 qPrintable(out));
        QVERIFY2(out.contains("the demo server is stopped"), qPrintable(out));
        QVERIFY2(!QFile::exists(cache + "/orvalin-demo"), "the demo's data stayed");
    }
};

QTEST_MAIN(DemoTest)
#include "DemoTest.moc"
