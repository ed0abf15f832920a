#include "platform/Utf8Locale.h"

// Windows takes window titles and input through its UTF-16 calls, whatever the C library's
// locale: nothing to change.
void UseUtf8CharacterLocale() {}
