// The real program on a real Wayland compositor (weston, headless, with its desktop shell) through
// Qt's Wayland plugin: the window's app_id is the desktop entry's name, and the main window, a
// message box and the directory each take the shell's maximise and full-screen key bindings, a
// click on the maximise button Qt draws and a resize drag, and the program lives on with every
// window at its own size. Where a window opens is weston's to say: it puts every new window at a
// random place, a child over its parent or not. The program always connects to port 3306, so the
// test starts a private server there; it skips when the port is taken (outside the test run's
// network).

#include "ProgramDriver.h"
#include "Server3306.h"
#include "Weston.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <linux/input-event-codes.h>

namespace {

const QString MainTitle = "Orvalin_registrator";
const QString DirectoryTitle = "Справочник \"Сотрудники\"";

// Where Qt 6.4's own decoration (bradient) puts things: a title bar 30 pixels high, borders of 3,
// and at the right end of the title bar its close button and, left of it, its maximise button.
const QPoint ClientOrigin(3, 30);
QPoint MaximiseButton(const QRect& frame) {
    return {frame.right() - 42, frame.top() + 15};
}
QPoint CloseButton(const QRect& frame) {
    return {frame.right() - 19, frame.top() + 15};
}

} // namespace

class WaylandTest : public QObject {
    Q_OBJECT

    Server3306 server;
    Weston weston;

    // The window that `title` names, of the given size when there is more than one (a message
    // box has the main window's title).
    std::optional<Weston::Window> Find(const QString& title, QSize size = {}) {
        std::optional<Weston::Window> found;
        for (const Weston::Window& window : weston.Windows())
            if (window.title == title && (size.isEmpty() || window.frame.size() == size))
                found = window;
        return found;
    }

    // The window with the same title as `window` and another size: a message box.
    std::optional<Weston::Window> OtherThan(const Weston::Window& window) {
        for (const Weston::Window& other : weston.Windows())
            if (other.title == window.title && other.frame.size() != window.frame.size())
                return other;
        return {};
    }

    bool AsItWas(const Weston::Window& window) {
        const std::optional<Weston::Window> now = Find(window.title, window.frame.size());
        return now && now->frame == window.frame && !now->maximized && !now->fullscreen;
    }

    // Every window manager request the shell offers, to the window that has the focus: the
    // program lives on and the window keeps its size and place in the end.
    void Besiege(const QProcess& program, const Weston::Window& window, const char* what) {
        const QList<std::pair<const char*, std::function<void()>>> requests = {
            {"maximise key",
             [&] {
                 weston.Keys({KEY_LEFTMETA, KEY_LEFTSHIFT, KEY_M});
             }},
            {"full screen key",
             [&] {
                 weston.Keys({KEY_LEFTMETA, KEY_LEFTSHIFT, KEY_F});
             }},
            {"maximise button", [&] { weston.Click(MaximiseButton(window.frame)); }},
            {"resize drag",
             [&] {
                 const QPoint corner = window.frame.bottomRight() - QPoint(10, 10);
                 weston.Drag(corner, corner + QPoint(200, 150), BTN_RIGHT, {KEY_LEFTMETA});
             }},
        };
        for (const auto& [name, send] : requests) {
            const QString context = QString("%1, %2").arg(what, name);
            send();
            QTest::qWait(300);
            QVERIFY2(program.state() == QProcess::Running, qPrintable(context + ": it ended"));
            QTRY_VERIFY2_WITH_TIMEOUT(
                AsItWas(window), qPrintable(context + ": the window did not keep its size"), 10000);
            QVERIFY2(program.state() == QProcess::Running, qPrintable(context + ": it ended"));
        }
    }

private slots:
    void initTestCase() {
        server.StartOrSkip("e2ewl", "INSERT INTO dm_person (prs_name, prs_position) VALUES "
                                    "('Андреева Анна', 'бухгалтер')");
        QVERIFY2(weston.Start(), "weston did not start");
    }

