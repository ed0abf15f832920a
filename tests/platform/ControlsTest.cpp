/*
 * Drives real widgets with typed keys, focus changes and grabbed images, and compares the outcome
 * with the palette and font in force. The font substitutes are installed once before the other
 * tests, and sizes and line counts measured later depend on them. Apart from that, each test
 * builds its own widgets and shares nothing. TextLines turns pictures of a button into a number of
 * text lines for the wrapping test. The two tests that measure the font face itself are skipped
 * under Wine.
 */
#include "platform/DesktopFont.h"
#include "platform/TRzButton.h"
#include "platform/TRzEdit.h"
#include "platform/TRzLabel.h"
#include "platform/TRzPasswordEdit.h"
#include "tests/support/TestSystem.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

namespace {

// The bands of rows that differ from the same button without a caption: its lines of text.
int TextLines(TRzButton& button) {
    // Grabs the button with and without its caption and puts the caption back. A row has ink when
    // any pixel differs between the pictures, and each unbroken run of such rows is one line: ink
    // in rows 8 to 17 and 24 to 33 gives 2. Lines that touched would count as one.
    const QImage captioned = button.grab().toImage();
    const QString caption = button.text();
    button.setText({});
    const QImage blank = button.grab().toImage();
    button.setText(caption);
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < captioned.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < captioned.width() && !ink; ++x)
            ink = captioned.pixel(x, y) != blank.pixel(x, y);
        // Counts only the step from a blank row to an inked one, so a line many rows high adds
        // one.
        if (ink && !inLine)
            ++lines;
        inLine = ink;
    }
    return lines;
}

} // namespace

class ControlsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutes(); }

    void desktopFontIsLiberationSans() {
        if (UnderWine())
            QSKIP(WineDrawsAnotherFace);
        // QFontInfo describes the font actually matched, not the one requested, so a missing
        // substitute shows up here.
        const QFontInfo info(DesktopFont());
        QCOMPARE(info.family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(info.pixelSize(), 11);
    }

    void editHasNoLengthLimit() {
        // QLineEdit by default cuts text at 32767 characters; 100000 is well beyond that, so a
        // limit left in place would shorten the text.
        TRzEdit edit;
        const QString text(100000, u'я');
        edit.setText(text);
        QCOMPARE(edit.text(), text);
    }

    void passwordShowsStars() {
        TRzEdit edit;
        edit.setEchoMode(QLineEdit::Password);
        edit.show();
        // Typed keys need an active window to arrive reliably.
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        QTest::keyClicks(&edit, QStringLiteral("ab1?"));
        QCOMPARE(edit.text(), QStringLiteral("ab1?"));
        QCOMPARE(edit.displayText(), QStringLiteral("****"));
    }

    // Assistive technology learns what the box is for, never what it holds: no text, value or
    // editable text to read, select, copy or cut.
    void passwordBoxTellsNothing() {
        // The window is declared first so that it is destroyed last. The label and the box then
        // leave it before it deletes its remaining children; in the other order it would delete
        // objects on the stack.
        QWidget window;
        TRzLabel caption(QStringLiteral("Пароль"), &window);
        TRzPasswordEdit box(&window);
        // The buddy link is what gives the box its accessible name, checked below as "Пароль".
        caption.setBuddy(&box);
        box.setAccessibleDescription(QStringLiteral("Пароль пользователя MySQL"));
        window.show();
        QTest::keyClicks(&box, QStringLiteral("Tq9$secret"));
        QCOMPARE(box.text(), QStringLiteral("Tq9$secret"));
        QCOMPARE(box.displayText(), QString(10, u'*'));

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QVERIFY(accessible->state().passwordEdit);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Пароль"));
        QCOMPARE(accessible->text(QAccessible::Description),
                 QStringLiteral("Пароль пользователя MySQL"));
        // The box holds ten characters at this point, so an empty value and the null interfaces
        // below show that they are withheld.
        QCOMPARE(accessible->text(QAccessible::Value), QString());
        QVERIFY(!accessible->textInterface());
        QVERIFY(!accessible->editableTextInterface());
        QVERIFY(!accessible->valueInterface());
    }

    // One pixel of frame in the shadow colour, two while focused; window colour inside when
    // enabled, button face when disabled.
    void flatFrame() {
        QWidget window;
        auto* edit = new TRzEdit(&window);
        auto* other = new TRzEdit(&window);
        edit->setGeometry(10, 10, 97, 21);
        other->setGeometry(10, 40, 97, 21);
        window.resize(120, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Focus goes to the other box so that the first is drawn unfocused.
        other->setFocus();
        const QPalette& palette = edit->palette();
        const QColor shadow = palette.color(QPalette::Dark);

        // The box is 97 by 21, so its last pixel is (96, 20). Unfocused, x = 1 is already inside;
        // focused, x = 1 belongs to the frame and the inside starts at x = 2. These coordinates
        // hold only at a device pixel ratio of 1.
        QImage image = edit->grab().toImage();
        QCOMPARE(image.pixel(0, 0), shadow.rgb());
        QCOMPARE(image.pixel(96, 20), shadow.rgb());
        QCOMPARE(image.pixel(1, 10), palette.color(QPalette::Base).rgb());

        edit->setFocus();
        image = edit->grab().toImage();
        QCOMPARE(image.pixel(1, 10), shadow.rgb());
        QCOMPARE(image.pixel(95, 19), shadow.rgb());
        QCOMPARE(image.pixel(2, 10), palette.color(QPalette::Base).rgb());

        // Focus leaves before the box is disabled. The shadow colour was read while it was
        // enabled, so the disabled frame must keep that same colour.
        other->setFocus();
        edit->setEnabled(false);
        image = edit->grab().toImage();
        QCOMPARE(image.pixel(0, 0), shadow.rgb());
        QCOMPARE(image.pixel(2, 10), palette.color(QPalette::Button).rgb());
    }

    void labelFitsItsText() {
        if (UnderWine())
            QSKIP(WineDrawsAnotherFace);
        QWidget window;
        window.setFont(DesktopFont());
        auto* label = new TRzLabel(QStringLiteral("Соответствие имени"), &window);
        label->move(8, 104);
        QCOMPARE(label->pos(), QPoint(8, 104));
        // Two pixels of tolerance allow widths from 103 to 107. The window is never shown, so the
        // label has to size itself without a layout or a show event.
        QVERIFY(qAbs(label->width() - 105) <= 2);
        label->SetCaption(QStringLiteral("БД"));
        QVERIFY(qAbs(label->width() - 16) <= 2);
        QCOMPARE(label->pos(), QPoint(8, 104));
    }

    void buttonCaptionWraps_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("lines");
        QTest::newRow("fits") << "Подключиться!" << QSize(107, 25) << 1;
        QTest::newRow("fits too") << "Генерация пароля" << QSize(129, 25) << 1;
        QTest::newRow("wraps at the space")
            << "Зарегистрировать пользователя" << QSize(105, 49) << 2;
    }
    void buttonCaptionWraps() {
        QFETCH(QString, caption);
        QFETCH(QSize, size);
        QFETCH(int, lines);
        TRzButton button(caption);
        button.setFont(DesktopFont());
        button.resize(size);
        // Wrapping must happen in the drawing alone: a line break put into the caption would
        // change text().
        QCOMPARE(button.text(), caption);
        QCOMPARE(TextLines(button), lines);
    }

    void spaceClicksEnterDoesNot() {
        QWidget window;
        auto* button = new TRzButton(QStringLiteral("+"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button->setFocus();
        // The spy is attached before the first key, so a click caused by Return or the keypad's
        // Enter would be counted.
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::keyClick(button, Qt::Key_Return);
        QTest::keyClick(button, Qt::Key_Enter);
        QCOMPARE(clicked.size(), 0);
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicked.size(), 1);
        QVERIFY(!button->autoDefault());
    }
};

QTEST_MAIN(ControlsTest)
#include "ControlsTest.moc"
