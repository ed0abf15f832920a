#pragma once

// The real program under the test's X display, driven as the operator drives it: clicks at places
// in a window's client area and keys typed with xdotool, and windows asked to close as a window
// manager asks (WM_DELETE_WINDOW).

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

struct RunResult {
    int code; // -1: it crashed or did not end within a minute
    QString out;
};

// Runs a helper program to its end.
RunResult Run(const QString& program, const QStringList& args);

// Asks a started process to end (SIGTERM) and kills it when it has not within 5 s.
void EndProcess(QProcess& process);

// The program under test, plain or sanitized, as the test's ctest entry names it
// (ORVALIN_PROGRAM).
QString ProgramPath();

// A shown top-level window: its X id and its client area on the screen.
struct ShownWindow {
    QString id;
    QRect area;
};

// A window's client area on the screen; nothing when it is gone.
std::optional<QRect> ClientArea(const QString& window);

// The main window's caption and the places in its client area that more than one test uses.
namespace MainWindow {
inline const QString Title = "^Orvalin_registrator$";
inline const QRect ServerBox(48, 14, 97, 21);
inline const QRect DbBox(208, 14, 97, 21);
inline const QRect UserBox(48, 48, 97, 21);
inline const QRect PasswordBox(208, 48, 97, 21);
inline const QRect ConnectButton(336, 48, 107, 25);
inline const QRect Picker(120, 102, 305, 21);
inline const QRect PlusButton(424, 102, 25, 21);
inline const QRect LoginBox(120, 134, 177, 21);
inline const QRect NewPasswordBox(120, 166, 73, 21);
inline const QRect RegisterButton(344, 216, 105, 49);
} // namespace MainWindow

// The employee directory's caption and the places in its client area that more than one test uses.
namespace DirectoryWindow {
inline const QString Title = "^Справочник \"Сотрудники\"$";
inline const QRect NameBox(8, 272, 169, 21);
inline const QRect AddButton(400, 272, 75, 25);
inline const QRect DeleteButton(480, 272, 75, 25);
inline const QRect Grid(0, 0, 561, 249);
inline const QRect PositionBox(192, 272, 121, 21);
inline const QPoint FirstRow(100, 30); // just under the titles
inline const QString ConfirmTitle = "^Орвалин: подтверждение удаления$";
} // namespace DirectoryWindow

class ProgramDriver {
public:
    ProgramDriver() = default;
    ~ProgramDriver(); // ends the program if it still runs
    ProgramDriver(const ProgramDriver&) = delete;
    ProgramDriver& operator=(const ProgramDriver&) = delete;

    // Gives the program a home folder of its own (HOME, the XDG folders and TMPDIR inside it), so
    // that whatever it writes lands there. Before Start.
    void UseHome(const QString& home);
    // Keeps what the program writes to stdout and stderr for Output() instead of passing it on.
    // Before Start.
    void KeepOutput() { keepOutput = true; }
    // Runs the program as another user (the test runs as root). Before Start.
    void RunAs(unsigned uid, unsigned gid);

    // Starts the program and waits for its main window; nothing when it does not show.
    std::optional<ShownWindow> Start(const QStringList& args = {});
    bool Running() const { return program.state() == QProcess::Running; }
    qint64 Pid() const { return program.processId(); }
    // The exit code once the program has ended by itself; -1 when it crashed or still runs.
    int WaitForExit();
    // Ends the program at once, as a crash would; true once it is gone.
    bool Kill();
    // What it has written so far, with KeepOutput.
    QByteArray Output();

    QSize ScreenSize() const;
    // What the screen shows in `area` (screen coordinates), as the X server has it.
    QImage Capture(const QRect& area) const;
    // Ids of the shown windows whose caption matches the regular expression `title`.
    QStringList Windows(const QString& title) const;
    // How many windows of the program are shown, popups and boxes included.
    int ShownWindows() const;
    // Waits until exactly `count` windows with that caption are shown.
    bool WaitForWindows(const QString& title, int count) const;
    // Waits for the one window with that caption; nothing when it does not show.
    std::optional<ShownWindow> WaitForWindow(const QString& title) const;
    // Asks the window to close as a window manager does.
    bool RequestClose(const QString& window) const;

    // Keys go where the X input focus is; a click gives it to the control clicked.
    void Click(const ShownWindow& window, QPoint at) const;
    void Click(const ShownWindow& window, const QRect& control) const {
        Click(window, control.center());
    }
    // Clicks a box's `control` and waits up to 30 s for its list, one window more of the
    // program, to show: the picker's is read from the server first, and keys sent before it
    // shows go to the box.
    bool OpenList(const ShownWindow& window, const QRect& control) const;
    void Type(const QString& text) const;
    void Keys(const QStringList& keys) const;
    // Types `first`, then Tab, or a click at `clickBetween` in `window`, then `second`, as a
    // password manager's auto-type does: one key every `delayMs`, and nothing waits in between.
    // `first` holds letters, digits and "_" only.
    void AutoType(const ShownWindow& window, const QString& first,
                  const std::optional<QRect>& clickBetween, const QString& second,
                  int delayMs = 12) const;
    // Empties the box at `control` and types `text` into it.
    void Retype(const ShownWindow& window, const QRect& control, const QString& text) const;
    // Selects the whole text of the focused box and returns it as copied to the clipboard.
    QString CopyAll() const;
    // Answers the box with that caption by Enter, its default button. `besides` is a window with
    // the same caption that is not the box.
    void AnswerBox(const QString& title, const QString& besides = {}) const;

    // Fills in the main window's connection boxes, presses "Подключиться!" and answers the box it
    // shows, whether it says connected or refused.
    void Connect(const ShownWindow& main, const QString& database, const QString& user,
                 const QString& password, const QString& server = "127.0.0.1") const;
    // The same up to the press, leaving the box it shows.
    void PressConnect(const ShownWindow& main, const QString& database, const QString& user,
                      const QString& password, const QString& server = "127.0.0.1") const;

private:
    QProcess program;
    bool keepOutput = false;
};
