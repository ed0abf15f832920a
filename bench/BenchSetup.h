#pragma once

#include <QString>

#include <cstdint>

// Where the bench's server is and what to measure, from the command line and the environment
// file that tests/support/db-start.sh writes.
struct BenchSetup {
    QString host = QStringLiteral("127.0.0.1");
    unsigned port = 0;
    QString user, password;       // the operator
    QString socket, rootPassword; // the administrator
    QString schema = QStringLiteral("orvalin_bench");
    std::int64_t rows = 1000;
    int reps = 5;
    int scrollPages = 3000;  // pages painted at most (top, middle and bottom runs beyond that)
    bool fill = true;        // --no-fill: the schema is already filled (profiling runs)
    bool measure = true;     // --fill-only
    bool memoryOnly = false; // --memory-only: stop once the directory's footprint is read
    bool readsOnly =
        false; // --reads-only: connecting, the picker's refill, the directory's opening
    // --form varchar: the text columns as VARCHAR with the listings' covering indexes (the form of
    // scripts/person-tables.sql, made by scripts/person-indexes.sql); else the older site's
    // MEDIUMTEXT table (scripts/person-tables-mediumtext.sql).
    bool indexedForm = false;

    QString Label() const; // "N FORM", the first field of every result line

    // Exits with a usage message when something is missing.
    static BenchSetup FromArguments(const QStringList& arguments);
};
