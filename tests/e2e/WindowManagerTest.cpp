// The real program under a real window manager (Debian's openbox on the test's Xvfb display):
// the fixed-size windows and the message boxes tell it that they cannot be resized or maximised,
// so it offers neither; what a pager asks of them anyway (maximise, full screen, resize) leaves
// the program running and each window at its size; and at a scale factor of 2 a box's icon is drawn
// at the screen's full resolution, not a small picture scaled up. The directory needs a connection,
// and the program always connects to port 3306, so the test starts a private server there; it skips
// when the port is taken (outside a network of its own).

#include "ProgramDriver.h"
#include "Server3306.h"
#include "platform/MessageBoxIcons.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <memory>

namespace {

using DisplayHandle = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

DisplayHandle OpenDisplay() {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    return {XOpenDisplay(nullptr), &XCloseDisplay};
}

// The atoms of a window's property of type ATOM, by name.
QStringList AtomNames(const QString& window, const char* property) {
    const DisplayHandle x = OpenDisplay();
    QStringList names;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (!x ||
        XGetWindowProperty(x.get(), window.toULong(), XInternAtom(x.get(), property, False), 0, 64,
                           False, XA_ATOM, &type, &format, &count, &remaining, &data) != Success)
        return names;
    for (unsigned long i = 0; i < count; ++i)
        if (char* name = XGetAtomName(x.get(), reinterpret_cast<Atom*>(data)[i])) {
            names << QString::fromLatin1(name);
            XFree(name);
        }
    if (data)
        XFree(data);
    return names;
}

// What the window manager offers the window, once it has said (it sets the list on managing it).
QStringList AllowedActions(const QString& window) {
    QStringList actions;
    for (int i = 0; i < 200 && actions.isEmpty(); ++i, QTest::qWait(50))
        actions = AtomNames(window, "_NET_WM_ALLOWED_ACTIONS");
    return actions;
}

bool SizeFixed(const QString& window) {
    const DisplayHandle x = OpenDisplay();
    XSizeHints hints;
    long supplied = 0;
    return x && XGetWMNormalHints(x.get(), window.toULong(), &hints, &supplied) &&
           (hints.flags & PMinSize) && (hints.flags & PMaxSize) &&
           hints.min_width == hints.max_width && hints.min_height == hints.max_height;
}

// The maximise bits of _MOTIF_WM_HINTS (functions, decorations); the Motif window managers and
// openbox read them.
bool MotifOffersMaximise(const QString& window) {
    const DisplayHandle x = OpenDisplay();
    const Atom motif = x ? XInternAtom(x.get(), "_MOTIF_WM_HINTS", False) : None;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (!x ||
        XGetWindowProperty(x.get(), window.toULong(), motif, 0, 5, False, motif, &type, &format,
                           &count, &remaining, &data) != Success ||
        !data)
        return false;
    const auto* hints = reinterpret_cast<const long*>(data);
    constexpr long Functions = 1, Decorations = 2, FunctionMaximise = 0x10, DecorMaximise = 0x40;
    const bool offers = count >= 3 && (((hints[0] & Functions) && (hints[1] & FunctionMaximise)) ||
                                       ((hints[0] & Decorations) && (hints[2] & DecorMaximise)));
    XFree(data);
    return offers;
}

// A request to the window manager about `window`, as a pager or task bar sends it (EWMH).
void AskWindowManager(const QString& window, const char* type, std::array<long, 5> data) {
    const DisplayHandle x = OpenDisplay();
    if (!x)
        return;
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window.toULong();
    request.xclient.message_type = XInternAtom(x.get(), type, False);
    request.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        request.xclient.data.l[i] = data[i];
    XSendEvent(x.get(), DefaultRootWindow(x.get()), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XSync(x.get(), False);
}

long AtomOf(const char* name) {
    const DisplayHandle x = OpenDisplay();
    return x ? static_cast<long>(XInternAtom(x.get(), name, False)) : 0;
}

QImage Capture(const QString& window) {
    const DisplayHandle x = OpenDisplay();
    XWindowAttributes attributes;
    if (!x || !XGetWindowAttributes(x.get(), window.toULong(), &attributes))
        return {};
    XImage* image = XGetImage(x.get(), window.toULong(), 0, 0, attributes.width, attributes.height,
                              AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage copy(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y)
        for (int xx = 0; xx < attributes.width; ++xx)
            copy.setPixel(xx, y, 0xff000000 | XGetPixel(image, xx, y));
    XDestroyImage(image);
    return copy;
}

// How near `icon`, drawn on the box's face colour, comes to a place in the top left part of
// `box`: the largest difference of a colour channel there, at the best place.
int IconDistance(const QImage& box, const QImage& icon) {
    QImage expected(icon.size(), QImage::Format_RGB32);
    expected.fill(box.pixel(box.width() - 2, 2));
    QImage pixels = icon;
    pixels.setDevicePixelRatio(1); // pixel for pixel, not at the size it is shown
    QPainter(&expected).drawImage(0, 0, pixels);
    int best = 256;
    for (int top = 0; top + icon.height() <= qMin(box.height(), 200); ++top)
        for (int left = 0; left + icon.width() <= qMin(box.width(), 200); ++left) {
            int worst = 0;
            for (int y = 0; worst < best && y < icon.height(); ++y)
                for (int x = 0; worst < best && x < icon.width(); ++x) {
                    const QRgb a = box.pixel(left + x, top + y), b = expected.pixel(x, y);
                    worst = std::max({worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                                      qAbs(qBlue(a) - qBlue(b))});
                }
            best = qMin(best, worst);
        }
    return best;
}

} // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT

    Server3306 server;
    QProcess openbox;

    // Neither resizing nor maximising is offered, while the manager does manage the window.
    static void CheckFixed(const QString& window, const char* what) {
        QVERIFY2(SizeFixed(window), what);
        QVERIFY2(!MotifOffersMaximise(window), what);
        const QStringList actions = AllowedActions(window);
        QVERIFY2(actions.contains("_NET_WM_ACTION_CLOSE"), what);
        for (const char* refused : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                    "_NET_WM_ACTION_MAXIMIZE_VERT"})
            QVERIFY2(!actions.contains(refused), qPrintable(QString(what) + ": " + refused));
    }

