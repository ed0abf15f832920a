// Waiting for a server that does not answer: stopped (SIGSTOP), its packets dropped, or speaking
// only a TLS this client refuses. The windows stay live, input meanwhile is swallowed, Esc or
// closing ends the wait at once, and the main window is ready to connect again. A private pair of
// servers is started for this test alone.

#include "directory/Sotrudnik.h"
#include "directory/TLabeledEdit.h"
#include "platform/LiveWait.h"
#include "platform/StillPicture.h"
#include "tests/support/DirectoryFixture.h"
#include "tests/support/FormFixture.h"
#include "tests/support/PrivateServers.h"
#include "tests/support/TestSystem.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

const QString Schema = "faults_w";

QLabel* Notice() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* notice = window->findChild<QLabel*>(LiveWait::NoticeName))
            if (notice->isVisible())
                return notice;
    return nullptr;
}

// The controls of `window` that the shown notice covers, by name; "off screen" when it is not
// wholly on the window's screen.
QStringList CoveredControls(QWidget* window) {
    const QLabel* notice = Notice();
    if (!notice)
        return {"no notice"};
    const QRect place(notice->mapToGlobal(QPoint(0, 0)), notice->size());
    QStringList covered;
    if (!window->screen()->geometry().contains(place))
        covered.append("off screen");
    for (const QWidget* control : window->findChildren<QWidget*>())
        if (control != notice && !control->isWindow() && control->isVisible() &&
            QRect(control->mapToGlobal(QPoint(0, 0)), control->size()).intersects(place))
            covered.append(control->objectName().isEmpty() ? control->metaObject()->className()
                                                           : control->objectName());
    return covered;
}

// Looks into a wait from inside it: once the notice shows, asks the window for a repaint and
// waits for it, gives the input that must be swallowed, then ends the wait with `end`.
class WaitProbe : public QObject {
public:
    WaitProbe(QWidget* window, std::function<void()> input, std::function<void()> end)
        : window(window), input(std::move(input)), end(std::move(end)) {
        window->installEventFilter(this);
        connect(&poll, &QTimer::timeout, this, [this] { Tick(); });
        poll.start(20);
    }

    QString notice;
    bool busyCursor = false;
    bool repainted = false;
    bool ended = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window && event->type() == QEvent::Paint)
            ++paints;
        return false;
    }

private:
    void Tick() {
        if (notice.isEmpty()) {
            if (const QLabel* label = Notice()) {
                notice = label->text();
                const QCursor* cursor = QGuiApplication::overrideCursor();
                busyCursor = cursor && cursor->shape() == Qt::WaitCursor;
                paintsAtNotice = paints;
                window->update();
            }
            return;
        }
        if (paints == paintsAtNotice)
            return;
        repainted = true;
        poll.stop();
        input();
        ended = true;
        end();
    }

    QWidget* window;
    std::function<void()> input, end;
    QTimer poll;
    int paints = 0, paintsAtNotice = 0;
};

// Counts the windows of one name shown while it lives, and closes each again, so that a window
// that should not have opened fails the case instead of holding it in a modal loop.
class ShowWatch : public QObject {
public:
    explicit ShowWatch(const QString& name) : name(name) { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == name) {
            ++count;
            QTimer::singleShot(0, watched,
                               [window = static_cast<QWidget*>(watched)] { window->close(); });
        }
        return false;
    }

private:
    QString name;
};

void PressEsc(QWidget* window) {
    QTest::keyClick(window, Qt::Key_Escape);
}

// The state before connecting: the connection boxes open, the rest locked, the picker empty.
void VerifyNotConnected(const TForm1& form) {
    QVERIFY(!form.MyConnection1->Connected());
    QVERIFY(form.RzButton2->isEnabled() && form.Server->isEnabled() && form.DB->isEnabled());
    QVERIFY(!form.RzButton1->isEnabled() && !form.RzComboBox1->isEnabled());
    QCOMPARE(form.RzComboBox1->count(), 0);
    QVERIFY(PersonIds.empty());
}

