#include "data/ArrivalPoll.h"

#include <algorithm>

ArrivalPoll::ArrivalPoll(std::function<void()> look) : look_(std::move(look)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        interval_ = std::min(2 * interval_, LatestLookMs);
        timer_.start(interval_);
        look_();
    });
}

void ArrivalPoll::Start() {
    interval_ = FirstLookMs;
    timer_.start(interval_);
}

void ArrivalPoll::Stop() {
    timer_.stop();
}
