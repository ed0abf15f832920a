// A server (or anyone on the path of a connection without the site's TLS policy) that answers
// with results of the wrong shape: the program neither reads past them nor takes what follows
// on the wire for the next answer. A damaged answer ends the connection and says so.

#include "data/EMyError.h"
#include "data/PersonTable.h"
#include "data/TMyQuery.h"
#include "directory/DBGridEh.h"
#include "directory/Sotrudnik.h"
#include "directory/TLabeledEdit.h"
#include "platform/StillPicture.h"
#include "tests/support/FormFixture.h"
#include "tests/support/WirePeers.h"

#include <algorithm>
#include <atomic>

namespace {

using Server = ScriptedMysqlServer;

// The answers of a sane server to everything the main window sends before the registration;
// `listing` answers the picker's listing, `update` the registration, `warnings` SHOW WARNINGS.
struct Script {
    std::function<QByteArrayList()> listing = [] {
        return Server::Result({"prs_id", "prs_name"}, {{"3", "Vasiliev"}});
    };
    QByteArrayList update{Server::Ok(1)};
    QByteArrayList warnings;
    QByteArrayList directory;

    QByteArrayList operator()(const QByteArray& query) const {
        if (query.startsWith("SET NAMES"))
            return {Server::Ok(0, 0, true), Server::Ok()};
        if (query.startsWith("SELECT @@character_set_client"))
            return Server::Result({"@@character_set_client"}, {{"cp1251"}});
        if (query.startsWith("SELECT prs_id, prs_name FROM"))
            return listing();
        if (query.startsWith("SELECT prs_id, prs_name, prs_position, prs_login FROM"))
            return directory;
        if (query.startsWith("UPDATE"))
            return update;
        if (query == "SHOW WARNINGS")
            return warnings;
        return {Server::Ok()}; // the session's set-up
    }
};

void ConnectTo(TForm1& form, const Server& server) {
    form.MyConnection1->Port = server.Port();
    form.MyConnection1->Tls = TlsPolicy();
    form.MyConnection1->ReadTimeout = 10; // a script that misses an answer fails, not hangs
    form.Server->setText("127.0.0.1");
    form.DB->setText("staff");
    form.RzEdit1->setText("operator");
    form.RzEdit2->setText("secret");
    form.RzButton2->click();
}

void Register(TForm1& form) {
    form.RzEdit3->setText("vasiliev");
    form.RzEdit4->setText("Qwerty");
    form.RzButton1->click();
}

bool NotConnected(const TForm1& form) {
    return !form.MyConnection1->Connected() && form.RzButton2->isEnabled() &&
           !form.RzButton1->isEnabled() && PersonIds.empty();
}

const QString Damaged = QStringLiteral("Ответ сервера повреждён (");
const QString Reconnect = QStringLiteral("Соединение с сервером разорвано; подключитесь снова.");
const QString Registered = QStringLiteral("Учетная запись успешно добавлена!");

} // namespace

class BrokenServerTest : public QObject {
    Q_OBJECT
private slots:
    void warningsOfWrongShape_data() {
        QTest::addColumn<QByteArrayList>("update");
        QTest::addColumn<QByteArrayList>("warnings");
        const QByteArrayList warned{Server::Ok(1, 1)};
        QTest::newRow("one column") << warned << Server::Result({"Level"}, {{"Warning"}});
        QTest::newRow("two columns")
            << warned << Server::Result({"Level", "Code"}, {{"Warning", "1265"}});
        QTest::newRow("no result set") << warned << QByteArrayList{Server::Ok()};
        QTest::newRow("code not a number")
            << warned << Server::Result({"Level", "Code", "Message"}, {{"Warning", "x", "cut"}});
        QTest::newRow("rows for the update itself")
            << Server::Result({"prs_id"}, {{"3"}}) << QByteArrayList{};
    }
    // An UPDATE answered with OK and one warning, whose SHOW WARNINGS is not the three columns it
    // always is, or answered with rows instead of an OK: nothing is read past the row, the
    // connection goes, and the operator is told that the change may have been made.
    void warningsOfWrongShape() {
        QFETCH(QByteArrayList, update);
        QFETCH(QByteArrayList, warnings);
        Script script;
        script.update = update;
        script.warnings = warnings;
        Server server(script);
        QVERIFY(server.Port() != 0);
        auto form = NewOfflineForm();
        MessageBoxRecorder boxes;
        ConnectTo(*form, server);
        QVERIFY(form->MyConnection1->Connected());
        Register(*form);
        QVERIFY(NotConnected(*form));
        QCOMPARE(boxes.boxes.size(), 2);
        const QString text = boxes.boxes[1].text;
        QVERIFY2(text.startsWith(Damaged), qPrintable(text));
        QVERIFY2(text.contains(Reconnect), qPrintable(text));
        QVERIFY2(
            text.endsWith("Изменение могло дойти до сервера: проверьте его после подключения."),
            qPrintable(text));
    }

