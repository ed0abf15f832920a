#include "RandomSource.h"

#include <QTest>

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

    // Many more draws than one buffer holds keep coming and are not a repeating block.
    void beyondOneBuffer() {
        RandomSource::Randomize(1);
        std::vector<std::uint32_t> first(4096), second(4096);
        for (auto& d : first)
            d = RandomSource::Random32();
        for (auto& d : second)
            d = RandomSource::Random32();
        QVERIFY(first != second);
    }
};

QTEST_APPLESS_MAIN(RandomSourceTest)
#include "RandomSourceTest.moc"
