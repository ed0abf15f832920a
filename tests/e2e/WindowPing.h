#pragma once

// Asks a window whether it is there, as a window manager does (_NET_WM_PING), again and again
// from a thread and X connection of its own, and keeps how long each answer took: a window whose
// program is frozen answers late or not at all.

#include <QString>

#include <atomic>
#include <thread>
#include <vector>

class WindowPing {
public:
    explicit WindowPing(const QString& window); // starts asking
    ~WindowPing();
    WindowPing(const WindowPing&) = delete;
    WindowPing& operator=(const WindowPing&) = delete;

    static constexpr int Unanswered = 10000; // ms: how long one question waits for its answer

    // Stops asking and gives each question's round trip in ms, in order; Unanswered for one
    // that got no answer within that time, and nothing when no X connection could be made.
    std::vector<int> Stop();

private:
    void Run(unsigned window);

    std::atomic<bool> stop{false};
    std::vector<int> trips;
    std::thread thread;
};
