// The directory window over the test server: layout, the grid's columns, the marking of
// employees with an account, the keyboard, a schema that cannot be read, and opening from "+".

#include "data/EMyError.h"
#include "directory/TLabeledEdit.h"
#include "tests/support/DirectoryFixture.h"

#include "platform/ReadableColor.h"
#include "tests/support/FormFixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTimer>

#include <climits>
#include <functional>

namespace {

// Opens the directory window over small schemas and checks what an operator sees and can reach:
// positions, columns, colours, focus and the current row. Tests that need rows create a schema
// under a name of their own, and the directory is told that name when it opens. Painting is
// checked by grabbing a widget into an image and counting pixels of exactly one colour; blended
// glyph edges do not match, so the limits for text are low. The last test starts from the main
// window, where the directory is modal and blocks the caller, so its checks run from a timer.
int CountPixels(const QImage& image, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).rgb() == color.rgb();
    return count;
}

// Pixels of the current-row marker in the indicator column beside `row`.
int IndicatorMarks(TDBGridEh* grid, int row) {
    QHeaderView* indicator = grid->verticalHeader();
    // The section's position is relative to the viewport and allows for scrolling, so the
    // rectangle fits the grab of the viewport below.
    const QRect section(0, indicator->sectionViewportPosition(row), indicator->width(),
                        indicator->sectionSize(row));
    // The marker is recognised by the header's text colour, so 0 means that nothing is drawn
    // beside that row.
    return CountPixels(indicator->viewport()->grab(section).toImage(),
                       indicator->palette().color(QPalette::WindowText));
}

// Runs `check` once a modal window is up: the statements before it keep the events going, so a
// timer may fire before the window shows.
void WhenModal(QObject* context, std::function<void()> check) {
    auto* poll = new QTimer(context);
    // The lambda owns `check`, since WhenModal() returns long before the timer fires. With
    // `context` as receiver, the connection ends if the test object goes first.
    QObject::connect(poll, &QTimer::timeout, context, [poll, check = std::move(check)] {
        if (!QApplication::activeModalWidget())
            return;
        // Stopped before `check` runs: the check may click buttons that process events, and a
        // running timer would then start it a second time. deleteLater() is used because the timer
        // is still emitting its own signal.
        poll->stop();
        poll->deleteLater();
        check();
    });
    // A zero interval fires on each pass of the event loop, including the nested loop of a modal
    // window, which is where the check has to run.
    poll->start(0);
}

} // namespace

// There is no init() here, so nothing is reset between tests: each one sets up its own schema and
// must not lean on rows left by another.
class DirectoryWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TMyConnection> connection;

