#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Looks for rows that came in while a listing streams, from the loop that waits for it: soon
// after the start, for the first screenful, and every 10 ms until rows come; then half as often
// after every look that found rows, since each such look costs the views a layout and a repaint
// that grow with the rows already shown (the looks' cost stays proportional to the rows).
class ArrivalPoll : public QObject {
public:
    static constexpr int FirstLookMs = 3;
    static constexpr int WaitingLookMs = 10;
    static constexpr int LatestLookMs = 2000;

    // `look` tells whether it found rows to show.
    explicit ArrivalPoll(std::function<bool()> look);
    void Start();
    void Stop();

private:
    std::function<bool()> look_;
    QTimer timer_;
    int interval_ = FirstLookMs;
};
