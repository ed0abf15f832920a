// The real program under Xvfb: it starts with its window in place, ignores its command line and
// ends with exit code 0 when the window is asked to close, as a window manager asks
// (WM_DELETE_WINDOW). Plain Xvfb has no window manager, so the window is the top-level X window.

#include "ProgramDriver.h"

#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

class StartupTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Display, decltype(&XCloseDisplay)> display{nullptr, &XCloseDisplay};

private slots:
    void initTestCase() {
        display.reset(XOpenDisplay(nullptr));
        QVERIFY2(display, "no X display");
    }

    void startsCentredAndEndsWithZero() {
        // Options Qt would honour if the program passed them on: they must change nothing.
        ProgramDriver program;
        const std::optional<ShownWindow> main =
            program.Start({"-geometry", "+0+0", "-reverse", "--unknown"});
        QVERIFY2(main, "the main window did not appear");
        QCOMPARE(main->area.size(), QSize(457, 272));
        const QSize screen = program.ScreenSize();
        QVERIFY(qAbs(main->area.x() - (screen.width() - 457) / 2) <= 1);
        QVERIFY(qAbs(main->area.y() - (screen.height() - 272) / 2) <= 1);

        // Fixed size: the window manager is told the minimum and maximum are the same.
        Display* x = display.get();
        const Window window = main->id.toULong();
        XSizeHints hints;
        long supplied = 0;
        QVERIFY(XGetWMNormalHints(x, window, &hints, &supplied));
        QVERIFY((hints.flags & PMinSize) && (hints.flags & PMaxSize));
        QCOMPARE(QSize(hints.min_width, hints.min_height), QSize(457, 272));
        QCOMPARE(QSize(hints.max_width, hints.max_height), QSize(457, 272));

        // The program's icon marks the window.
        const Atom iconAtom = XInternAtom(x, "_NET_WM_ICON", False);
        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* icon = nullptr;
        QCOMPARE(XGetWindowProperty(x, window, iconAtom, 0, 2, False, XA_CARDINAL, &type, &format,
                                    &items, &remaining, &icon),
                 Success);
        QVERIFY(icon);
        const long width = reinterpret_cast<long*>(icon)[0];
        const long height = reinterpret_cast<long*>(icon)[1];
        XFree(icon);
        QCOMPARE(items, 2UL);
        QCOMPARE(QSize(width, height), QSize(32, 32));

        QVERIFY(program.RequestClose(main->id));
        QCOMPARE(program.WaitForExit(), 0);
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "StartupTest.moc"
