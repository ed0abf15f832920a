#include "Unit1.h"

#include "BusyCursor.h"
#include "EMyError.h"
#include "FailureHandler.h"
#include "MessageBox.h"
#include "PersonTable.h"
#include "TMyConnection.h"
#include "TMyQuery.h"
#include "TRzButton.h"
#include "TRzComboBox.h"
#include "TRzEdit.h"

#include <memory>

namespace {
constexpr int AccessDenied = 1045;
constexpr int ServerUnreachable = 2003;
} // namespace

void TForm1::RzButton2Click() {
    QWidget* const owner = this;
    MyConnection1->Username = RzEdit1->text();
    MyConnection1->Password = RzEdit2->text();
    MyConnection1->Server = Server->text();
    try {
        {
            BusyCursor busy;
            MyConnection1->SetConnected(true);
        }
        ShowMessageBox(owner, QStringLiteral("Соединение успешно установлено!"), ApplicationTitle,
                       Mb::IconInformation | Mb::SystemModal);

        RzButton2->setEnabled(false);
        for (QWidget* control : std::initializer_list<QWidget*>{
                 RzButton1, RzEdit3, RzEdit4, RzComboBox1, RzButton3, RzEdit5, RzButton4})
            control->setEnabled(true);

        BusyCursor busy;
        // Owned by the window like every control, yet released when the action ends.
        const auto query = std::make_unique<TMyQuery>(this);
        query->Connection = MyConnection1;
        query->SQL.append(PersonTable::CharsetStatement);
        query->Execute();
        query->SQL.clear();
        query->SQL.append(PersonTable::PickerListing(DB->text()));
        FillComboFromQuery(RzComboBox1, PersonIds, *query, QStringLiteral("prs_id"),
                           QStringLiteral("prs_name"));
    } catch (const EMyError& e) {
        if (e.ErrorCode == AccessDenied)
            ShowMessageBox(owner, QStringLiteral("Неправильный логин или пароль!"),
                           ApplicationTitle, Mb::IconError | Mb::SystemModal);
        else if (e.ErrorCode == ServerUnreachable)
            ShowMessageBox(owner, QStringLiteral("Невозможно подключиться к серверу!"),
                           ApplicationTitle, Mb::IconError | Mb::SystemModal);
    }
}
