#pragma once

#include "tests/support/Cp1251Reference.h"

#include <QString>

#include <vector>

// Texts that break naive statement building, parsing or encoding. `cp1251` says whether the
// connection's character set (cp1251 once connected) can hold the text.
struct HostileValue {
    const char* name;
    QString value;
    bool cp1251;
};

inline std::vector<HostileValue> HostileValues() {
    return {
        {"single quote", "O'Brien'", true},
        {"double quote", "say \"hi\"", true},
        {"backslash", "C:\\new\\table\\", true},
        {"backslash before quote", "\\' \\\" \\", true},
        {"backquote", "a`b``c`", true},
        {"statement injection", "'; DROP TABLE dm_person; --", true},
        {"block comment", "x /* y", true},
        {"line comment", "-- not a comment", true},
        {"hash comment", "# x", true},
        {"placeholder lookalike", ":V0 :V1 :V2 ?", true},
        {"NUL", QString("a") + QChar(0) + "b", true},
        {"CR and LF", "a\r\nb\rc\n", true},
        {"tab", "a\tb", true},
        {"spaces around", "  a b  ", true},
        {"100000 characters", QString("Ж'\\`").repeated(25000), true},
        {"cyrillic", "Щукин Ёж ёлка №5", true},
        {"emoji", "smile \U0001F600", false},
        {"chinese", "张伟", false},
    };
}
