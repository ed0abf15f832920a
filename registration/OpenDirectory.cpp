#include "registration/Unit1.h"

#include "directory/Sotrudnik.h"
#include "platform/TRzEdit.h"

#include <QPointer>
#include <QScopeGuard>

#include <stdexcept>

// "+": a fresh directory over the main window's connection, modal until it closes, shown with
// the listing's first rows. A closed
// directory is never shown again, so it goes at once rather than with the main window.
void TForm1::RzButton4Click() {
    QPointer<TForm5> directory = new TForm5(
        this, MyConnection1, [this] { return DB->text(); }, true);
    const auto release = qScopeGuard([&directory] {
        if (directory)
            directory->deleteLater();
    });
    directory->ShowModal();
    if (directory && directory->WriteAbandoned)
        throw std::runtime_error(
            "Справочник закрыт во время ожидания ответа сервера. Соединение с сервером разорвано; "
            "подключитесь снова. Изменение могло дойти до сервера: проверьте его после "
            "подключения");
}