// Whatever of the cut-off request reached the server has been dealt with once the operator's
// session is gone. Other tests log in as the same user at the same time: only the sessions in
// this test's schema are its own.
void AwaitSessionsGone() {
    QTRY_COMPARE_WITH_TIMEOUT(
        TestDb::AdminColumn(QString("SELECT COUNT(*) FROM information_schema.processlist "
                                    "WHERE user = '%1' AND db = '%2'")
                                .arg(TestDb::User(), Schema)),
        QStringList{"0"}, 30000);
}

QStringList Row(int id) {
    return TestDb::AdminColumn(QString("SELECT CONCAT_WS('|', IFNULL(prs_login, 'NULL'), "
                                       "prs_password = MD5('pw'), prs_reg) FROM %1.dm_person "
                                       "WHERE prs_id = %2")
                                   .arg(Schema)
                                   .arg(id));
}

// Drops every packet to and from a port while it lives.
class DroppedPort {
public:
    explicit DroppedPort(unsigned port) : port(port), ok(DropPackets(port, true)) {}
    ~DroppedPort() {
        if (ok)
            DropPackets(port, false);
    }
    const unsigned port;
    const bool ok;
};

} // namespace

class ServerWaitTest : public QObject {
    Q_OBJECT

    PrivatePair servers;
    std::unique_ptr<TForm1> form;
    int anna = 0;

    // SIGCONT however the case ends: a stopped server would hold every later case up.
    void Stop() { QVERIFY(PauseServer(servers.pid)); }
    void Resume() { ResumeServer(servers.pid); }
    // Stops the server once a deletion is confirmed, the check before it answered; every box
    // goes on to the handler returned, which the case puts back.
    MessageBoxHandler StopOnConfirmation() {
        const MessageBoxHandler record = SetMessageBoxHandler({});
        SetMessageBoxHandler([this, record](QWidget* owner, const QString& text,
                                            const QString& caption, unsigned flags) {
            if (flags & Mb::IconQuestion)
                Stop();
            return record(owner, text, caption, flags);
        });
        return record;
    }

    void ConnectAndPickAnna() {
        MessageBoxRecorder boxes;
        Connect(*form);
        Pick(*form, anna);
        form->RzEdit3->setText("anna");
        form->RzEdit4->setText("pw");
    }

private slots:
    void initTestCase() { QVERIFY(servers.Start()); }
    void cleanupTestCase() {
        form.reset();
        servers.Stop();
    }
    void init() {
        TestDb::CreateSchema(Schema);
        anna = TestDb::AddPerson(Schema, "Андреева Анна", "бухгалтер");
        form = NewForm(Schema);
        // Under Wine a request cut off (Esc, closing) frees its thread only at the read
        // time-out: Wine's shutdown() does not wake a wait on the socket in another thread.
        if (UnderWine())
            form->MyConnection1->ReadTimeout = 3;
    }
    void cleanup() {
        Resume();
        form.reset();
    }

