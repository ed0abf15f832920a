/*
 * Hands the end of a worker's call to the waiting thread, by flag, condition variable or wake-up
 * callback, all guarded by one mutex.
 */
#include "ServerWait.h"

bool TServerWait::Finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool TServerWait::Abandoned() const {
    std::lock_guard lock(mutex_);
    return abandoned_;
}

void TServerWait::Abandon() {
    std::lock_guard lock(mutex_);
    if (finished_ || abandoned_)
        return;
    abandoned_ = true;
    // Runs under the lock, so Finish cannot complete meanwhile; calling back into this object from
    // it would deadlock.
    if (cut_)
        cut_();
}

void TServerWait::OnFinished(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
    if (finished_ && wake_)
        wake_();
}

bool TServerWait::WaitFinished(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate also covers a call that finished before the wait began.
    return finishedChanged_.wait_for(lock, limit, [this] { return finished_; });
}

void TServerWait::WaitFinished() {
    std::unique_lock lock(mutex_);
    finishedChanged_.wait(lock, [this] { return finished_; });
}

void TServerWait::Finish() {
    // Under the lock, so that a waiter that lets go of its wake-up never sees it run later.
    std::lock_guard lock(mutex_);
    finished_ = true;
    finishedChanged_.notify_all();
    if (wake_)
        wake_();
}
