/*
 * Checks which texts StrToInt accepts and what it returns or throws. Each row gives a text,
 * whether it is valid and its value; convert compares the value for valid texts and expects an
 * EConvertError with an exact message for the others.
 */
#include "platform/StrToInt.h"
#include "platform/Exceptions.h"

#include <QTest>

class StrToIntTest : public QObject {
    Q_OBJECT
private slots:
    void convert_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");

        QTest::newRow("decimal") << "6" << true << 6;
        QTest::newRow("leading zeros") << "0012" << true << 12;
        QTest::newRow("leading spaces") << "   42" << true << 42;
        QTest::newRow("plus") << "+7" << true << 7;
        QTest::newRow("minus") << "-3" << true << -3;
        QTest::newRow("spaces then sign") << "  -3" << true << -3;
        QTest::newRow("max") << "2147483647" << true << 2147483647;
        // Built by subtraction because 2147483648 does not fit in an int, so the minimum can't be
        // written as a plain negative int literal.
        QTest::newRow("min") << "-2147483648" << true << int(-2147483647 - 1);
        QTest::newRow("dollar hex") << "$A" << true << 10;
        QTest::newRow("x hex") << "x1f" << true << 31;
        QTest::newRow("X hex") << "X1F" << true << 31;
        QTest::newRow("0x hex") << "0x10" << true << 16;
        QTest::newRow("0X hex") << "0Xff" << true << 255;
        // The sign comes before the hex prefix and negates the value.
        QTest::newRow("negative hex") << "-$A" << true << -10;
        // Hex digits are taken as a 32-bit pattern, so the top bit makes the result negative:
        // $FFFFFFFF is -1 and $80000000 is the minimum. Decimal text gets no such wrap: 2147483648
        // is refused below.
        QTest::newRow("hex all ones") << "$FFFFFFFF" << true << -1;
        QTest::newRow("hex sign bit") << "$80000000" << true << int(-2147483647 - 1);

        // From here on the texts are invalid, and the 0 is only a filler that convert does not
        // look at.
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("spaces only") << "   " << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("prefix only") << "$" << false << 0;
        QTest::newRow("0x only") << "0x" << false << 0;
        // Spaces are accepted only in front of the sign or number, not after either.
        QTest::newRow("trailing space") << "6 " << false << 0;
        QTest::newRow("space after sign") << "- 3" << false << 0;
        QTest::newRow("double sign") << "+-3" << false << 0;
        QTest::newRow("words") << "six" << false << 0;
        QTest::newRow("hex without prefix") << "1F" << false << 0;
        QTest::newRow("above max") << "2147483648" << false << 0;
        QTest::newRow("below min") << "-2147483649" << false << 0;
        QTest::newRow("hex above 32 bits") << "$100000000" << false << 0;
        QTest::newRow("many digits") << "99999999999999999999999" << false << 0;
        QTest::newRow("fraction") << "1.5" << false << 0;
        QTest::newRow("leading tab") << "\t6" << false << 0;
        // Unicode counts this character and the next as decimal digits, so a parser relying on
        // QChar::isDigit would let them through; only ASCII digits are accepted.
        QTest::newRow("arabic-indic digit") << QString(QChar(0x0666)) << false << 0;
        QTest::newRow("fullwidth digit") << QString(QChar(0xFF16)) << false << 0;
    }
    void convert() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        if (valid) {
            QCOMPARE(StrToInt(text), value);
            return;
        }
        try {
            StrToInt(text);
            QFAIL("no failure");
        } catch (const EConvertError& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QString("'%1' is not a valid integer value").arg(text));
        }
    }
};

QTEST_APPLESS_MAIN(StrToIntTest)
#include "StrToIntTest.moc"
