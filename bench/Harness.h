#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <vector>

// Wall time of one call, in milliseconds.
template <class Body> double TimeMs(Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - start;
    return spent.count();
}

struct Stats {
    int runs = 0;
    double median = 0, min = 0, max = 0, p90 = 0;
};
Stats Summarize(std::vector<double> samples);

// Result lines on standard output, tab-separated, read by scripts/bench:
//   time  N  action  runs  median_ms  min_ms  max_ms  floor_ms  ratio  statements  breakdown  note
//   mem   N  key  value
class Report {
public:
    explicit Report(std::int64_t rows) : rows(rows) {}
    // floor < 0: the action has no floor. statements < 0: not counted.
    void Time(const QString& action, const Stats& spent, double floorMs, int statements,
              const QString& breakdown, const QString& note = {});
    void Memory(const QString& key, double value);

private:
    std::int64_t rows;
};

// Fields of /proc/self/status in MiB (VmRSS, VmHWM, ...).
double ProcStatusMiB(const char* field);
