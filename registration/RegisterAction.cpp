#include "Unit1.h"

#include "BusyCursor.h"
#include "FailureHandler.h"
#include "MessageBox.h"
#include "PersonTable.h"
#include "TMyQuery.h"
#include "TRzComboBox.h"
#include "TRzEdit.h"

#include <memory>

void TForm1::RzButton1Click() {
    QWidget* const owner = this;
    const int index = RzComboBox1->ItemIndex();
    // After a failed refill the picker is empty while PersonIds still holds the old list.
    if (index < 0 || static_cast<std::size_t>(index) >= PersonIds.size()) {
        ShowMessageBox(owner,
                       QStringLiteral("Не выбран сотрудник. Выберите сотрудника в списке "
                                      "«Соответствие имени»."),
                       ApplicationTitle, Mb::IconError);
        return;
    }
    {
        BusyCursor busy;
        const auto query = std::make_unique<TMyQuery>();
        query->Connection = MyConnection1;
        query->SQL.append(PersonTable::Registration(DB->text()));
        query->Params(0).SetAsString(RzEdit3->text());
        query->Params(1).SetAsString(RzEdit4->text());
        query->Params(2).SetAsInteger(PersonIds[static_cast<std::size_t>(index)]);
        query->Execute();
    }
    ShowMessageBox(owner, QStringLiteral("Учетная запись успешно добавлена!"), ApplicationTitle,
                   Mb::IconInformation);
}
