#pragma once

// A real Wayland compositor for the whole-program tests: weston with its headless backend and
// desktop shell, and weston-drive.c as its one input device. Keys and pointer buttons go
// through the shell as a user's would, so its key bindings are the shell's own window requests.

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

class Weston {
public:
    // The compositor's view of a desktop window, as the client acked and committed it; `frame`
    // is its window geometry on the output, the decorations Qt draws included. The counts are
    // of the window's commits so far in each state: one taken and left between two looks shows.
    struct Window {
        QString appId, title;
        QRect frame;
        bool maximized = false, fullscreen = false, activated = false, resizing = false;
        int maximizedCommits = 0, fullscreenCommits = 0, resizingCommits = 0;
        int id = 0; // weston's own, one a surface
    };

    Weston() = default;
    ~Weston();
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    // Starts weston on a socket of its own in XDG_RUNTIME_DIR; true once it takes commands.
    bool Start();
    // The environment for a Qt program to run on this compositor with Qt's Wayland plugin.
    QProcessEnvironment ClientEnvironment() const;

    QList<Window> Windows();
    // Waits for the one window whose title is `title`.
    std::optional<Window> WaitForWindow(const QString& title);
    bool WaitForNoWindow(const QString& title, int timeoutMs = 20000);

    // Presses the evdev keys in order and releases them in reverse: {KEY_LEFTMETA, KEY_LEFTSHIFT,
    // KEY_M} is the shell's maximise binding.
    void Keys(const QList<int>& codes);
    // Types text of digits, Latin lower-case letters, '.', '-' and '_' (a US keymap).
    void Type(const QString& text);
    void Click(QPoint at);
    // The pointer to a place on the output, at once.
    void Move(QPoint to);
    // The compositor's own close request to the window (as a task bar's close button sends it).
    void Close(const Window& window);
    // Drags the pointer from one place to another with a button held and the keys `held` down.
    void Drag(QPoint from, QPoint to, int button, const QList<int>& held);

private:
    QStringList Command(const QString& command);

    QProcess weston;
    QString socket;
};
