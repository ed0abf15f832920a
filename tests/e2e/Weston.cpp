/*
 * Runs a weston process and drives it over its standard input and output, one text command at a
 * time. Input, window queries and close requests all go through one call that writes a line and
 * collects reply lines up to "done", so commands never overlap. Start must succeed before anything
 * else is used, since it picks the socket name that clients get and proves that the module
 * answers. The waiting calls poll the window list until a deadline.
 */
#include "Weston.h"

#include <QDeadlineTimer>
#include <QTest>

#include <linux/input-event-codes.h>

namespace {

constexpr int LeftButton = BTN_LEFT;

// Evdev codes run consecutively along each keyboard row, so a character's index in its row is
// added to the code of the row's first key: '3' is at index 2, giving KEY_1 + 2 = KEY_3, and '-'
// at index 10 gives KEY_MINUS. '_' is '-' with shift. Other characters, capitals included, give
// -1.
int KeyFor(QChar c, bool* shift) {
    static const QString row1 = "1234567890-", rowQ = "qwertyuiop", rowA = "asdfghjkl",
                         rowZ = "zxcvbnm";
    *shift = c == '_';
    if (c == '_')
        c = '-';
    if (c == '.')
        return KEY_DOT;
    if (const int i = row1.indexOf(c); i >= 0)
        return KEY_1 + i;
    if (const int i = rowQ.indexOf(c); i >= 0)
        return KEY_Q + i;
    if (const int i = rowA.indexOf(c); i >= 0)
        return KEY_A + i;
    if (const int i = rowZ.indexOf(c); i >= 0)
        return KEY_Z + i;
    return -1;
}

} // namespace

Weston::~Weston() {
    if (weston.state() == QProcess::NotRunning)
        return;
    weston.closeWriteChannel(); // the module ends the compositor when its input closes
    if (!weston.waitForFinished(5000)) {
        weston.kill();
        weston.waitForFinished();
    }
}

bool Weston::Start() {
    // The process id keeps test programs running at the same time on separate sockets.
    socket = QString("orvalin-test-%1").arg(QCoreApplication::applicationPid());
    // Replies are parsed from standard output, so weston's log on standard error must not mix with
    // them.
    weston.setProcessChannelMode(QProcess::SeparateChannels);
    weston.setStandardErrorFile(QProcess::nullDevice());
    weston.start("weston", {"--backend=headless-backend.so", "--socket=" + socket, "--width=1280",
                            "--height=1024", "--idle-time=0", "--modules=" ORVALIN_WESTON_DRIVE});
    if (!weston.waitForStarted())
        return false;
    // Up once the module answers, from within the compositor's event loop.
    for (QDeadlineTimer deadline(20000); !deadline.hasExpired(); QTest::qWait(100))
        if (weston.state() == QProcess::Running && Command("windows") != QStringList{"failed"})
            return true;
    return false;
}

QProcessEnvironment Weston::ClientEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without DISPLAY the client cannot end up on an X server instead of this compositor.
    env.remove("DISPLAY");
    env.insert("QT_QPA_PLATFORM", "wayland");
    env.insert("WAYLAND_DISPLAY", socket);
    return env;
}

QStringList Weston::Command(const QString& command) {
    QStringList lines;
    if (weston.write((command + '\n').toUtf8()) < 0)
        return {"failed"};
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired();) {
        // Lines already buffered are taken first; waiting for new data would stall although a
        // reply is there.
        if (!weston.canReadLine() && !weston.waitForReadyRead(100))
            continue;
        while (weston.canReadLine()) {
            const QString line = QString::fromUtf8(weston.readLine()).chopped(1);
            if (line == "done")
                return lines;
            lines << line;
        }
    }
    return {"failed"};
}

QList<Weston::Window> Weston::Windows() {
    QList<Window> windows;
    for (const QString& line : Command("windows")) {
        const QStringList f = line.split('\t');
        // Also drops the single-field "failed" reply, so a failed query gives an empty list.
        if (f.size() != 14)
            continue;
        windows.append({f[0], f[1], QRect(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt()),
                        f[6] == "1", f[7] == "1", f[8] == "1", f[9] == "1", f[10].toInt(),
                        f[11].toInt(), f[12].toInt(), f[13].toInt()});
    }
    return windows;
}

std::optional<Weston::Window> Weston::WaitForWindow(const QString& title) {
    for (QDeadlineTimer deadline(20000); !deadline.hasExpired(); QTest::qWait(50)) {
        QList<Window> found;
        for (const Window& window : Windows())
            if (window.title == title)
                found << window;
        // Two windows sharing the title keep the wait going, as the choice would be ambiguous.
        if (found.size() == 1)
            return found.front();
    }
    return {};
}

bool Weston::WaitForNoWindow(const QString& title, int timeoutMs) {
    // A timeout of 0 returns false without looking even once.
    for (QDeadlineTimer deadline(timeoutMs); !deadline.hasExpired(); QTest::qWait(50)) {
        const QList<Window> windows = Windows();
        if (std::none_of(windows.begin(), windows.end(),
                         [&](const Window& window) { return window.title == title; }))
            return true;
    }
    return false;
}

void Weston::Keys(const QList<int>& codes) {
    for (int code : codes)
        Command(QString("key %1 1").arg(code));
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        Command(QString("key %1 0").arg(*code));
    // "done" only means that the compositor dispatched the key; the client still needs time to
    // react.
    QTest::qWait(150);
}

void Weston::Type(const QString& text) {
    for (QChar c : text) {
        bool shift = false;
        const int code = KeyFor(c, &shift);
        // On failure this returns from Type alone, with the earlier characters already typed.
        QVERIFY2(code >= 0, qPrintable(QString("no key for ") + c));
        Keys(shift ? QList<int>{KEY_LEFTSHIFT, code} : QList<int>{code});
    }
}

void Weston::Click(QPoint at) {
    Drag(at, at, LeftButton, {});
}

void Weston::Move(QPoint to) {
    Command(QString("move %1 %2").arg(to.x()).arg(to.y()));
}

void Weston::Close(const Window& window) {
    Command(QString("close %1").arg(window.id));
}

void Weston::Drag(QPoint from, QPoint to, int button, const QList<int>& held) {
    for (int code : held)
        Command(QString("key %1 1").arg(code));
    Move(from);
    QTest::qWait(50);
    Command(QString("button %1 1").arg(button));
    // A click has equal ends and skips the motion.
    for (int step = 1; step <= 4 && from != to; ++step) {
        // From (0, 0) to (100, 40) the stops are (25, 10), (50, 20), (75, 30) and (100, 40), so
        // the last is exactly the target.
        const QPoint at = from + (to - from) * step / 4;
        Move(at);
        QTest::qWait(30);
    }
    Command(QString("button %1 0").arg(button));
    // The held keys go up only after the button, so they apply to the whole drag.
    for (auto code = held.rbegin(); code != held.rend(); ++code)
        Command(QString("key %1 0").arg(*code));
    QTest::qWait(150);
}