    // The server stopped during an action: the window repaints, the notice tells of the wait,
    // a click and keys given meanwhile change nothing, Esc ends the wait with a message, and the
    // window is ready to connect again. Once the server goes on, the row is whole or untouched.
    void stoppedServer_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("mayHaveReached");
        QTest::newRow("picker listing") << "picker" << false;
        QTest::newRow("registration") << "register" << true;
        QTest::newRow("deletion") << "delete" << true;
    }
    void stoppedServer() {
        QFETCH(QString, action);
        QFETCH(bool, mayHaveReached);
        ConnectAndPickAnna();
        const QString generated = form->RzEdit4->text();
        MessageBoxRecorder boxes;
        std::unique_ptr<TForm5> directory;
        QWidget* window = form.get();
        if (action == "delete") {
            directory = std::make_unique<TForm5>(form.get(), form->MyConnection1,
                                                 [this] { return form->DB->text(); });
            directory->show();
            SelectName(*directory, "Андреева Анна");
            window = directory.get();
        }
        // Input that would start an action or change a box the action reads.
        auto input = [&] {
            QTest::mouseClick(form->RzButton3, Qt::LeftButton);
            QTest::keyClicks(form->RzEdit3, "x");
            if (directory) {
                QTest::keyClicks(directory->LabeledEdit1, "Extra");
                QTest::mouseClick(directory->Button1, Qt::LeftButton);
            }
        };
        WaitProbe probe(window, input, [window] { PressEsc(window); });

        if (action == "picker") {
            Stop();
            OpenPicker(*form);
        } else if (action == "register") {
            Stop();
            form->RzButton1->click();
        } else {
            const MessageBoxHandler record = StopOnConfirmation();
            directory->Button2->click();
            SetMessageBoxHandler(record);
            boxes.boxes.removeIf([](const auto& box) { return box.flags & Mb::IconQuestion; });
        }

        QVERIFY(probe.ended);
        QVERIFY(probe.repainted);
        QVERIFY(probe.busyCursor);
        QVERIFY2(probe.notice.contains("Ожидание ответа сервера") && probe.notice.contains("Esc"),
                 qPrintable(probe.notice));
        QCOMPARE(boxes.boxes.size(), 1);
        const QString text = boxes.boxes[0].text;
        qInfo("%s: %s", qPrintable(action), qPrintable(text));
        QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
        QVERIFY(text.contains("прервано"));
        QCOMPARE(text.contains("могло"), mayHaveReached);
        QVERIFY(!text.contains("успешно"));
        VerifyNotConnected(*form);
        QCOMPARE(form->RzEdit3->text(), QString("anna"));
        QCOMPARE(form->RzEdit4->text(), generated);
        QVERIFY(Notice() == nullptr);
        if (directory) {
            QCOMPARE(directory->LabeledEdit1->text(), QString());
            QVERIFY(!directory->Button2->isEnabled());
            QVERIFY(directory->windowTitle().contains("потеряна"));
            QVERIFY(directory->close());
        }

        Resume();
        AwaitSessionsGone();
        const QStringList row = Row(anna);
        qInfo("row after the server went on: %s", qPrintable(row.join(',')));
        if (action == "register")
            QVERIFY2(row == QStringList{"NULL|0|0"} || row == QStringList{"anna|1|1"},
                     qPrintable(row.join(',')));
        else if (action == "delete")
            QVERIFY(row.isEmpty() || row == QStringList{"NULL|0|0"});
        else
            QCOMPARE(row, QStringList{"NULL|0|0"});
        QCOMPARE(
            TestDb::AdminColumn(
                QString("SELECT COUNT(*) FROM %1.dm_person WHERE prs_name = 'Extra'").arg(Schema)),
            QStringList{"0"});

        // Connecting again from the same window works at once.
        MessageBoxRecorder again;
        Connect(*form);
        QCOMPARE(again.boxes.size(), 1);
    }

    // The notice covers no control of the window it stands in, in the main window and in the
    // directory. While the directory's refresh waits, the grid shows the old rows' picture over
    // no rows at all, and tells assistive technology that it is busy.
    void noticeCoversNoControl_data() {
        QTest::addColumn<bool>("directory");
        QTest::newRow("main window, registration") << false;
        QTest::newRow("directory, refresh") << true;
    }
    void noticeCoversNoControl() {
        QFETCH(bool, directory);
        ConnectAndPickAnna();
        MessageBoxRecorder boxes;
        std::unique_ptr<TForm5> list;
        QWidget* window = form.get();
        if (directory) {
            TestDb::Admin(QString("UPDATE %1.dm_person SET prs_login = 'anna' WHERE prs_id = %2")
                              .arg(Schema)
                              .arg(anna));
            list = std::make_unique<TForm5>(form.get(), form->MyConnection1,
                                            [this] { return form->DB->text(); });
            list->show();
            QVERIFY(QTest::qWaitForWindowExposed(list.get()));
            SelectName(*list, "Андреева Анна");
            window = list.get();
        }
        QStringList covered;
        int rowsDuring = -1;
        bool held = false, busy = false;
        WaitProbe probe(
            window,
            [&] {
                covered = CoveredControls(window);
                if (list) {
                    rowsDuring = list->DBGridEh1->model()->rowCount();
                    const auto* cover =
                        list->DBGridEh1->findChild<QWidget*>(StillPicture::CoverName);
                    held =
                        cover && cover->isVisible() && cover->geometry() == list->DBGridEh1->rect();
                    busy = QAccessible::queryAccessibleInterface(list->DBGridEh1)->state().busy;
                }
            },
            [this] { Resume(); });
        if (directory) {
            // The refusal comes after the check: the refresh after it is what waits.
            const MessageBoxHandler record = SetMessageBoxHandler({});
            SetMessageBoxHandler([this, record](QWidget* owner, const QString& text,
                                                const QString& caption, unsigned flags) {
                Stop();
                return record(owner, text, caption, flags);
            });
            list->Button2->click();
            SetMessageBoxHandler(record);
        } else {
            Stop();
            form->RzButton1->click();
        }
        QVERIFY(probe.ended);
        QVERIFY2(covered.isEmpty(), qPrintable(covered.join(", ")));
        if (list) {
            QCOMPARE(rowsDuring, 0);
            QVERIFY(held);
            QVERIFY(busy);
            QVERIFY(!list->DBGridEh1->findChild<QWidget*>(StillPicture::CoverName));
            QVERIFY(!QAccessible::queryAccessibleInterface(list->DBGridEh1)->state().busy);
            QCOMPARE(GridNames(*list), QStringList{"Андреева Анна"});
        }
        QCOMPARE(boxes.boxes.size(), 1);
    }

    // Esc while connecting to the stopped server: the attempt is abandoned at once with a message.
    void abandonedConnecting() {
        MessageBoxRecorder boxes;
        form->RzEdit1->setText(TestDb::User());
        form->RzEdit2->setText(TestDb::Password());
        WaitProbe probe(
            form.get(), [] {}, [this] { PressEsc(form.get()); });
        Stop();
        form->RzButton2->click();
        QVERIFY(probe.ended);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QString("Подключение к серверу прервано."));
        VerifyNotConnected(*form);
    }

    // Nobody presses Esc: the wait ends when the read time-out expires, and says so.
    void expiredWait() {
        form->MyConnection1->ReadTimeout = 2;
        ConnectAndPickAnna();
        MessageBoxRecorder boxes;
        Stop();
        form->RzButton1->click();
        QCOMPARE(boxes.boxes.size(), 1);
        qInfo("%s", qPrintable(boxes.boxes[0].text));
        QVERIFY(boxes.boxes[0].text.contains("не ответил за 2 с"));
        VerifyNotConnected(*form);
    }

    // Closing the main window during a wait ends the wait, shows nothing, and the window closes.
    void closingDuringWait() {
        ConnectAndPickAnna();
        MessageBoxRecorder boxes;
        WaitProbe probe(
            form.get(), [] {}, [this] { form->close(); });
        Stop();
        form->RzButton1->click();
        QVERIFY(probe.ended);
        QVERIFY(boxes.boxes.isEmpty());
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(!form->MyConnection1->Connected());
    }

    // Closing the main window while "+" waits for the directory's listing: the wait ends, the
    // directory never opens, nothing is shown, and the main window closes.
    void closingWhileDirectoryOpens() {
        MessageBoxRecorder boxes;
        Connect(*form);
        boxes.boxes.clear();
        ShowWatch shows("Form5");
        WaitProbe probe(
            form.get(), [] {}, [this] { form->close(); });
        Stop();
        form->RzButton4->click();
        QVERIFY(probe.ended);
        QTRY_VERIFY(!form->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(shows.count, 0);
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(!form->MyConnection1->Connected());
    }

    // Closing the directory (opened by "+") while its deletion waits: the wait ends, the directory
    // closes, and the main window then says that the change may have reached the server.
    void closingDirectoryDuringDeletion() {
        MessageBoxRecorder boxes;
        Connect(*form);
        boxes.boxes.clear();
        const MessageBoxHandler record = StopOnConfirmation();
        std::unique_ptr<WaitProbe> probe;
        QTimer opened;
        connect(&opened, &QTimer::timeout, this, [&] {
            TForm5* directory = form->findChild<TForm5*>();
            if (!directory || !directory->isVisible())
                return;
            opened.stop();
            SelectName(*directory, "Андреева Анна");
            probe = std::make_unique<WaitProbe>(
                directory, [] {}, [directory] { directory->close(); });
            directory->Button2->click();
        });
        opened.start(20);
        form->RzButton4->click();
        SetMessageBoxHandler(record);
        QVERIFY(probe && probe->ended);
        QVERIFY(form->findChild<TForm5*>() == nullptr || !form->findChild<TForm5*>()->isVisible());
        boxes.boxes.removeIf([](const auto& box) { return box.flags & Mb::IconQuestion; });
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text,
                 "Справочник закрыт во время ожидания ответа сервера. Соединение с сервером "
                 "разорвано; подключитесь снова. Изменение могло дойти до сервера: проверьте его "
                 "после подключения.");
        QCOMPARE(boxes.boxes[0].flags, Mb::IconError);
        VerifyNotConnected(*form);
    }

    // Every packet to the server dropped on the way: Esc ends the wait at once; without Esc the
    // unacknowledged request gives up within the bound. The request never reached the server.
    void droppedPackets_data() {
        QTest::addColumn<bool>("esc");
        QTest::newRow("Esc") << true;
        QTest::newRow("bound") << false;
    }
    void droppedPackets() {
        QFETCH(bool, esc);
        if (!esc && UnderWine())
            QSKIP(WineHasNoMaxRt);
        form->MyConnection1->DeadPeerTimeout = 3;
        ConnectAndPickAnna();
        MessageBoxRecorder boxes;
        std::optional<DroppedPort> dropped(std::in_place, TestDb::Port());
        if (!dropped->ok)
            QSKIP("nft could not add a rule in this network namespace");
        std::optional<WaitProbe> probe;
        if (esc)
            probe.emplace(
                form.get(), [] {}, [this] { PressEsc(form.get()); });
        QElapsedTimer clock;
        clock.start();
        form->RzButton1->click();
        qInfo("the wait ended after %lld ms", qlonglong(clock.elapsed()));
        dropped.reset();
        QCOMPARE(boxes.boxes.size(), 1);
        qInfo("%s", qPrintable(boxes.boxes[0].text));
        QVERIFY(boxes.boxes[0].text.contains(esc ? "прервано" : "потеряна"));
        VerifyNotConnected(*form);
        AwaitSessionsGone();
        QCOMPARE(Row(anna), QStringList{"NULL|0|0"});
    }

    // A server that speaks TLS 1.1 only, which this client's TLS refuses: the operator is told
    // that no protected connection could be made, and no plain connection is made instead.
    void tlsOnlyOld() {
        if (UnderWine())
            QSKIP(WineSchannelFaultsOnOldTls);
        const qint64 tlsPid = qEnvironmentVariableIntValue("ORVALIN_TEST_TLS_SERVER_PID");
        QVERIFY(tlsPid > 0);
        QVERIFY(EndServer(tlsPid, false));
        // The folder as the server sees it.
        const QString tls = qEnvironmentVariable("ORVALIN_TEST_DIR") + "/tls/";
        QVERIFY(
            RestartServer(servers.dir, "tls", TestDb::TlsPort(),
                          {"--ssl-ca=" + tls + "ca.pem", "--ssl-cert=" + tls + "server-cert.pem",
                           "--ssl-key=" + tls + "server-key.pem", "--tls-version=TLSv1.1"}) > 0);
        MessageBoxRecorder boxes;
        form->MyConnection1->Port = TestDb::TlsPort();
        form->RzEdit1->setText(TestDb::User());
        form->RzEdit2->setText(TestDb::Password());
        form->RzButton2->click();
        QCOMPARE(boxes.boxes.size(), 1);
        qInfo("%s", qPrintable(boxes.boxes[0].text));
        QVERIFY(
            boxes.boxes[0].text.startsWith("Не удалось установить защищённое (TLS) соединение"));
        QCOMPARE(boxes.boxes[0].flags, Mb::IconError | Mb::SystemModal);
        VerifyNotConnected(*form);
    }
};

QTEST_MAIN(ServerWaitTest)
#include "ServerWaitTest.moc"
