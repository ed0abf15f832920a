// The real program on a real Wayland compositor (weston, headless, with its desktop shell) through
// Qt's Wayland plugin: the window's app_id is the desktop entry's name, and the main window, a
// message box and the directory each take the shell's maximise and full-screen key bindings, a
// click on the maximise button Qt draws and a resize drag, and the program lives on with every
// window at its own size. Where a window opens is weston's to say: it puts every new window at a
// random place, a child over its parent or not. The program always connects to port 3306, so the
// test starts a private server there; it skips when the port is taken (outside a network of its
// own).

#include "ProgramDriver.h"
#include "Server3306.h"
#include "SessionBus.h"
#include "Weston.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <functional>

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

    QProcessEnvironment ProgramEnvironment() {
        QProcessEnvironment env = weston.ClientEnvironment();
        // Under the sanitizers: Qt's Wayland plugin leaves its keyboard state and protocol objects
        // to the end of the process, some in a plugin already unloaded then, so no suppression
        // can name them. Every other whole-program test checks the program's own leaks.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
        return env;
    }

    // The window with the same title as `window` and another size: a message box.
    std::optional<Weston::Window> OtherThan(const Weston::Window& window) {
        for (const Weston::Window& other : weston.Windows())
            if (other.title == window.title && other.frame.size() != window.frame.size())
                return other;
        return {};
    }

    // The same window as weston sees it now.
    std::optional<Weston::Window> Now(const Weston::Window& window) {
        for (const Weston::Window& now : weston.Windows())
            if (now.id == window.id)
                return now;
        return {};
    }

    bool AsItWas(const Weston::Window& window) {
        const std::optional<Weston::Window> now = Now(window);
        return now && now->frame == window.frame && !now->maximized && !now->fullscreen &&
               !now->resizing;
    }

    bool Activated(const Weston::Window& window) {
        const std::optional<Weston::Window> now = Now(window);
        return now && now->activated;
    }

    // Every window manager request the shell offers, to the window that has the focus: the
    // window takes each (acks the compositor's configure and commits in the state it was
    // given), the program lives on and the window keeps its size and place in the end. Each
    // request waits for the last one's round trips: one sent while the window still settles
    // is another test.
    void Besiege(const QProcess& program, const Weston::Window& window, const char* what) {
        struct Request {
            const char* name;
            int Weston::Window::*taken; // weston's count of commits in the state it asks for
            std::function<void()> send;
        };
        const QList<Request> requests = {
            {"maximise key", &Weston::Window::maximizedCommits,
             [&] {
                 weston.Keys({KEY_LEFTMETA, KEY_LEFTSHIFT, KEY_M});
             }},
            {"full screen key", &Weston::Window::fullscreenCommits,
             [&] {
                 weston.Keys({KEY_LEFTMETA, KEY_LEFTSHIFT, KEY_F});
             }},
            {"maximise button", &Weston::Window::maximizedCommits,
             [&] { weston.Click(MaximiseButton(window.frame)); }},
            {"resize drag", &Weston::Window::resizingCommits,
             [&] {
                 const QPoint corner = window.frame.bottomRight() - QPoint(10, 10);
                 weston.Drag(corner, corner + QPoint(200, 150), BTN_RIGHT, {KEY_LEFTMETA});
             }},
        };
        for (const auto& [name, taken, send] : requests) {
            const QString context = QString("%1, %2").arg(what, name);
            const std::optional<Weston::Window> before = Now(window);
            QVERIFY2(before && AsItWas(window), qPrintable(context + ": not as it was before"));
            send();
            QTRY_VERIFY2_WITH_TIMEOUT(
                [&] {
                    const std::optional<Weston::Window> now = Now(window);
                    return now && (*now).*taken > (*before).*taken;
                }(),
                qPrintable(context + ": the window did not take the request"), 10000);
            QVERIFY2(program.state() == QProcess::Running, qPrintable(context + ": it ended"));
            QTRY_VERIFY2_WITH_TIMEOUT(AsItWas(window),
                                      qPrintable(context + ": the window did not keep its size (" +
                                                 Described(Now(window)) + ", " + Described(window) +
                                                 " before)"),
                                      10000);
            QVERIFY2(program.state() == QProcess::Running, qPrintable(context + ": it ended"));
        }
    }

    // What weston sees of a window, for a failure's message.
    static QString Described(const std::optional<Weston::Window>& window) {
        if (!window)
            return "gone";
        const QRect& f = window->frame;
        return QString("%1x%2 at %3,%4%5%6%7")
            .arg(f.width())
            .arg(f.height())
            .arg(f.x())
            .arg(f.y())
            .arg(window->maximized ? " maximised" : "", window->fullscreen ? " full screen" : "",
                 window->resizing ? " resizing" : "");
    }

