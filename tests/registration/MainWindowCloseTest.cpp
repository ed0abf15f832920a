/*
 * Connects the main window to the test server, closes it, and checks that both the client object
 * and the server's process list show the session gone, with no message box on the way.
 */
#include "data/TMyConnection.h"
#include "registration/Unit1.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TestDb.h"

#include <QTest>

#include <mysql.h>

#include <memory>

namespace {
// value(0) gives an empty string when the query returns no row, which counts as not alive.
bool SessionAlive(unsigned long id) {
    return TestDb::AdminColumn(
               QStringLiteral("SELECT COUNT(*) FROM information_schema.processlist WHERE id = %1")
                   .arg(id))
               .value(0) == QLatin1String("1");
}
} // namespace

// Closing the main window while connected closes the connection first.
class MainWindowCloseTest : public QObject {
    Q_OBJECT
private slots:
    void closingDisconnects() {
        MessageBoxRecorder boxes;
        auto form = std::make_unique<TForm1>();
        form->show();
        TMyConnection* connection = form->MyConnection1;
        connection->Port = TestDb::Port();
        connection->Server = QStringLiteral("127.0.0.1");
        connection->Username = TestDb::User();
        connection->Password = TestDb::Password();
        connection->SetConnected(true);
        // Must be read while connected; afterwards there is no session to ask.
        const unsigned long session = mysql_thread_id(connection->Handle());
        QVERIFY(SessionAlive(session));

        QVERIFY(form->close());
        QVERIFY(!connection->Connected());
        // The server removes a closed session in its own time, so the check is repeated until it
        // holds or times out.
        QTRY_VERIFY(!SessionAlive(session));
        QVERIFY(boxes.boxes.isEmpty());
    }
};

QTEST_MAIN(MainWindowCloseTest)
#include "MainWindowCloseTest.moc"
