// Keys typed into the password box never pass the application's event filters as the window
// system's own (spontaneous) events, which Qt's accessibility bridge hands to the desktop's
// keystroke listeners; the box still gets them. A filter installed like the bridge's stands in
// for it, and an ordinary box shows that it would hear them.

#include "platform/TApplication.h"
#include "platform/TRzEdit.h"
#include "platform/TRzPasswordEdit.h"

#include <QKeyEvent>
#include <QTest>

namespace {

// Counts the spontaneous key presses and releases that reach `box` through the application.
class KeyListener : public QObject {
public:
    explicit KeyListener(QObject* box) : box(box) { qApp->installEventFilter(this); }
    int heard = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == box && event->spontaneous() &&
            (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
            ++heard;
        return false;
    }

private:
    QObject* box;
};

} // namespace

class PasswordKeysTest : public QObject {
    Q_OBJECT
private slots:
    void keysOfBoxes_data() {
        QTest::addColumn<bool>("password");
        QTest::newRow("password box") << true;
        QTest::newRow("ordinary box") << false;
    }
    void keysOfBoxes() {
        QFETCH(bool, password);
        QWidget window;
        TRzEdit* box = password ? new TRzPasswordEdit(&window) : new TRzEdit(&window);
        window.show();
        box->setFocus();
        KeyListener listener(box);
        QTest::keyClicks(box, "zx7W");
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_Left);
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
