#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// One call to the server running on a worker thread, as the waiting thread sees it.
class TServerWait {
public:
    explicit TServerWait(std::function<void()> cut) : cut_(std::move(cut)) {}

    // Any thread.
    bool Finished() const;
    bool Abandoned() const;
    // Cuts the call off unless it has finished already; then the call counts as abandoned.
    void Abandon();
    // What runs (on the worker thread) when the call finishes; at once if it has. An empty one
    // lets go of the previous: after that returns, it is never called again.
    void OnFinished(std::function<void()> wake);

    // Blocks up to `limit` for the call to finish; true when it has.
    bool WaitFinished(std::chrono::milliseconds limit);
    void WaitFinished(); // as long as it takes

    void Finish(); // the worker's last word

private:
    mutable std::mutex mutex_;
    std::condition_variable finishedChanged_;
    std::function<void()> cut_;
    std::function<void()> wake_;
    bool finished_ = false;
    bool abandoned_ = false;
};

// How the calling thread waits while a call runs elsewhere. It returns once the call has
// finished or has been abandoned; what it throws is handed on once the call is cut off.
using ServerWaiter = std::function<void(TServerWait& wait)>;
