#pragma once

// Text the program hands to the system (window titles for the X server's WM_NAME, input methods)
// is converted by the C library's character locale. Under a locale that is not UTF-8 (LANG=C)
// Xlib would write the UTF-8 bytes of a Cyrillic title as Latin-1: the character locale becomes
// UTF-8 then; the other categories stay as they were. After the application object, which sets
// the locale from the environment, and before the first window.
void UseUtf8CharacterLocale();
