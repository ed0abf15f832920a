#pragma once

#include <QString>

// Texts shown in a list, a grid or an accessible name are cut at this many characters: a name of
// 16 MiB (MEDIUMTEXT holds one) would take seconds to lay out at every repaint. Only the shown
// text is cut; the value itself is left as it is.
constexpr qsizetype ShownTextLimit = 1000;
// Enough bytes of a stored value for that many characters in any set the program decodes.
constexpr qsizetype ShownBytesLimit = 4 * ShownTextLimit;

// `text` as shown: cut after ShownTextLimit characters, with "…" where it was cut.
inline QString ShownText(QString text) {
    if (text.size() > ShownTextLimit) {
        text.truncate(ShownTextLimit);
        if (text.back().isHighSurrogate())
            text.chop(1);
        text.append(QChar(0x2026));
    }
    return text;
}
