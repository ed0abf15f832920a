/*
 * Drives the program from outside, as a child process whose windows are found and operated through
 * xdotool and Xlib. UseHome and RunAs only shape the next launch, so they come before Start, which
 * hands back the main window's id and client area. Clicks are aimed from that stored area, so a
 * window that moves later must be looked up again. Keys go to whatever has the focus, which is why
 * boxes are clicked before typing. A failed check inside a void helper marks the test failed but
 * returns only from that helper, and the caller carries on.
 */
#include "ProgramDriver.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <grp.h>
#include <unistd.h>

#include <memory>

namespace {

using DisplayHandle = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

// A connection of our own to the test's display. A window that went away between finding and
// asking about it must fail the check, not end the test run through Xlib's default handler.
DisplayHandle OpenDisplay() {
    // Xlib keeps one error handler for the whole process, so this one stays in force after the
    // connection closes.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    return {XOpenDisplay(nullptr), &XCloseDisplay};
}

RunResult Xdo(const QStringList& args) {
    return Run("xdotool", args);
}

} // namespace

// Measures the window without its frame, in screen coordinates. The id is read as decimal; an
// empty one becomes 0, which names no window and so gives nothing.
std::optional<QRect> ClientArea(const QString& window) {
    const DisplayHandle x = OpenDisplay();
    XWindowAttributes attributes;
    if (!x || !XGetWindowAttributes(x.get(), window.toULong(), &attributes))
        return {};
    // The attributes' own x and y are relative to the parent, which may be a window manager's
    // frame, so the origin is translated to the root: a client at (3, 20) in a frame at (100, 50)
    // gives (103, 70).
    int left = 0, top = 0;
    Window child = 0;
    if (!XTranslateCoordinates(x.get(), window.toULong(), DefaultRootWindow(x.get()), 0, 0, &left,
                               &top, &child))
        return {};
    return QRect(left, top, attributes.width, attributes.height);
}

QString ProgramPath() {
    const QString path = qEnvironmentVariable("ORVALIN_PROGRAM");
    if (path.isEmpty())
        qFatal("ORVALIN_PROGRAM names no program: run the test through ctest");
    return path;
}

// Blocks for up to 60 seconds. A program that cannot start or is killed for its time gives -1 and
// no output; one that crashes gives -1 with what it printed. Error output is only logged, and only
// when the exit code is not 0.
RunResult Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}};
    }
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (p.exitCode() != 0 && !err.isEmpty())
        qWarning("%s: %s", qPrintable(program), qPrintable(err));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()).trimmed()};
}

void EndProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

ProgramDriver::~ProgramDriver() {
    EndProcess(program);
}

