/*
 * Finds named parameters in one left-to-right pass over the statement. Each turn of the loop skips
 * a whole literal, comment or placeholder, or else one character, so a colon inside skipped text
 * is not seen. Names are gathered without regard to case.
 */
#include "data/StatementScanner.h"

namespace {

bool IdentStart(char16_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IdentPart(char16_t c) {
    return IdentStart(c) || (c >= '0' && c <= '9');
}

} // namespace

int IndexOfName(const QStringList& names, const QString& name) {
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

ScannedStatement ScanStatement(const QString& text) {
    ScannedStatement out;
    const qsizetype n = text.size();
    // Reads 0 past the end, so the look-ahead below needs no bounds checks.
    auto at = [&](qsizetype i) -> char16_t { return i < n ? text.at(i).unicode() : 0; };
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = at(i);
        if (c == '\'' || c == '"' || c == '`') {
            // A doubled quote closes and at once reopens: the same as an escaped one.
            for (++i; i < n && at(i) != c; ++i)
                if (c != '`' && at(i) == '\\')
                    ++i;
            // An unclosed literal takes i to n or beyond, which ends the scan.
            ++i;
        } else if (c == '#' || (c == '-' && at(i + 1) == '-' && QChar::isSpace(at(i + 2)))) {
            while (i < n && at(i) != '\n')
                ++i;
        } else if (c == '/' && at(i + 1) == '*') {
            const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
            i = close < 0 ? n : close + 2;
        } else if (c == ':' && IdentStart(at(i + 1)) && (i == 0 || at(i - 1) != ':')) {
            qsizetype end = i + 1;
            while (IdentPart(at(end)))
                ++end;
            const QString name = text.mid(i + 1, end - i - 1);
            // In "a=:id OR b=:ID" both spans, 2 to 5 and 11 to 14, get param 0.
            int param = IndexOfName(out.names, name);
            if (param < 0) {
                param = static_cast<int>(out.names.size());
                out.names.append(name);
            }
            out.placeholders.push_back({i, end, param});
            i = end;
        } else {
            ++i;
        }
    }
    return out;
}
