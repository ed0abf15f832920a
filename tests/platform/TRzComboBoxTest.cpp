#include "TRzComboBox.h"
#include "MessageBoxRecorder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>

#include <stdexcept>

class TRzComboBoxTest : public QObject {
    Q_OBJECT
private slots:
    // The handler fills the list before it shows; entries keep their order and row height.
    void dropDownFillsBeforeShowing() {
        TRzComboBox combo;
        combo.show();
        bool shownDuringHandler = true;
        combo.OnDropDown = [&] {
            shownDuringHandler = combo.view()->isVisible();
            combo.SetItems({"Пётр", "Анна", "Пётр"});
            combo.SetItemIndex(0);
        };
        combo.showPopup();
        QVERIFY(!shownDuringHandler);
        QVERIFY(combo.view()->isVisible());
        QCOMPARE(combo.count(), 3);
        QCOMPARE(combo.itemText(1), QString("Анна"));
        QCOMPARE(combo.view()->visualRect(combo.model()->index(1, 0)).height(),
                 TRzComboBox::ItemHeight);
        combo.hidePopup();
        QVERIFY(!combo.isEditable());
    }

    // A failing handler goes to the default failure box; an emptied list does not open.
    void failingDropDown() {
        MessageBoxRecorder boxes;
        TRzComboBox combo;
        combo.SetItems({"a", "b"});
        combo.SetItemIndex(1);
        combo.show();
        combo.OnDropDown = [&] {
            combo.Clear();
            throw std::runtime_error("Table 'x.dm_person' doesn't exist");
        };
        combo.showPopup();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QString("Table 'x.dm_person' doesn't exist."));
        QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
        QVERIFY(!combo.view()->isVisible());
        QCOMPARE(combo.ItemIndex(), -1);
        QCOMPARE(combo.currentText(), QString());
    }
};

QTEST_MAIN(TRzComboBoxTest)
#include "TRzComboBoxTest.moc"
