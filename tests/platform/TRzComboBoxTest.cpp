/*
 * Exercises the combo box through its public calls, its model and its open list, with lists of up
 * to 100000 entries. Entries go in as a PackedStringList through SetItems, are read back through
 * the box or the model, and are chosen by index, by keys in the open list or by type-ahead.
 * OnDropDown runs inside showPopup, before the list appears, so a handler can still fill or empty
 * it.
 */
#include "platform/TRzComboBox.h"
#include "tests/support/MessageBoxRecorder.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include <stdexcept>

namespace {

// Appends the texts as UTF-16, which suits a list made without a decoder; decodesOnlyWhatIsRead
// builds the other kind.
PackedStringList Packed(const QStringList& texts) {
    PackedStringList list;
    list.Reserve(texts.size());
    for (const QString& text : texts)
        list.Append(text);
    return list;
}

} // namespace

class TRzComboBoxTest : public QObject {
    Q_OBJECT
private slots:
    // The handler fills the list before it shows; entries keep their order and row height.
    void dropDownFillsBeforeShowing() {
        TRzComboBox combo;
        combo.show();
        bool shownDuringHandler = true;
        // Notes whether the list was already visible when the handler ran; the flag starts as
        // true, so the test also fails if the handler is not called at all.
        combo.OnDropDown = [&] {
            shownDuringHandler = combo.view()->isVisible();
            combo.SetItems(Packed({"Пётр", "Анна", "Пётр"}));
            combo.SetItemIndex(0);
        };
        combo.showPopup();
        QVERIFY(!shownDuringHandler);
        QVERIFY(combo.view()->isVisible());
        QCOMPARE(combo.count(), 3);
        // "Анна" stays second although it sorts before "Пётр": the box does not sort.
        QCOMPARE(combo.itemText(1), QString("Анна"));
        QCOMPARE(combo.view()->visualRect(combo.model()->index(1, 0)).height(),
                 TRzComboBox::ItemHeight);
        combo.hidePopup();
        QVERIFY(!combo.isEditable());
    }