    // Every request a pager or task bar can make of a window's size and state: the program lives
    // on and the window keeps its size.
    static void Besiege(const ProgramDriver& program, const QString& window, const char* what) {
        const QSize size = ClientArea(window).value_or(QRect()).size();
        QVERIFY2(!size.isEmpty(), what);
        constexpr long Add = 1, FromPager = 2,
                       SizeGiven = (1 << 10) | (1 << 11) | (FromPager << 12);
        const long maxH = AtomOf("_NET_WM_STATE_MAXIMIZED_HORZ"),
                   maxV = AtomOf("_NET_WM_STATE_MAXIMIZED_VERT"),
                   full = AtomOf("_NET_WM_STATE_FULLSCREEN");
        const QList<std::pair<const char*, std::function<void()>>> requests = {
            {"maximise",
             [&] {
                 AskWindowManager(window, "_NET_WM_STATE", {Add, maxH, maxV, FromPager, 0});
             }},
            {"maximise vertically (tiling)",
             [&] {
                 AskWindowManager(window, "_NET_WM_STATE", {Add, maxV, 0, FromPager, 0});
             }},
            {"full screen",
             [&] {
                 AskWindowManager(window, "_NET_WM_STATE", {Add, full, 0, FromPager, 0});
             }},
            {"resize",
             [&] {
                 AskWindowManager(window, "_NET_MOVERESIZE_WINDOW", {SizeGiven, 0, 0, 900, 700});
             }},
        };
        for (const auto& [name, send] : requests) {
            const QString context = QString("%1, %2").arg(what, name);
            send();
            QTest::qWait(300);
            QVERIFY2(program.Running(), qPrintable(context + ": it ended"));
            QTRY_VERIFY2_WITH_TIMEOUT(
                ClientArea(window).value_or(QRect()).size() == size &&
                    !AtomNames(window, "_NET_WM_STATE").contains("_NET_WM_STATE_FULLSCREEN"),
                qPrintable(context + ": the window did not keep its size"), 10000);
        }
    }