private slots:
    void initTestCase() { connection = DirectoryConnection(); }

    void layout() {
        TestDb::CreateSchema("directory_layout");
        auto form = OpenDirectory(connection.get(), "directory_layout");
        QCOMPARE(form->windowTitle(), QString("Справочник \"Сотрудники\""));
        QCOMPARE(form->size(), QSize(561, 305));
        // Equal limits are what make the window's size fixed.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QVERIFY(form->isWindow());
        const auto flags = form->windowFlags();
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint)); // fixed size: nothing to maximise
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        // QFont::family() returns the family asked for, not the one substituted, so this holds
        // even where the font is not installed.
        QCOMPARE(form->font().family(), QString("MS Sans Serif"));
        QCOMPARE(form->font().pixelSize(), 11);

        // The order of this list carries meaning: it is the tab order checked below, and `names`
        // follows it index by index.
        const QList<std::pair<QWidget*, QRect>> controls = {
            {form->DBGridEh1, {0, 0, 561, 249}},
            {form->LabeledEdit1, {8, 272, 169, 21}},
            {form->LabeledEdit2, {192, 272, 121, 21}},
            {form->Button1, {400, 272, 75, 25}},
            {form->Button2, {480, 272, 75, 25}}};
        const QStringList names = {"DBGridEh1", "LabeledEdit1", "LabeledEdit2", "Button1",
                                   "Button2"};
        for (int i = 0; i < controls.size(); ++i) {
            QCOMPARE(controls[i].first->objectName(), names[i]);
            QCOMPARE(controls[i].first->geometry(), controls[i].second);
            // Tab order: each control hands the focus to the next, the last back to the grid.
            QWidget* next = controls[(i + 1) % controls.size()].first;
            // Qt's focus chain also links widgets that take no focus, such as labels, so these are
            // stepped over until a control that Tab can reach. For the last control, (4 + 1) % 5
            // gives 0, the grid.
            QWidget* chain = controls[i].first->nextInFocusChain();
            while (chain->focusPolicy() == Qt::NoFocus)
                chain = chain->nextInFocusChain();
            QCOMPARE(chain, next);
        }
        for (TLabeledEdit* edit : {form->LabeledEdit1, form->LabeledEdit2}) {
            QVERIFY(edit->text().isEmpty());
            QCOMPARE(edit->maxLength(), INT_MAX);
            // QRect::bottom() is the last row inside the rectangle, so + 1 is the first row below
            // the label and + 3 the gap. With the edit at y = 272 the label's bottom() has to be
            // 268.
            QCOMPARE(edit->EditLabel()->geometry().bottom() + 1 + 3, edit->y());
            QCOMPARE(edit->EditLabel()->x(), edit->x());
        }
        QCOMPARE(form->LabeledEdit1->EditLabel()->text(), QString("ФИО"));
        QCOMPARE(form->LabeledEdit2->EditLabel()->text(), QString("Должность"));
        QCOMPARE(form->Button1->text(), QString("Добавить"));
        QCOMPARE(form->Button2->text(), QString("Удалить"));
        // A default or auto-default button would be pressed by Enter from a text box; keyboard()
        // relies on this not happening.
        for (QPushButton* button : {form->Button1, form->Button2})
            QVERIFY(!button->isDefault() && !button->autoDefault());
    }

    // The column set-up holds with and without rows; with none only the titles show.
    void columns_data() {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("empty listing") << QStringList();
        // The names go in against the alphabet, so a listing left in order of insertion would fail
        // the comparison with `sorted`.
        QTest::newRow("three employees") << QStringList{"Яковлев", "Борисов", "Андреев"};
    }
    void columns() {
        QFETCH(QStringList, names);
        TestDb::CreateSchema("directory_columns");
        for (const QString& name : names)
            TestDb::AddPerson("directory_columns", name, "инженер");
        // Added with 0 where the others take the default, this person must stay out of the
        // listing. None of the expected lists or row counts below includes him.
        TestDb::AddPerson("directory_columns", "Уволенный", "техник", 0);
        MessageBoxRecorder boxes;
        auto form = OpenDirectory(connection.get(), "directory_columns");
        QVERIFY(boxes.boxes.isEmpty());

        TDBGridEh* grid = form->DBGridEh1;
        QCOMPARE(grid->ColumnCount(), 4);
        // Four columns are read but only 1 and 2 are shown. The hidden ones keep their places, so
        // column numbers here count them too.
        QVERIFY(grid->isColumnHidden(0));
        QVERIFY(grid->isColumnHidden(3));
        QCOMPARE(grid->columnWidth(1), 250);
        QCOMPARE(grid->columnWidth(2), 260);
        const QAbstractItemModel* model = grid->model();
        const QStringList titles = {"", "ФИО", "Должность", ""};
        for (int column : {1, 2}) {
            QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), titles[column]);
            const QFont font =
                model->headerData(column, Qt::Horizontal, Qt::FontRole).value<QFont>();
            QVERIFY(font.bold());
            QVERIFY(!font.italic() && !font.underline());
            QCOMPARE(font.family(), QString("MS Sans Serif"));
            QCOMPARE(model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole)
                         .value<Qt::Alignment>(),
                     Qt::AlignCenter);
        }
        QVERIFY(grid->horizontalHeader()->isVisible());
        QVERIFY(grid->verticalHeader()->isVisible());
        QVERIFY(grid->verticalHeader()->width() <= 12);
        QVERIFY(grid->showGrid());

        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(GridNames(*form), sorted);
        // Everyone listed is "инженер"; the "техник" of the person left out would show up here.
        QCOMPARE(GridColumn(*form, 2), QStringList(names.size(), "инженер"));
        // An empty listing has no current index, and the row of an invalid index is -1.
        QCOMPARE(grid->currentIndex().row(), names.isEmpty() ? -1 : 0);
        if (!names.isEmpty())
            QCOMPARE(grid->currentIndex().column(), 1);

        // Titles and columns outlive a refresh.
        grid->setColumnWidth(1, 120);
        TestDb::AddPerson("directory_columns", "Новиков", "юрист");
        grid->DataSet()->Refresh();
        QCOMPARE(grid->columnWidth(1), 120);
        QVERIFY(grid->isColumnHidden(0) && grid->isColumnHidden(3));
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QString("Должность"));
        // Three names give 4 rows and the empty listing gives 1, so the second data row also
        // covers going from no rows to some.
        QCOMPARE(model->rowCount(), names.size() + 1);

        // A refresh that cannot read leaves the titles and columns without rows; the next one
        // brings the rows back under them.
        TestDb::Admin("RENAME TABLE directory_columns.dm_person TO directory_columns.dm_gone");
        // The data set passes the failure to its caller and shows no box itself.
        QVERIFY_THROWS_EXCEPTION(EMyError, grid->DataSet()->Refresh());
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(grid->ColumnCount(), 4);
        QVERIFY(grid->isColumnHidden(0) && grid->isColumnHidden(3));
        QCOMPARE(grid->columnWidth(1), 120);
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QString("ФИО"));
        QVERIFY(!grid->currentIndex().isValid());
        grid->viewport()->grab(); // paints without a row to read
        TestDb::Admin("RENAME TABLE directory_columns.dm_gone TO directory_columns.dm_person");
        grid->DataSet()->Refresh();
        QCOMPARE(model->rowCount(), names.size() + 1);
        QVERIFY(grid->isColumnHidden(0) && grid->isColumnHidden(3));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QString("ФИО"));
        // The failed reading dropped the current row, so there is nothing to return to and the
        // first row becomes current.
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(grid->currentIndex().column(), 1);
    }

    void marking_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("marked");
        // Three kinds of login, each tried on the current row and off it, make six rows.
        for (bool current : {false, true}) {
            const char* where = current ? ", current" : "";
            QTest::addRow("NULL login%s", where) << "Алексеев" << current << false;
            QTest::addRow("empty login%s", where) << "Борисов" << current << false;
            QTest::addRow("login%s", where) << "Васильев" << current << true;
        }
    }
    void marking() {
        QFETCH(QString, name);
        QFETCH(bool, current);
        QFETCH(bool, marked);
        TestDb::CreateSchema("directory_marking");
        TestDb::AddPerson("directory_marking", "Алексеев", "инженер");
        TestDb::AddPerson("directory_marking", "Борисов", "инженер", 1, "", false);
        TestDb::AddPerson("directory_marking", "Васильев", "инженер", 1, "vas");
        // Григорьев has no login and is not among the rows tested. He is selected when the tested
        // row must not be current.
        TestDb::AddPerson("directory_marking", "Григорьев", "инженер");
        auto form = OpenDirectory(connection.get(), "directory_marking");
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->DBGridEh1->setFocus();
        SelectName(*form, current ? name : QString("Григорьев"));

        const int row = GridNames(*form).indexOf(name);
        const QModelIndex cell = form->DBGridEh1->model()->index(row, 1);
        // Worked out from the grid's own palette, so the comparison holds under any desktop
        // scheme.
        const QColor Mark = RegisteredMark(form->DBGridEh1->palette());
        for (int column : {1, 2}) {
            const QStyleOptionViewItem style =
                form->DBGridEh1->CellStyle(cell.siblingAtColumn(column));
            // Compared with `marked` and not merely with true, so an employee without an account
            // must show neither bold nor underline.
            QCOMPARE(style.font.bold(), marked);
            QCOMPARE(style.font.underline(), marked);
            QVERIFY(!style.font.italic() && !style.font.strikeOut());
            QCOMPARE(style.font.pixelSize(), 11);
            QCOMPARE(style.palette.color(QPalette::Text) == Mark, marked);
            // The current cell is drawn with HighlightedText, so the mark has to be set in both
            // roles or it would vanish on selection.
            QCOMPARE(style.palette.color(QPalette::HighlightedText) == Mark, marked);
        }

        // What the operator sees: the marking colour in the row's text, over the highlight on
        // the current cell (the focus frame, drawn over it all, is left out).
        form->LabeledEdit1->setFocus();
        const QRect rect = form->DBGridEh1->visualRect(cell);
        const QImage image = form->DBGridEh1->viewport()->grab(rect).toImage();
        const int marks = CountPixels(image, Mark);
        // Smoothed text has few pixels of the pure colour, so a marked cell needs just over 10. An
        // unmarked one must have none at all.
        QVERIFY2(marked ? marks > 10 : marks == 0, qPrintable(QString::number(marks)));
        // Sampled two pixels in from the left edge at mid-height, to meet the background and not
        // the text. It must differ from the base colour exactly when the cell is current.
        const QColor background = image.pixelColor(2, image.height() / 2);
        QCOMPARE(background != form->DBGridEh1->palette().color(QPalette::Base), current);
    }

    // The marking colour on the desktop's default scheme and on a dark one: of the highlight's
    // family, readable on the grid's base and on the highlight of the current cell.
    void markReadable_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("default") << QApplication::style()->standardPalette();
        QPalette dark;
        // Only the first element names std::pair, which fixes the type of the list; the others
        // convert to it. setColor() without a group sets active, inactive and disabled alike.
        for (auto [role, color] : {std::pair{QPalette::Window, QColor(0x35, 0x35, 0x35)},
                                   {QPalette::WindowText, Qt::white},
                                   {QPalette::Base, QColor(0x2a, 0x2a, 0x2a)},
                                   {QPalette::AlternateBase, QColor(0x42, 0x42, 0x42)},
                                   {QPalette::Text, Qt::white},
                                   {QPalette::Button, QColor(0x35, 0x35, 0x35)},
                                   {QPalette::ButtonText, Qt::white},
                                   {QPalette::Highlight, QColor(0x2a, 0x82, 0xda)},
                                   {QPalette::HighlightedText, Qt::white}})
            dark.setColor(role, color);
        QTest::newRow("dark") << dark;
    }
    void markReadable() {
        QFETCH(QPalette, palette);
        TestDb::CreateSchema("directory_contrast");
        TestDb::AddPerson("directory_contrast", "Алексеев", "инженер", 1, "alex");
        TestDb::AddPerson("directory_contrast", "Борисов", "инженер");
        auto form = OpenDirectory(connection.get(), "directory_contrast");
        // The palette changes after the window is built, so the mark has to follow it and cannot
        // stay as first computed.
        form->DBGridEh1->setPalette(palette);
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        SelectName(*form, "Алексеев");
        // Алексеев sorts before Борисов, so row 0 is the employee with the account.
        const QModelIndex cell = form->DBGridEh1->model()->index(0, 1);
        const QColor mark =
            form->DBGridEh1->CellStyle(cell).palette.color(QPalette::Active, QPalette::Text);
        const QColor base = palette.color(QPalette::Active, QPalette::Base);
        const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
        qInfo("mark %s: %.2f:1 on the base %s, %.2f:1 on the highlight %s", qPrintable(mark.name()),
              ContrastRatio(mark, base), qPrintable(base.name()), ContrastRatio(mark, highlight),
              qPrintable(highlight.name()));
        // One colour serves as text on two backgrounds, so it has to clear both limits at once:
        // 4.5 on the base and 3.0 on the highlight.
        QVERIFY(ContrastRatio(mark, base) >= 4.5);
        QVERIFY(ContrastRatio(mark, highlight) >= 3.0);
        // A window that loses the focus may paint its selection in another colour, and the mark
        // must stay readable on that as well.
        QVERIFY(ContrastRatio(mark, palette.color(QPalette::Inactive, QPalette::Highlight)) >= 3.0);
        // Hues are in degrees, and the 2 leaves room for rounding. The dark scheme's highlight has
        // hue 210, so its mark must lie between 208 and 212.
        QVERIFY(qAbs(mark.hslHue() - highlight.hslHue()) <= 2);

        // Drawn so: the mark's colour in the text over the current cell's highlight.
        form->LabeledEdit1->setFocus();
        const QImage image =
            form->DBGridEh1->viewport()->grab(form->DBGridEh1->visualRect(cell)).toImage();
        QVERIFY(CountPixels(image, mark) > 10);
    }

    void keyboard() {
        TestDb::CreateSchema("directory_keys");
        TestDb::AddPerson("directory_keys", "Андреев", "инженер");
        TestDb::AddPerson("directory_keys", "Борисов", "техник");
        MessageBoxRecorder boxes;
        auto form = OpenDirectory(connection.get(), "directory_keys");
        TDBGridEh* grid = form->DBGridEh1;
        // hasFocus() is true only inside the active window, so the window is activated here
        // without waiting for the desktop to do it.
        QApplication::setActiveWindow(form.get());
        grid->setFocus();
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, 1));

        // Plain Tab moves between the two visible cells of a row and stays in the grid; leaving it
        // takes Ctrl.
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, 2));
        QVERIFY(grid->hasFocus());
        QTest::keyClick(grid, Qt::Key_Backtab);
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, 1));

        // Ctrl+Tab and Ctrl+Shift+Tab leave the grid both ways, its current row kept.
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(form->LabeledEdit1->hasFocus());
        QTest::keyClick(form->LabeledEdit1, Qt::Key_Backtab);
        QVERIFY(grid->hasFocus());
        // Backwards from the grid, the chain wraps round to its last control, "Удалить".
        QTest::keyClick(grid, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(form->Button2->hasFocus());
        QTest::keyClick(form->Button2, Qt::Key_Tab);
        QVERIFY(grid->hasFocus());
        QCOMPARE(grid->currentIndex(), grid->model()->index(1, 1));
        // Back to the first row, so that the next Down has somewhere to go.
        QTest::keyClick(grid, Qt::Key_Up);

        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->currentIndex().row(), 1);
        QCOMPARE(grid->DataSet()->RecNo(), 1);
        QVERIFY(IndicatorMarks(grid, 1) > 0);
        QCOMPARE(IndicatorMarks(grid, 0), 0);
        // Pressed on the last row, where it must not append one. The keys after it must not
        // insert, edit or delete either, which the grid and the server confirm below.
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Insert);
        QTest::keyClicks(grid, "xyz");
        QTest::keyClick(grid, Qt::Key_F2);
        QTest::keyClick(grid, Qt::Key_Return);
        QTest::keyClick(grid, Qt::Key_Escape);
        QVERIFY(!grid->findChild<QLineEdit*>()); // no cell editor ever opened
        QCOMPARE(GridNames(*form), (QStringList{"Андреев", "Борисов"}));
        QCOMPARE(ServerNames("directory_keys"), (QStringList{"Андреев", "Борисов"}));

        // Enter and Escape in the boxes start nothing and keep the window open.
        form->LabeledEdit1->setFocus();
        // The name box is empty, so an Enter that reached "Добавить" would raise the blank-name
        // box and fail the check on `boxes`.
        QTest::keyClick(form->LabeledEdit1, Qt::Key_Return);
        QTest::keyClick(form->LabeledEdit1, Qt::Key_Escape);
        QVERIFY(form->isVisible());
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(ServerNames("directory_keys").size(), 2);

        // The data set's current record moves the grid's current row too.
        grid->DataSet()->SetRecNo(0);
        QCOMPARE(grid->currentIndex().row(), 0);
    }

    // An unreadable listing is reported; the window still opens, empty, and its actions fail
    // through the default handler.
    void unknownSchema() {
        MessageBoxRecorder boxes;
        auto form = OpenDirectory(connection.get(), "directory_no_such_schema");
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].caption, QString("Orvalin_registrator"));
        QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
        QVERIFY(boxes.boxes[0].text.contains("directory_no_such_schema"));
        QVERIFY(form->isVisible());
        QCOMPARE(form->DBGridEh1->model()->rowCount(), 0);
        // A listing that was never read has no columns at all, unlike a failed refresh in
        // columns(), which keeps the four it had.
        QCOMPARE(form->DBGridEh1->model()->columnCount(), 0);

        // With a name present, the click gets past the blank-name check and on to the unreadable
        // schema.
        form->LabeledEdit1->setText("Иванов");
        form->Button1->click();
        // A listing that could not be read is not the same as an empty one: with no rows the
        // button does nothing, here it reports a failure.
        form->Button2->click();
        // One box from opening the window, one from each button.
        QCOMPARE(boxes.boxes.size(), 3);
        for (const auto& box : boxes.boxes) {
            QCOMPARE(box.caption, QString("Orvalin_registrator"));
            QCOMPARE(box.flags, Mb::IconError);
        }
        QVERIFY(form->close());
        // Closing detaches the grid from its data; the form object itself lives on until `form`
        // goes out of scope.
        QCOMPARE(form->DBGridEh1->DataSource(), nullptr);
    }

    // "+" opens a fresh modal directory each time; what it changes shows in the picker next time.
    void openFromMainWindow() {
        TestDb::CreateSchema("directory_open");
        TestDb::AddPerson("directory_open", "Борисов", "инженер");
        MessageBoxRecorder boxes;
        auto main = NewForm("directory_open");
        Connect(*main);

        QStringList seen[2];
        for (int round = 0; round < 2; ++round) {
            // Set up before the click, because the click does not return until the directory
            // closes. `round` is copied while the rest is taken by reference.
            WhenModal(this, [&, round] {
                auto* directory = qobject_cast<TForm5*>(QApplication::activeModalWidget());
                // A failed QVERIFY or QCOMPARE returns from this lambda at once. The guard closes
                // the directory on that path too; otherwise its modal loop would keep the test
                // waiting.
                auto close = qScopeGuard([directory] {
                    if (directory)
                        directory->close();
                });
                QVERIFY(directory);
                QCOMPARE(directory->parentWidget(), main.get());
                QVERIFY(directory->isWindow());
                QCOMPARE(directory->windowModality(), Qt::ApplicationModal);
                // In the second round this shows that the window is new: the first round left its
                // column at 90.
                QCOMPARE(directory->DBGridEh1->columnWidth(1), 250);
                seen[round] = GridNames(*directory);
                if (round == 0) {
                    directory->DBGridEh1->setColumnWidth(1, 90);
                    directory->LabeledEdit1->setText("Андреев");
                    directory->LabeledEdit2->setText("бухгалтер");
                    directory->Button1->click();
                }
            });
            main->RzButton4->click();
            // Carries out pending deleteLater() calls now, so a directory that was only scheduled
            // for deletion is not found below.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(main->findChildren<TForm5*>().isEmpty());
            if (round == 0) {
                // The picker must offer Андреев, who was added in the directory, without
                // connecting again.
                OpenPicker(*main);
                QCOMPARE(Entries(main->RzComboBox1), (QStringList{"Андреев", "Борисов"}));
                // Added past both windows after the first round, so Васильев can reach the second
                // directory only if it reads its own listing.
                TestDb::AddPerson("directory_open", "Васильев", "техник");
            }
        }
        // Taken on opening, before anything is added, so the first round holds only Борисов.
        QCOMPARE(seen[0], QStringList{"Борисов"});
        QCOMPARE(seen[1], (QStringList{"Андреев", "Борисов", "Васильев"}));
        QCOMPARE(boxes.boxes.size(), 1); // the connection's own box only
    }
};

// The QApplication this macro creates is also what the style, palette and focus checks work on.
QTEST_MAIN(DirectoryWindowTest)
#include "DirectoryWindowTest.moc"
