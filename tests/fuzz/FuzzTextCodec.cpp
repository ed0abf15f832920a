// CP1251 and UTF-8 conversion: every text a set can hold round-trips; every other text is
// refused with EMyError 0, never replaced. glibc's iconv is the reference for CP1251.

#include "EMyError.h"
#include "TextCodec.h"

#include <cstdint>
#include <cstdlib>
#include <iconv.h>

namespace {

// Whether the text can be written in CP1251 (U+0000 included), by glibc's converter.
bool InCp1251(const QString& text) {
    static iconv_t cd = iconv_open("CP1251", "UTF-16LE");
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
    return iconv(cd, &ip, &il, &op, &ol) != std::size_t(-1) && il == 0 &&
           op - out.data() == text.size();
}

bool HasLoneSurrogate(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

template <class F> bool Refused(F encode) {
    try {
        encode();
        return false;
    } catch (const EMyError& e) {
        if (e.ErrorCode != 0 || QString::fromUtf8(e.what()).isEmpty())
            std::abort();
        return true;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TextCodec cp1251(TextCodec::Set::Cp1251);
    const TextCodec utf8(TextCodec::Set::Utf8mb4);

    // Bytes from the server: decoding gives one character per byte; writing it back gives the
    // same bytes unless a byte CP1251 leaves undefined (read as U+FFFD) was among them.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString decoded = cp1251.Decode(bytes.constData(), std::size_t(bytes.size()));
    if (decoded.size() != bytes.size())
        std::abort();
    QByteArray back;
    if (Refused([&] { back = cp1251.Encode(decoded); })) {
        if (!decoded.contains(QChar(0xFFFD)))
            std::abort();
    } else if (back != bytes) {
        std::abort();
    }

    // Text from the boxes.
    const QString text(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    QByteArray encoded;
    const bool refused = Refused([&] { encoded = cp1251.Encode(text); });
    if (refused == InCp1251(text))
        std::abort();
    if (!refused && cp1251.Decode(encoded.constData(), std::size_t(encoded.size())) != text)
        std::abort();

    const bool utf8Refused = Refused([&] { encoded = utf8.Encode(text); });
    if (utf8Refused != HasLoneSurrogate(text))
        std::abort();
    if (!utf8Refused && utf8.Decode(encoded.constData(), std::size_t(encoded.size())) != text)
        std::abort();
    return 0;
}