// Each folder is named after its variable: with home "/tmp/h", XDG_CACHE_HOME becomes
// "/tmp/h/XDG_CACHE_HOME".
void ProgramDriver::UseHome(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR", "TMPDIR"}) {
        env.insert(name, home + "/" + name);
        QDir().mkpath(env.value(name));
    }
    // Qt wants a runtime folder that only its owner may enter.
    QFile::setPermissions(env.value("XDG_RUNTIME_DIR"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    program.setProcessEnvironment(env);
}

// The modifier runs in the child before the program is executed. The user id is changed last,
// because giving up root also gives up the right to change groups.
void ProgramDriver::RunAs(unsigned uid, unsigned gid) {
    program.setChildProcessModifier([uid, gid] {
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            _exit(127);
    });
}

std::optional<ShownWindow> ProgramDriver::Start(const QStringList& args) {
    program.setProcessChannelMode(keepOutput ? QProcess::SeparateChannels
                                             : QProcess::ForwardedChannels);
    program.start(ProgramPath(), args);
    if (!program.waitForStarted())
        return {};
    return WaitForWindow(MainWindow::Title);
}

// The state is checked first because waitForFinished also returns false for a process that has
// already ended. A crash and a wait of over 10 seconds both give -1.
int ProgramDriver::WaitForExit() {
    if (program.state() != QProcess::NotRunning && !program.waitForFinished(10000))
        return -1;
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

bool ProgramDriver::Kill() {
    program.kill();
    return program.waitForFinished(5000);
}

// Each call drains what has arrived, all standard output before all error output. There is
// something to read only when keepOutput was set before Start; otherwise the output is forwarded.
QByteArray ProgramDriver::Output() {
    return program.readAllStandardOutput() + program.readAllStandardError();
}

QSize ProgramDriver::ScreenSize() const {
    const DisplayHandle x = OpenDisplay();
    if (!x)
        return {};
    const Screen* screen = DefaultScreenOfDisplay(x.get());
    return {screen->width, screen->height};
}

// Reads the root window, so whatever covers the area is captured too. An area reaching off the
// screen makes XGetImage fail and gives a null image.
QImage ProgramDriver::Capture(const QRect& area) const {
    const DisplayHandle x = OpenDisplay();
    if (!x)
        return {};
    XImage* image = XGetImage(x.get(), DefaultRootWindow(x.get()), area.x(), area.y(), area.width(),
                              area.height(), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage copy(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y)
        for (int xx = 0; xx < area.width(); ++xx)
            copy.setPixel(xx, y, 0xff000000 | XGetPixel(image, xx, y));
    XDestroyImage(image);
    return copy;
}

// xdotool takes the title as a regular expression and finds it anywhere in a name, so a longer
// title containing it counts as well.
QStringList ProgramDriver::Windows(const QString& title) const {
    const RunResult r = Xdo({"search", "--onlyvisible", "--name", title});
    return r.code == 0 ? r.out.split('\n', Qt::SkipEmptyParts) : QStringList();
}

int ProgramDriver::ShownWindows() const {
    const RunResult r = Xdo({"search", "--onlyvisible", "--pid", QString::number(Pid())});
    return r.code == 0 ? int(r.out.split('\n', Qt::SkipEmptyParts).size()) : 0;
}

// The opened list is a window of its own, so a count above the one taken before the click shows
// that it is open.
bool ProgramDriver::OpenList(const ShownWindow& window, const QRect& control) const {
    const int windows = ShownWindows();
    Click(window, control);
    return QTest::qWaitFor([&] { return ShownWindows() > windows; }, 30000);
}

// The count must match exactly: 0 waits for the windows to go, and two windows do not satisfy 1.
bool ProgramDriver::WaitForWindows(const QString& title, int count) const {
    for (QDeadlineTimer deadline(20000); !deadline.hasExpired(); QTest::qWait(50))
        if (Windows(title).size() == count)
            return true;
    return false;
}

std::optional<ShownWindow> ProgramDriver::WaitForWindow(const QString& title) const {
    if (!WaitForWindows(title, 1))
        return {};
    // The window may vanish since the wait; the id is then empty and ClientArea gives nothing.
    const QString id = Windows(title).value(0);
    const std::optional<QRect> area = ClientArea(id);
    if (!area)
        return {};
    return ShownWindow{id, *area};
}

// Sends the message a window manager sends for its close button, so the program may still react in
// its own way. True means sent, not closed: wait with WaitForWindows(title, 0).
bool ProgramDriver::RequestClose(const QString& window) const {
    const DisplayHandle x = OpenDisplay();
    if (!x)
        return false;
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window.toULong();
    close.xclient.message_type = XInternAtom(x.get(), "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(x.get(), "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(x.get(), close.xclient.window, False, NoEventMask, &close);
    XSync(x.get(), False);
    return sent;
}

void ProgramDriver::Click(const ShownWindow& window, QPoint at) const {
    at += window.area.topLeft();
    QCOMPARE(
        Xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"})
            .code,
        0);
    QTest::qWait(100);
}

void ProgramDriver::Type(const QString& text) const {
    // Slow enough for the Cyrillic letters, which xdotool types through a remapped key.
    QCOMPARE(Xdo({"type", "--delay", "60", text}).code, 0);
    QTest::qWait(100);
}

void ProgramDriver::Keys(const QStringList& keys) const {
    QCOMPARE(Xdo(QStringList{"key", "--delay", "30"} + keys).code, 0);
    QTest::qWait(150);
}

void ProgramDriver::AutoType(const ShownWindow& window, const QString& first,
                             const std::optional<QRect>& clickBetween, const QString& second,
                             int delayMs) const {
    // xdotool's "type" takes every argument after it: the first text goes as keys, by name.
    const QString delay = QString::number(delayMs);
    // Everything goes into one xdotool call, so no process start slows the step between the two
    // texts. Keys go by keysym name, which for letters and digits is the character itself; "_"
    // needs its name spelled out.
    QStringList args{"key", "--delay", delay};
    for (const QChar c : first)
        args += c == QLatin1Char('_') ? QStringLiteral("underscore") : QString(c);
    if (clickBetween) {
        const QPoint at = window.area.topLeft() + clickBetween->center();
        args += {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"};
    } else {
        args += "Tab";
    }
    args += {"type", "--delay", delay, second};
    QCOMPARE(Xdo(args).code, 0);
    QTest::qWait(100);
}

void ProgramDriver::Retype(const ShownWindow& window, const QRect& control,
                           const QString& text) const {
    Click(window, control);
    Keys({"ctrl+a", "BackSpace"});
    Type(text);
}

// Needs a QGuiApplication for the clipboard, which QTEST_GUILESS_MAIN does not create. Gives up
// after 40 waits of 50 ms, about 2 seconds, and returns an empty text.
QString ProgramDriver::CopyAll() const {
    Keys({"ctrl+a", "ctrl+c"});
    QString text;
    for (int i = 0; i < 40 && text.isEmpty(); ++i) {
        QTest::qWait(50);
        text = QGuiApplication::clipboard()->text();
    }
    return text;
}

// `besides` is the id of a window that shares the box's title, as the main window does in Connect;
// it is left out of the search.
void ProgramDriver::AnswerBox(const QString& title, const QString& besides) const {
    QStringList boxes;
    for (QDeadlineTimer deadline(10000); boxes.isEmpty() && !deadline.hasExpired();) {
        boxes = Windows(title);
        boxes.removeAll(besides);
        if (boxes.isEmpty())
            QTest::qWait(50);
    }
    QVERIFY2(boxes.size() == 1, qPrintable("no box " + title));
    QCOMPARE(Xdo({"windowfocus", "--sync", boxes.first()}).code, 0);
    Keys({"Return"});
    // The window named by `besides` stays, so one window with the title must remain instead of
    // none.
    QVERIFY2(WaitForWindows(title, besides.isEmpty() ? 0 : 1),
             qPrintable("the box stayed: " + title));
}

void ProgramDriver::PressConnect(const ShownWindow& main, const QString& database,
                                 const QString& user, const QString& password,
                                 const QString& server) const {
    using namespace MainWindow;
    Retype(main, ServerBox, server);
    Retype(main, DbBox, database);
    Retype(main, UserBox, user);
    Retype(main, PasswordBox, password);
    Click(main, ConnectButton);
}

// The box's text is not read, so the caller must check for itself that the connection was made.
void ProgramDriver::Connect(const ShownWindow& main, const QString& database, const QString& user,
                            const QString& password, const QString& server) const {
    PressConnect(main, database, user, password, server);
    AnswerBox(MainWindow::Title, main.id);
}
