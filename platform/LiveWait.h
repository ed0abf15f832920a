#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>

class QEventLoop;
class QWidget;

// Keeps the windows live while the user-interface thread waits for work done elsewhere: they
// repaint and answer the window manager, while input given meanwhile is swallowed, never queued
// (no click or key may start another action or change a box the action still reads). After
// about a second a notice says that the program waits for the server and that Esc abandons the
// wait. The busy cursor is left as the action set it.
class LiveWait : public QObject {
    Q_OBJECT
public:
    LiveWait();
    ~LiveWait() override;

    // Ends Run(); from any thread, also before Run() has started.
    void Wake();

    // Runs the events until Wake(). Esc, a window's close request or the application's quit
    // call `abandon` (once) and end the wait. Returns true when a window asked to close: it is
    // closed once the action has ended.
    bool Run(const std::function<void()>& abandon);

    static constexpr const char* NoticeName = "ServerWaitNotice";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowNotice();

    std::atomic<bool> woken_{false};
    QEventLoop* loop_ = nullptr;
    std::function<void()> abandon_;
    bool abandoned_ = false;
    QPointer<QWidget> closing_;
    QPointer<QWidget> notice_;
};
