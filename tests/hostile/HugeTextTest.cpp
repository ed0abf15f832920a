// A name of 16 MiB, as MEDIUMTEXT allows: the picker and the grid (and what they tell a screen
// reader) show it cut, the value itself stays whole, and the employee is registered by prs_id.

#include "data/TMyQuery.h"
#include "directory/DBGridEh.h"
#include "directory/Sotrudnik.h"
#include "platform/ShownText.h"
#include "tests/support/FormFixture.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QElapsedTimer>

namespace {

const QString Schema = "hostile_huge";
constexpr int HugeLength = 16 * 1024 * 1024 - 1; // MEDIUMTEXT's most, one byte a letter in CP1251

} // namespace

class HugeTextTest : public QObject {
    Q_OBJECT
private slots:
    void hugeNameShownCut() {
        try {
            Run();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

private:
    void Run() {
        TestDb::CreateSchema(Schema, TestDb::TableForm::MediumText);
        TestDb::AddPerson(Schema, "Борисов", "инженер");
        // Я and then ж, as CP1251 bytes.
        TestDb::Admin(QString("INSERT INTO %1.dm_person (prs_name, prs_position) VALUES "
                              "(CONCAT(_cp1251 X'DF', REPEAT(_cp1251 X'E6', %2)), 'техник')")
                          .arg(Schema)
                          .arg(HugeLength - 1));
        auto form = NewForm(Schema);
        MessageBoxRecorder boxes;
        Connect(*form);
        QElapsedTimer paint;
        paint.start();
        form->RzComboBox1->SetItemIndex(1);
        form->grab(); // the picker showing the name
        qInfo("main window repainted with the name chosen in %lld ms", paint.elapsed());
        const QString shown = form->RzComboBox1->itemText(1);
        QCOMPARE(shown.size(), ShownTextLimit + 1);
        QVERIFY(shown.startsWith("Яжж"));
        QVERIFY(shown.endsWith(QChar(0x2026)));

        {
            TForm5 directory(form.get(), form->MyConnection1, [] { return Schema; });
            directory.show();
            QElapsedTimer paint;
            paint.start();
            directory.DBGridEh1->grab(); // a whole repaint of the grid with the name in view
            qInfo("grid repainted in %lld ms", paint.elapsed());
            const QAbstractItemModel* grid = directory.DBGridEh1->model();
            const QString cell = grid->index(1, 1).data().toString();
            QCOMPARE(cell, shown);
            // What a screen reader hears of the cell.
            QAccessibleInterface* table =
                QAccessible::queryAccessibleInterface(directory.DBGridEh1);
            QVERIFY(table && table->tableInterface());
            QAccessibleInterface* named = table->tableInterface()->cellAt(1, 0);
            QVERIFY(named);
            QVERIFY2(named->text(QAccessible::Name).size() <= ShownTextLimit + 1,
                     qPrintable(QString::number(named->text(QAccessible::Name).size())));
            // The listing itself holds the whole value.
            QCOMPARE(directory.DBGridEh1->DataSet()->Text(1, 1).size(), HugeLength);
        }

        Pick(*form, PersonIds.at(1));
        form->RzEdit3->setText("huge");
        form->RzEdit4->setText("Qwerty");
        form->RzButton1->click();
        QCOMPARE(boxes.boxes.last().text, "Учетная запись успешно добавлена!");
        QCOMPARE(TestDb::AdminColumn(QString("SELECT CONCAT(LENGTH(prs_name), prs_login) FROM "
                                             "%1.dm_person WHERE prs_login IS NOT NULL")
                                         .arg(Schema)),
                 QStringList{QString::number(HugeLength) + "huge"});
    }
};

QTEST_MAIN(HugeTextTest)
#include "HugeTextTest.moc"
