#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// Text as a connection's character set holds it. Only the sets this program puts on a connection
// are known: utf8mb4 at the start, cp1251 after the character-set statement (and utf8mb3).
class TextCodec {
public:
    enum class Set { Utf8mb4, Utf8mb3, Cp1251 };

    TextCodec() = default;
    explicit TextCodec(Set set) : set_(set) {}
    // false for a MySQL character set name this program cannot convert.
    static bool ForCharsetName(const char* name, TextCodec& codec);

    Set CharacterSet() const { return set_; }

    // Raises EMyError (number 0) naming the first character the set cannot hold; nothing is
    // ever replaced.
    QByteArray Encode(const QString& text) const;
    // Bytes the set does not define read as U+FFFD.
    QString Decode(const char* data, std::size_t length) const;

private:
    Set set_ = Set::Utf8mb4;
};