    // Every entry reads back in its place, text as given (empty, duplicate, beyond the BMP),
    // through the box and its model, which nothing can edit; the list opens on the current entry.
    void entriesReadBack_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("one empty") << QStringList{""};
        QTest::newRow("duplicates and empties")
            << QStringList{"Пётр", "", "Анна", "Пётр", "", QString::fromUtf8("Ёж \U0001D538")};
        QStringList many;
        many.reserve(100000);
        // Every index divisible by 1000 gets the number 0, so entries 0, 1000, 2000 and so on up
        // to 99000 are 100 duplicates spread through the list.
        for (int i = 0; i < 100000; ++i)
            many << QStringLiteral("Сотрудник %1").arg(i % 1000 ? i : 0);
        QTest::newRow("100000") << many;
    }
    void entriesReadBack() {
        QFETCH(QStringList, texts);
        TRzComboBox combo;
        // Attached before the first SetItems, so that it watches the model's signals and
        // consistency while one list replaces another.
        QAbstractItemModelTester tester(combo.model());
        // An earlier entry that the next call must replace, not extend; the count below would be
        // one too high otherwise.
        combo.SetItems(Packed({"старый"}));
        combo.SetItems(Packed(texts));
        QCOMPARE(combo.count(), texts.size());
        // New items leave nothing chosen, even when the list is not empty.
        QCOMPARE(combo.ItemIndex(), -1);
        QCOMPARE(combo.currentText(), QString());
        for (int i = 0; i < texts.size(); ++i)
            if (combo.itemText(i) != texts[i])
                QFAIL(qPrintable(QStringLiteral("entry %1: %2").arg(i).arg(combo.itemText(i))));
        // Without entries there is no last index to look at; last would be -1.
        if (texts.isEmpty())
            return;

        const int last = static_cast<int>(texts.size()) - 1;
        const QModelIndex index = combo.model()->index(last, 0);
        QCOMPARE(index.data(Qt::EditRole).toString(), texts.last());
        QVERIFY(!index.data(Qt::ToolTipRole).isValid());
        QVERIFY(!(index.flags() & Qt::ItemIsEditable));
        QVERIFY(!combo.model()->setData(index, "x"));
        combo.SetItemIndex(last);
        QCOMPARE(combo.currentText(), texts.last());
        combo.show();
        combo.showPopup();
        QVERIFY(combo.view()->isVisible());
        QCOMPARE(combo.view()->currentIndex().row(), last);
        // The current entry is the last one, so in a long list this holds only if opening has
        // scrolled down to it.
        QVERIFY(combo.view()->viewport()->rect().intersects(combo.view()->visualRect(index)));
        combo.hidePopup();

        combo.Clear();
        QCOMPARE(combo.count(), 0);
        QCOMPARE(combo.currentText(), QString());
    }

    // The open list has a scroll bar exactly when it holds more entries than it shows; entries
    // of equal names are told apart to assistive technology by their place.
    void scrollBarWhenMoreThanShown_data() {
        QTest::addColumn<int>("entries");
        QTest::newRow("3") << 3;
        QTest::newRow("17") << 17;
        QTest::newRow("100000") << 100000;
    }
    void scrollBarWhenMoreThanShown() {
        QFETCH(int, entries);
        QStringList texts;
        for (int i = 0; i < entries; ++i)
            texts << QStringLiteral("Иванов Иван Иванович");
        TRzComboBox combo;
        combo.SetItems(Packed(texts));
        combo.show();
        combo.showPopup();
        QAbstractItemView* list = combo.view();
        QVERIFY(list->isVisible());
        // Rows have a fixed height, so the viewport's height gives the number of whole rows on
        // screen.
        const int shown = list->viewport()->height() / TRzComboBox::ItemHeight;
        QCOMPARE(list->verticalScrollBar()->isVisible(), entries > shown);
        if (entries > shown) {
            // The bar counts in rows, not pixels: its last position puts the final entry on the
            // bottom row.
            QCOMPARE(list->verticalScrollBar()->maximum(), entries - shown);
            QCOMPARE(shown, combo.maxVisibleItems());
        }
        combo.hidePopup();

        // The smallest list has three entries, so a second one exists in each case. Its
        // description there is "2 из 3".
        const QModelIndex second = combo.model()->index(1, 0);
        QCOMPARE(second.data(Qt::DisplayRole).toString(), texts[1]);
        QCOMPARE(second.data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("2 из %1").arg(entries));
    }

    // In the open list the keys move the choice by rows, by pages and to the ends, keep it in
    // sight, and Return takes it; the rows on screen are painted, the current one highlighted.
    void openListKeys_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        // Taken from a default box, so the expected rows follow maxVisibleItems if it changes.
        const int page = TRzComboBox().maxVisibleItems() - 1; // one row stays in sight
        QTest::newRow("down") << 500 << int(Qt::Key_Down) << 501;
        QTest::newRow("up") << 500 << int(Qt::Key_Up) << 499;
        QTest::newRow("up at the first") << 0 << int(Qt::Key_Up) << 0;
        QTest::newRow("down at the last") << 999 << int(Qt::Key_Down) << 999;
        QTest::newRow("page down") << 500 << int(Qt::Key_PageDown) << 500 + page;
        QTest::newRow("page up") << 500 << int(Qt::Key_PageUp) << 500 - page;
        // A page from row 3 would go past the start; the choice stops at the first row.
        QTest::newRow("page up near the first") << 3 << int(Qt::Key_PageUp) << 0;
        QTest::newRow("end") << 0 << int(Qt::Key_End) << 999;
        QTest::newRow("home") << 999 << int(Qt::Key_Home) << 0;
    }
    void openListKeys() {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, expected);
        QStringList texts;
        for (int i = 0; i < 1000; ++i)
            texts << QStringLiteral("Сотрудник %1").arg(i);
        TRzComboBox combo;
        combo.SetItems(Packed(texts));
        combo.SetItemIndex(start);
        combo.resize(200, combo.sizeHint().height());
        combo.show();
        combo.showPopup();
        QAbstractItemView* list = combo.view();
        QVERIFY(list->isVisible());
        // Sent to the list, not the box, since the open list is what handles the keys.
        QTest::keyClick(list, Qt::Key(key));
        const QModelIndex current = list->currentIndex();
        QCOMPARE(current.row(), expected);
        const QRect place = list->visualRect(current);
        QCOMPARE(place.height(), TRzComboBox::ItemHeight);
        QVERIFY(list->viewport()->rect().contains(place));
        QCOMPARE(list->indexAt(place.center()), current);

        // The painted result is checked by colour alone, so the test does not depend on the font
        // or the palette's exact values.
        const QImage shown = list->viewport()->grab().toImage();
        const auto colours = [&](int y) {
            // The distinct colours along one line of pixels: a blank row gives a single colour,
            // while text adds others.
            QSet<QRgb> seen;
            for (int x = 0; x < shown.width(); ++x)
                seen.insert(shown.pixel(x, y));
            return seen;
        };
        const int middle = place.center().y();
        QVERIFY(colours(middle).size() > 1); // the current row's text
        // The row above serves as the neighbour, except when the current row is at the top; its
        // middle is then within the first ItemHeight pixels and the row below is used.
        const int other = middle > TRzComboBox::ItemHeight ? middle - TRzComboBox::ItemHeight
                                                           : middle + TRzComboBox::ItemHeight;
        QVERIFY(colours(other).size() > 1);                       // a neighbour's text
        // One pixel from the left edge, chosen to compare the rows' backgrounds and not their
        // text.
        QVERIFY(shown.pixel(1, middle) != shown.pixel(1, other)); // highlighted

        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(!list->isVisible());
        QCOMPARE(combo.ItemIndex(), expected);
        QCOMPARE(combo.currentText(), texts[expected]);
    }

    // Entries kept in the caller's encoding are decoded only when read: the rows the open list
    // shows and those type-ahead passes, never the whole list.
    void decodesOnlyWhatIsRead() {
        int decoded = 0;
        // Counts each decoding. The list may call this as long as it lives, so decoded is declared
        // before both the list and the box.
        PackedStringList list([&](QByteArrayView bytes) {
            ++decoded;
            return QString::fromLatin1(bytes);
        });
        constexpr int count = 20000;
        // The literal is split because a hex escape takes every hex digit that follows: the final
        // "e" would otherwise become part of \xe9. Entry 15000 is the only one that starts with z.
        for (int i = 0; i < count; ++i)
            list.Append(QByteArrayView(i == 15000 ? "z\xe9ro"
                                                  : "entr\xe9"
                                                    "e"));
        // A list with a decoder holds encoded bytes, so appending UTF-16 text to it is refused.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, list.Append(QStringView(u"text")));
        TRzComboBox combo;
        combo.SetItems(std::move(list));
        combo.SetItemIndex(0);
        combo.show();
        combo.showPopup();
        QVERIFY(combo.view()->isVisible());
        // Paints at once instead of waiting for the event loop, so the visible rows have been
        // decoded before the count is checked.
        combo.view()->viewport()->repaint();
        combo.hidePopup();
        // Must come before the type-ahead below, which passes thousands of entries and decodes
        // them on its way to 15000.
        QVERIFY2(decoded < 200, qPrintable(QString::number(decoded)));
        QCOMPARE(combo.itemText(15000), QString::fromUtf8("zéro"));
        QCOMPARE(combo.itemText(1), QString::fromUtf8("entrée"));

        combo.setFocus();
        QTest::keyClick(&combo, Qt::Key_Z);
        QCOMPARE(combo.ItemIndex(), 15000);
        QCOMPARE(combo.currentText(), QString::fromUtf8("zéro"));
    }

    // A failing handler goes to the default failure box; an emptied list does not open.
    void failingDropDown() {
        // Created before the handler fails, so that it is in place to record the failure box.
        MessageBoxRecorder boxes;
        TRzComboBox combo;
        combo.SetItems(Packed({"a", "b"}));
        combo.SetItemIndex(1);
        combo.show();
        // Empties the list first and then throws, so one call to showPopup covers both the failure
        // report and the refusal to open an empty list. The exception must not leave showPopup.
        combo.OnDropDown = [&] {
            combo.Clear();
            throw std::runtime_error("Table 'x.dm_person' doesn't exist");
        };
        combo.showPopup();
        QCOMPARE(boxes.boxes.size(), 1);
        // The failure text gains a full stop on its way to the box.
        QCOMPARE(boxes.boxes[0].text, QString("Table 'x.dm_person' doesn't exist."));
        QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
        QVERIFY(!combo.view()->isVisible());
        QCOMPARE(combo.ItemIndex(), -1);
        QCOMPARE(combo.currentText(), QString());
    }
};

QTEST_MAIN(TRzComboBoxTest)
#include "TRzComboBoxTest.moc"
