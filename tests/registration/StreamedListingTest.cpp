// The picker's list and the directory's grid over a server that sends its rows slowly (the
// listing reads a view that sleeps a little for every row): both show their first rows while the
// rest is still on its way and grow meanwhile, nothing the operator does meanwhile starts an
// action, and once all are in they hold exactly the server's rows in its order. Esc in the
// middle leaves nothing that looks like a whole listing.

#include "directory/DBGridEh.h"
#include "directory/Sotrudnik.h"
#include "directory/TLabeledEdit.h"
#include "platform/LiveWait.h"
#include "tests/support/DirectoryFixture.h"
#include "tests/support/FormFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <functional>

namespace {

const QString Schema = "streamed_s";
constexpr int Rows = 300;
// Long names: a row of about 500 bytes, so the server's 16 KiB send buffer goes out every 30
// rows or so, that is every 0.1 s at the view's pace.
constexpr int NameLength = 240;

// What a probe saw of a list while the listing streamed.
struct Seen {
    QList<int> partialCounts; // rows shown while fewer than all were in
    bool shownPartly = false; // the window or list shown with some, not all, rows
};

// Calls `look` every 15 ms from the loops that run meanwhile, until destroyed.
class Probe {
public:
    explicit Probe(std::function<void()> look) {
        QObject::connect(&timer, &QTimer::timeout, std::move(look));
        timer.start(15);
    }

private:
    QTimer timer;
};

} // namespace

class StreamedListingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;
    QStringList names;  // the server's listing, in its order
    QStringList logins; // the same rows' logins, empty where there is none
    QList<int> ids;

    void ReadServerListing() {
        // The same order as the listing's: the covering index of the rows under the view.
        const QString from =
            QString(" FROM %1.dm_person_rows WHERE prs_exec = 1 ORDER BY prs_name").arg(Schema);
        names = TestDb::AdminColumn("SELECT prs_name" + from);
        logins = TestDb::AdminColumn("SELECT IFNULL(prs_login, '')" + from);
        ids.clear();
        for (const QString& id : TestDb::AdminColumn("SELECT prs_id" + from))
            ids << id.toInt();
        QCOMPARE(names.size(), Rows);
    }

