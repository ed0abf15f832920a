/*
 * Logs the operator in with what the edit boxes hold and, once the connection is open, enables the
 * rest of the form and fills the employee box. The order matters: the connection comes first, then
 * the controls, then the character set statement, and last the listing, which is read over the
 * same connection. Every step can throw EMyError into the one handler at the end, which turns the
 * error into a single message or passes it on.
 */
#include "registration/Unit1.h"

#include "data/EMyError.h"
#include "data/PersonTable.h"
#include "data/TMyConnection.h"
#include "data/TMyQuery.h"
#include "platform/BusyCursor.h"
#include "platform/FailureHandler.h"
#include "platform/MessageBox.h"
#include "platform/TRzButton.h"
#include "platform/TRzComboBox.h"
#include "platform/TRzEdit.h"

#include <memory>

void TForm1::RzButton2Click() {
    QWidget* const owner = this;
    MyConnection1->Username = RzEdit1->text();
    MyConnection1->Password = RzEdit2->text();
    MyConnection1->Server = Server->text();
    try {
        {
            // The inner braces end the busy cursor before the message box opens. When connecting
            // throws, unwinding ends it too, before the handler shows its refusal.
            BusyCursor busy;
            MyConnection1->SetConnected(true);
        }
        ShowMessageBox(owner, QStringLiteral("Соединение успешно установлено!"), ApplicationTitle,
                       Mb::IconInformation | Mb::SystemModal);

        // Reached only after a successful connect, so a refused login leaves the button usable for
        // another try. Nothing below undoes this: if the listing fails, the controls stay enabled,
        // and opening the employee box reads the listing again.
        RzButton2->setEnabled(false);
        for (QWidget* control : ConnectedControls())
            control->setEnabled(true);

        BusyCursor busy;
        // Owned by the window like every control, yet released when the action ends.
        const auto query = std::make_unique<TMyQuery>(this);
        // One query object serves both statements. SQL gathers appended text, so it is cleared in
        // between, or the listing would go out together with the character set statement.
        // RzComboBox1DropDown does not send that statement again.
        query->Connection = MyConnection1;
        query->SQL.append(PersonTable::CharsetStatement);
        query->Execute();
        query->SQL.clear();
        // Read once, so the schema listed and the schema remembered below are the same text.
        const QString schema = DB->text();
        query->SQL.append(PersonTable::PickerListing(schema));
        // Entry i of the box belongs to PersonIds[i]. The first entry ends up selected, or none
        // when the listing has no rows.
        FillComboFromQuery(RzComboBox1, PersonIds, *query, QStringLiteral("prs_id"),
                           QStringLiteral("prs_name"));
        // Set only after the fill has succeeded. RzComboBox1DropDown compares it with the schema
        // box: with PersonIds {7, 12} and entry 1 selected, it looks for 12 again after the
        // refill, but only if the schema is unchanged.
        PersonIdsSchema = schema;
    } catch (const EMyError& e) {
        const auto refuse = [owner](const QString& text) {
            ShowMessageBox(owner, text, ApplicationTitle, Mb::IconError | Mb::SystemModal);
        };
        // A user name or password the access layer refused to send (a character CP1251 lacks), or
        // a connect option the client library did not take, is told as such by the default
        // handler, not swallowed with the other numbers.
        if (e.NotSent() && !MyConnection1->Connected())
            throw;
        // The first test that holds decides, so an error gives at most one message. One that meets
        // none of them ends the action silently.
        if (e.AccessDenied())
            refuse(QStringLiteral("Неправильный логин или пароль!"));
        else if (e.Unreachable())
            refuse(QStringLiteral("Невозможно подключиться к серверу!"));
        // Never goes on in plain text: the operator learns why there is no connection.
        else if (e.TlsRefused())
            refuse(QStringLiteral("Не удалось установить защищённое (TLS) соединение с "
                                  "сервером. Пароль не отправлен! (%1)")
                       .arg(QString::fromUtf8(e.what())));
        else if (e.ClearTextRefused())
            refuse(QStringLiteral("Сервер потребовал передать пароль открытым текстом "
                                  "(mysql_clear_password или dialog). Пароль не "
                                  "отправлен!"));
        else if (e.Sha256Refused() || e.FullAuthRefused())
            refuse((e.Sha256Refused()
                        ? QStringLiteral("Учётная запись входит способом sha256_password, "
                                         "при котором передаётся сам пароль, ")
                        : QStringLiteral("Сервер MySQL запросил полную проверку пароля "
                                         "(caching_sha2_password: пароля ещё нет в его "
                                         "кэше — после перезапуска сервера, для новой "
                                         "учётной записи или нового пароля), ")) +
                   QStringLiteral("а передать пароль защищённо нельзя: %1. Пароль "
                                  "не отправлен! Администратору: потребовать "
                                  "проверенный TLS или закрепить открытый ключ "
                                  "сервера (server-public-key), см. раздел README "
                                  "«Как потребовать проверенный TLS».")
                       .arg(QString::fromUtf8(e.what())));
        else if (e.ServerProofRefused())
            refuse(QStringLiteral("Сертификат TLS сервера не подтверждён: %1. На пути к "
                                  "серверу может быть кто-то чужой. Соединение "
                                  "разорвано, больше ничего не отправлено! "
                                  "Администратору: потребовать проверенный TLS, см. "
                                  "раздел README «Как потребовать проверенный TLS».")
                       .arg(QString::fromUtf8(e.what())));
        else if (e.ServerKeyMismatched())
            refuse(QStringLiteral("Ключ сервера не совпадает с закреплённым в файле "
                                  "настройки TLS: %1. Пароль не отправлен! "
                                  "Администратору: если ключ сервера сменился, закрепить "
                                  "новый, иначе на пути к серверу кто-то чужой, см. "
                                  "раздел README «Как потребовать проверенный TLS».")
                       .arg(QString::fromUtf8(e.what())));
        else if (e.AuthMethodRefused())
            refuse(QStringLiteral("Сервер потребовал способ входа, которым программа не "
                                  "пользуется. Пароль не отправлен!"));
        // Lost after the attempt began: told by the default handler.
        else if (e.Lost())
            throw;
    }
}
