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

// CPU time this process has used, in milliseconds: the client's own share of an action, without
// the wait for the server.
double ProcessCpuMs();

struct Stats {
    int runs = 0;
    double median = 0, min = 0, max = 0, p90 = 0;
    double q1 = 0, q3 = 0; // the middle half of the runs lies between them
};
Stats Summarize(std::vector<double> samples);

// Median CPU milliseconds of an action and of its floor; < 0: not measured.
struct CpuSpent {
    double action = -1, floor = -1;
};

// Result lines on standard output, tab-separated, read by scripts/bench:
//   time  N FORM  action  runs  median_ms  min_ms  max_ms  floor_ms  ratio  statements  breakdown
//   note
//         cpu_ms  floor_cpu_ms  cpu_ratio  first_screenful_ms
//   mem   N FORM  key  value
class Report {
public:
    explicit Report(QString label) : label(std::move(label)) {}
    // floor < 0: the action has no floor. statements < 0: not counted.
    // firstMs < 0: the action has no first screenful apart from its end.
    void Time(const QString& action, const Stats& spent, double floorMs, int statements,
              const QString& breakdown, const QString& note = {}, CpuSpent cpu = {},
              double firstMs = -1);
    void Memory(const QString& key, double value);

private:
    QString label;
};

// Fields of /proc/self/status in MiB (VmRSS, VmHWM, ...).
double ProcStatusMiB(const char* field);
