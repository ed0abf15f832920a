// The live wait on real widgets, without a server: the work's end comes from another thread.

#include "LiveWait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

namespace {

// A window with a button and a box, as an action's window has.
struct Window {
    Window() {
        auto* layout = new QVBoxLayout(&widget);
        layout->addWidget(button);
        layout->addWidget(box);
        widget.resize(300, 200);
        widget.show();
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    }
    QWidget widget;
    QPushButton* button = new QPushButton("go");
    QLineEdit* box = new QLineEdit;
    int clicks = 0;
};

// Runs `inside` from the wait's own events once its notice shows.
void OnceNoticed(QWidget& window, std::function<void()> inside) {
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, [&window, poll, inside = std::move(inside)] {
        auto* notice = window.findChild<QLabel*>(LiveWait::NoticeName);
        if (!notice || !notice->isVisible())
            return;
        poll->deleteLater();
        poll->stop();
        inside();
    });
    poll->start(10);
}

} // namespace

class LiveWaitTest : public QObject {
    Q_OBJECT
private slots:
    // Clicks and typing during the wait are swallowed, not run afterwards; Esc abandons once.
    void escAbandons() {
        Window w;
        LiveWait live;
        int abandoned = 0;
        OnceNoticed(w.widget, [&] {
            QTest::mouseClick(w.button, Qt::LeftButton);
            QTest::keyClicks(w.box, "typed");
            QTest::keyClick(&w.widget, Qt::Key_Escape);
            QTest::keyClick(&w.widget, Qt::Key_Escape);
        });
        QCOMPARE(live.Run([&] { ++abandoned; }), false);
        QCOMPARE(abandoned, 1);
        QCoreApplication::processEvents();
        QCOMPARE(w.clicks, 0);
        QCOMPARE(w.box->text(), QString());
        QVERIFY(!w.widget.findChild<QLabel*>(LiveWait::NoticeName));
        // Afterwards input works again.
        QTest::mouseClick(w.button, Qt::LeftButton);
        QCOMPARE(w.clicks, 1);
    }

    // The work ending on another thread ends the wait, also when it ended before the wait began.
    void wokenFromAnotherThread_data() {
        QTest::addColumn<bool>("beforeRun");
        QTest::newRow("during") << false;
        QTest::newRow("before") << true;
    }
    void wokenFromAnotherThread() {
        QFETCH(bool, beforeRun);
        Window w;
        LiveWait live;
        int abandoned = 0;
        std::thread worker;
        if (beforeRun)
            live.Wake();
        else
            OnceNoticed(w.widget, [&] { worker = std::thread([&live] { live.Wake(); }); });
        QCOMPARE(live.Run([&] { ++abandoned; }), false);
        if (worker.joinable())
            worker.join();
        QCOMPARE(abandoned, 0);
    }

    // A window asked to close during the wait abandons it and closes once the wait is over.
    void closeRequest() {
        Window w;
        LiveWait live;
        int abandoned = 0;
        OnceNoticed(w.widget, [&] { w.widget.close(); });
        QCOMPARE(live.Run([&] { ++abandoned; }), true);
        QCOMPARE(abandoned, 1);
        QVERIFY(w.widget.isVisible());
        QTRY_VERIFY(!w.widget.isVisible());
    }
};

QTEST_MAIN(LiveWaitTest)
#include "LiveWaitTest.moc"
