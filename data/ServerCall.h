#pragma once

#include <QObject>

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>

class RequestThread;

// One blocking call to the server, handed to another thread so that the calling thread can keep
// its windows live meanwhile. Its end is told by Finished, emitted on the thread that ran it: a
// receiver on the calling thread gets it queued.
class ServerCall : public QObject {
    Q_OBJECT
public:
    explicit ServerCall(std::function<void()> cut);

    // How the calling thread waits for a call: it returns once the call has finished or after
    // calling Abandon(). What it throws ends the action, once the call has been cut off.
    using Waiter = std::function<void(ServerCall& call)>;

    bool IsFinished() const;
    // Calling thread: cuts the call off, unless it has finished; it then counts as abandoned.
    void Abandon();
    bool Abandoned() const { return abandoned_; }

signals:
    void Finished();

private:
    friend class ServerCalls;
    std::function<void()> cut_;
    std::promise<void> outcome_;
    std::future<void> end_ = outcome_.get_future();
    bool abandoned_ = false;
};

// Runs the blocking calls of one connection, each while its waiter keeps the calling thread
// going; one at a time. Without a waiter a call runs on the calling thread.
// Threads: `waiter_`, `busy_` and `requests_` are the calling thread's. A call runs on the request
// thread (a connect attempt on one of its own) and shares with the calling thread only its
// ServerCall: `outcome_`, set there and read here through `end_`, and Finished, emitted there;
// `cut_` and `abandoned_` are the calling thread's. ThreadSanitizer checks this (name_tsan tests).
class ServerCalls {
public:
    ServerCalls();
    ~ServerCalls();
    ServerCalls(const ServerCalls&) = delete;
    ServerCalls& operator=(const ServerCalls&) = delete;

    void SetWaiter(ServerCall::Waiter waiter);

    // How a call ended, when it did not fail itself (its own failure is raised).
    struct [[nodiscard]] Ending {
        bool abandoned = false;
        bool expired = false;             // abandoned at its bound, not by the waiter
        std::exception_ptr waiterFailure; // what the waiter threw, which abandons the call
        void RaiseWaiterFailure() const;  // rethrows it, when there is one
    };

    // How long a call is awaited before the waiter runs: most answers come within QuickAnswer,
    // and then the windows need no events of their own; a listing shown as it streams looks
    // only briefly, so that its first rows are not held back.
    static constexpr std::chrono::milliseconds QuickAnswer{20};
    static constexpr std::chrono::milliseconds BriefLook{2};

    // A request, on the connection's own thread. Abandoning runs `cut` (the socket shut down,
    // which ends a blocked read or write at once) and waits for the request to return.
    Ending Request(const std::function<void()>& call, std::function<void()> cut,
                   std::chrono::milliseconds quick = QuickAnswer);
    // A connect attempt, on a thread of its own, which an abandoned wait leaves behind to end by
    // itself: `attempt` must own everything it uses. With a waiter it is abandoned after
    // `bound` too: the library bounds each of its waits, but not the name lookup before them.
    Ending Connect(std::function<void()> attempt,
                   std::chrono::milliseconds bound = std::chrono::milliseconds::zero());

private:
    Ending Run(std::function<void()> call, std::function<void()> cut, bool leaveBehind,
               std::chrono::milliseconds quick, std::chrono::milliseconds bound);

    ServerCall::Waiter waiter_;
    std::unique_ptr<RequestThread> requests_;
    bool busy_ = false;
};
