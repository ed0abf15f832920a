// The real program under Xvfb as a screen reader's user meets it, heard through AT-SPI by an
// assistive technology of the test's own on a session bus of the test's own: the boxes say which
// account they belong to, the MySQL password box tells nothing of its text, the picker tells
// employees of equal names apart, every button says what it does ("+" what it opens), the windows
// are a frame and a dialog, and the directory's grid has a name, exposes the columns the operator
// sees with their titles as column headers and says who has an account. Once with a screen reader
// running, once with only another assistive technology (IsEnabled). The program always connects to
// port 3306, so the test starts a private server there; it skips when the port is taken (outside
// a network of its own).

#include "AtSpiListener.h"
#include "ProgramDriver.h"
#include "Server3306.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

const QString Application = "Orvalin_registrator";

QJsonObject Window(const QList<QJsonObject>& nodes, const QString& path) {
    for (const QJsonObject& node : nodes)
        if (node.value("path").toString() == path)
            return node;
    return {};
}

QList<QJsonObject> Nodes(const QList<QJsonObject>& nodes, const QString& role) {
    QList<QJsonObject> found;
    for (const QJsonObject& node : nodes)
        if (node.value("role").toString() == role)
            found << node;
    return found;
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

    Server3306 server;

private slots:
    void initTestCase() {
        const int started = server.Start(
            "e2ea11y", "INSERT INTO dm_person (prs_name, prs_position, prs_login) VALUES "
                       "('Иванов Иван Иванович', 'мастер участка', NULL), "
                       "('Иванов Иван Иванович', 'слесарь', 'ivanov'), "
                       "('Андреева Анна', 'бухгалтер', NULL)");
        if (started == Server3306::PortTaken)
            QSKIP(Server3306::PortTakenNote);
        QCOMPARE(started, 0);
    }

    void heardThroughAtSpi_data() {
        QTest::addColumn<bool>("screenReader");
        QTest::newRow("screen reader") << true;
        QTest::newRow("other assistive technology") << false;
    }
    void heardThroughAtSpi() {
        QFETCH(bool, screenReader);
        AtSpiListener at;
        QVERIFY2(at.Start(Application, screenReader), "the AT-SPI listener did not start");
        ProgramDriver program;
        const std::optional<ShownWindow> main = program.Start();
        QVERIFY2(main, "the main window did not appear");

        // The MySQL password is typed, selected, copied and cut; then a text the operator may
        // see is typed, whose events come after every event of the password box.
        program.Connect(*main, "e2ea11y", server.User(), server.Password());
        program.Click(*main, MainWindow::PasswordBox);
        program.Keys({"ctrl+a", "ctrl+c", "shift+Home", "ctrl+x", "ctrl+z"});
        const QString shown = "petrov77";
        program.Retype(*main, MainWindow::LoginBox, shown);
        QVERIFY2(at.WaitForEvent([&](const QJsonObject& event) {
            return event.value("source").toString() == "Логин_пользователя:" &&
                   event.value("event").toString() == "object:text-changed:insert" &&
                   event.value("data").toString() == shown.right(1);
        }),
                 "the listener heard no text of an ordinary box");

        QList<QJsonObject> nodes = at.Dump();
        const QJsonObject password = FindNode(nodes, "password text", "Пароль");
        QVERIFY2(!password.isEmpty(), "no password box in the accessible tree");
        QVERIFY(!password.contains("text") && !password.contains("value"));
        for (const QJsonObject& event : at.Events())
            QVERIFY2(event.value("role").toString() != "password text" ||
                         !event.value("event").toString().startsWith("object:text-changed"),
                     qPrintable(QJsonDocument(event).toJson()));
        QVERIFY(!at.Transcript().contains(server.Password().toUtf8()));

        // Each box says which account it belongs to; what the window shows stays as it was.
        QStringList descriptions;
        for (const auto& [role, name] : {std::pair{"text", "Логин"},
                                         {"password text", "Пароль"},
                                         {"text", "Логин_пользователя:"},
                                         {"text", "Пароль:"}}) {
            const QJsonObject box = FindNode(nodes, role, name);
            QVERIFY2(!box.isEmpty(), name);
            descriptions << box.value("description").toString();
        }
        QVERIFY(descriptions[0].contains("MySQL") && descriptions[1].contains("MySQL"));
        QVERIFY(descriptions[2].contains("сотрудника") && descriptions[3].contains("сотрудника"));
        QCOMPARE(QSet<QString>(descriptions.begin(), descriptions.end()).size(), 4);
        QCOMPARE(FindNode(nodes, "text", "Логин_пользователя:").value("text").toString(), shown);

        // "+" says what it opens, every button what it does, and the window is a frame.
        const QJsonObject plus = FindNode(nodes, "push button", "Справочник сотрудников");
        QVERIFY2(!plus.isEmpty(), "no named \"+\" button");
        QVERIFY(plus.value("description").toString().contains("справочник сотрудников"));
        for (const QJsonObject& button : Nodes(nodes, "push button"))
            QVERIFY2(!button.value("description").toString().isEmpty(),
                     qPrintable(button.value("name").toString()));
        QCOMPARE(Nodes(nodes, "push button").size(), 4);
        QCOMPARE(Window(nodes, "app/0").value("role").toString(), QString("frame"));
        QCOMPARE(Window(nodes, "app/0").value("name").toString(), Application);

        // The picker's two employees of one name are told apart by their place.
        program.Click(*main, MainWindow::Picker);
        QStringList items;
        // A dump of the open list may take seconds on a loaded machine under the sanitizers.
        QTRY_VERIFY_WITH_TIMEOUT((nodes = at.Dump(), Nodes(nodes, "list item").size() == 3), 30000);
        for (const QJsonObject& item : Nodes(nodes, "list item"))
            items << item.value("name").toString() + " | " + item.value("description").toString();
        QCOMPARE(items, QStringList({"Андреева Анна | 1 из 3", "Иванов Иван Иванович | 2 из 3",
                                     "Иванов Иван Иванович | 3 из 3"}));
        // Moving in the open list tells which entry has the focus, not only that the list has.
        program.Keys({"Down"});
        QVERIFY2(at.WaitForEvent([&](const QJsonObject& event) {
            return event.value("event").toString() == "object:state-changed:focused" &&
                   event.value("detail1").toInt() == 1 &&
                   event.value("role").toString() == "list item" &&
                   event.value("source").toString() == "Иванов Иван Иванович";
        }),
                 "no focus event of the entry moved to");
        program.Keys({"Escape"});

        // The directory exposes the two columns the operator sees, and says who has an account.
        program.Click(*main, MainWindow::PlusButton);
        QVERIFY2(program.WaitForWindow(DirectoryWindow::Title), "the directory did not open");
        QTRY_VERIFY_WITH_TIMEOUT((nodes = at.Dump(), !Nodes(nodes, "table").isEmpty()), 10000);
        const QJsonObject table = Nodes(nodes, "table").front();
        QCOMPARE(table.value("name").toString(), QString("Сотрудники"));
        QCOMPARE(table.value("columns").toArray(), QJsonArray({"ФИО", "Должность"}));
        QCOMPARE(table.value("headers").toArray(), QJsonArray({"ФИО", "Должность"}));
        const QJsonObject directory = Window(nodes, "app/1");
        QCOMPARE(directory.value("role").toString(), QString("dialog"));
        QCOMPARE(directory.value("name").toString(), QString("Справочник \"Сотрудники\""));
        for (const QJsonObject& button : Nodes(nodes, "push button"))
            QVERIFY2(!button.value("description").toString().isEmpty(),
                     qPrintable(button.value("name").toString()));
        QCOMPARE(table.value("rows").toInt(), 3);
        QStringList cells;
        for (const QJsonObject& cell : Nodes(nodes, "table cell"))
            cells << cell.value("name").toString() + " | " + cell.value("description").toString();
        QCOMPARE(cells,
                 QStringList({"Андреева Анна | ", "бухгалтер | ", "Иванов Иван Иванович | ",
                              "мастер участка | ", "Иванов Иван Иванович | Есть учётная запись",
                              "слесарь | Есть учётная запись"}));
    }
};

QTEST_GUILESS_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
