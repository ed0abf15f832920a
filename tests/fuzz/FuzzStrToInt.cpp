// StrToInt against a reference built another way: a regular expression for the form and
// 64-bit arithmetic for the range.

#include "platform/Exceptions.h"
#include "platform/StrToInt.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

std::optional<std::int32_t> Reference(const QString& text) {
    // Only ASCII digits count; \z, since $ would let a final line break through.
    static const QRegularExpression form(
        QStringLiteral("\\A *([+-]?)(?:(?:\\$|0[xX]|[xX])([0-9A-Fa-f]+)|([0-9]+))\\z"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const bool negative = m.captured(1) == QLatin1String("-");
    const bool hex = m.hasCaptured(2) && !m.captured(2).isEmpty();
    QString digits = hex ? m.captured(2) : m.captured(3);
    while (digits.size() > 1 && digits.front() == QLatin1Char('0'))
        digits.remove(0, 1);
    if (digits.size() > (hex ? 8 : 10))
        return std::nullopt;
    const std::uint64_t value = digits.toULongLong(nullptr, hex ? 16 : 10);
    if (hex) {
        const auto bits = static_cast<std::uint32_t>(value);
        return static_cast<std::int32_t>(negative ? 0u - bits : bits);
    }
    const std::int64_t signedValue = negative ? -std::int64_t(value) : std::int64_t(value);
    if (signedValue < INT32_MIN || signedValue > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(signedValue);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Half the inputs as UTF-8 (ASCII-heavy), half as raw UTF-16 (any code unit).
    const bool utf16 = size > 0 && (data[0] & 1);
    const QString text =
        utf16 ? QString(reinterpret_cast<const QChar*>(data + 1), qsizetype((size - 1) / 2))
              : QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<std::int32_t> expected = Reference(text);
    try {
        const std::int32_t value = StrToInt(text);
        if (!expected || *expected != value)
            std::abort();
    } catch (const EConvertError& e) {
        if (expected)
            std::abort();
        // The message is UTF-8: a lone surrogate in the text reads back as U+FFFD.
        const QString shown = QString(text).replace(QChar(0), QChar(0x2400));
        const QString message = QStringLiteral("'%1' is not a valid integer value").arg(shown);
        if (QString::fromUtf8(e.what()) != QString::fromUtf8(message.toUtf8()))
            std::abort();
    }
    return 0;
}
