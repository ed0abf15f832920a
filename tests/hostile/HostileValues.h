#pragma once

#include <QString>

#include <iconv.h>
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
        {"backquote", "a`b``c`", true},
        {"statement injection", "'; DROP TABLE dm_person; --", true},
        {"block comment", "x /* y", true},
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

// The bytes the server must hold for a text sent over a cp1251 connection (glibc's converter,
// not the program's own table).
inline QByteArray Cp1251Bytes(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open("CP1251", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        qFatal("no CP1251 converter");
    QByteArray out(utf8.size() + 1, '\0');
    char* in = utf8.data();
    char* o = out.data();
    size_t il = size_t(utf8.size()), ol = size_t(out.size());
    const size_t done = iconv(cd, &in, &il, &o, &ol);
    iconv_close(cd);
    if (done == size_t(-1))
        qFatal("not CP1251 text");
    out.truncate(out.size() - qsizetype(ol));
    return out;
}
