// The real program under Xvfb over a server that sends its rows slowly (the listings read a view
// that sleeps for every row): the picker's list and the directory's grid are on the screen with
// their first rows while the server is still sending the rest, the main window answers every
// _NET_WM_PING meanwhile, and once all are in the list and the grid hold the server's rows in
// its order (equal names both, the account holders marked), as assistive technology reads them.

#include "AtSpiListener.h"
#include "ProgramDriver.h"
#include "Server3306.h"
#include "WindowPing.h"

#include <QSet>
#include <QTest>

#include <algorithm>

namespace {

const QString Application = "Orvalin_registrator";
constexpr int Rows = 90; // the listener dumps up to 200 children of a node: two cells a row
// The first rows of the grid, under its titles.
const QRect GridTop(20, 20, 240, 60);

// Texts of the program's nodes of that role, in the tree's order.
QStringList Texts(const QList<QJsonObject>& nodes, const QString& role, const QString& key) {
    QStringList texts;
    for (const QJsonObject& node : nodes)
        if (node.value("role").toString() == role)
            texts << node.value(key).toString();
    return texts;
}

int Colours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

} // namespace

class StreamedListingE2ETest : public QObject {
    Q_OBJECT

    Server3306 server;

    // Whether a listing of these columns is still on its way from the server.
    bool Sending(const QString& columns) const {
        return server
                   .Sql(QString("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                                "INFO LIKE 'SELECT %1 FROM%'")
                            .arg(columns))
                   .out.trimmed() != "0";
    }
    QStringList ServerColumn(const QString& expression) const {
        return server
            .Sql(QString("SELECT %1 FROM e2estream.dm_person_rows WHERE prs_exec = 1 "
                         "ORDER BY prs_name")
                     .arg(expression))
            .out.split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase() {
        // Equal names in pairs, every third employee with an account; rows of about 500 bytes
        // (the server's send buffer of 16 KiB goes out every 30 rows), 30 ms a row.
        server.StartOrSkip(
            "e2estream",
            QString("RENAME TABLE dm_person TO dm_person_rows;"
                    "INSERT INTO dm_person_rows (prs_name, prs_position, prs_login) "
                    "SELECT CONCAT('Сотрудник ', LPAD(seq - (seq % 10 = 1), 4, '0'), "
                    "REPEAT('ж', 230)), REPEAT('и', 250), IF(seq % 3 = 0, CONCAT('u', seq), NULL) "
                    "FROM seq_1_to_%1;"
                    "CREATE ALGORITHM=MERGE VIEW dm_person AS SELECT * FROM dm_person_rows "
                    "WHERE SLEEP(0.03) = 0")
                .arg(Rows));
    }

    void rowsShownAsTheyCome() {
        const QStringList names = ServerColumn("prs_name");
        const QStringList marked =
            ServerColumn("IF(prs_login IS NULL, '-', 'Есть учётная запись')");
        QCOMPARE(names.size(), Rows);
        QVERIFY(QSet<QString>(names.begin(), names.end()).size() < Rows);

        AtSpiListener at;
        QVERIFY2(at.Start(Application, false), "the AT-SPI listener did not start");
        ProgramDriver program;
        const std::optional<ShownWindow> main = program.Start();
        QVERIFY2(main, "the main window did not appear");
        WindowPing ping(main->id);
        program.Connect(*main, "e2estream", server.User(), server.Password());
        QTRY_VERIFY_WITH_TIMEOUT(!Sending("prs_id, prs_name"), 30000);
        qInfo("connected");

        // The picker's list shows while its listing still comes.
        QVERIFY2(program.OpenList(*main, MainWindow::Picker), "the list did not open");
        const bool pickerEarly = Sending("prs_id, prs_name");
        qInfo("the list shows, the listing %s", pickerEarly ? "still comes" : "is in");
        QTRY_VERIFY_WITH_TIMEOUT(!Sending("prs_id, prs_name"), 30000);
        QList<QJsonObject> nodes;
        QTRY_COMPARE_WITH_TIMEOUT((nodes = at.Dump(), Texts(nodes, "list item", "name").size()),
                                  Rows, 30000);
        QCOMPARE(Texts(nodes, "list item", "name"), names);
        qInfo("the list read");
        program.Keys({"Escape"});

        // The directory shows with its first rows drawn while the rest still comes.
        program.Click(*main, MainWindow::PlusButton);
        const std::optional<ShownWindow> directory = program.WaitForWindow(DirectoryWindow::Title);
        QVERIFY2(directory, "the directory did not appear");
        bool drawnEarly = false;
        while (Sending("prs_id, prs_name, prs_position, prs_login") && !drawnEarly) {
            const QImage top = program.Capture(GridTop.translated(directory->area.topLeft()));
            drawnEarly = Colours(top) > 4; // letters, not an empty grid
            QTest::qWait(20);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!Sending("prs_id, prs_name, prs_position, prs_login"), 30000);
        qInfo("the directory shows, its first rows drawn %s",
              drawnEarly ? "before the last came" : "only at the end");
        nodes = at.Dump();
        qInfo("%d table cells", int(Texts(nodes, "table cell", "name").size()));
        QCOMPARE(Texts(nodes, "table cell", "name").size(), 2 * Rows);
        const QStringList cells = Texts(nodes, "table cell", "name");
        const QStringList descriptions = Texts(nodes, "table cell", "description");
        QStringList gridNames, gridMarks;
        for (int row = 0; row < Rows; ++row) {
            gridNames << cells[2 * row];
            gridMarks << (descriptions[2 * row].isEmpty() ? "-" : descriptions[2 * row]);
        }
        QCOMPARE(gridNames, names);
        QCOMPARE(gridMarks, marked);
        QVERIFY2(pickerEarly, "the picker's list showed only after the last row");
        QVERIFY2(drawnEarly, "the grid's first rows were drawn only after the last row");

        QVERIFY(program.RequestClose(directory->id));
        QVERIFY(program.WaitForWindows(DirectoryWindow::Title, 0));
        const std::vector<int> trips = ping.Stop();
        QVERIFY2(trips.size() >= 10, "too few pings to judge by");
        const int longest = *std::max_element(trips.begin(), trips.end());
        qInfo("%d pings, the longest answered in %d ms", int(trips.size()), longest);
        QVERIFY2(longest < 1000, qPrintable(QString("a ping took %1 ms to answer").arg(longest)));
        QVERIFY(program.RequestClose(main->id));
        QCOMPARE(program.WaitForExit(), 0);
    }
};

QTEST_GUILESS_MAIN(StreamedListingE2ETest)
#include "StreamedListingE2ETest.moc"
