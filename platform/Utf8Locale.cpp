/*
 * Moves the character locale to UTF-8 unless its codeset already is.
 */
#include "platform/Utf8Locale.h"

#include <clocale>
#include <langinfo.h>
#include <strings.h>

void UseUtf8CharacterLocale() {
    const char* codeset = nl_langinfo(CODESET);
    if (codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0))
        return;
    // A failed setlocale changes nothing, so the other spelling can follow.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::setlocale(LC_CTYPE, "C.utf8");
}
