/*
 * Turns two snapshots of the server's global counters into a statement count and a per-command
 * breakdown. Start must come before Stop. The counters cover the whole server, so statements from
 * other connections in between are counted too.
 */
#include "bench/StatementCounter.h"

#include "bench/BareClient.h"

#include <QStringList>

StatementCounter::StatementCounter(BareClient& admin) : admin(admin) {
    const auto first = Read();
    // Two reads with nothing between them show what the reading itself adds.
    own = Diff(first, Read());
}

std::map<std::string, long long> StatementCounter::Read() {
    std::map<std::string, long long> counters;
    // The escaped underscore matches literally instead of as a LIKE wildcard.
    for (const auto& row : admin.Rows("SHOW GLOBAL STATUS WHERE Variable_name = 'Questions' "
                                      "OR Variable_name LIKE 'Com\\_%'"))
        counters[row.at(0)] = std::stoll(row.at(1));
    return counters;
}

std::map<std::string, long long>
StatementCounter::Diff(const std::map<std::string, long long>& before,
                       const std::map<std::string, long long>& after) {
    std::map<std::string, long long> diff;
    for (const auto& [name, value] : after) {
        const auto it = before.find(name);
        const long long delta = value - (it == before.end() ? 0 : it->second);
        if (delta != 0)
            diff[name] = delta;
    }
    return diff;
}

void StatementCounter::Start() {
    start = Read();
}

StatementCounter::Count StatementCounter::Stop() {
    auto diff = Diff(start, Read());
    // A counter moved only by the reads drops to 0 here and is skipped below.
    for (const auto& [name, value] : own)
        diff[name] -= value;
    Count count;
    QStringList parts;
    for (const auto& [name, value] : diff) {
        if (value == 0)
            continue;
        // Cutting four characters removes "Com_": "Com_select" becomes "select".
        if (name == "Questions")
            count.questions = value;
        else
            parts << QStringLiteral("%1 %2").arg(QString::fromStdString(name).mid(4)).arg(value);
    }
    count.breakdown = parts.join(QStringLiteral(", "));
    return count;
}
