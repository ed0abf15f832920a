#include "platform/RandomSource.h"

#include <QTest>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

class RandomSourceTest : public QObject {
    Q_OBJECT

    static std::vector<std::uint32_t> DrawsAfter(std::uint32_t counter) {
        RandomSource::Randomize(counter);
        std::vector<std::uint32_t> draws(8);
        for (auto& d : draws)
            d = RandomSource::Random32();
        return draws;
    }

private slots:
    // A password must not follow from the clock: the same counter never repeats the draws.
    void sameCounterDiffers() {
        QVERIFY(DrawsAfter(12345) != DrawsAfter(12345));
        QVERIFY(DrawsAfter(0) != DrawsAfter(0));
    }

    void drawsInRange() {
        RandomSource::Randomize(RandomSource::HighResolutionCounter());
        bool sawBit[2] = {false, false};
        double low = 1, high = 0;
        for (int i = 0; i < 10000; ++i) {
            const int bit = RandomSource::RandomBit();
            QVERIFY(bit == 0 || bit == 1);
            sawBit[bit] = true;
            const double r = RandomSource::RandomFraction();
            QVERIFY(r >= 0 && r < 1);
            low = std::min(low, r);
            high = std::max(high, r);
        }
        QVERIFY(sawBit[0] && sawBit[1]);
        QVERIFY(low < 0.01 && high > 0.99);
    }

    // Far more draws than one buffer holds, judged as a whole. Each bound is one that a uniform,
    // non-repeating source exceeds with odds below 1e-7.
    void uniformAndNotRepeating() {
        RandomSource::Randomize(1);
        constexpr int Draws = 1 << 18;
        std::vector<std::uint32_t> draws(Draws);
        std::array<int, 32> ones{};
        std::array<double, 256> bytes{};
        for (auto& d : draws) {
            d = RandomSource::Random32();
            for (int bit = 0; bit < 32; ++bit)
                ones[bit] += (d >> bit) & 1;
            for (int shift = 0; shift < 32; shift += 8)
                ++bytes[(d >> shift) & 0xFF];
        }
        // Every bit, the case bit 31 among them, is 1 half the time: a bit set in 51% of the draws
        // is 10 standard deviations (256) off; the bound is 6.
        for (int bit = 0; bit < 32; ++bit)
            QVERIFY2(std::abs(ones[bit] - Draws / 2) < 6 * 256, qPrintable(QString::number(bit)));
        // Every byte value about equally often: chi-square with 255 degrees of freedom (mean 255,
        // standard deviation 22.6).
        const double expected = Draws * 4.0 / 256;
        double chiSquare = 0;
        for (double c : bytes)
            chiSquare += (c - expected) * (c - expected) / expected;
        QVERIFY2(chiSquare < 400, qPrintable(QString::number(chiSquare)));
        // Hardly any 32-bit value twice: about 8 repeats are expected by chance among 2^18 draws;
        // a source that repeats its buffer, or any block of it, repeats thousands.
        std::sort(draws.begin(), draws.end());
        const auto repeats = draws.end() - std::unique(draws.begin(), draws.end());
        QVERIFY2(repeats < 40, qPrintable(QString::number(repeats)));
    }
};

QTEST_APPLESS_MAIN(RandomSourceTest)
#include "RandomSourceTest.moc"
