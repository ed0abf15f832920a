#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QEventLoop;
class QWidget;

// Keeps the windows live while the user-interface thread waits for work done on another thread:
// they repaint and answer the window manager, while input given meanwhile is swallowed, never
// queued (no click or key may start another action or change a box the action still reads);
// only scrolling a list or a grid (the wheel over its rows, its scroll bars) goes through.
// After about a second a notice says that the program waits for the server and that Esc abandons
// the wait. The busy cursor is left as the action set it. Assistive technology edits boxes by
// calls rather than input: a box changed so during the wait gets back what it held.
class LiveWait : public QObject {
    Q_OBJECT
public:
    // Waits for `work`: an object with the signal Finished (emitted from any thread), and
    // IsFinished() and Abandon(). Esc, a window's close request or the application's quit
    // abandon it once and end the wait. After a close request the wait throws EAbort: the action
    // that waited ends, and the window closes once it has.
    template <class Work> static void For(Work& work) {
        LiveWait live;
        connect(&work, &Work::Finished, &live, &LiveWait::Wake, Qt::QueuedConnection);
        live.Run([&work] { return work.IsFinished(); }, [&work] { work.Abandon(); });
    }

    // Throws EAbort while a wait runs, or while an action whose wait a close request ended is
    // still on its way out: no wait or modal loop may start then.
    static void RefuseModal();
    // Whether a wait runs or such an action is on its way out: no action may start then.
    static bool Busy();

    static constexpr const char* NoticeName = "ServerWaitNotice";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LiveWait() = default;
    ~LiveWait() override;

    void Wake();
    void Run(const std::function<bool()>& finished, const std::function<void()>& abandon);
    void Abandon();
    void ShowNotice();

    QEventLoop* loop_ = nullptr;
    std::function<void()> abandon_;
    bool woken_ = false;
    bool abandoned_ = false;
    QPointer<QWidget> closing_;
    QPointer<QWidget> notice_;
};
