// The schema-name quoting: the reference reads back as exactly one identifier that is the input,
// followed by ".dm_person".

#include "data/PersonTable.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString schema(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    const QString reference = PersonTable::TableReference(schema);

    // Read a backquoted identifier as the server does: "``" inside is one backquote, a single
    // backquote ends it.
    if (reference.isEmpty() || reference.front() != QLatin1Char('`'))
        std::abort();
    QString name;
    qsizetype i = 1;
    for (;; ++i) {
        if (i >= reference.size())
            std::abort(); // never closed
        if (reference[i] == QLatin1Char('`')) {
            if (i + 1 < reference.size() && reference[i + 1] == QLatin1Char('`')) {
                name.append(QLatin1Char('`'));
                ++i;
                continue;
            }
            break;
        }
        name.append(reference[i]);
    }
    if (name != schema || reference.mid(i + 1) != QLatin1String(".dm_person"))
        std::abort();
    return 0;
}
