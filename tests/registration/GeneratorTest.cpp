/*
 * Checks the password generator behind RzButton3: how the length text in RzEdit5 is read, and how
 * the letters put into RzEdit4 are distributed. A new offline form is made before each test row
 * and its generator controls are enabled by hand, since no connection is there to unlock them.
 * Generate then sets the length and clicks, and the tests read the result from RzEdit4 or from the
 * recorded boxes.
 */
#include "tests/support/FormFixture.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

namespace {
// The star lets the empty password through, which is the right result for length 0.
const QRegularExpression Letters("^[A-Za-z]*$");
}

class GeneratorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;

    // Presses "Генерация пароля" with the given length text.
    void Generate(const QString& length) {
        form->RzEdit5->setText(length);
        // click() does nothing on a disabled button, so init() must have enabled it first.
        form->RzButton3->click();
    }

private slots:
    void init() {
        form = NewOfflineForm();
        // Reached only once connected; the generator itself needs no server.
        form->RzButton3->setEnabled(true);
        form->RzEdit4->setEnabled(true);
        form->RzEdit5->setEnabled(true);
    }
    void cleanup() { form.reset(); }

    void lengthText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length"); // -1: the conversion fails; -2: longer than allowed

        QTest::newRow("start value") << "6" << 6;
        QTest::newRow("leading spaces") << "  6" << 6;
        QTest::newRow("plus sign") << "+6" << 6;
        QTest::newRow("dollar hex") << "$A" << 10;
        QTest::newRow("0x hex") << "0x10" << 16;
        QTest::newRow("x hex") << "x10" << 16;
        QTest::newRow("zero") << "0" << 0;
        // A negative number converts without error and gives an empty password, with no box.
        QTest::newRow("negative") << "-3" << 0;
        QTest::newRow("one") << "1" << 1;
        // Spaces are accepted before the number but not after it.
        QTest::newRow("trailing space") << "6 " << -1;
        QTest::newRow("in words") << "six" << -1;
        QTest::newRow("empty") << "" << -1;
        // 2147483648 is one more than a signed 32-bit integer holds, so the conversion itself
        // fails. 2147483647 below still converts and is then refused by the length limit, with a
        // different message.
        QTest::newRow("above 32 bits") << "2147483648" << -1;
        QTest::newRow("fraction") << "6.0" << -1;
        QTest::newRow("the longest allowed") << "1000000" << 1000000;
        QTest::newRow("one beyond") << "1000001" << -2;
        QTest::newRow("largest 32-bit") << "2147483647" << -2;
        QTest::newRow("largest 32-bit in hex") << "$7FFFFFFF" << -2;
    }
    void lengthText() {
        QFETCH(QString, text);
        QFETCH(int, length);
        MessageBoxRecorder boxes;
        // Old text in the field, so the rows that expect an empty password show that it was
        // cleared and not merely left alone.
        form->RzEdit4->setText("typed by hand");

        Generate(text);

        const QString password = form->RzEdit4->text();
        // Has to be tested before length < 0, which is true for -2 as well.
        if (length == -2) {
            QCOMPARE(password, QString());
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes[0].text,
                     QString("В поле «Символов» укажите длину пароля не больше 1000000."));
            QCOMPARE(boxes.boxes[0].caption, QString("Orvalin_registrator"));
            QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
            QCOMPARE(boxes.boxes[0].owner.data(), form.get());
        } else if (length < 0) {
            QCOMPARE(password, QString());
            QCOMPARE(boxes.boxes.size(), 1);
            // The message quotes the text as typed, spaces included: '6 ' for the trailing space
            // row.
            QCOMPARE(boxes.boxes[0].text, QString("'%1' is not a valid integer value.").arg(text));
            QCOMPARE(boxes.boxes[0].caption, QString("Orvalin_registrator"));
            QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
        } else {
            QCOMPARE(boxes.boxes.size(), 0);
            QCOMPARE(password.size(), length);
            QVERIFY2(Letters.match(password).hasMatch(), qPrintable(password));
        }
    }

    // Two equal letters at a given position have a chance of about 0.02, so 32 equal positions in
    // a row do not happen by accident.
    void pressesDiffer() {
        Generate("32");
        const QString first = form->RzEdit4->text();
        Generate("32");
        QVERIFY(form->RzEdit4->text() != first);
    }

    // A million letters: every one a Latin letter, both cases equally often, and the first and
    // last letter of each case half as often as the others. Bounds are eight standard
    // deviations wide, so a sound generator never fails them by chance.
    void letterFrequencies() {
        // Also the longest length the generator accepts; a larger sample would be refused.
        const int n = 1'000'000;
        Generate(QString::number(n));
        const QString password = form->RzEdit4->text();
        QCOMPARE(password.size(), n);

        std::array<int, 128> count{};
        for (QChar c : password) {
            // Keeps the index inside the 128 counters.
            QVERIFY(c.unicode() < 128);
            ++count[c.unicode()];
        }
        int capitals = 0, total = 0;
        for (char c = 'A'; c <= 'Z'; ++c)
            capitals += count[c];
        for (char c : {'A', 'a'})
            for (int k = 0; k < 26; ++k)
                total += count[c + k];
        // Only the 52 letter counters are summed, so any other character would make the total fall
        // short of n.
        QCOMPARE(total, n);

        // Compares a count with its binomial mean. For capitals, p = 0.5 and n = 1000000 give mean
        // 500000 and sigma 500, so 496000 to 504000 passes.
        auto within = [](int observed, double p, int trials) {
            const double mean = p * trials, sigma = std::sqrt(trials * p * (1 - p));
            return std::abs(observed - mean) <= 8 * sigma;
        };
        QVERIFY2(within(capitals, 0.5, n), qPrintable(QString::number(capitals)));
        for (char base : {'A', 'a'}) {
            for (int k = 0; k < 26; ++k) {
                // Edge letters get p = 0.01, or 10000 expected; the others 0.02, or 20000. Within
                // a case the shares add up: 2/50 + 24/25 = 1.
                const bool edge = k == 0 || k == 25;
                const double p = (edge ? 1.0 / 50 : 1.0 / 25) / 2;
                QVERIFY2(within(count[base + k], p, n),
                         qPrintable(QString("%1: %2").arg(QChar(base + k)).arg(count[base + k])));
            }
        }
    }
};

QTEST_MAIN(GeneratorTest)
#include "GeneratorTest.moc"
