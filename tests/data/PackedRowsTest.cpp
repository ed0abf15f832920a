// The packed row store on its own: every cell comes back as it went in, whatever its length (the
// length prefix takes one, two or three bytes), NULL apart from empty, across block boundaries.

#include "data/PackedRows.h"

#include <QTest>

#include <optional>
#include <vector>

namespace {

using Cell = std::optional<QByteArray>;

// Appends one row of cells; a nullopt goes in as NULL.
void Append(PackedRows& rows, const std::vector<Cell>& cells) {
    std::vector<char*> data;
    std::vector<unsigned long> lengths;
    for (const Cell& c : cells) {
        data.push_back(c ? const_cast<char*>(c->constData()) : nullptr);
        lengths.push_back(c ? static_cast<unsigned long>(c->size()) : 0);
    }
    rows.Append(data.data(), lengths.data(), static_cast<int>(cells.size()));
}

QByteArray Filled(qsizetype size, char first) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(first + i % 7);
    return bytes;
}

} // namespace

class PackedRowsTest : public QObject {
    Q_OBJECT
private slots:
    void cellsComeBack_data() {
        QTest::addColumn<qsizetype>("size");
        // Around the lengths where the prefix grows (length + 1 >= 128, >= 16384), past the
        // first block (256 KiB) and past a whole later one (2 MiB).
        for (qsizetype size : {0, 1, 126, 127, 128, 16382, 16383, 16384, 300000, 2200000})
            QTest::addRow("%lld bytes", static_cast<long long>(size)) << size;
    }
    void cellsComeBack() {
        QFETCH(qsizetype, size);
        PackedRows rows;
        std::vector<std::vector<Cell>> written;
        // Enough rows that the store opens further blocks in the middle of them.
        for (int r = 0; r < 40; ++r) {
            written.push_back({Filled(size, char('a' + r % 20)), std::nullopt, QByteArray(),
                               Filled(r * 1000, 'A')});
            Append(rows, written.back());
        }
        rows.Seal();
        QCOMPARE(rows.Count(), 40);
        for (int r = 0; r < rows.Count(); ++r)
            for (int c = 0; c < 4; ++c) {
                QCOMPARE(rows.Value(r, c), written[r][c]);
                QVERIFY(rows.Holds(r, c, written[r][c]));
            }
        // NULL and the empty text differ both ways.
        QVERIFY(!rows.Holds(0, 1, QByteArray()));
        QVERIFY(!rows.Holds(0, 2, std::nullopt));
    }

    // A cell that does not exist reads as NULL, never from outside the store.
    void outsideIsNull() {
        PackedRows rows;
        Append(rows, {QByteArray("x")});
        rows.Seal();
        const char* data = nullptr;
        unsigned long length = 0;
        for (const auto& [row, column] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
            QVERIFY(!rows.Cell(row, column, data, length));
        QVERIFY(rows.Cell(0, 0, data, length));
        QCOMPARE(QByteArray(data, static_cast<qsizetype>(length)), QByteArray("x"));
    }
};

QTEST_APPLESS_MAIN(PackedRowsTest)
#include "PackedRowsTest.moc"
