#include "data/ServerCall.h"

#include "data/EMyError.h"

#include <QScopeGuard>
#include <QThread>

#include <chrono>
#include <thread>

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
ServerCalls::~ServerCalls() {
    if (requests_) {
        requests_->quit();
        requests_->wait();
    }
}

void ServerCalls::SetWaiter(ServerCall::Waiter waiter) {
    waiter_ = std::move(waiter);
}

ServerCalls::Ending ServerCalls::Request(const std::function<void()>& call,
                                         std::function<void()> cut,
                                         std::chrono::milliseconds quick) {
    return Run(call, std::move(cut), false, quick);
}

ServerCalls::Ending ServerCalls::Connect(std::function<void()> attempt) {
    return Run(std::move(attempt), {}, true, QuickAnswer);
}

ServerCalls::Ending ServerCalls::Run(std::function<void()> call, std::function<void()> cut,
                                     bool leaveBehind, std::chrono::milliseconds quick) {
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
        if (!requests_) {
            requests_ = std::make_unique<QThread>();
            requests_->setObjectName(QStringLiteral("ServerRequests"));
            requestsContext_ = std::make_unique<QObject>();
            requestsContext_->moveToThread(requests_.get());
            requests_->start();
        }
        QMetaObject::invokeMethod(requestsContext_.get(), std::move(task), Qt::QueuedConnection);
    }

    Ending ending;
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
