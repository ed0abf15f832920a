/*
 * Reduces timing samples to order statistics and prints results as tab-separated lines on standard
 * output. Summarize makes the Stats that Report::Time prints beside the floor they are measured
 * against, while Report::Memory prints one figure per line. Negative inputs mark optional figures
 * that were not taken; they print as a dash, so the columns keep their places. Process CPU time
 * and memory are read from the kernel.
 */
#include "bench/Harness.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <ctime>

double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

Stats Summarize(std::vector<double> samples) {
    Stats stats;
    // With no samples the result stays all zero, runs included; front() and back() below need at
    // least one.
    if (samples.empty())
        return stats;
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    stats.runs = static_cast<int>(n);
    stats.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    stats.min = samples.front();
    stats.max = samples.back();
    // Five runs give index 4, the slowest; twenty give index 18, the second slowest.
    stats.p90 = samples[std::min(n - 1, (n * 9) / 10)];
    // The quartile indexes round outwards: six runs give 5 / 4 = 1 here and 18 / 4 = 4 below,
    // leaving one run outside at each end.
    stats.q1 = samples[(n - 1) / 4];
    stats.q3 = samples[(3 * (n - 1) + 3) / 4];
    return stats;
}

void Report::Time(const QString& action, const Stats& spent, double floorMs, int statements,
                  const QString& breakdown, const QString& note, CpuSpent cpu, double firstMs) {
    const QString floor = floorMs < 0 ? QStringLiteral("-") : QString::number(floorMs, 'f', 3);
    const QString ratio =
        floorMs <= 0 ? QStringLiteral("-") : QString::number(spent.median / floorMs, 'f', 2);
    const QString count = statements < 0 ? QStringLiteral("-") : QString::number(statements);
    const auto number = [](double value) {
        return value < 0 ? QStringLiteral("-") : QString::number(value, 'f', 3);
    };
    const QString cpuRatio = cpu.action < 0 || cpu.floor <= 0
                                 ? QStringLiteral("-")
                                 : QString::number(cpu.action / cpu.floor, 'f', 2);
    // The last argument carries four fields with their own tabs, so twelve markers after the
    // leading word make sixteen columns.
    const QString line = QStringLiteral("time\t%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9\t%10\t%11\t%12\n")
                             .arg(label)
                             .arg(action)
                             .arg(spent.runs)
                             .arg(spent.median, 0, 'f', 3)
                             .arg(spent.min, 0, 'f', 3)
                             .arg(spent.max, 0, 'f', 3)
                             .arg(floor, ratio, count, breakdown.isEmpty() ? "-" : breakdown,
                                  note.isEmpty() ? "-" : note,
                                  number(cpu.action) + '\t' + number(cpu.floor) + '\t' + cpuRatio +
                                      '\t' + number(firstMs));
    std::fputs(line.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void Report::Memory(const QString& key, double value) {
    const QString line =
        QStringLiteral("mem\t%1\t%2\t%3\n").arg(label).arg(key).arg(value, 0, 'f', 3);
    std::fputs(line.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

double ProcStatusMiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        // For "VmRSS: 20480 kB" the number before the space is 20480, and 20480 / 1024 gives 20
        // MiB.
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}
