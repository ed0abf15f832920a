// The real program under Xvfb: it starts with its window in place, ignores its command line and
// ends with exit code 0 when the window is asked to close, as a window manager asks
// (WM_DELETE_WINDOW). Plain Xvfb has no window manager, so the window is the top-level X window.

#include <QProcess>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace {

using DisplayHandle = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

QString Title(Display* display, Window window) {
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
        return {};
    const QString title = QString::fromLatin1(name);
    XFree(name);
    return title;
}

// The mapped top-level window with the program's title, or None.
Window FindMainWindow(Display* display) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return None;
    for (unsigned i = 0; i < count && found == None; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable &&
            Title(display, children[i]) == QLatin1String("Orvalin_registrator"))
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

    QProcess program;
    DisplayHandle display{nullptr, &XCloseDisplay};

private slots:
    void initTestCase() {
        display.reset(XOpenDisplay(nullptr));
        QVERIFY2(display, "no X display");
    }

    void cleanup() {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    void startsCentredAndEndsWithZero() {
        // Options Qt would honour if the program passed them on: they must change nothing.
        program.setProgram(QStringLiteral(ORVALIN_PROGRAM));
        program.setArguments({"-geometry", "+0+0", "-reverse", "--unknown"});
        program.start();
        QVERIFY(program.waitForStarted());

        Display* x = display.get();
        Window window = None;
        QTRY_VERIFY_WITH_TIMEOUT((window = FindMainWindow(x)) != None, 20000);

        XWindowAttributes attributes;
        QVERIFY(XGetWindowAttributes(x, window, &attributes));
        QCOMPARE(QSize(attributes.width, attributes.height), QSize(457, 272));
        int left = 0, top = 0;
        Window child = 0;
        XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &left, &top, &child);
        const Screen* screen = DefaultScreenOfDisplay(x);
        QVERIFY(qAbs(left - (screen->width - 457) / 2) <= 1);
        QVERIFY(qAbs(top - (screen->height - 272) / 2) <= 1);

        // Fixed size: the window manager is told the minimum and maximum are the same.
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

        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        QVERIFY(XSendEvent(x, window, False, NoEventMask, &close));
        XFlush(x);

        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "StartupTest.moc"
