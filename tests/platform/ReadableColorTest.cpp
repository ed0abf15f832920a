// The contrast of two colours, and the shade of a colour that reads on given backgrounds.

#include "platform/ReadableColor.h"

#include <QTest>

// Checks ContrastRatio against known ratios, and ReadableShade against either an exact colour or
// the properties that any good answer must have.
class ReadableColorTest : public QObject {
    Q_OBJECT

private slots:
    void contrast_data() {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        // The largest ratio there is: (1 + 0.05) / (0 + 0.05) = 21.
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("the same") << QColor(0x30, 0x8c, 0xc6) << QColor(0x30, 0x8c, 0xc6) << 1.0;
        QTest::newRow("light blue on white")
            << QColor(0xb9, 0xd1, 0xea) << QColor(Qt::white) << 1.57;
        QTest::newRow("grey on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
    }
    void contrast() {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // The table gives ratios to two decimals, hence the tolerance of 0.01.
        QVERIFY2(qAbs(ContrastRatio(a, b) - ratio) < 0.01,
                 qPrintable(QString::number(ContrastRatio(a, b))));
        QCOMPARE(ContrastRatio(a, b), ContrastRatio(b, a));
    }

    void shade_data() {
        QTest::addColumn<QColor>("family");
        QTest::addColumn<QColor>("base");
        QTest::addColumn<double>("onBase");
        QTest::addColumn<QColor>("expected"); // invalid: any shade of the family that reads
        QTest::newRow("already readable")
            << QColor(0, 0, 0x80) << QColor(Qt::white) << 4.5 << QColor(0, 0, 0x80);
        QTest::newRow("too light, made darker")
            << QColor(0xb9, 0xd1, 0xea) << QColor(Qt::white) << 4.5 << QColor();
        QTest::newRow("too dark, made lighter")
            << QColor(0, 0, 0x80) << QColor(0x20, 0x20, 0x20) << 4.5 << QColor();
        // 7:1 on mid grey is out of reach: black comes nearest.
        QTest::newRow("out of reach")
            << QColor(0x30, 0x8c, 0xc6) << QColor(0x80, 0x80, 0x80) << 7.0 << QColor(Qt::black);
    }
    void shade() {
        QFETCH(QColor, family);
        QFETCH(QColor, base);
        QFETCH(double, onBase);
        QFETCH(QColor, expected);
        const QColor shade = ReadableShade(family, {{base, onBase}});
        // Rows with a fixed answer end here. In the one out of reach, black on #808080 gives about
        // 5.3 and white about 3.9, both short of 7. Comparing rgb() ignores whether a QColor is
        // held as RGB or HSL, which its own equality does not.
        if (expected.isValid()) {
            QCOMPARE(shade.rgb(), expected.rgb());
            return;
        }
        QVERIFY(ContrastRatio(shade, base) >= onBase);
        // Rounding to 8-bit channels can shift the hue slightly, so two degrees are allowed.
        QVERIFY(qAbs(shade.hslHue() - family.hslHue()) <= 2);
        // No lighter (or darker) shade would do: one step nearer the family falls short.
        const int step = shade.lightness() < family.lightness() ? 1 : -1;
        const QColor nearer =
            QColor::fromHsl(family.hslHue(), family.hslSaturation(), shade.lightness() + step);
        QVERIFY(ContrastRatio(nearer, base) < onBase);
    }
};

QTEST_GUILESS_MAIN(ReadableColorTest)
#include "ReadableColorTest.moc"
