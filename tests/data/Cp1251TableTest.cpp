// The program's own CP1251 table, the one both systems use, against glibc's converter: every byte
// decodes to what iconv gives, and every character outside the surrogates encodes to iconv's byte
// or is refused where iconv refuses it.
#include "data/EMyError.h"
#include "data/TextCodec.h"
#include "tests/support/Cp1251Reference.h"

#include <QTest>

#include <iconv.h>

class Cp1251TableTest : public QObject {
    Q_OBJECT
private slots:
    void everyByteDecodesAsIconv();
    void everyCharacterEncodesAsIconv();
};

void Cp1251TableTest::everyByteDecodesAsIconv() {
    iconv_t cd = iconv_open("UTF-16LE", "CP1251");
    QVERIFY(cd != reinterpret_cast<iconv_t>(-1));
    const TextCodec codec(TextCodec::Set::Cp1251);
    for (int byte = 0; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        unsigned char out[2] = {};
        char* ip = &in;
        char* op = reinterpret_cast<char*>(out);
        std::size_t il = 1, ol = 2;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool defined = iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1);
        const QChar expected = defined ? QChar(out[0] | (out[1] << 8)) : QChar(0xFFFD);
        QCOMPARE(codec.Decode(&in, 1), QString(expected));
    }
    iconv_close(cd);
}

void Cp1251TableTest::everyCharacterEncodesAsIconv() {
    const TextCodec codec(TextCodec::Set::Cp1251);
    for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
        if (QChar::isSurrogate(unit))
            continue;
        const QString text(QChar(static_cast<char16_t>(unit)));
        const std::optional<QByteArray> expected = ReferenceCp1251(text);
        if (expected) {
            QCOMPARE(codec.Encode(text), *expected);
        } else {
            QVERIFY_THROWS_EXCEPTION(EMyError, codec.Encode(text));
        }
    }
}

QTEST_GUILESS_MAIN(Cp1251TableTest)
#include "Cp1251TableTest.moc"
