// The statement scanner: placeholders come in order, apart, each a ":" and a whole name within
// the text; the names are distinct, numbered by first use; and putting each placeholder's
// parameter name back in its place gives the text again.

#include "data/StatementScanner.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool NameStart(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool NamePart(QChar c) {
    return NameStart(c) || (c >= u'0' && c <= u'9');
}

void Check(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // UTF-8 keeps the quotes, comment marks and colons that matter frequent in the input.
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ScannedStatement scanned = ScanStatement(text);

    for (qsizetype i = 0; i < scanned.names.size(); ++i)
        for (qsizetype j = i + 1; j < scanned.names.size(); ++j)
            Check(scanned.names[i].compare(scanned.names[j], Qt::CaseInsensitive) != 0);

    QString rebuilt;
    qsizetype from = 0;
    int used = 0; // parameters met so far: the next new one must be numbered this
    for (const auto& p : scanned.placeholders) {
        Check(p.begin >= from && p.begin + 1 < p.end && p.end <= text.size());
        Check(text[p.begin] == u':' && (p.begin == 0 || text[p.begin - 1] != u':'));
        const QString name = text.mid(p.begin + 1, p.end - p.begin - 1);
        Check(NameStart(name.front()));
        for (QChar c : name)
            Check(NamePart(c));
        Check(p.end == text.size() || !NamePart(text[p.end])); // the whole name
        Check(p.param >= 0 && p.param <= used && p.param < scanned.names.size());
        if (p.param == used)
            ++used;
        Check(name.compare(scanned.names[p.param], Qt::CaseInsensitive) == 0);
        rebuilt += text.mid(from, p.begin - from) + u':' + scanned.names[p.param];
        from = p.end;
    }
    Check(used == scanned.names.size());
    rebuilt += text.mid(from);
    // Names differ from what was written in letter case only.
    Check(rebuilt.size() == text.size() && rebuilt.toLower() == text.toLower());
    return 0;
}