    QString OtherWindow(const ProgramDriver& program, const QString& title,
                        const QString& besides) {
        if (!program.WaitForWindows(title, 2))
            return {};
        QStringList windows = program.Windows(title);
        windows.removeAll(besides);
        return windows.value(0);
    }

private slots:
    void initTestCase() {
        const int started = server.Start(
            "e2ewm", "INSERT INTO dm_person (prs_name, prs_position) VALUES ('Андреева Анна', "
                     "'бухгалтер')");
        if (started == Server3306::PortTaken)
            QSKIP(Server3306::PortTakenNote);
        QCOMPARE(started, 0);
        openbox.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        openbox.start("openbox", {"--sm-disable"});
        QVERIFY(openbox.waitForStarted());
        const DisplayHandle x = OpenDisplay();
        QVERIFY(x);
        const QString root = QString::number(DefaultRootWindow(x.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!AtomNames(root, "_NET_SUPPORTED").isEmpty(), 20000);
    }

    void cleanupTestCase() {
        openbox.terminate();
        openbox.waitForFinished();
    }

    void fixedWindowsOfferNoResizeOrMaximise() {
        ProgramDriver program;
        const std::optional<ShownWindow> main = program.Start();
        QVERIFY2(main, "the main window did not appear");
        CheckFixed(main->id, "main window");

        // A refused connection's box.
        program.Retype(*main, MainWindow::ServerBox, "127.0.0.1");
        program.Retype(*main, MainWindow::UserBox, server.User());
        program.Retype(*main, MainWindow::PasswordBox, server.Password() + "-wrong");
        program.Click(*main, MainWindow::ConnectButton);
        const QString box = OtherWindow(program, MainWindow::Title, main->id);
        QVERIFY2(!box.isEmpty(), "no box appeared");
        CheckFixed(box, "message box");
        program.AnswerBox(MainWindow::Title, main->id);

        program.Connect(*main, "e2ewm", server.User(), server.Password());
        program.Click(*main, MainWindow::PlusButton);
        const std::optional<ShownWindow> directory = program.WaitForWindow(DirectoryWindow::Title);
        QVERIFY2(directory, "the directory did not open");
        CheckFixed(directory->id, "directory");
        QVERIFY(AllowedActions(directory->id).contains("_NET_WM_ACTION_MINIMIZE"));
    }

    void requestsChangeNothing() {
        ProgramDriver program;
        std::optional<ShownWindow> main = program.Start();
        QVERIFY2(main, "the main window did not appear");
        Besiege(program, main->id, "main window");
        // Back from full screen, openbox may put the window elsewhere.
        main = program.WaitForWindow(MainWindow::Title);
        QVERIFY(main);

        program.Retype(*main, MainWindow::ServerBox, "127.0.0.1");
        program.Retype(*main, MainWindow::UserBox, server.User());
        program.Retype(*main, MainWindow::PasswordBox, server.Password());
        program.Click(*main, MainWindow::ConnectButton);
        const QString box = OtherWindow(program, MainWindow::Title, main->id);
        QVERIFY2(!box.isEmpty(), "no box appeared");
        QVERIFY2(main->area.contains(ClientArea(box).value_or(QRect()).center()),
                 "the box is not over the main window");
        Besiege(program, box, "message box");
        program.AnswerBox(MainWindow::Title, main->id);

        program.Retype(*main, MainWindow::DbBox, "e2ewm");
        program.Click(*main, MainWindow::PlusButton);
        const std::optional<ShownWindow> directory = program.WaitForWindow(DirectoryWindow::Title);
        QVERIFY2(directory, "the directory did not open");
        QVERIFY2(main->area.contains(directory->area.center()),
                 "the directory is not over the main window");
        Besiege(program, directory->id, "directory");
        QVERIFY(program.RequestClose(directory->id));
        QVERIFY(program.WaitForWindows(DirectoryWindow::Title, 0));
        QVERIFY(program.RequestClose(main->id));
        QCOMPARE(program.WaitForExit(), 0);
    }

    void sharpIconAtScaleTwo() {
        qputenv("QT_SCALE_FACTOR", "2");
        ProgramDriver program;
        const std::optional<ShownWindow> main = program.Start();
        qunsetenv("QT_SCALE_FACTOR");
        QVERIFY2(main, "the main window did not appear");
        QCOMPARE(main->area.size(), QSize(457, 272) * 2);
        // The test's server refuses root without a password: an error box.
        program.Click(*main, MainWindow::ConnectButton.center() * 2);
        const QString box = OtherWindow(program, MainWindow::Title, main->id);
        QVERIFY2(!box.isEmpty(), "no box appeared");
        // The program and the test have the same style, so the same icon size.
        const int size = QApplication::style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
        const QImage icon = MessageBoxIcon(QMessageBox::Critical)
                                .pixmap(QSize(size, size), 2.0)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(icon.size(), QSize(size, size) * 2);
        // Within the rounding of blending, once the box has painted.
        QTRY_VERIFY_WITH_TIMEOUT(IconDistance(Capture(box), icon) <= 2, 10000);
        program.AnswerBox(MainWindow::Title, main->id);
    }
};

QTEST_MAIN(WindowManagerTest)
#include "WindowManagerTest.moc"