private slots:
    void initTestCase() {
        server.StartOrSkip("e2ewl", "INSERT INTO dm_person (prs_name, prs_position) VALUES "
                                    "('Андреева Анна', 'бухгалтер')");
        QVERIFY2(weston.Start(), "weston did not start");
    }

    void everyRequestOfTheShell() {
        QProcess program;
        program.setProcessEnvironment(ProgramEnvironment());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(ProgramPath());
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
        QTRY_VERIFY_WITH_TIMEOUT(Activated(*box), 10000);
        Besiege(program, *box, "message box");
        if (QTest::currentTestFailed())
            return;
        weston.Keys({KEY_ENTER});
        QTRY_VERIFY_WITH_TIMEOUT(weston.Windows().size() == 1, 10000);

        // "+" opens the directory. weston hands the focus back to nobody when the box closes: a
        // click on the main window's face takes it first, as below.
        main = weston.WaitForWindow(MainTitle);
        QVERIFY(main);
        weston.Click(main->frame.topLeft() + ClientOrigin + QPoint(8, 250));
        QTRY_VERIFY_WITH_TIMEOUT((main = weston.WaitForWindow(MainTitle)) && main->activated,
                                 10000);
        weston.Click(main->frame.topLeft() + ClientOrigin + MainWindow::PlusButton.center());
        const std::optional<Weston::Window> directory = weston.WaitForWindow(DirectoryTitle);
        QVERIFY2(directory, "the directory did not open");
        QCOMPARE(directory->appId, main->appId);
        QTRY_VERIFY_WITH_TIMEOUT(Activated(*directory), 10000);
        Besiege(program, *directory, "directory");
        if (QTest::currentTestFailed())
            return;

        // The decoration's close button, beside the maximise button clicked above, closes each
        // at the first click: weston sends the size of the resize drag above again with every
        // click that activates a window, and a window that took it for a moment moved its close
        // button away from under the click.
        const std::optional<Weston::Window> directoryNow = weston.WaitForWindow(DirectoryTitle);
        QVERIFY(directoryNow);
        weston.Click(CloseButton(directoryNow->frame));
        QVERIFY2(weston.WaitForNoWindow(DirectoryTitle, 10000), "the directory did not close");
        QVERIFY(program.state() == QProcess::Running);
        // weston hands the focus back to nobody: a click on the main window's face takes it.
        main = weston.WaitForWindow(MainTitle);
        QVERIFY(main);
        weston.Click(main->frame.topLeft() + ClientOrigin + QPoint(8, 250));
        QTRY_VERIFY_WITH_TIMEOUT((main = weston.WaitForWindow(MainTitle)) && main->activated,
                                 10000);
        weston.Click(CloseButton(main->frame));
        QVERIFY2(weston.WaitForNoWindow(MainTitle, 10000), "the main window did not close");
        QVERIFY2(program.state() == QProcess::NotRunning || program.waitForFinished(10000),
                 "the program did not end after its last window closed");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // The compositor closes the main window while the pointer moves over it: the program ends
    // within 2 s, with or without a session bus. Qt 6.4's Wayland plugin, on its way out, now and
    // then waited forever for its event threads (in two starts of three without a session bus
    // on a loaded machine), so each row starts the program a few times.
    void endsWhenTheCompositorClosesIt_data() {
        QTest::addColumn<bool>("sessionBus");
        QTest::newRow("without a session bus") << false;
        QTest::newRow("with a session bus") << true;
    }

    void endsWhenTheCompositorClosesIt() {
        QFETCH(bool, sessionBus);
        SessionBus bus;
        QProcessEnvironment env = ProgramEnvironment();
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        if (sessionBus) {
            QVERIFY2(bus.Start(), "no session bus");
            env.insert("DBUS_SESSION_BUS_ADDRESS", bus.Address());
        }
        for (int start = 1; start <= 4; ++start) {
            const QString context = QString("start %1").arg(start);
            QProcess program;
            program.setProcessEnvironment(env);
            program.setProcessChannelMode(QProcess::ForwardedChannels);
            program.start(ProgramPath());
            QVERIFY(program.waitForStarted());
            const std::optional<Weston::Window> main = weston.WaitForWindow(MainTitle);
            QVERIFY2(main, qPrintable(context + ": the main window did not appear"));
            const QPoint face = main->frame.topLeft() + ClientOrigin + QPoint(8, 250);
            for (int step = 0; step < 10; ++step) {
                weston.Move(face + QPoint(20 * step, 0));
                QTest::qWait(20);
            }
            weston.Close(*main);
            QElapsedTimer sinceClose;
            sinceClose.start();
            for (int step = 0;
                 program.state() != QProcess::NotRunning && sinceClose.elapsed() < 2000; ++step) {
                weston.Move(face + QPoint(step % 2 ? 0 : 40, 0));
                program.waitForFinished(10);
            }
            if (program.state() != QProcess::NotRunning) {
                const QList<Weston::Window> windows = weston.Windows();
                const bool shown =
                    std::any_of(windows.begin(), windows.end(), [](const Weston::Window& window) {
                        return window.title == MainTitle;
                    });
                program.kill();
                program.waitForFinished();
                QFAIL(qPrintable(context + (shown ? ": the main window did not close"
                                                  : ": the program was still running 2 s after "
                                                    "its window closed")));
            }
            qInfo("%s: ended %lld ms after the close", qPrintable(context), sinceClose.elapsed());
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(WaylandTest)
#include "WaylandTest.moc"
