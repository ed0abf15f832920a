#include "directory/Sotrudnik.h"

#include "data/EMyError.h"
#include "data/PersonTable.h"
#include "data/TMyQuery.h"
#include "directory/DBGridEh.h"
#include "directory/TLabeledEdit.h"
#include "platform/BusyCursor.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"
#include "platform/StillPicture.h"

#include <stdexcept>

namespace {

const QString DeletionErrorCaption = QStringLiteral("Орвалин: ошибка удаления");
const QString AdditionErrorCaption = QStringLiteral("Орвалин: ошибка добавления");

} // namespace

void TForm5::Write(TMyQuery& statement) {
    try {
        statement.Execute();
    } catch (const EAbort&) {
        WriteAbandoned = true;
        throw;
    }
}

// The query drops the old rows before it reads the new ones, and the windows repaint while the
// server works: without the held picture the grid would stand empty for the whole wait. Should
// the refresh fail, the picture may stay (`keepOnFailure`) until a refresh succeeds.
void TForm5::RefreshListing(bool keepOnFailure) {
    auto held = std::make_unique<StillPicture>(DBGridEh1);
    try {
        PersonQuery->Refresh();
    } catch (...) {
        if (keepOnFailure)
            lastRows = std::move(held);
        throw;
    }
    lastRows.reset();
}

std::optional<QString> TForm5::ListedSchema(const QString& caption) {
    if (schemaName() == listedSchema)
        return listedSchema;
    ShowMessageBox(this,
                   QStringLiteral("Справочник прочитан из другой БД, чем указана в поле «БД». "
                                  "Ничего не изменено. Закройте справочник и откройте его "
                                  "заново."),
                   caption, Mb::IconError | Mb::SystemModal);
    return std::nullopt;
}

// "Добавить": a new active employee without an account, from the two boxes as typed. A blank name
// would head the picker as an employee nobody can tell.
void TForm5::Button1Click() {
    if (LabeledEdit1->text().trimmed().isEmpty()) {
        ShowMessageBox(this, QStringLiteral("Введите ФИО сотрудника в поле «ФИО»."),
                       AdditionErrorCaption, Mb::IconError | Mb::SystemModal);
        return;
    }
    const std::optional<QString> schema = ListedSchema(AdditionErrorCaption);
    if (!schema)
        return;
    auto insertion = std::make_unique<TMyQuery>();
    insertion->Connection = connection;
    insertion->SQL.append(PersonTable::Insertion(*schema));
    insertion->Params(0).SetAsString(LabeledEdit1->text());
    insertion->Params(1).SetAsString(LabeledEdit2->text());
    BusyCursor busy;
    Write(*insertion);
    // The employee is in the table now: a list that cannot be read again must not hide that, or
    // the next press adds him twice.
    try {
        RefreshListing(true);
    } catch (const EMyError& e) {
        throw std::runtime_error(
            (QStringLiteral("Сотрудник добавлен, но список справочника перечитать не удалось: %1. "
                            "Справочник показывает список до добавления; не добавляйте "
                            "сотрудника ещё раз")
                 .arg(QString::fromUtf8(e.what())))
                .toStdString());
    }
}

// "Удалить": the current row's employee, unless he has an account (as the server has it now, and
// again as the deletion finds it) or other rows refer to him; asks first.
void TForm5::Button2Click() {
    TMyQuery* listing = DBGridEh1->DataSet();
    // An open but empty listing has no current row: there is nothing to delete.
    if (!listing || (listing->Active() && listing->RecNo() < 0))
        return;
    auto currentId = [listing] {
        return listing->FieldByName(QStringLiteral("prs_id")).AsInteger();
    };
    // The same prs_id in another schema is somebody else.
    const std::optional<QString> schema = ListedSchema(DeletionErrorCaption);
    if (!schema)
        return;

    const std::int32_t id = currentId();
    auto deletion = std::make_unique<TMyQuery>();
    deletion->Connection = connection;
    deletion->SQL.append(PersonTable::Deletion(*schema));
    deletion->Params(0).SetAsInteger(currentId());
    auto check = std::make_unique<TMyQuery>();
    check->Connection = connection;
    check->SQL.append(PersonTable::DeletionCheck(*schema));
    check->Params(0).SetAsInteger(currentId());
    {
        BusyCursor busy;
        check->Open();
    }

    QWidget* owner = this;
    const auto registered = [owner] {
        ShowMessageBox(owner, QStringLiteral("Удаление невозможно. Пользователь зарегистрирован"),
                       DeletionErrorCaption, Mb::IconError | Mb::SystemModal);
    };
    try {
        // No row reads as NULL: the empty login.
        const QString login = check->FieldByName(QStringLiteral("prs_login")).AsString();
        if (!login.isEmpty()) {
            registered();
        } else if (ShowMessageBox(owner,
                                  QStringLiteral("Вы действительно хотите удалить эту запись?"),
                                  QStringLiteral("Орвалин: подтверждение удаления"),
                                  Mb::OkCancel | Mb::IconQuestion | Mb::SystemModal) == Mb::IdOk) {
            {
                BusyCursor busy;
                Write(*deletion);
                if (deletion->RowsAffected() == 0) {
                    // Changed while the box was open: see whether he got a login or went.
                    check->Close();
                    check->Open();
                }
            }
            // One employee is one row: a table whose prs_id repeats lost every such row.
            if (deletion->RowsAffected() > 1)
                ShowMessageBox(owner,
                               QStringLiteral("Удалена не одна строка, а %1: в таблице несколько "
                                              "строк с prs_id = %2. Сообщите администратору базы "
                                              "данных.")
                                   .arg(deletion->RowsAffected())
                                   .arg(id),
                               DeletionErrorCaption, Mb::IconError | Mb::SystemModal);
            if (deletion->RowsAffected() == 0) {
                if (check->RecordCount() == 0)
                    ShowMessageBox(owner,
                                   QStringLiteral("Удаление невозможно. Сотрудника уже нет в "
                                                  "таблице: его удалили с другого рабочего места."),
                                   DeletionErrorCaption, Mb::IconError | Mb::SystemModal);
                else
                    registered();
            }
        }
    } catch (const EMyError& e) {
        // A lost connection, a missing right or a read-only server is no record in use: the
        // default handler tells it like any other failure.
        if (!e.InUse())
            throw;
        ShowMessageBox(
            owner, QStringLiteral("Обнаружено использование этой записи.\rУдаление невозможно!"),
            DeletionErrorCaption, Mb::IconError | Mb::SystemModal);
    }

    {
        BusyCursor busy;
        RefreshListing();
    }
    deletion.reset();
    check.reset();
}
