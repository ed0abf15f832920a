#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Where a statement text takes its parameters: each `:name` outside quoted literals, backquoted
// identifiers and comments, read the way the server reads the text around it.
struct ScannedStatement {
    struct Placeholder {
        qsizetype begin, end; // the span of ":name" in the text
        int param;            // index into names
    };
    QStringList names; // in order of first appearance; a name used again is the same parameter
    std::vector<Placeholder> placeholders; // in order of appearance
};

ScannedStatement ScanStatement(const QString& text);

// Column and parameter names are compared as MySQL does: without regard to case. -1: not there.
int IndexOfName(const QStringList& names, const QString& name);
