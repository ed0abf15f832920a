/*
 * Puts real message boxes on screen and answers them from inside the blocking call that opened
 * them. A test first queues a check with WhenBoxShown, then calls ShowMessageBox or HandleFailure;
 * the box's own event loop runs the check, which inspects the box and clicks or closes it, and
 * only then does the call return. The order matters: queued after the call, the check would come
 * too late to answer the box. Flags set inside the check tell the test afterwards that it ran.
 */
#include "platform/MessageBox.h"
#include "platform/FailureHandler.h"
#include "platform/QtTranslations.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

// Runs check on the real box once it is shown, then answers it.
void WhenBoxShown(std::function<void(QMessageBox&)> check) {
    // A zero timer fires only once an event loop runs, and the next one to run is the modal box's
    // own. The check is moved into the lambda because WhenBoxShown has returned by then.
    QTimer::singleShot(0, [check = std::move(check)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            qWarning("no modal message box");
            return;
        }
        check(*box);
        if (box->isVisible()) // a failed check must not leave the test waiting
            box->reject();
    });
}

// Sorted because the order of buttons in a box depends on the platform; realBox sorts its expected
// list the same way.
QStringList ButtonTexts(const QMessageBox& box) {
    QStringList texts;
    for (QAbstractButton* button : box.buttons())
        texts.append(button->text());
    texts.sort();
    return texts;
}

} // namespace

class MessageBoxTest : public QObject {
    Q_OBJECT
private slots:
    // The rows below expect Russian button texts. If this check fails, Qt Test runs none of the
    // test functions.
    void initTestCase() { QVERIFY(InstallQtTranslations()); }

    void realBox_data() {
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<bool>("owned");
        QTest::addColumn<QString>("answer"); // button to click, or "close"
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("modality");
        QTest::addColumn<bool>("onTop");

        const QStringList ok{QStringLiteral("ОК")};
        const QStringList okCancel{QStringLiteral("ОК"), QStringLiteral("Отмена")};
        // Kept as int because the modality column is int; Qt Test streams and fetches a column by
        // its exact type.
        const int app = Qt::ApplicationModal, window = Qt::WindowModal;
        QTest::newRow("information, owned")
            << (Mb::IconInformation) << true << "ОК" << Mb::IdOk << ok
            << int(QMessageBox::Information) << window << false;
        // SystemModal shows in two ways: the box becomes application modal instead of window
        // modal, and it stays on top.
        QTest::newRow("information, system modal")
            << (Mb::IconInformation | Mb::SystemModal) << true << "ОК" << Mb::IdOk << ok
            << int(QMessageBox::Information) << app << true;
        // With no owner there is no window to be modal to, so the box is application modal even
        // without SystemModal. Closing a box that has only OK counts as OK.
        QTest::newRow("error, no owner") << (Mb::IconError) << false << "close" << Mb::IdOk << ok
                                         << int(QMessageBox::Critical) << app << false;
        QTest::newRow("question, OK")
            << (Mb::OkCancel | Mb::IconQuestion | Mb::SystemModal) << true << "ОК" << Mb::IdOk
            << okCancel << int(QMessageBox::Question) << app << true;
        QTest::newRow("question, Cancel")
            << (Mb::OkCancel | Mb::IconQuestion | Mb::SystemModal) << true << "Отмена"
            << Mb::IdCancel << okCancel << int(QMessageBox::Question) << app << true;
        // Closing a box that has a Cancel button counts as Cancel.
        QTest::newRow("question, closed")
            << (Mb::OkCancel | Mb::IconQuestion) << true << "close" << Mb::IdCancel << okCancel
            << int(QMessageBox::Question) << window << false;
    }
    void realBox() {
        QFETCH(unsigned, flags);
        QFETCH(bool, owned);
        QFETCH(QString, answer);
        QFETCH(int, result);
        QFETCH(QStringList, buttons);
        QFETCH(int, icon);
        QFETCH(int, modality);
        QFETCH(bool, onTop);
        buttons.sort();

        QWidget owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        bool checked = false;
        // Capturing by reference works because ShowMessageBox blocks in this scope until the box
        // is answered. A failed QCOMPARE in here leaves only the lambda: checked stays false, and
        // WhenBoxShown then rejects the box.
        WhenBoxShown([&](QMessageBox& box) {
            QCOMPARE(box.windowTitle(), QStringLiteral("Заголовок"));
            QCOMPARE(box.text(), QStringLiteral("Текст <b>как есть</b>"));
            QCOMPARE(ButtonTexts(box), buttons);
            QCOMPARE(box.defaultButton(), box.button(QMessageBox::Ok));
            QCOMPARE(int(box.icon()), icon);
            QCOMPARE(int(box.windowModality()), modality);
            QCOMPARE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
            QCOMPARE(box.parentWidget(), owned ? &owner : nullptr);
            checked = true;
            if (answer == QLatin1String("close")) {
                box.close();
                return;
            }
            // Buttons are matched by their visible text. If none matches, nothing is clicked and
            // WhenBoxShown rejects the box, so the test still ends.
            for (QAbstractButton* button : box.buttons())
                if (button->text() == answer)
                    button->click();
        });
        const int answered =
            ShowMessageBox(owned ? &owner : nullptr, QStringLiteral("Текст <b>как есть</b>"),
                           QStringLiteral("Заголовок"), flags);
        QVERIFY(checked);
        QCOMPARE(answered, result);
    }

    // The failure box blocks every window and hands the focus back afterwards.
    void failureBoxBlocksAndRestoresFocus() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* first = new QLineEdit(&window);
        auto* second = new QLineEdit(&window);
        auto* button = new QPushButton(QStringLiteral("x"), &window);
        layout->addWidget(first);
        layout->addWidget(second);
        layout->addWidget(button);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The second field, not the first, so that focus coming back to it can't be mistaken for a
        // window's default focus on its first field.
        second->setFocus();
        QCOMPARE(QApplication::focusWidget(), second);

        int clicks = 0;
        connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
        bool shown = false;
        WhenBoxShown([&](QMessageBox& box) {
            shown = true;
            QCOMPARE(box.windowTitle(), QStringLiteral("Orvalin_registrator"));
            QCOMPARE(box.text(), QStringLiteral("Нет таблицы."));
            QCOMPARE(int(box.icon()), int(QMessageBox::Critical));
            QCOMPARE(int(box.windowModality()), int(Qt::ApplicationModal));
            // A click the window system delivers to the blocked window is dropped.
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                              button->mapTo(&window, button->rect().center()));
            QCOMPARE(clicks, 0);
            box.button(QMessageBox::Ok)->click();
        });
        // The exception text has no full stop, while the box is expected to show one: "Нет
        // таблицы" becomes "Нет таблицы."
        HandleFailure(std::make_exception_ptr(std::runtime_error("Нет таблицы")));
        QVERIFY(shown);
        // The window system may reactivate the window some time after the box has closed, so this
        // polls instead of comparing once.
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QCOMPARE(QApplication::focusWidget(), second);

        // Not blocked any more.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          button->mapTo(&window, button->rect().center()));
        // Exactly one: the click made while the box was open was dropped, not kept for later.
        QCOMPARE(clicks, 1);
    }
};

QTEST_MAIN(MessageBoxTest)
#include "MessageBoxTest.moc"
