// CP1251 and UTF-8 conversion: every text a set can hold round-trips; every other text is
// refused with EMyError 0, never replaced. glibc's iconv is the reference for CP1251.

#include "data/EMyError.h"
#include "data/TextCodec.h"
#include "tests/support/Cp1251Reference.h"

#include <cstdint>
#include <cstdlib>

namespace {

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
    const std::optional<QByteArray> reference = ReferenceCp1251(text);
    if (refused == reference.has_value())
        std::abort();
    if (!refused && encoded != *reference)
        std::abort();

    const bool utf8Refused = Refused([&] { encoded = utf8.Encode(text); });
    if (utf8Refused != HasLoneSurrogate(text))
        std::abort();
    if (!utf8Refused && utf8.Decode(encoded.constData(), std::size_t(encoded.size())) != text)
        std::abort();
    return 0;
}
