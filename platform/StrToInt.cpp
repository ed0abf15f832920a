/*
 * Parses the text in one pass, spaces, sign, prefix, then digits, and reports a bad text as no
 * value, which StrToInt turns into the exception.
 */
#include "platform/StrToInt.h"

#include "platform/Exceptions.h"

#include <optional>

namespace {

int DigitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    // 16 is outside both bases, so other characters give -1, as does "a" in decimal, where 10 is
    // not below 10.
    int value = 16;
    if (u >= '0' && u <= '9')
        value = u - '0';
    else if (u >= 'a' && u <= 'f')
        value = u - 'a' + 10;
    else if (u >= 'A' && u <= 'F')
        value = u - 'A' + 10;
    return value < base ? value : -1;
}

std::optional<std::int32_t> Parse(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';

    int base = 10;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Refuses an empty text and a bare sign or prefix, such as "-" or "$".
    if (i == n)
        return std::nullopt;

    // Decimal may reach 2^31 for the most negative value; hexadecimal any 32-bit pattern.
    const std::uint64_t limit =
        base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (; i < n; ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0)
            return std::nullopt;
        // The value before this step is at most 0xFFFFFFFF, so the product fits in 64 bits and the
        // check below sees any excess.
        value = value * base + digit;
        if (value > limit)
            return std::nullopt;
    }
    const auto bits = static_cast<std::uint32_t>(value);
    // Negating unsigned avoids signed overflow: "-2147483648" gives 0x80000000, the lowest int.
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

} // namespace

std::int32_t StrToInt(const QString& text) {
    if (const auto value = Parse(text))
        return *value;
    // The message travels as a C string: a NUL in it would cut the text the operator sees.
    const QString shown = QString(text).replace(QChar(0), QChar(0x2400));
    throw EConvertError(
        QStringLiteral("'%1' is not a valid integer value").arg(shown).toStdString());
}
