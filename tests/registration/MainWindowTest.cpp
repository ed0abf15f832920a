/*
 * Checks the registration window as it stands before any connection: size, font, placement,
 * captions, tab order, password masking and its answer to Enter, Escape and closing. init builds
 * and shows a new TForm1 for each test or data row and cleanup destroys it, so a test may enable
 * controls or change text freely. The tables in controls_data and labels_data hold the expected
 * layout, and their tests find the controls by object name.
 */
#include "data/TMyConnection.h"
#include "platform/DesktopFont.h"
#include "platform/TRzButton.h"
#include "platform/TRzComboBox.h"
#include "platform/TRzEdit.h"
#include "platform/TRzLabel.h"
#include "registration/Unit1.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TestSystem.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

// The main window as the program shows it at start, before any connection.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;

    // Null when the window has no child of that name; controls() tests for this before it
    // dereferences.
    QWidget* Control(const QString& name) { return form->findChild<QWidget*>(name); }

private slots:
    // Comes before the first window is built, because the font and label sizes checked below
    // depend on the substitutes.
    void initTestCase() { InstallFontSubstitutes(); }

    void init() {
        form = std::make_unique<TForm1>();
        form->show();
        // The focus tests need an active window, as focusWidget() is null without one; when this
        // fails, Qt Test skips the test function.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    void cleanup() { form.reset(); }

    void window() {
        QCOMPARE(form->objectName(), QStringLiteral("Form1"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Orvalin_registrator"));
        QCOMPARE(form->size(), QSize(457, 272));
        QCOMPARE(form->minimumSize(), QSize(457, 272));
        QCOMPARE(form->maximumSize(), QSize(457, 272));
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
        // QFontInfo reports the face actually found on the system, while font().family() would
        // only repeat the name asked for.
        if (!UnderWine()) // WineDrawsAnotherFace
            QCOMPARE(QFontInfo(form->font()).family(), QStringLiteral("Liberation Sans"));
        // pixelSize() is -1 for a font set in points, so this also requires a size given in
        // pixels.
        QCOMPARE(form->font().pixelSize(), 11);
        QCOMPARE(form->frameGeometry().center(), form->screen()->availableGeometry().center());
        QVERIFY(!form->MyConnection1->Connected());
        QCOMPARE(form->MyConnection1->parent(), form.get());
        QVERIFY(PersonIds.empty());
    }

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("text");
        QTest::newRow("Server") << "Server" << QRect(48, 14, 97, 21) << true << "";
        QTest::newRow("DB") << "DB" << QRect(208, 14, 97, 21) << true << "";
        QTest::newRow("RzEdit1") << "RzEdit1" << QRect(48, 48, 97, 21) << true << "root";
        QTest::newRow("RzEdit2") << "RzEdit2" << QRect(208, 48, 97, 21) << true << "";
        QTest::newRow("RzButton2")
            << "RzButton2" << QRect(336, 48, 107, 25) << true << "Подключиться!";
        // The controls from here on start disabled and wait for a connection.
        QTest::newRow("RzEdit3") << "RzEdit3" << QRect(120, 134, 177, 21) << false << "";
        QTest::newRow("RzEdit4") << "RzEdit4" << QRect(120, 166, 73, 21) << false << "";
        QTest::newRow("RzEdit5") << "RzEdit5" << QRect(264, 166, 33, 21) << false << "6";
        // The empty text is a filler: controls() compares text for edits and buttons, and for a
        // combo box checks just the type.
        QTest::newRow("RzComboBox1") << "RzComboBox1" << QRect(120, 102, 305, 21) << false << "";
        QTest::newRow("RzButton3")
            << "RzButton3" << QRect(320, 166, 129, 25) << false << "Генерация пароля";
        QTest::newRow("RzButton1")
            << "RzButton1" << QRect(344, 216, 105, 49) << false << "Зарегистрировать пользователя";
        QTest::newRow("RzButton4") << "RzButton4" << QRect(424, 102, 25, 21) << false << "+";
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(bool, enabled);
        QFETCH(QString, text);
        QWidget* control = Control(name);
        QVERIFY(control);
        // Geometry is relative to the parent, so the rectangles of the table hold only for direct
        // children of the form.
        QCOMPARE(control->parentWidget(), form.get());
        QCOMPARE(control->geometry(), geometry);
        QCOMPARE(control->isEnabled(), enabled);
        QCOMPARE(control->font(), form->font());
        if (auto* edit = qobject_cast<TRzEdit*>(control)) {
            QCOMPARE(edit->text(), text);
            // A Qt line edit stops at 32767 characters by default, so the limit has to be raised
            // explicitly for this to hold.
            QVERIFY(edit->maxLength() >= 100000);
        } else if (auto* button = qobject_cast<TRzButton*>(control)) {
            QCOMPARE(button->text(), text);
            QVERIFY(!button->autoDefault());
            QVERIFY(!button->isDefault());
        } else {
            QVERIFY(qobject_cast<TRzComboBox*>(control));
        }
    }

    void labels_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("buddy");
        QTest::newRow("RzLabel4") << "RzLabel4"
                                  << "Сервер" << QRect(8, 16, 37, 13) << "Server";
        QTest::newRow("RzLabel8") << "RzLabel8"
                                  << "БД" << QRect(184, 16, 16, 13) << "DB";
        QTest::newRow("RzLabel1") << "RzLabel1"
                                  << "Логин" << QRect(8, 48, 31, 13) << "RzEdit1";
        QTest::newRow("RzLabel3") << "RzLabel3"
                                  << "Пароль" << QRect(160, 48, 38, 13) << "RzEdit2";
        QTest::newRow("RzLabel6") << "RzLabel6"
                                  << "Соответствие имени" << QRect(8, 104, 105, 13)
                                  << "RzComboBox1";
        QTest::newRow("RzLabel2") << "RzLabel2"
                                  << "Логин_пользователя:" << QRect(8, 136, 111, 13) << "RzEdit3";
        QTest::newRow("RzLabel5") << "RzLabel5"
                                  << "Пароль:" << QRect(8, 168, 41, 13) << "RzEdit4";
        QTest::newRow("RzLabel7") << "RzLabel7"
                                  << "Символов" << QRect(208, 168, 51, 13) << "RzEdit5";
    }
    // Sized to their text: within a few pixels of the design's measure.
    void labels() {
        if (UnderWine())
            QSKIP(WineDrawsAnotherFace);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, geometry);
        QFETCH(QString, buddy);
        auto* label = qobject_cast<TRzLabel*>(Control(name));
        QVERIFY(label);
        QCOMPARE(label->text(), caption);
        // The position must match exactly; the tolerance is for the size alone. RzLabel4, 37 by 13
        // in the table, passes with a width of 34 to 40 and a height of 11 to 15.
        QCOMPARE(label->pos(), geometry.topLeft());
        QVERIFY2(qAbs(label->width() - geometry.width()) <= 3,
                 qPrintable(QString::number(label->width())));
        QVERIFY(qAbs(label->height() - geometry.height()) <= 2);
        QVERIFY(label->isEnabled());
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        QCOMPARE(label->buddy(), Control(buddy));
    }

    void picker() {
        QCOMPARE(form->RzComboBox1->count(), 0);
        QCOMPARE(form->RzComboBox1->ItemIndex(), -1);
        QVERIFY(!form->RzComboBox1->isEditable());
        // Opening the list is what rereads the employees, so the handler must be attached from the
        // start.
        QVERIFY(form->RzComboBox1->OnDropDown);
    }

    void tabWalksEnabledControls() {
        QCOMPARE(QApplication::focusWidget(), form->Server);
        // RzButton2 is followed by Server because the remaining controls are disabled and Tab
        // passes over them.
        const QList<QWidget*> forward = {form->DB, form->RzEdit1, form->RzEdit2, form->RzButton2,
                                         form->Server};
        for (QWidget* next : forward) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        // Backwards from Server the walk wraps the other way, to the last enabled control.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), form->RzButton2);
    }

    // Once everything is enabled the tab order is the window's full order.
    void fullTabOrder() {
        const QList<QWidget*> order = {form->Server,    form->DB,        form->RzEdit1,
                                       form->RzEdit2,   form->RzButton2, form->RzEdit3,
                                       form->RzEdit4,   form->RzEdit5,   form->RzComboBox1,
                                       form->RzButton3, form->RzButton1, form->RzButton4};
        // Enabled by hand, without a connection, so that RzButton2 is in the walk as well; after a
        // real login it is disabled.
        for (QWidget* control : order)
            control->setEnabled(true);
        form->Server->setFocus();
        // Starts at 1 because the focus is already on order[0]. With twelve controls the last
        // step, i = 12, gives 12 % 12 = 0 and expects Server again.
        for (qsizetype i = 1; i <= order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), order[i % order.size()]);
        }
    }

    void masking() {
        form->RzEdit2->setText(QStringLiteral("abc"));
        // displayText() is what the field shows, while text() still holds the real value. The mask
        // must be an asterisk, not the bullet that a style may choose.
        QCOMPARE(form->RzEdit2->displayText(), QStringLiteral("***"));
        form->RzEdit4->setText(QStringLiteral("abc"));
        QCOMPARE(form->RzEdit4->displayText(), QStringLiteral("abc"));
    }

    // Enter and Escape start nothing and leave the window open, wherever the focus is.
    void enterAndEscapeDoNothing() {
        MessageBoxRecorder boxes;
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (TRzButton* button :
             {form->RzButton1, form->RzButton2, form->RzButton3, form->RzButton4}) {
            // A disabled button ignores input, so without this three of the four spies would stay
            // at zero whatever the keys did.
            button->setEnabled(true);
            spies.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
        }
        // Four places times three keys: a plain edit, the masked one and two buttons, since a
        // focused button could react to Enter itself. Qt::Key_Return is the main key and
        // Qt::Key_Enter the one on the keypad.
        const QList<QWidget*> focused = {form->Server, form->RzEdit2, form->RzButton2,
                                         form->RzButton1};
        for (QWidget* control : focused) {
            control->setFocus();
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
                QTest::keyClick(control, key);
        }
        for (const auto& spy : spies)
            QCOMPARE(spy->size(), 0);
        // Escape closes a QDialog by default; here the window must still be open after the last
        // key press.
        QVERIFY(form->isVisible());
        QVERIFY(boxes.boxes.isEmpty());
    }

    void closingBeforeConnectingEndsQuietly() {
        MessageBoxRecorder boxes;
        // close() returns false when the window refuses to close; an empty record afterwards means
        // no question or error came up on the way.
        QVERIFY(form->close());
        QVERIFY(!form->isVisible());
        QVERIFY(boxes.boxes.isEmpty());
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
