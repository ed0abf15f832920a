#include "data/ServerCall.h"

#include "data/EMyError.h"

#include <QScopeGuard>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// The connection's request thread: runs the tasks handed to it, one at a time. The hand-over is a
// standard mutex, which the thread sanitizer sees (Qt's event queue is locked by futexes it
// does not): the task's captures are written before it, and read after it.
class RequestThread {
public:
    RequestThread() : thread_([this] { Loop(); }) {}
    ~RequestThread() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    RequestThread(const RequestThread&) = delete;
    RequestThread& operator=(const RequestThread&) = delete;

    void Run(std::function<void()> task) {
        {
            const std::lock_guard lock(mutex_);
            task_ = std::move(task);
        }
        wake_.notify_one();
    }

private:
    void Loop() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || task_; });
                if (!task_)
                    return;
                task = std::move(task_);
                task_ = nullptr;
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> task_;
    bool stop_ = false;
    std::thread thread_; // last: it starts once the rest is there
};

ServerCall::ServerCall(std::function<void()> cut) : cut_(std::move(cut)) {}

bool ServerCall::IsFinished() const {
    return end_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void ServerCall::Abandon() {
    if (abandoned_ || IsFinished())
        return;
    abandoned_ = true;
    if (cut_)
        cut_();
}

void ServerCalls::Ending::RaiseWaiterFailure() const {
    if (waiterFailure)
        std::rethrow_exception(waiterFailure);
}

ServerCalls::ServerCalls() = default;

// The request thread is idle here: every request is awaited before its caller goes on.
ServerCalls::~ServerCalls() = default;

void ServerCalls::SetWaiter(ServerCall::Waiter waiter) {
    waiter_ = std::move(waiter);
}

ServerCalls::Ending ServerCalls::Request(const std::function<void()>& call,
                                         std::function<void()> cut,
                                         std::chrono::milliseconds quick) {
    return Run(call, std::move(cut), false, quick, std::chrono::milliseconds::zero());
}

ServerCalls::Ending ServerCalls::Connect(std::function<void()> attempt,
                                         std::chrono::milliseconds bound) {
    return Run(std::move(attempt), {}, true, QuickAnswer, bound);
}

ServerCalls::Ending ServerCalls::Run(std::function<void()> call, std::function<void()> cut,
                                     bool leaveBehind, std::chrono::milliseconds quick,
                                     std::chrono::milliseconds bound) {
    // Input is held off while a call waits, so only a program fault, or a caller that is no
    // operator's hand, gets here during one.
    if (busy_)
        throw EMyError(EMyError::Unsent, "Соединение занято другим запросом");
    busy_ = true;
    const auto idle = qScopeGuard([this] { busy_ = false; });
    if (!waiter_) {
        call();
        return {};
    }

    // Shared with the thread that runs the call, which may outlive this frame (a connect
    // attempt left behind).
    auto shared = std::make_shared<ServerCall>(std::move(cut));
    auto task = [shared, call = std::move(call)] {
        try {
            call();
            shared->outcome_.set_value();
        } catch (...) {
            shared->outcome_.set_exception(std::current_exception());
        }
        emit shared->Finished();
    };
    std::thread attempt;
    if (leaveBehind) {
        attempt = std::thread(std::move(task));
    } else {
        // A thread of its own per request would cost more than a quick request itself.
        if (!requests_)
            requests_ = std::make_unique<RequestThread>();
        requests_->Run(std::move(task));
    }

    Ending ending;
    // At the bound the call counts as abandoned, and the waiter is woken as by its end.
    QTimer expiry;
    expiry.setSingleShot(true);
    QObject::connect(&expiry, &QTimer::timeout, shared.get(), [call = shared.get(), &ending] {
        if (call->IsFinished())
            return;
        call->Abandon();
        ending.expired = true;
        emit call->Finished();
    });
    if (bound > std::chrono::milliseconds::zero())
        expiry.start(bound);
    if (shared->end_.wait_for(quick) != std::future_status::ready) {
        try {
            waiter_(*shared);
        } catch (...) {
            ending.waiterFailure = std::current_exception();
        }
        shared->Abandon(); // nothing when it has finished
    }
    ending.abandoned = shared->Abandoned();
    if (!ending.abandoned) {
        ending.waiterFailure = nullptr; // the call has an outcome of its own
        if (attempt.joinable())
            attempt.join();
        shared->end_.get(); // the call's own failure
    } else if (attempt.joinable()) {
        attempt.detach();
    } else {
        shared->end_.wait(); // cut off: it returns at once
    }
    return ending;
}
