#include "registration/Unit1.h"

#include "data/PersonTable.h"
#include "data/SecretWipe.h"
#include "data/TMyConnection.h"
#include "data/TMyQuery.h"
#include "platform/BusyCursor.h"
#include "platform/FailureHandler.h"
#include "platform/MessageBox.h"
#include "platform/TRzComboBox.h"
#include "platform/TRzEdit.h"

#include <cstdint>
#include <memory>

void TForm1::RzButton1Click() {
    QWidget* const owner = this;
    const auto refuse = [owner](const QString& text) {
        ShowMessageBox(owner, text, ApplicationTitle, Mb::IconError);
    };
    const int index = RzComboBox1->ItemIndex();
    // After a failed refill the picker is empty while PersonIds still holds the old list.
    if (index < 0 || static_cast<std::size_t>(index) >= PersonIds.size())
        return refuse(QStringLiteral("Не выбран сотрудник. Выберите сотрудника в списке "
                                     "«Соответствие имени»."));
    // The same prs_id in another schema is somebody else.
    const QString schema = DB->text();
    if (schema != PersonIdsSchema)
        return refuse(QStringLiteral("Список «Соответствие имени» прочитан из другой БД, чем "
                                     "указана в поле «БД». Откройте список заново и выберите "
                                     "сотрудника."));
    // An empty login or password (or one of spaces only) would make an account nobody can tell
    // or anybody can use.
    if (RzEdit3->text().trimmed().isEmpty())
        return refuse(QStringLiteral("Введите логин в поле «Логин_пользователя:»."));
    if (RzEdit4->text().trimmed().isEmpty())
        return refuse(QStringLiteral("Введите пароль в поле «Пароль:» или нажмите «Генерация "
                                     "пароля»."));
    const std::int32_t id = PersonIds[static_cast<std::size_t>(index)];
    int matched = 0;
    {
        BusyCursor busy;
        const auto query = std::make_unique<TMyQuery>();
        query->Connection = MyConnection1;
        query->SQL.append(PersonTable::Registration(schema));
        query->Params(0).SetAsString(RzEdit3->text());
        // The password itself never goes to the server, only its digest.
        QByteArray password = MyConnection1->Encode(RzEdit4->text());
        query->Params(1).SetAsString(PersonTable::PasswordDigest(password));
        WipeSecret(password);
        query->Params(2).SetAsInteger(id);
        query->Execute();
        matched = query->RowsAffected();
    }
    if (matched == 0)
        return refuse(QStringLiteral("Сотрудника больше нет в таблице: его удалили после того, как "
                                     "был прочитан список. Откройте список «Соответствие имени» "
                                     "заново."));
    // One employee is one row: a table whose prs_id repeats got the account in every such row.
    if (matched > 1)
        return refuse(QStringLiteral("Учетная запись записана не в одну строку, а в %1: в таблице "
                                     "несколько строк с prs_id = %2. Сообщите администратору "
                                     "базы данных.")
                          .arg(matched)
                          .arg(id));
    ShowMessageBox(owner, QStringLiteral("Учетная запись успешно добавлена!"), ApplicationTitle,
                   Mb::IconInformation);
}