private slots:
    void initTestCase() {
        TestDb::CreateSchema(Schema, TestDb::TableForm::Varchar);
        // Equal names in pairs (every tenth row twice), every third employee with an account,
        // and some not active, under a view that takes 5 ms a row.
        TestDb::Admin(
            QString("USE %1; RENAME TABLE dm_person TO dm_person_rows;"
                    "INSERT INTO dm_person_rows (prs_name, prs_position, prs_exec, prs_login) "
                    "SELECT CONCAT('Сотрудник ', LPAD(seq - (seq % 10 = 1), 4, '0'), "
                    "REPEAT('ж', %2)), 'инженер', 1, IF(seq % 3 = 0, CONCAT('u', seq), NULL) "
                    "FROM seq_1_to_%3;"
                    "INSERT INTO dm_person_rows (prs_name, prs_exec) VALUES ('Уволенный', 0);"
                    "CREATE ALGORITHM=MERGE VIEW dm_person AS SELECT * FROM dm_person_rows "
                    "WHERE SLEEP(0.005) = 0")
                .arg(Schema)
                .arg(NameLength)
                .arg(Rows));
        ReadServerListing();
        QVERIFY(names.removeDuplicates() < Rows); // equal names are there
        ReadServerListing();
    }

    void init() {
        form = NewForm(Schema);
        MessageBoxRecorder boxes;
        Connect(*form);
        QCOMPARE(PersonIds.size(), std::size_t(Rows));
    }
    void cleanup() { form.reset(); }

    // The list opens with its first screenful and grows; a click on "Зарегистрировать
    // пользователя" meanwhile does nothing; at the end it holds the server's rows, the first one
    // selected.
    void pickerShowsRowsAsTheyCome() {
        MessageBoxRecorder boxes;
        TRzComboBox* combo = form->RzComboBox1;
        combo->SetItemIndex(5); // chosen before: kept once all are in
        const int chosen = PersonIds.at(5);
        Seen seen;
        Probe probe([&] {
            const int count = combo->count();
            if (!LiveWait::Busy() || count == 0 || count >= Rows)
                return;
            seen.partialCounts << count;
            seen.shownPartly |= combo->view()->isVisible();
            QTest::mouseClick(form->RzButton1, Qt::LeftButton);
        });
        combo->showPopup();
        const auto close = qScopeGuard([combo] { combo->hidePopup(); });
        qInfo("counts seen while the listing came: %s",
              qPrintable(QString::number(seen.partialCounts.size())));
        QVERIFY(seen.shownPartly);
        QVERIFY(seen.partialCounts.size() >= 2);
        QVERIFY(seen.partialCounts.first() < seen.partialCounts.last());
        QVERIFY(combo->view()->isVisible());
        QCOMPARE(Entries(combo), names);
        QCOMPARE(QList<int>(PersonIds.begin(), PersonIds.end()), ids);
        QCOMPARE(PersonIds.at(combo->ItemIndex()), chosen);
        QCOMPARE(combo->view()->currentIndex().row(), combo->ItemIndex());
        QVERIFY(boxes.boxes.isEmpty()); // the click registered nobody
    }

    // The directory shows itself with the first rows and fills; at the end the grid holds the
    // server's rows (names and marks), the first one current, and "Добавить" clicked meanwhile
    // added nobody.
    void directoryShowsRowsAsTheyCome() {
        MessageBoxRecorder boxes;
        Seen seen;
        QStringList gridNames, gridMarks;
        int current = -1;
        bool checked = false;
        Probe probe([&] {
            auto* directory = qobject_cast<TForm5*>(QApplication::activeModalWidget());
            if (!directory)
                return;
            const int count = directory->DBGridEh1->model()->rowCount();
            if (LiveWait::Busy()) {
                if (count > 0 && count < Rows) {
                    seen.partialCounts << count;
                    seen.shownPartly |= directory->isVisible();
                    directory->LabeledEdit1->setText("Добавленный");
                    QTest::mouseClick(directory->Button1, Qt::LeftButton);
                }
                return;
            }
            if (checked)
                return;
            checked = true;
            gridNames = GridNames(*directory);
            for (int row = 0; row < count; ++row)
                gridMarks << directory->DBGridEh1->DataSet()->Text(row, 3);
            current = directory->DBGridEh1->currentIndex().row();
            directory->close();
        });
        form->RzButton4->click();
        QVERIFY(checked);
        QVERIFY(seen.shownPartly);
        QVERIFY(seen.partialCounts.size() >= 2);
        QVERIFY(seen.partialCounts.first() < seen.partialCounts.last());
        QCOMPARE(gridNames, names);
        QCOMPARE(gridMarks, logins);
        QCOMPARE(current, 0);
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(TestDb::AdminColumn(QString("SELECT COUNT(*) FROM %1.dm_person_rows WHERE "
                                             "prs_name = 'Добавленный'")
                                         .arg(Schema)),
                 QStringList{"0"});
    }

    // Esc while the rows come: the wait ends as it always does (the error box, the connection
    // gone), and neither the list nor the grid is left with part of the listing.
    void escapeLeavesNoPartialListing_data() {
        QTest::addColumn<bool>("directory");
        QTest::newRow("picker") << false;
        QTest::newRow("directory") << true;
    }
    void escapeLeavesNoPartialListing() {
        QFETCH(bool, directory);
        MessageBoxRecorder boxes;
        TRzComboBox* combo = form->RzComboBox1;
        bool pressed = false;
        int rowsAfter = -1;
        bool lostTitle = false;
        Probe probe([&] {
            if (!LiveWait::Busy() || pressed) {
                if (!pressed || rowsAfter >= 0)
                    return;
                if (auto* window = qobject_cast<TForm5*>(QApplication::activeModalWidget())) {
                    rowsAfter = window->DBGridEh1->model()->rowCount();
                    lostTitle = window->windowTitle().contains("потеряна");
                    window->close();
                }
                return;
            }
            QWidget* shown = nullptr;
            if (directory) {
                auto* window = qobject_cast<TForm5*>(QApplication::activeModalWidget());
                if (window && window->DBGridEh1->model()->rowCount() > 0)
                    shown = window;
            } else if (combo->view()->isVisible() && combo->count() > 0) {
                shown = combo->view();
            }
            if (!shown)
                return;
            pressed = true;
            QTest::keyClick(shown, Qt::Key_Escape);
        });
        if (directory)
            form->RzButton4->click();
        else
            combo->showPopup();
        QVERIFY(pressed);
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY(boxes.boxes[0].text.contains("прервано"));
        QVERIFY(!form->MyConnection1->Connected());
        if (directory) {
            QCOMPARE(rowsAfter, 0);
            QVERIFY(lostTitle);
        } else {
            QVERIFY(!combo->view()->isVisible());
            QCOMPARE(combo->count(), 0);
        }
    }
};

QTEST_MAIN(StreamedListingTest)
#include "StreamedListingTest.moc"
