// The real program under Xvfb with a keystroke listener on its accessibility bus, as a screen
// reader registers one (every key, any modifiers, answered at once): it hears the keys typed into
// the ordinary boxes and none of the MySQL password's, which still reaches the password box (the
// program connects with it), also when a password manager types user, Tab and password faster
// than the bridge hears back from the listener. With a screen reader running, and with only
// another assistive technology (IsEnabled). The program always connects to port 3306, so the test
// starts a private server there; it skips when the port is taken (outside a network of its own).

#include "AtSpiListener.h"
#include "ProgramDriver.h"
#include "Server3306.h"

#include <QTest>

#include <X11/keysym.h>

namespace {

// The printable characters among the key presses heard from `from` on, in order.
QString PressedCharacters(const QList<QJsonObject>& keys, qsizetype from) {
    QString typed;
    for (const QJsonObject& key : keys.sliced(from)) {
        const QString text = key.value("string").toString();
        if (key.value("key").toString() == "press" && text.size() == 1 && text[0].isPrint())
            typed += text;
    }
    return typed;
}

bool IsRelease(const QJsonObject& key, int keysym) {
    return key.value("key").toString() == "release" && key.value("keysym").toInt() == keysym;
}

// The listener, and the program on its bus with the server's and the schema's boxes filled in
// (heard); nothing when either did not start.
std::optional<ShownWindow> StartListened(AtSpiListener& at, ProgramDriver& program,
                                         bool screenReader) {
    if (!at.Start("Orvalin_registrator", screenReader, true))
        return std::nullopt;
    std::optional<ShownWindow> main = program.Start();
    if (main) {
        program.Retype(*main, MainWindow::ServerBox, "127.0.0.1");
        program.Retype(*main, MainWindow::DbBox, "e2ekeys");
    }
    return main;
}

} // namespace

class KeystrokeTest : public QObject {
    Q_OBJECT

    Server3306 server;

private slots:
    void initTestCase() { server.StartOrSkip("e2ekeys", ""); }

    void passwordKeysUnheard_data() {
        QTest::addColumn<bool>("screenReader");
        QTest::newRow("screen reader") << true;
        QTest::newRow("other assistive technology") << false;
    }
    void passwordKeysUnheard() {
        using namespace MainWindow;
        QFETCH(bool, screenReader);
        AtSpiListener at;
        ProgramDriver program;
        const std::optional<ShownWindow> main = StartListened(at, program, screenReader);
        QVERIFY2(main, "the AT-SPI listener or the main window did not start");

        // The ordinary boxes are heard; F2, which no box uses, marks where they end.
        program.Retype(*main, UserBox, server.User());
        program.Keys({"F2"});
        QVERIFY2(at.WaitForKey([](const QJsonObject& key) { return IsRelease(key, XK_F2); }),
                 "the listener heard no key of an ordinary box");
        QVERIFY(PressedCharacters(at.Keys(), 0).contains(server.User()));
        // Qt's bridge holds each key until the listener has answered, then hands it to the
        // window, which gives it to the box that has the focus then: the user's box must hold
        // its name before the password box takes the focus, or a late key would go there.
        QList<QJsonObject> nodes;
        QTRY_COMPARE_WITH_TIMEOUT(
            (nodes = at.Dump(), FindNode(nodes, "text", "Логин").value("text").toString()),
            server.User(), 30000);
        const qsizetype before = at.Keys().size();

        // The password, edited as the operator edits it; the program connects with it.
        const QString password = server.Password();
        program.Retype(*main, PasswordBox, password.left(5) + "x");
        program.Keys({"BackSpace", "ctrl+a", "ctrl+c", "End"});
        program.Type(password.mid(5));
        QTest::qWait(500);
        QCOMPARE(at.Keys().size(), before);
        program.Click(*main, ConnectButton);
        program.AnswerBox(Title, main->id);
        QCOMPARE(server.Sessions(), 1);

        // Keys typed after the password are heard, and no key of the password among them: a
        // late one would stand between them.
        const QString login = "petrov";
        program.Retype(*main, LoginBox, login);
        QVERIFY2(at.WaitForKey([&](const QJsonObject& key) { return IsRelease(key, XK_v); }),
                 "the listener heard no key of the login box");
        const QList<QJsonObject> keys = at.Keys();
        // Under load Qt's bridge may give up waiting for the listener and drop a key's event:
        // what is heard must be the login's keys in order, some perhaps missing, nothing else.
        const QString heard = PressedCharacters(keys, before);
        qsizetype matched = 0;
        for (const QChar c : login)
            if (matched < heard.size() && heard[matched] == c)
                ++matched;
        QVERIFY2(!heard.isEmpty() && matched == heard.size(), qPrintable(heard));
        QVERIFY(!at.Transcript().contains(password.toUtf8()));
        qInfo("%d key events heard, %d after the password box was clicked", int(keys.size()),
              int(keys.size() - before));
    }

    // The user, Tab (or a click on the password box) and the password typed as a password
    // manager's auto-type types them, faster than Qt's bridge hears back from the listener:
    // nothing of the password is heard, each key lands in its own box, in order, and the
    // program connects with what was typed.
    void autoTypedPasswordUnheard_data() {
        QTest::addColumn<bool>("screenReader");
        QTest::addColumn<bool>("click");
        QTest::addColumn<int>("delayMs"); // between two keys
        QTest::newRow("Tab, screen reader") << true << false << 12;
        QTest::newRow("Tab, other assistive technology") << false << false << 12;
        QTest::newRow("click, screen reader") << true << true << 12;
        // Where the keys once came out of order and the login was refused.
        QTest::newRow("Tab at 40 ms, screen reader") << true << false << 40;
    }
    void autoTypedPasswordUnheard() {
        using namespace MainWindow;
        QFETCH(bool, screenReader);
        QFETCH(bool, click);
        QFETCH(int, delayMs);
        AtSpiListener at;
        ProgramDriver program;
        const std::optional<ShownWindow> main = StartListened(at, program, screenReader);
        QVERIFY2(main, "the AT-SPI listener or the main window did not start");
        program.Click(*main, UserBox);
        program.Keys({"ctrl+a", "BackSpace", "F2"});
        QVERIFY2(at.WaitForKey([](const QJsonObject& key) { return IsRelease(key, XK_F2); }),
                 "the listener heard no key of an ordinary box");
        const qsizetype before = at.Keys().size();

        const QString user = server.User();
        const QString password = server.Password();
        program.AutoType(*main, user, click ? std::optional<QRect>(PasswordBox) : std::nullopt,
                         password, delayMs);
        QList<QJsonObject> nodes;
        QTRY_COMPARE_WITH_TIMEOUT(
            (nodes = at.Dump(), FindNode(nodes, "text", "Логин").value("text").toString()), user,
            30000);
        program.Click(*main, ConnectButton);
        program.AnswerBox(Title, main->id);
        QCOMPARE(server.Sessions(), 1);

        // The user's keys, some perhaps missing (the bridge gives up on a slow listener), and
        // nothing after them.
        const QString heard = PressedCharacters(at.Keys(), before);
        qsizetype matched = 0;
        for (const QChar c : user)
            if (matched < heard.size() && heard[matched] == c)
                ++matched;
        QVERIFY2(matched == heard.size(), qPrintable(heard));
        QVERIFY(!at.Transcript().contains(password.toUtf8()));
        qInfo("%d characters heard of the user's %d", int(heard.size()), int(user.size()));
    }
};

QTEST_GUILESS_MAIN(KeystrokeTest)
#include "KeystrokeTest.moc"
