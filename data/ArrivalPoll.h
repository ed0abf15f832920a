#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Looks for rows that came in while a listing streams, from the loop that waits for it: soon
// after the start, for the first screenful, then less and less often, since every look that
// finds rows costs the views a layout and a repaint.
class ArrivalPoll : public QObject {
public:
    static constexpr int FirstLookMs = 3;
    static constexpr int LatestLookMs = 200;

    explicit ArrivalPoll(std::function<void()> look);
    void Start();
    void Stop();

private:
    std::function<void()> look_;
    QTimer timer_;
    int interval_ = FirstLookMs;
};