    void everyRequestOfTheShell() {
        QProcess program;
        QProcessEnvironment env = weston.ClientEnvironment();
        // Under the sanitizers: Qt's Wayland plugin leaves its keyboard state and protocol objects
        // to the end of the process, some in a plugin already unloaded then, so no suppression
        // can name them. Every other whole-program test checks the program's own leaks.
        if (env.contains("ASAN_OPTIONS"))
            env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(ORVALIN_PROGRAM);
        QVERIFY(program.waitForStarted());
        std::optional<Weston::Window> main = weston.WaitForWindow(MainTitle);
        QVERIFY2(main, "the main window did not appear");
        // The app_id is the desktop entry's name: docks find the menu entry and its icon by it.
        QCOMPARE(main->appId, QString("orvalin-registrator"));
        QVERIFY(QFile::exists(ORVALIN_SOURCE_DIR "/packaging/" + main->appId + ".desktop"));
        // A loaded machine may tell of the window before weston has given it the focus.
        QTRY_VERIFY_WITH_TIMEOUT((main = weston.WaitForWindow(MainTitle)) && main->activated,
                                 10000);
        Besiege(program, *main, "main window");
        if (QTest::currentTestFailed())
            return;

        // Connecting from the keyboard; the box that says so is a window of its own.
        weston.Type("127.0.0.1");
        weston.Keys({KEY_TAB});
        weston.Type("e2ewl");
        weston.Keys({KEY_TAB});
        weston.Type(server.User());
        weston.Keys({KEY_TAB});
        weston.Type(server.Password());
        weston.Keys({KEY_TAB});
        weston.Keys({KEY_SPACE});
        QTRY_VERIFY_WITH_TIMEOUT(weston.Windows().size() == 2, 20000);
        const std::optional<Weston::Window> box = OtherThan(*main);
        QVERIFY2(box, "no box");
        QCOMPARE(box->appId, main->appId);
        QVERIFY(box->activated);
        Besiege(program, *box, "message box");
        if (QTest::currentTestFailed())
            return;
        weston.Keys({KEY_ENTER});
        QTRY_VERIFY_WITH_TIMEOUT(weston.Windows().size() == 1, 10000);

        // "+" opens the directory.
        main = weston.WaitForWindow(MainTitle);
        QVERIFY(main);
        weston.Click(main->frame.topLeft() + ClientOrigin + MainWindow::PlusButton.center());
        const std::optional<Weston::Window> directory = weston.WaitForWindow(DirectoryTitle);
        QVERIFY2(directory, "the directory did not open");
        QCOMPARE(directory->appId, main->appId);
        QVERIFY(directory->activated);
        Besiege(program, *directory, "directory");
        if (QTest::currentTestFailed())
            return;

        // The decoration's close button, beside the maximise button clicked above, closes each.
        // Its place is read anew before each click: on a loaded machine the window may still be
        // settling back to its size when the first one lands.
        bool closed = false;
        for (int click = 0; click < 3 && !closed; ++click) {
            const std::optional<Weston::Window> now = weston.WaitForWindow(DirectoryTitle);
            if (!now) {
                closed = weston.WaitForNoWindow(DirectoryTitle, 1000); // it closed late
                break;
            }
            weston.Click(CloseButton(now->frame));
            closed = weston.WaitForNoWindow(DirectoryTitle, 7000);
        }
        QVERIFY2(closed, "the directory did not close");
        QVERIFY(program.state() == QProcess::Running);
        // weston hands the focus back to nobody: a click on the main window's face takes it.
        main = weston.WaitForWindow(MainTitle);
        QVERIFY(main);
        weston.Click(main->frame.topLeft() + ClientOrigin + QPoint(8, 250));
        QTRY_VERIFY_WITH_TIMEOUT((main = weston.WaitForWindow(MainTitle)) && main->activated,
                                 10000);
        weston.Click(CloseButton(main->frame));
        QVERIFY(program.state() == QProcess::NotRunning || program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(WaylandTest)
#include "WaylandTest.moc"
