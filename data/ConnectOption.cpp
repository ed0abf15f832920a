/*
 * Passes one option to Connector/C and turns a refusal into an exception, so a caller that gets
 * past the call knows the library accepted the option.
 */
#include "data/ConnectOption.h"

#include "data/EMyError.h"

#include <QString>

#include <mysql.h>

void SetConnectOption(MYSQL* handle, int option, const void* value, const char* name) {
    if (mysql_optionsv(handle, static_cast<mysql_option>(option), value) == 0)
        return;
    // Must be read before another call on the handle replaces it; an empty reason gets a general
    // text instead.
    const char* reason = mysql_error(handle);
    throw EMyError(EMyError::Unsent,
                   QStringLiteral("Невозможно подключиться к серверу! Библиотека MariaDB "
                                  "Connector/C не приняла параметр подключения %1 (%2)")
                       .arg(QString::fromLatin1(name),
                            *reason ? QString::fromUtf8(reason)
                                    : QStringLiteral("параметр или его значение не поддерживается"))
                       .toStdString());
}
