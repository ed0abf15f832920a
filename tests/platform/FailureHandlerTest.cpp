/*
 * Follows a failure from the thrown exception to the message box the user would see. HandleFailure
 * takes an exception pointer and shows at most one box, while FailureBoxText decides how the text
 * ends and is also tested alone. Guarded leads exceptions from a signal handler down the same
 * path. MessageBoxRecorder collects the boxes in place of real ones, so it has to exist before a
 * failure is handled.
 */
#include "platform/FailureHandler.h"
#include "platform/Exceptions.h"
#include "platform/Guard.h"
#include "tests/support/MessageBoxRecorder.h"

#include <QPushButton>
#include <QTest>

#include <stdexcept>

class FailureHandlerTest : public QObject {
    Q_OBJECT
private slots:
    void boxText_data() {
        // A full stop is added after a letter, a digit, a question mark or a colon, so "Что?"
        // becomes "Что?.". The other endings listed stay as they are, and an empty text stays
        // empty here; the replacement wording appears only through HandleFailure.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("latin letter") << "Table missing"
                                      << "Table missing.";
        QTest::newRow("cyrillic letter") << "Нет таблицы"
                                         << "Нет таблицы.";
        QTest::newRow("digit") << "Error 1146"
                               << "Error 1146.";
        QTest::newRow("question mark") << "Что?"
                                       << "Что?.";
        QTest::newRow("colon") << "Ошибка:"
                               << "Ошибка:.";
        QTest::newRow("full stop") << "Готово."
                                   << "Готово.";
        QTest::newRow("exclamation") << "Стоп!"
                                     << "Стоп!";
        QTest::newRow("parenthesis") << "(ошибка)"
                                     << "(ошибка)";
        QTest::newRow("quote") << "name 'x'"
                               << "name 'x'";
        QTest::newRow("space") << "ошибка "
                               << "ошибка ";
        QTest::newRow("line break") << "ошибка\n"
                                    << "ошибка\n";
        QTest::newRow("empty") << ""
                               << "";
    }
    void boxText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(FailureBoxText(message), shown);
    }

    void showsFailureInErrorBox_data() {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("text");
        // The text of what() is read as UTF-8. It ends in a quote, so no full stop is added,
        // unlike the next row, which ends in a letter.
        QTest::newRow("std::exception, UTF-8")
            << std::make_exception_ptr(std::runtime_error("Неизвестная база данных 'x'"))
            << "Неизвестная база данных 'x'";
        QTest::newRow("converted") << std::make_exception_ptr(EConvertError("'abc' is not valid"))
                                   << "'abc' is not valid.";
        // A damaged answer can come with no text at all: the box still says something.
        QTest::newRow("empty message")
            << std::make_exception_ptr(std::runtime_error("")) << "Неизвестная ошибка.";
        // White space alone counts as no text, so testing for an empty string would not be enough.
        QTest::newRow("blank message")
            << std::make_exception_ptr(std::runtime_error(" \n")) << "Неизвестная ошибка.";
    }
    void showsFailureInErrorBox() {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, text);
        // Must come before HandleFailure, or a real box would open and wait for someone to close
        // it.
        MessageBoxRecorder recorder;
        HandleFailure(failure);
        // Checked before first(), which must not be called on an empty list.
        QCOMPARE(recorder.boxes.size(), 1);
        const auto& box = recorder.boxes.first();
        QCOMPARE(box.text, text);
        QCOMPARE(box.caption, QStringLiteral("Orvalin_registrator"));
        QCOMPARE(box.flags, Mb::IconError);
        // The failure comes with no window, so the box has no owner.
        QVERIFY(box.owner.isNull());
    }

    void abortShowsNothing() {
        MessageBoxRecorder recorder;
        // EAbort ends an action silently. The null pointer needs its own handling, as rethrowing
        // it is undefined.
        HandleFailure(std::make_exception_ptr(EAbort()));
        HandleFailure(nullptr);
        QVERIFY(recorder.boxes.isEmpty());
    }

    void foreignFailureGetsOwnMessage() {
        MessageBoxRecorder recorder;
        // An int is no std::exception and has no what(), so it tests the handler's last resort.
        // The wording is left open: it need only end in a full stop and hold more than that.
        HandleFailure(std::make_exception_ptr(42));
        QCOMPARE(recorder.boxes.size(), 1);
        QVERIFY(recorder.boxes.first().text.endsWith(u'.'));
        QVERIFY(recorder.boxes.first().text.size() > 1);
    }

    // A box that cannot be shown is the end of that report, not of the program: the handler
    // returns, and the next failure is shown as usual.
    void failingBoxDoesNotEscape() {
        MessageBoxRecorder recorder;
        QStringList attempted;
        // Replaces the recorder's handler and keeps it, so that the second failure can reach the
        // recorder once it is put back.
        const auto previous = SetMessageBoxHandler(
            [&attempted](QWidget*, const QString& text, const QString&, unsigned) -> int {
                attempted.append(text);
                throw std::runtime_error("no display");
            });
        HandleFailure(std::make_exception_ptr(std::runtime_error("Нет соединения")));
        SetMessageBoxHandler(previous);
        // One entry means that the failed box was not tried again or reported through another box.
        QCOMPARE(attempted, QStringList{QStringLiteral("Нет соединения.")});

        HandleFailure(std::make_exception_ptr(std::runtime_error("Снова")));
        QCOMPARE(recorder.boxes.size(), 1);
        QCOMPARE(recorder.boxes.first().text, QStringLiteral("Снова."));
    }

    // A failing click handler is reported and the button keeps working.
    void guardedHandlerReportsAndGoesOn() {
        MessageBoxRecorder recorder;
        QPushButton button;
        int calls = 0;
        // An exception must not pass through Qt's signal delivery, so Guarded has to stop it
        // inside the slot.
        connect(&button, &QPushButton::clicked, &button, Guarded([&calls] {
            ++calls;
            if (calls == 1)
                throw std::runtime_error("Нет соединения");
            if (calls == 2)
                throw EAbort();
        }));
        button.click();
        button.click();
        button.click();
        QCOMPARE(calls, 3);
        // Three clicks give one box: the first throws an error, the second aborts silently and the
        // third returns normally.
        QCOMPARE(recorder.boxes.size(), 1);
        QCOMPARE(recorder.boxes.first().text, QStringLiteral("Нет соединения."));
    }
};

QTEST_MAIN(FailureHandlerTest)
#include "FailureHandlerTest.moc"
