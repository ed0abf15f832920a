#pragma once

#include "data/TMyConnection.h"
#include "platform/TRzButton.h"
#include "platform/TRzComboBox.h"
#include "platform/TRzEdit.h"
#include "registration/Unit1.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TestDb.h"

#include <QGuiApplication>
#include <QTest>

#include <memory>

// A fresh main window that knows no server, shown on the offscreen platform; PersonIds emptied
// as at program start.
inline std::unique_ptr<TForm1> NewOfflineForm() {
    PersonIds.clear();
    auto form = std::make_unique<TForm1>();
    form->show();
    return form;
}

// The same window, its boxes pointing at the test server.
inline std::unique_ptr<TForm1> NewForm(const QString& schema = {}) {
    auto form = NewOfflineForm();
    form->MyConnection1->Port = TestDb::Port();
    form->Server->setText(QStringLiteral("127.0.0.1"));
    form->DB->setText(schema);
    return form;
}

// Connects as the operator user through "Подключиться!"; the connected box is answered.
inline void Connect(TForm1& form) {
    form.RzEdit1->setText(TestDb::User());
    form.RzEdit2->setText(TestDb::Password());
    form.RzButton2->click();
    QVERIFY(form.MyConnection1->Connected());
}

inline QStringList Entries(const TRzComboBox* combo) {
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries.append(combo->itemText(i));
    return entries;
}

// Selects the picker's entry of the employee with that prs_id.
inline void Pick(TForm1& form, int id) {
    for (std::size_t i = 0; i < PersonIds.size(); ++i)
        if (PersonIds[i] == id)
            form.RzComboBox1->SetItemIndex(int(i));
    QCOMPARE(PersonIds.at(form.RzComboBox1->ItemIndex()), id);
}

// Opens the picker's list as the operator does, which refills it first, and closes it again.
inline void OpenPicker(TForm1& form) {
    form.RzComboBox1->showPopup();
    form.RzComboBox1->hidePopup();
}

// Counts the message boxes shown under the wait cursor, which a box must never be. Create it after
// the MessageBoxRecorder: it hands every box on to the recorder.
class BusyBoxWatch {
public:
    BusyBoxWatch() {
        previous = SetMessageBoxHandler(
            [this](QWidget* owner, const QString& text, const QString& caption, unsigned flags) {
                if (QGuiApplication::overrideCursor())
                    ++busyBoxes;
                return previous(owner, text, caption, flags);
            });
    }
    ~BusyBoxWatch() { SetMessageBoxHandler(previous); }
    BusyBoxWatch(const BusyBoxWatch&) = delete;
    BusyBoxWatch& operator=(const BusyBoxWatch&) = delete;

    int busyBoxes = 0;

private:
    MessageBoxHandler previous;
};
