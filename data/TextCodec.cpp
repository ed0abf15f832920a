/*
 * Converts text between QString and a connection's character set, refusing to encode what the set
 * cannot hold. CP1251 goes through two lookup tables, built on first use and shared by all codecs,
 * while the UTF-8 sets use Qt's converters. Qt would quietly replace a lone surrogate, so UTF-8
 * text is walked by code point before it is converted.
 */
#include "data/TextCodec.h"

#include "data/Cp1251Table.h"
#include "data/EMyError.h"

#include <QStringDecoder>

#include <array>
#include <cstring>

namespace {

// One lookup per byte each way. Decoding is on the path of every grid cell; calling a converter
// per cell costs far more than the table (see bench/).
struct Cp1251Tables {
    std::array<char16_t, 256> toUnicode{};
    static constexpr char16_t Highest = 0x2122; // TRADE MARK SIGN, the highest code point in CP1251
    std::array<unsigned char, Highest + 1> fromUnicode{}; // 0: not in CP1251 (U+0000 aside)

    Cp1251Tables() {
        for (int byte = 0; byte < 256; ++byte) {
            const char16_t unit = byte < 0x80 ? char16_t(byte) : Cp1251High[byte - 0x80];
            toUnicode[byte] = unit;
            // 0xFFFD marks a byte without a character; as an index it would run past the end of
            // fromUnicode, which stops at Highest.
            if (unit != 0xFFFD && byte != 0)
                fromUnicode[unit] = static_cast<unsigned char>(byte);
        }
    }
};

const Cp1251Tables& Cp1251() {
    static const Cp1251Tables tables;
    return tables;
}

[[noreturn]] void RaiseUnencodable(char32_t codePoint, bool lone, const char* setName) {
    // A lone surrogate cannot be printed, so U+FFFD is shown while the hex keeps its real value.
    QString shown = lone ? QStringLiteral("\uFFFD") : QString::fromUcs4(&codePoint, 1);
    const QString hex = QString::number(static_cast<uint>(codePoint), 16).toUpper();
    const QString message =
        QStringLiteral("Символ «%1» (U+%2) нельзя передать серверу в кодировке %3")
            .arg(shown, hex.rightJustified(4, QLatin1Char('0')), QLatin1String(setName));
    throw EMyError(EMyError::Unsent, message.toUtf8().toStdString());
}

// The code point at text[i] and how many UTF-16 units it takes; raises for a lone surrogate.
char32_t CodePointAt(const QString& text, qsizetype i, qsizetype& units, const char* setName) {
    const char16_t unit = text.at(i).unicode();
    units = 1;
    // A surrogate pair is one character in two units: D83D DE00 gives U+1F600 and units 2, so the
    // caller's loop steps over both.
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
        QChar::isLowSurrogate(text.at(i + 1).unicode())) {
        units = 2;
        return QChar::surrogateToUcs4(unit, text.at(i + 1).unicode());
    }
    if (QChar::isSurrogate(unit))
        RaiseUnencodable(unit, true, setName);
    return unit;
}

} // namespace

// An unknown or null name leaves codec as it was.
bool TextCodec::ForCharsetName(const char* name, TextCodec& codec) {
    if (!name)
        return false;
    if (std::strcmp(name, "utf8mb4") == 0)
        codec = TextCodec(Set::Utf8mb4);
    else if (std::strcmp(name, "utf8mb3") == 0 || std::strcmp(name, "utf8") == 0)
        codec = TextCodec(Set::Utf8mb3);
    else if (std::strcmp(name, "cp1251") == 0)
        codec = TextCodec(Set::Cp1251);
    else
        return false;
    return true;
}

QByteArray TextCodec::Encode(const QString& text) const {
    if (set_ != Set::Cp1251) {
        const char* setName = set_ == Set::Utf8mb4 ? "utf8mb4" : "utf8mb3";
        for (qsizetype i = 0, units = 1; i < text.size(); i += units) {
            char32_t cp = CodePointAt(text, i, units, setName);
            // Code points above U+FFFF take four bytes in UTF-8, one more than utf8mb3 stores.
            if (cp > 0xFFFF && set_ == Set::Utf8mb3)
                RaiseUnencodable(cp, false, setName);
        }
        return text.toUtf8();
    }
    const Cp1251Tables& tables = Cp1251();
    // One byte per UTF-16 unit is exact, since a unit without a byte raises instead of being
    // skipped.
    QByteArray out(text.size(), Qt::Uninitialized);
    char* o = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit < 0x80) {
            *o++ = static_cast<char>(unit);
            continue;
        }
        // Units reach FFFF but the table ends at Highest: 4E00 gets 0 without a lookup.
        const unsigned char byte = unit <= Cp1251Tables::Highest ? tables.fromUnicode[unit] : 0;
        if (byte == 0) {
            qsizetype units = 1;
            // A surrogate lands here too: CodePointAt joins a pair so the message names the whole
            // character, and itself raises for a lone one.
            RaiseUnencodable(CodePointAt(text, i, units, "CP1251"), false, "CP1251");
        }
        *o++ = static_cast<char>(byte);
    }
    return out;
}

QString TextCodec::Decode(const char* data, std::size_t length) const {
    if (set_ != Set::Cp1251) {
        // QString::fromUtf8 drops a leading U+FEFF as a byte-order mark; stored text keeps it.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return utf8.decode(QByteArrayView(data, static_cast<qsizetype>(length)));
    }
    // Each byte gives one unit, zero bytes included; the unsigned cast keeps bytes from 0x80 up
    // from becoming negative indexes.
    const auto& table = Cp1251().toUnicode;
    QString out(static_cast<qsizetype>(length), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    for (std::size_t i = 0; i < length; ++i)
        o[i] = table[static_cast<unsigned char>(data[i])];
    return out;
}
