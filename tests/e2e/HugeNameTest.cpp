// The real program under Xvfb with a name of 16 MiB (MEDIUMTEXT holds one) in its private server
// on 127.0.0.1:3306, the port the program always uses: chosen in the picker and shown in the
// directory's grid, cut for display (as assistive technology reads them through AT-SPI), while
// the main window answers every _NET_WM_PING within a second, as a window manager expects of a
// window that is not frozen.

#include "AtSpiListener.h"
#include "ProgramDriver.h"
#include "Server3306.h"
#include "WindowPing.h"
#include "platform/ShownText.h"

#include <QTest>

#include <algorithm>

namespace {

const QString Application = "Orvalin_registrator";
constexpr int HugeLength = 16 * 1024 * 1024 - 1; // MEDIUMTEXT's most, one byte a letter in CP1251
const QRect GridFirstRow(100, 40, 200, 18);

// The names of the program's nodes of that role that begin with `start`.
QStringList Names(const QList<QJsonObject>& nodes, const QString& role, const QString& start) {
    QStringList names;
    for (const QJsonObject& node : nodes)
        if (node.value("role").toString() == role &&
            node.value("name").toString().startsWith(start))
            names << node.value("name").toString();
    return names;
}

} // namespace

class HugeNameTest : public QObject {
    Q_OBJECT

    Server3306 server;

private slots:
    void initTestCase() {
        // Я and then ж, as CP1251 bytes; only the MEDIUMTEXT form holds a name this long.
        server.StartOrSkip("e2ehuge",
                           QString("INSERT INTO dm_person (prs_name, prs_position) VALUES "
                                   "('Борисов', 'инженер'), "
                                   "(CONCAT(_cp1251 X'DF', REPEAT(_cp1251 X'E6', %1)), 'техник')")
                               .arg(HugeLength - 1),
                           Server3306::MediumTextTables);
        QCOMPARE(server.Sql("SELECT MAX(LENGTH(prs_name)) FROM e2ehuge.dm_person").out,
                 QString::number(HugeLength));
    }

    void hugeNameShownLive() {
        AtSpiListener at;
        QVERIFY2(at.Start(Application, false), "the AT-SPI listener did not start");
        ProgramDriver program;
        const std::optional<ShownWindow> main = program.Start();
        QVERIFY2(main, "the main window did not appear");
        WindowPing ping(main->id);
        program.Connect(*main, "e2ehuge", server.User(), server.Password());

        // Chosen in the picker, once the listing that follows the connection is in (a click
        // during its wait is swallowed); the picker reads it again as it opens.
        const QString cut = ShownText(QString("Я") + QString("ж").repeated(ShownTextLimit));
        QList<QJsonObject> nodes;
        QTRY_VERIFY_WITH_TIMEOUT((nodes = at.Dump(), Names(nodes, "list item", "").size() == 2),
                                 30000);
        QCOMPARE(Names(nodes, "list item", ""), QStringList({"Борисов", cut}));
        QVERIFY2(program.OpenList(*main, MainWindow::Picker), "the list did not open");
        program.Keys({"End", "Return"});
        QTRY_COMPARE_WITH_TIMEOUT((nodes = at.Dump(), Names(nodes, "combo box", "").value(0)), cut,
                                  10000);

        // Shown in the directory's grid, which is moved through and repainted.
        program.Click(*main, MainWindow::PlusButton);
        const std::optional<ShownWindow> directory = program.WaitForWindow(DirectoryWindow::Title);
        QVERIFY2(directory, "the directory did not appear");
        QTRY_VERIFY_WITH_TIMEOUT((nodes = at.Dump(), !Names(nodes, "table cell", "Я").isEmpty()),
                                 20000);
        QCOMPARE(Names(nodes, "table cell", "Я"), QStringList{cut});
        program.Click(*directory, GridFirstRow);
        program.Keys({"Down", "Up", "Down"});
        QVERIFY(program.RequestClose(directory->id));
        QVERIFY(program.WaitForWindows(DirectoryWindow::Title, 0));

        const std::vector<int> trips = ping.Stop();
        QVERIFY2(trips.size() >= 10,
                 qPrintable(QString("%1 questions only (the first took %2 ms), too few to judge by")
                                .arg(trips.size())
                                .arg(trips.empty() ? -1 : trips.front())));
        std::vector<int> sorted = trips;
        std::sort(sorted.begin(), sorted.end());
        qInfo("%d pings, answered in %d ms at the median and %d ms at the most", int(trips.size()),
              sorted[sorted.size() / 2], sorted.back());
        QVERIFY2(sorted.back() < 1000,
                 qPrintable(QString("a ping took %1 ms to answer").arg(sorted.back())));

        QVERIFY(program.RequestClose(main->id));
        QCOMPARE(program.WaitForExit(), 0);
    }
};

QTEST_GUILESS_MAIN(HugeNameTest)
#include "HugeNameTest.moc"
