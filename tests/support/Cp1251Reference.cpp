#include "tests/support/Cp1251Reference.h"

#include <cstdlib>
#include <iconv.h>

std::optional<QByteArray> ReferenceCp1251(const QString& text) {
    thread_local iconv_t cd = iconv_open("CP1251", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        std::abort();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QByteArray in(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QByteArray out(text.size() + 4, '\0');
    char* ip = in.data();
    char* op = out.data();
    std::size_t il = std::size_t(in.size()), ol = std::size_t(out.size());
    // glibc skips some characters (the tag characters U+E0000..) without an error: a text it
    // can hold gives exactly one byte per character.
    if (iconv(cd, &ip, &il, &op, &ol) == std::size_t(-1) || il != 0 ||
        op - out.data() != text.size())
        return std::nullopt;
    out.truncate(text.size());
    return out;
}
