/*
 * Re-arms a single-shot timer after each look, so the wait is counted from the look's end, however
 * long it took.
 */
#include "data/ArrivalPoll.h"

#include <algorithm>

ArrivalPoll::ArrivalPoll(std::function<bool()> look) : look_(std::move(look)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        const bool found = look_();
        // When every look finds rows, the waits run 3, 10, 20, 40 and so on to 1280, then 2000 ms.
        interval_ =
            std::max(found ? std::min(2 * interval_, LatestLookMs) : interval_, WaitingLookMs);
        timer_.start(interval_);
    });
}

void ArrivalPoll::Start() {
    interval_ = FirstLookMs;
    timer_.start(interval_);
}

void ArrivalPoll::Stop() {
    timer_.stop();
}
