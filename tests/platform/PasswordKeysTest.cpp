// Keys typed into the password box never pass the application's event filters as the window
// system's own (spontaneous) events, which Qt's accessibility bridge hands to the desktop's
// keystroke listeners, whether they come to the box's window (as the window system's keys do) or
// to the box itself; the box still gets them. A filter installed like the bridge's stands in for
// it, and an ordinary box shows that it would hear them.

#include "platform/TApplication.h"
#include "platform/TRzEdit.h"
#include "platform/TRzPasswordEdit.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTest>

#include <deque>
#include <memory>
#include <utility>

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

// Stands in for Qt's accessibility bridge as it handles keys: every spontaneous key press and
// release is told to the listeners (heard) and held, and handed to the window it came to, as an
// event of the program's, only once the listeners answer; a key a listener keeps is dropped.
class HoldingBridge : public QObject {
public:
    HoldingBridge() { qApp->installEventFilter(this); }
    QString heard; // the text of each key press heard; "\t" for Tab
    // Answers the listeners' verdict on the oldest key held.
    void Answer(bool kept = false) {
        if (held.empty())
            return;
        auto [window, key] = std::move(held.front());
        held.pop_front();
        if (!kept && window)
            QCoreApplication::postEvent(window, key.release());
    }
    void AnswerAll() {
        while (!held.empty())
            Answer();
        QCoreApplication::processEvents();
    }

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (!event->spontaneous() ||
            (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::KeyPress)
            heard += key->key() == Qt::Key_Tab ? QStringLiteral("\t") : key->text();
        // The bridge's copy: all but the device.
        held.emplace_back(target,
                          std::make_unique<QKeyEvent>(
                              key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                              key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                              key->isAutoRepeat(), static_cast<quint16>(key->count())));
        return true;
    }

private:
    std::deque<std::pair<QPointer<QObject>, std::unique_ptr<QKeyEvent>>> held;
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

    // A password manager types the user, Tab and the password faster than the bridge answers, or
    // the operator clicks the password box right after the user's last key: every key lands in
    // the box it was typed into, in order, and the bridge hears none of the password's.
    void fastTyping_data() {
        QTest::addColumn<bool>("click");
        QTest::addColumn<int>("answerEvery"); // keys typed between two answers; 0: none
        QTest::newRow("Tab, no answer until the end") << false << 0;
        QTest::newRow("Tab, an answer every third key") << false << 3;
        QTest::newRow("Tab, each key answered at once") << false << 1;
        QTest::newRow("click, no answer until the end") << true << 0;
        QTest::newRow("click, an answer every other key") << true << 2;
    }
    void fastTyping() {
        QFETCH(bool, click);
        QFETCH(int, answerEvery);
        QWidget window;
        auto* user = new TRzEdit(&window);
        auto* password = new TRzPasswordEdit(&window);
        password->move(0, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        user->setFocus();
        HoldingBridge bridge;
        QWindow* handle = window.windowHandle();
        int typed = 0;
        const auto type = [&](const QString& text) {
            for (const QChar c : text) {
                QTest::keyClick(handle, c.toLatin1());
                if (answerEvery && ++typed % answerEvery == 0) {
                    bridge.Answer();
                    QCoreApplication::processEvents();
                }
            }
        };
        type(QStringLiteral("op"));
        if (click)
            QTest::mouseClick(handle, Qt::LeftButton, {}, password->geometry().center());
        else
            QTest::keyClick(handle, Qt::Key_Tab);
        type(QStringLiteral("s3cr"));
        QTest::keyClick(handle, Qt::Key_Backspace);
        type(QStringLiteral("Ret"));
        bridge.AnswerAll();
        QCOMPARE(user->text(), QStringLiteral("op"));
        QCOMPARE(password->text(), QStringLiteral("s3cRet"));
        QCOMPARE(bridge.heard, click ? QStringLiteral("op") : QStringLiteral("op\t"));
    }

    // A key a listener keeps (a screen reader's command) does not reach the box when nothing
    // follows it before the answer; the next one does.
    void keptKey() {
        QWidget window;
        auto* user = new TRzEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        user->setFocus();
        HoldingBridge bridge;
        QTest::keyClick(window.windowHandle(), 'k');
        bridge.Answer(true); // the press
        bridge.AnswerAll();
        QTest::keyClick(window.windowHandle(), 'z');
        bridge.AnswerAll();
        QCOMPARE(user->text(), QStringLiteral("z"));
    }
};

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    PasswordKeysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PasswordKeysTest.moc"
