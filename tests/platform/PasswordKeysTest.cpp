// Keys typed into the password box never pass the application's event filters as the window
// system's own (spontaneous) events, which Qt's accessibility bridge hands to the desktop's
// keystroke listeners, whether they come to the box's window (as the window system's keys do) or
// to the box itself; the box still gets them. A filter installed like the bridge's stands in for
// it, and an ordinary box shows that it would hear them.

#include "platform/TApplication.h"
#include "platform/TRzEdit.h"
#include "platform/TRzPasswordEdit.h"

#include <QKeyEvent>
#include <QTest>

namespace {

// Counts the spontaneous key presses and releases that pass the application's filters, whatever
// they are sent to, as the bridge takes them.
class KeyListener : public QObject {
public:
    KeyListener() { qApp->installEventFilter(this); }
    int heard = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->spontaneous() &&
            (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
            ++heard;
        return false;
    }
};

// Three letters and a digit, one taken back, the caret moved.
template <class Target> void TypeInto(Target* target) {
    for (const char letter : {'z', 'x', '7', 'W'})
        QTest::keyClick(target, letter);
    QTest::keyClick(target, Qt::Key_Backspace);
    QTest::keyClick(target, Qt::Key_Left);
}

} // namespace

class PasswordKeysTest : public QObject {
    Q_OBJECT
private slots:
    void keysOfBoxes_data() {
        QTest::addColumn<bool>("password");
        QTest::addColumn<bool>("throughWindow");
        QTest::newRow("password box, from the window system") << true << true;
        QTest::newRow("password box, sent to it") << true << false;
        QTest::newRow("ordinary box, from the window system") << false << true;
        QTest::newRow("ordinary box, sent to it") << false << false;
    }
    void keysOfBoxes() {
        QFETCH(bool, password);
        QFETCH(bool, throughWindow);
        QWidget window;
        TRzEdit* box = password ? new TRzPasswordEdit(&window) : new TRzEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        box->setFocus();
        KeyListener listener;
        if (throughWindow)
            TypeInto(window.windowHandle());
        else
            TypeInto(box);
        QCOMPARE(box->text(), QString("zx7"));
        QCOMPARE(box->cursorPosition(), 2);
        if (password)
            QCOMPARE(listener.heard, 0);
        else
            QVERIFY(listener.heard >= 12);
    }
};

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    PasswordKeysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PasswordKeysTest.moc"
