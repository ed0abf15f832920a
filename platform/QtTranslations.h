#pragma once

// Loads Qt's own Russian texts (standard buttons of the message boxes, context menus of the edit
// boxes). Returns false when they are not installed; the program then goes on in English.
bool InstallQtTranslations();
