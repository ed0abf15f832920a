#pragma once

#include <QPoint>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The X server as the operator meets it: input sent through XTest, and every change of the
// screen's contents seen through XDamage by a thread of its own with its own connection, so it
// notes the time of each change while the program's thread is busy.
class ScreenWatch {
public:
    using Clock = std::chrono::steady_clock;

    // Null when $DISPLAY has no XTest or DAMAGE extension.
    static std::unique_ptr<ScreenWatch> Open();
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    void MovePointer(QPoint global);
    // Presses and releases the first button where the pointer is; returns when the press went out.
    // The changes noted before it are forgotten.
    Clock::time_point Click();
    // Presses and releases Return, for the window that has the keyboard focus.
    void PressReturn();
    // The last time the screen changed; the epoch before any change.
    Clock::time_point LastDamage() const;
    // The first change at or after `since` (since the last click); the epoch when none.
    Clock::time_point FirstDamageSince(Clock::time_point since) const;
    // CPU time of the watching thread, for taking it out of the process's.
    double WatcherCpuMs() const;

private:
    ScreenWatch() = default;
    void Watch();

    struct Displays;
    std::unique_ptr<Displays> x_;
    std::atomic<Clock::rep> lastDamage_{0};
    mutable std::mutex damagesLock_;
    std::vector<Clock::time_point> damages_; // since the last click, in order
    std::atomic<bool> stop_{false};
    std::atomic<long long> watcherCpuNs_{0};
    std::thread watcher_;
};