    // The same warning with the shape it should have is told as a value the server altered.
    void warningOfRightShape() {
        Script script;
        script.update = {Server::Ok(1, 1)};
        script.warnings = Server::Result({"Level", "Code", "Message"},
                                         {{"Warning", "1265", "Data truncated for column 'x'"}});
        Server server(script);
        auto form = NewOfflineForm();
        MessageBoxRecorder boxes;
        ConnectTo(*form, server);
        Register(*form);
        QVERIFY(form->MyConnection1->Connected());
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[1].text, "Сервер сохранил данные не так, как они были переданы: Data "
                                      "truncated for column 'x'");
    }

    // A row whose cell runs past its packet, followed by what would pass for an OK: the
    // connection goes at once, so the registration after reconnecting gets the server's real
    // answer, a refusal, and shows it.
    void malformedRowThenRefusedUpdate() {
        std::atomic<int> listings = 0;
        Script script;
        script.listing = [&listings] {
            if (++listings != 2)
                return Server::Result({"prs_id", "prs_name"}, {{"3", "Vasiliev"}});
            const QByteArray broken = Server::Row({"3"}) + QByteArray("\x20"
                                                                      "abc");
            return Server::ResultOf({"prs_id", "prs_name"}, {broken, Server::Ok(1)});
        };
        script.update = {Server::Err(1142, "UPDATE command denied to user 'operator'")};
        Server server(script);
        auto form = NewOfflineForm();
        MessageBoxRecorder boxes;
        ConnectTo(*form, server);
        QCOMPARE(PersonIds, TIntDynVector{3});
        OpenPicker(*form);
        QVERIFY(NotConnected(*form));
        QCOMPARE(boxes.boxes.size(), 2);
        QVERIFY2(boxes.boxes[1].text.startsWith(Damaged), qPrintable(boxes.boxes[1].text));
        QCOMPARE(boxes.boxes[1].flags, unsigned(Mb::IconError));

        form->RzButton2->click();
        QVERIFY(form->MyConnection1->Connected());
        Register(*form);
        QCOMPARE(boxes.boxes.size(), 4);
        QCOMPARE(boxes.boxes[3].text, "UPDATE command denied to user 'operator'");
        for (const auto& box : boxes.boxes)
            QVERIFY(box.text != Registered);
        QVERIFY(form->MyConnection1->Connected()); // a refusal is no damage
    }

    void listingOfWrongShape_data() {
        QTest::addColumn<QByteArrayList>("listing");
        QTest::newRow("two columns of four")
            << Server::Result({"prs_id", "prs_name"}, {{"3", "Vasiliev"}});
        QTest::newRow("columns in another order") << Server::Result(
            {"prs_name", "prs_id", "prs_position", "prs_login"}, {{"Vasiliev", "3", "fitter", ""}});
    }
    // The directory reads its listing by position: another shape is refused, not shown.
    void listingOfWrongShape() {
        QFETCH(QByteArrayList, listing);
        Script script;
        script.directory = listing;
        Server server(script);
        TMyConnection connection;
        connection.Server = "127.0.0.1";
        connection.Port = server.Port();
        connection.Tls = TlsPolicy();
        connection.Username = "operator";
        connection.SetConnected(true);
        bool lost = false;
        connect(&connection, &TMyConnection::Lost, this, [&lost] { lost = true; });
        TMyQuery query;
        query.Connection = &connection;
        query.SQL.append(PersonTable::DirectoryListing("staff"));
        query.ExpectedColumns = QStringList{"prs_id", "prs_name", "prs_position", "prs_login"};
        try {
            query.Open();
            QFAIL("opened");
        } catch (const EMyError& e) {
            QVERIFY(e.Damaged());
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(Damaged), e.what());
        }
        QVERIFY(lost);
        QVERIFY(!connection.Connected());
        QVERIFY(!query.Active());
    }

    void errorWithoutText_data() {
        QTest::addColumn<QByteArrayList>("update");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("connected");
        QTest::newRow("refusal without text") << QByteArrayList{Server::Err(1142, "")}
                                              << "Сервер вернул ошибку 1142 без описания." << true;
        QTest::newRow("a column that is no column definition")
            << QByteArrayList{QByteArray("\x01"), QByteArray("\x05short"), Server::Eof(),
                              Server::Eof()}
            << QString() << false;
    }
    // No error box is ever empty.
    void errorWithoutText() {
        QFETCH(QByteArrayList, update);
        QFETCH(QString, text);
        QFETCH(bool, connected);
        Script script;
        script.update = update;
        Server server(script);
        auto form = NewOfflineForm();
        MessageBoxRecorder boxes;
        ConnectTo(*form, server);
        Register(*form);
        QCOMPARE(boxes.boxes.size(), 2);
        const QString shown = boxes.boxes[1].text;
        if (text.isEmpty())
            QVERIFY2(shown.startsWith(Damaged), qPrintable(shown));
        else
            QCOMPARE(shown, text);
        QCOMPARE(form->MyConnection1->Connected(), connected);
        QCOMPARE(NotConnected(*form), !connected);
    }

    // The insertion is acknowledged and the connection breaks in the directory's listing after
    // it: the operator learns that the employee was added, over the rows the grid showed.
    void additionThenListingCutOff() {
        std::atomic<int> listings = 0;
        Script script;
        const QByteArrayList columns{"prs_id", "prs_name", "prs_position", "prs_login"};
        Server server([&](const QByteArray& query) {
            if (query.startsWith("INSERT"))
                return QByteArrayList{Server::Ok(1)};
            if (!query.startsWith("SELECT prs_id, prs_name, prs_position, prs_login FROM"))
                return script(query);
            if (++listings == 1)
                return Server::Result(columns, {{"3", "Vasiliev", "fitter", ""}});
            const QByteArray broken = Server::Row({"3"}) + QByteArray("\x20"
                                                                      "abc");
            return Server::ResultOf(columns, {broken});
        });
        TMyConnection connection;
        connection.Server = "127.0.0.1";
        connection.Port = server.Port();
        connection.Tls = TlsPolicy();
        connection.ReadTimeout = 10;
        connection.Username = "operator";
        connection.SetConnected(true);
        MessageBoxRecorder boxes;
        TForm5 directory(nullptr, &connection, [] { return QString("staff"); });
        directory.show();
        directory.LabeledEdit1->setText("Ivanov");
        directory.Button1->click();

        QCOMPARE(boxes.boxes.size(), 1);
        const QString shown = boxes.boxes[0].text;
        QVERIFY2(shown.startsWith("Сотрудник добавлен, но список справочника перечитать не "
                                  "удалось: " +
                                  Damaged),
                 qPrintable(shown));
        QVERIFY(!connection.Connected());
        QVERIFY(directory.DBGridEh1->findChild<QWidget*>(StillPicture::CoverName));
        const QByteArrayList queries = server.Queries();
        QCOMPARE(std::count_if(queries.begin(), queries.end(),
                               [](const QByteArray& query) { return query.startsWith("INSERT"); }),
                 1);
    }
};

QTEST_MAIN(BrokenServerTest)
#include "BrokenServerTest.moc"
