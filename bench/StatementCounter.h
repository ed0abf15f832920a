#pragma once

#include <QString>

#include <map>
#include <string>

class BareClient;

// Counts the statements the server receives between two reads of its global counters
// (Questions and the Com_* counters), over the administrator's own connection. The reads' own
// statements are measured once and subtracted.
class StatementCounter {
public:
    explicit StatementCounter(BareClient& admin);

    void Start();
    struct Count {
        long long questions = 0;
        QString breakdown; // "select 2, insert 1"
    };
    Count Stop();

private:
    std::map<std::string, long long> Read();
    static std::map<std::string, long long> Diff(const std::map<std::string, long long>& before,
                                                 const std::map<std::string, long long>& after);

    BareClient& admin;
    std::map<std::string, long long> own;   // what one Start/Stop pair adds by itself
    std::map<std::string, long long> start; // counters at Start
};
