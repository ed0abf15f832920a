/*
 * Builds the bench's settings from the command line and the environment. Options are parsed and
 * checked first, and the connection values are read only after that, so a wrong option is reported
 * before a missing variable. Either mistake prints to stderr and ends the process with status 2,
 * so a caller always receives a complete setup.
 */
#include "bench/BenchSetup.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

// A variable set to an empty string counts as missing.
QString Env(const char* name) {
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty()) {
        std::fprintf(stderr, "orvalin_bench: %s is not set (source the env file of db-start.sh)\n",
                     name);
        std::exit(2);
    }
    return value;
}

[[noreturn]] void Usage() {
    std::fputs("usage: orvalin_bench --rows N [--reps R] [--schema NAME] [--scroll-pages P]\n"
               "       [--form mediumtext|varchar]\n"
               "       [--no-fill] [--fill-only | --memory-only | --reads-only]\n",
               stderr);
    std::exit(2);
}

} // namespace

BenchSetup BenchSetup::FromArguments(const QStringList& arguments) {
    BenchSetup setup;
    // Starts at 1 to skip the program name. A repeated value option overwrites the earlier one.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        if (option == QLatin1String("--no-fill")) {
            setup.fill = false;
            continue;
        }
        if (option == QLatin1String("--fill-only")) {
            setup.measure = false;
            continue;
        }
        if (option == QLatin1String("--memory-only")) {
            setup.memoryOnly = true;
            continue;
        }
        if (option == QLatin1String("--reads-only")) {
            setup.readsOnly = true;
            continue;
        }
        // Every option from here on needs a value, so one standing last ends in the usage text.
        if (i + 1 >= arguments.size())
            Usage();
        // Steps over the value too, so it is not taken for the next option.
        const QString value = arguments[++i];
        bool ok = true;
        if (option == QLatin1String("--rows"))
            setup.rows = value.toLongLong(&ok);
        else if (option == QLatin1String("--reps"))
            setup.reps = value.toInt(&ok);
        else if (option == QLatin1String("--schema"))
            setup.schema = value;
        else if (option == QLatin1String("--form") &&
                 (value == QLatin1String("varchar") || value == QLatin1String("mediumtext")))
            setup.indexedForm = value == QLatin1String("varchar");
        else if (option == QLatin1String("--scroll-pages"))
            setup.scrollPages = value.toInt(&ok);
        else
            Usage();
        // Catches text that is not a number, such as "--rows abc".
        if (!ok)
            Usage();
    }
    // Checked after the loop, so the limits hold in whatever order the options came.
    if (setup.rows < 1 || setup.reps < 1 || setup.scrollPages < 3)
        Usage();
    setup.port = Env("ORVALIN_TEST_PORT").toUInt();
    setup.user = Env("ORVALIN_TEST_USER");
    setup.password = Env("ORVALIN_TEST_PASSWORD");
    setup.socket = Env("ORVALIN_TEST_SOCKET");
    setup.rootPassword = Env("ORVALIN_TEST_ROOT_PASSWORD");
    return setup;
}

// Names the run by size and column form: 1000 rows with indexedForm set give "1000 VARCHAR".
QString BenchSetup::Label() const {
    return QStringLiteral("%1 %2").arg(rows).arg(indexedForm ? QStringLiteral("VARCHAR")
                                                             : QStringLiteral("MEDIUMTEXT"));
}
