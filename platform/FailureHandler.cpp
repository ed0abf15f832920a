#include "platform/FailureHandler.h"

#include "platform/Exceptions.h"
#include "platform/MessageBox.h"

QString FailureBoxText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void HandleFailure(std::exception_ptr failure) noexcept {
    if (!failure)
        return;
    try {
        QString message;
        try {
            std::rethrow_exception(failure);
        } catch (const EAbort&) {
            return;
        } catch (const std::exception& e) {
            message = QString::fromUtf8(e.what());
        } catch (...) {
        }
        // A box without a word tells the operator nothing.
        if (message.trimmed().isEmpty())
            message = QStringLiteral("Неизвестная ошибка");
        ShowMessageBox(nullptr, FailureBoxText(message), QString::fromUtf8(ApplicationTitle),
                       Mb::IconError);
    } catch (...) {
        // Nothing may leave the handler: the event loop it serves must go on.
    }
}
