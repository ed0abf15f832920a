// The live wait on real widgets, without a server: the work's end comes from another thread.

#include "platform/LiveWait.h"
#include "platform/Exceptions.h"
#include "platform/Guard.h"
#include "platform/MessageBox.h"

#include <QAccessible>
#include <QAccessibleInterface>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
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

// Work done elsewhere, as the wait sees it: it finishes when Finish() is called, from any thread.
class Work : public QObject {
    Q_OBJECT
public:
    bool IsFinished() const { return finished; }
    void Abandon() { ++abandoned; }
    void Finish() {
        finished = true;
        emit Finished();
    }
    int abandoned = 0;

signals:
    void Finished();

private:
    std::atomic<bool> finished{false};
};

} // namespace

class LiveWaitTest : public QObject {
    Q_OBJECT
private slots:
    // Clicks and typing during the wait are swallowed, not run afterwards; Esc abandons once.
    void escAbandons() {
        Window w;
        Work work;
        OnceNoticed(w.widget, [&] {
            QTest::mouseClick(w.button, Qt::LeftButton);
            QTest::keyClicks(w.box, "typed");
            QTest::keyClick(&w.widget, Qt::Key_Escape);
            QTest::keyClick(&w.widget, Qt::Key_Escape);
        });
        LiveWait::For(work);
        QCOMPARE(work.abandoned, 1);
        QCoreApplication::processEvents();
        QCOMPARE(w.clicks, 0);
        QCOMPARE(w.box->text(), QString());
        QVERIFY(!w.widget.findChild<QLabel*>(LiveWait::NoticeName));
        // Afterwards input works again.
        QTest::mouseClick(w.button, Qt::LeftButton);
        QCOMPARE(w.clicks, 1);
    }

    // Assistive technology acts by calls, not input: a button pressed so starts no action, a box
    // edited so gets its text back at once, and no message box opens, while the wait holds.
    void accessibleCallsDuringWait_data() {
        QTest::addColumn<int>("endAfterMs");
        QTest::newRow("the press's animation ends within the wait") << 300;
        QTest::newRow("the wait ends first") << 0;
    }
    void accessibleCallsDuringWait() {
        QFETCH(int, endAfterMs);
        Window w;
        w.box->setText("held");
        int actions = 0;
        QObject::connect(w.button, &QPushButton::clicked, GuardedAction([&actions] { ++actions; }));
        Work work;
        QStringList during;
        bool boxRefused = false;
        OnceNoticed(w.widget, [&] {
            QAccessibleInterface* box = QAccessible::queryAccessibleInterface(w.box);
            box->editableTextInterface()->replaceText(0, 4, "other");
            during.append(w.box->text());
            box->editableTextInterface()->insertText(0, "x");
            box->editableTextInterface()->deleteText(0, 2);
            box->setText(QAccessible::Value, "set");
            during.append(w.box->text());
            QAccessible::queryAccessibleInterface(w.button)->actionInterface()->doAction(
                QAccessibleActionInterface::pressAction());
            if (endAfterMs > 0)
                w.button->click();
            try {
                ShowMessageBox(&w.widget, "box", "caption", Mb::IconError);
            } catch (const EAbort&) {
                boxRefused = true;
            }
            QTimer::singleShot(endAfterMs, &work, [&work] { work.Finish(); });
        });
        LiveWait::For(work);
        QTest::qWait(300); // an animated press is released 100 ms after it began
        QCOMPARE(during, (QStringList{"held", "held"}));
        QCOMPARE(w.box->text(), QString("held"));
        QCOMPARE(actions, 0);
        QVERIFY(boxRefused);
        // Afterwards they act again.
        w.button->click();
        QCOMPARE(actions, 1);
        QAccessible::queryAccessibleInterface(w.box)->editableTextInterface()->replaceText(0, 4,
                                                                                           "free");
        QCOMPARE(w.box->text(), QString("free"));
    }

    // The notice covers no control of its window: it takes a free place inside, or, where the
    // controls leave none, stands outside the window, on the screen.
    void noticeCoversNoControl_data() {
        QTest::addColumn<bool>("full");
        QTest::newRow("room beside the controls") << false;
        QTest::newRow("controls everywhere") << true;
    }
    void noticeCoversNoControl() {
        QFETCH(bool, full);
        Window w;
        w.widget.resize(500, 200); // wider than the notice
        if (full) {
            w.widget.layout()->setContentsMargins(0, 0, 0, 0);
            w.button->setMinimumHeight(200);
        }
        QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
        Work work;
        QRect notice;
        bool own = false;
        OnceNoticed(w.widget, [&] {
            const auto* label = w.widget.findChild<QLabel*>(LiveWait::NoticeName);
            notice = QRect(label->mapToGlobal(QPoint(0, 0)), label->size());
            own = label->isWindow();
            work.Finish();
        });
        LiveWait::For(work);
        QVERIFY(!notice.isEmpty());
        QCOMPARE(own, full);
        QVERIFY(w.widget.screen()->geometry().contains(notice));
        for (const QWidget* control :
             {static_cast<QWidget*>(w.button), static_cast<QWidget*>(w.box)})
            QVERIFY(!QRect(control->mapToGlobal(QPoint(0, 0)), control->size()).intersects(notice));
        if (full)
            QVERIFY(!w.widget.frameGeometry().intersects(notice));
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
        Work work;
        std::thread worker;
        if (beforeRun)
            work.Finish();
        else
            OnceNoticed(w.widget, [&] { worker = std::thread([&work] { work.Finish(); }); });
        LiveWait::For(work);
        if (worker.joinable())
            worker.join();
        QCOMPARE(work.abandoned, 0);
    }

    // A window asked to close during the wait abandons it and ends the action that waited: no
    // wait or modal loop may start until it has ended, and then the window closes.
    void closeRequest() {
        Window w;
        Work work;
        OnceNoticed(w.widget, [&] { w.widget.close(); });
        QVERIFY_THROWS_EXCEPTION(EAbort, LiveWait::For(work));
        QCOMPARE(work.abandoned, 1);
        QVERIFY(w.widget.isVisible());
        Work next;
        QVERIFY_THROWS_EXCEPTION(EAbort, LiveWait::For(next));
        QVERIFY_THROWS_EXCEPTION(EAbort, LiveWait::RefuseModal());
        QTRY_VERIFY(!w.widget.isVisible());
        LiveWait::RefuseModal();
    }

    // No wait starts inside another: the inner one is refused, the outer one goes on.
    void nestedWaitRefused() {
        Window w;
        Work outer, inner;
        bool refused = false;
        OnceNoticed(w.widget, [&] {
            try {
                LiveWait::For(inner);
            } catch (const EAbort&) {
                refused = true;
            }
            outer.Finish();
        });
        LiveWait::For(outer);
        QVERIFY(refused);
        QCOMPARE(outer.abandoned, 0);
    }
};

QTEST_MAIN(LiveWaitTest)
#include "LiveWaitTest.moc"
